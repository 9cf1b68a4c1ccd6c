#pragma once
// Reference-counted dispatch objects: queues, data, channels, semaphores.
// Every object starts with one reference, owned by its creator.
#include <atomic>

struct dispatch_object_s {
    dispatch_object_s() = default;
    dispatch_object_s(const dispatch_object_s&) = delete;
    dispatch_object_s& operator=(const dispatch_object_s&) = delete;
    virtual ~dispatch_object_s() = default;

    std::atomic<long> refs{1};
    // Global queues live for the whole process: retain and release ignore them.
    bool immortal = false;
};
using dispatch_object_t = dispatch_object_s*;

void dispatch_retain(dispatch_object_t object);
void dispatch_release(dispatch_object_t object);
