// Counting, type ids, equality, hashing and descriptions of CF objects.
#include <deque>

#include "platform/corefoundation/CFString.h"
#include "platform/corefoundation/cfobject.h"

namespace cf {
namespace {
std::mutex typesLock;
// Grows with the kinds of object the program uses; entries never move, as
// typeOps hands out pointers to them. Made on first use: types register
// from other files' static initialisers.
std::deque<TypeOps>& types() {
    static auto* t = new std::deque<TypeOps>; // lives for the process
    return *t;
}
CFTypeID typeCount = 0;
} // namespace

const TypeOps* typeOps(CFTypeID id) {
    std::lock_guard l(typesLock);
    return id >= 1 && id <= typeCount ? &types()[id - 1] : nullptr;
}

CFTypeID registerType(const TypeOps& ops) {
    std::lock_guard l(typesLock);
    types().push_back(ops);
    return ++typeCount;
}

} // namespace cf

extern "C" {

CFTypeRef CFRetain(CFTypeRef cf) {
    objc_retain(CFBridgingId(cf));
    return cf;
}

void CFRelease(CFTypeRef cf) { objc_release(CFBridgingId(cf)); }

CFTypeRef CFAutorelease(CFTypeRef cf) {
    objc_autorelease(CFBridgingId(cf));
    return cf;
}

CFIndex CFGetRetainCount(CFTypeRef cf) { return objc_retainCount(CFBridgingId(cf)); }

CFTypeID CFGetTypeID(CFTypeRef cf) {
    if (!cf) return 0;
    Class cls = object_getClass(CFBridgingId(cf));
    std::lock_guard l(cf::typesLock);
    for (CFTypeID i = 0; i < cf::typeCount; ++i)
        if (cf::types()[i].cls == cls) return i + 1;
    return 0;
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
    if (a == b) return true;
    if (!a || !b) return false;
    const CFTypeID t = CFGetTypeID(a);
    if (t == 0 || t != CFGetTypeID(b)) return false;
    return cf::typeOps(t)->equal(a, b);
}

CFHashCode CFHash(CFTypeRef cf) {
    const CFTypeID t = CFGetTypeID(cf);
    return t ? cf::typeOps(t)->hash(cf) : reinterpret_cast<CFHashCode>(cf);
}

CFStringRef CFCopyDescription(CFTypeRef cf) {
    const CFTypeID t = CFGetTypeID(cf);
    std::string text;
    if (t) text = cf::typeOps(t)->describe(cf);
    else text = std::string("<") + object_getClassName(CFBridgingId(cf)) + ">";
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()), CFIndex(text.size()),
                                   kCFStringEncodingUTF8, false);
}

}
