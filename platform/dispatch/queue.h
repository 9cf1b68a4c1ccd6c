#pragma once
// Queues: work submitted to a queue runs on the shared worker pool. Global
// queues and the concurrent queues made here run their items several at
// once, started in the order they were submitted.
#include "platform/dispatch/object.h"

#include <cstdint>
#include <functional>
#include <string>

using dispatch_block_t = std::function<void()>;
using dispatch_function_t = void (*)(void* context);

struct dispatch_queue_attr_s {};
using dispatch_queue_attr_t = const dispatch_queue_attr_s*;
extern const dispatch_queue_attr_s dispatch_queue_attr_concurrent;
#define DISPATCH_QUEUE_CONCURRENT (&dispatch_queue_attr_concurrent)

struct dispatch_queue_s : dispatch_object_s {
    std::string label;
};
using dispatch_queue_t = dispatch_queue_s*;

inline constexpr long DISPATCH_QUEUE_PRIORITY_HIGH = 2;
inline constexpr long DISPATCH_QUEUE_PRIORITY_DEFAULT = 0;
inline constexpr long DISPATCH_QUEUE_PRIORITY_LOW = -2;
inline constexpr long DISPATCH_QUEUE_PRIORITY_BACKGROUND = INT16_MIN;

// The process-wide queue of a priority; never released. Unknown priorities
// give null.
dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags);

// A new concurrent queue. Only DISPATCH_QUEUE_CONCURRENT is offered: any
// other attribute gives null.
dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr);
const char* dispatch_queue_get_label(dispatch_queue_t queue);

// Runs the work later on a worker thread; the queue is kept alive until then.
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);
void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t work);
