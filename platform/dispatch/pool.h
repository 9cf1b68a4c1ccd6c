#pragma once
// The worker threads behind every queue. Internal to the dispatch layer.
#include <functional>

namespace dispatch_detail {

// Appends work to the pool's list; a worker runs it as soon as one is free.
// Work must not throw: an escaping exception is reported and dropped.
void submit(std::function<void()> work);

} // namespace dispatch_detail
