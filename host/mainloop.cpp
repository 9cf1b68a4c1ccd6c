#include "host/mainloop.h"

#include "platform/corefoundation/CoreFoundation.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace qxhost {

void turnRunLoop() { CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false); }

TurnPacer::TurnPacer(double rate, double seconds)
    : every_(std::max<std::uint64_t>(1, std::uint64_t(std::llround(rate * seconds)))), next_(every_) {}

bool TurnPacer::due(std::uint64_t position) noexcept {
    if (position < next_) return false;
    // A block longer than the interval has one turn, not one per interval.
    next_ = (position / every_ + 1) * every_;
    return true;
}

void renderAside(std::function<void(Turn const& turn)> const& work) {
    enum class State { Working, MainTurn, Done };
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Working;
    std::exception_ptr failure;

    // Each side wakes the other after letting go of the mutex: woken while
    // the waker still held it, the other thread would only block on it
    // again, two more thread switches a turn.
    const auto hand = [&](State to) {
        {
            std::lock_guard lock(mutex);
            state = to;
        }
        changed.notify_all();
    };
    const Turn turn = [&] {
        hand(State::MainTurn);
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return state == State::Working; });
    };
    std::thread audio([&] {
        try {
            work(turn);
        } catch (...) {
            failure = std::current_exception();
        }
        hand(State::Done);
    });
    for (;;) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return state != State::Working; });
            if (state == State::Done) break;
        }
        turnRunLoop();
        hand(State::Working);
    }
    audio.join();
    if (failure) std::rethrow_exception(failure);
}

} // namespace qxhost
