#include "host/mainloop.h"

#include "platform/corefoundation/CoreFoundation.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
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
    // Abandoned: the main thread's pass threw (a timer of the plug-in's),
    // and the work's turns throw from then on so that it ends.
    enum class State { Working, MainTurn, Done, Abandoned };
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Working;
    std::exception_ptr failure, mainFailure;

    // Each side wakes the other after letting go of the mutex: woken while
    // the waker still held it, the other thread would only block on it
    // again, two more thread switches a turn.
    const auto hand = [&](State to) {
        {
            std::lock_guard lock(mutex);
            if (state != State::Abandoned || to == State::Done) state = to;
        }
        changed.notify_all();
    };
    const Turn turn = [&] {
        hand(State::MainTurn);
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return state == State::Working || state == State::Abandoned; });
        if (state == State::Abandoned) throw std::runtime_error("The main thread's turn failed");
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
        try {
            turnRunLoop();
        } catch (...) {
            mainFailure = std::current_exception();
            hand(State::Abandoned);
            break;
        }
        hand(State::Working);
    }
    audio.join();
    if (mainFailure) std::rethrow_exception(mainFailure);
    if (failure) std::rethrow_exception(failure);
}

} // namespace qxhost
