/*
 * Runs submitted functions on a fixed set of detached threads that share one list. submit appends
 * under the mutex and wakes a worker; each worker takes from the front, so items start in order
 * but may finish in another.
 */
#include "platform/dispatch/pool.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace dispatch_detail {
namespace {

constexpr unsigned kWorkers = 4;

class Pool {
public:
    Pool() {
        for (unsigned i = 0; i < kWorkers; ++i) std::thread([this] { work(); }).detach();
    }

    void submit(std::function<void()> item) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> item;
            {
                std::unique_lock lock(mutex_);
                // The condition is checked under the lock, so an item added before the wait begins
                // is not missed.
                ready_.wait(lock, [this] { return !items_.empty(); });
                item = std::move(items_.front());
                items_.pop_front();
            }
            try {
                // The item runs without the lock, so it may submit more work itself. It is
                // destroyed before the next wait, which frees whatever it captured.
                item();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "[dispatch] ERROR work item failed: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "[dispatch] ERROR work item failed\n");
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> items_;
};

// Made on first use and never destroyed: its threads run until the process
// ends, so work still queued at exit never touches a destroyed pool.
Pool& pool() {
    static Pool* instance = new Pool;
    return *instance;
}

} // namespace

void submit(std::function<void()> work) { pool().submit(std::move(work)); }

} // namespace dispatch_detail
