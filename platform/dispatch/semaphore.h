#pragma once
// Counting semaphores: wait takes one unit (blocking while none is left),
// signal gives one back and wakes a waiter.
#include "platform/dispatch/object.h"
#include "platform/dispatch/time.h"

#include <condition_variable>
#include <mutex>

struct dispatch_semaphore_s : dispatch_object_s {
    std::mutex mutex;
    std::condition_variable wake;
    long value = 0;
    long waiters = 0;
};
using dispatch_semaphore_t = dispatch_semaphore_s*;

// Null for a negative starting value.
dispatch_semaphore_t dispatch_semaphore_create(long value);
// 0 once a unit was taken, non-zero when the timeout passed first.
long dispatch_semaphore_wait(dispatch_semaphore_t semaphore, dispatch_time_t timeout);
// Non-zero when a waiting thread was woken.
long dispatch_semaphore_signal(dispatch_semaphore_t semaphore);
