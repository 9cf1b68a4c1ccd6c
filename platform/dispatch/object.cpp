/*
 * Counts references atomically; acquire-release ordering lets the deleting thread see writes made
 * before other threads' releases.
 */
#include "platform/dispatch/object.h"

void dispatch_retain(dispatch_object_t object) {
    if (object && !object->immortal) object->refs.fetch_add(1, std::memory_order_relaxed);
}

void dispatch_release(dispatch_object_t object) {
    if (!object || object->immortal) return;
    if (object->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
}
