/*
 * Provides queue objects that carry a label and a lifetime, while the work itself goes to the one
 * shared pool. The queue passed to dispatch_async is kept alive for the block but does not affect
 * when or where the block runs.
 */
#include "platform/dispatch/queue.h"

#include "platform/dispatch/pool.h"

const dispatch_queue_attr_s dispatch_queue_attr_concurrent{};

namespace {

dispatch_queue_t makeGlobal(const char* label) {
    auto* queue = new dispatch_queue_s;
    queue->label = label;
    queue->immortal = true;
    return queue;
}

} // namespace

dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long) {
    // Function statics are initialised once even when threads race here, so callers of one
    // priority share one queue.
    static dispatch_queue_t high = makeGlobal("com.apple.root.user-initiated-qos");
    static dispatch_queue_t normal = makeGlobal("com.apple.root.default-qos");
    static dispatch_queue_t low = makeGlobal("com.apple.root.utility-qos");
    static dispatch_queue_t background = makeGlobal("com.apple.root.background-qos");
    switch (priority) {
    case DISPATCH_QUEUE_PRIORITY_HIGH: return high;
    case DISPATCH_QUEUE_PRIORITY_DEFAULT: return normal;
    case DISPATCH_QUEUE_PRIORITY_LOW: return low;
    case DISPATCH_QUEUE_PRIORITY_BACKGROUND: return background;
    default: return nullptr;
    }
}

dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr) {
    if (attr != DISPATCH_QUEUE_CONCURRENT) return nullptr;
    auto* queue = new dispatch_queue_s;
    queue->label = label ? label : "";
    return queue;
}

const char* dispatch_queue_get_label(dispatch_queue_t queue) {
    return queue ? queue->label.c_str() : "";
}

void dispatch_async(dispatch_queue_t queue, dispatch_block_t block) {
    // The reference is taken before the work is submitted, so the caller may release the queue
    // right after this call.
    dispatch_retain(queue);
    dispatch_detail::submit([queue, block = std::move(block)] {
        // The queue is released when the block ends, whether it returns or throws.
        struct Release {
            dispatch_queue_t queue;
            ~Release() { dispatch_release(queue); }
        } release{queue};
        block();
    });
}

void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t work) {
    // The context is passed as a bare pointer and must stay valid until the work has run.
    dispatch_async(queue, [context, work] { work(context); });
}
