#pragma once
// The dispatch layer: queues over a small pool of worker threads, byte data
// in regions, I/O channels over pread, and semaphores. Open this first.
#include "platform/dispatch/data.h"
#include "platform/dispatch/io.h"
#include "platform/dispatch/object.h"
#include "platform/dispatch/queue.h"
#include "platform/dispatch/semaphore.h"
#include "platform/dispatch/time.h"
