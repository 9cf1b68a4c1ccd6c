// Autorelease pools: one stack per thread. Objects autoreleased outside any
// pool are released when the thread ends.
#include <vector>

#include "platform/objc/runtime.h"

namespace {

struct PoolStack {
    std::vector<id> objects;
    ~PoolStack() { drainTo(0); }
    void drainTo(std::size_t mark) {
        // Releasing may autorelease more objects: drain until the mark holds.
        while (objects.size() > mark) {
            id obj = objects.back();
            objects.pop_back();
            objc_release(obj);
        }
    }
};

PoolStack& stack() {
    thread_local PoolStack s;
    return s;
}

} // namespace

extern "C" {

id objc_autorelease(id obj) {
    if (obj) stack().objects.push_back(obj);
    return obj;
}

void* objc_autoreleasePoolPush(void) {
    return reinterpret_cast<void*>(stack().objects.size() + 1);
}

void objc_autoreleasePoolPop(void* pool) {
    const auto mark = reinterpret_cast<std::size_t>(pool);
    if (mark) stack().drainTo(mark - 1);
}

}
