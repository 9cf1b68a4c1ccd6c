#pragma once
// A component that shows what a change counter stands for (what voices do:
// an LFO's output, a sequencer's step, the cells a matrix sounds) looks at
// its idle tick whether the counter moved since it last read, in O(1), and
// reads only then: many such components stand in hidden panels while
// nothing plays. One that is hidden when the counter moved leaves the idle
// ticks until it paints again, and reads then. Main thread only.
#include <cstdint>
#include <optional>

namespace KRUi {

class Component;

class ActivityWatch {
public:
    // With no count seen, the first tick reads.
    explicit ActivityWatch(std::optional<std::uint64_t> seen = std::nullopt) : seen_(seen) {}

    // At an idle tick of `shower`, with the counter at `now`: true when it
    // reads now. A hidden one that would have read leaves the ticks.
    bool tick(Component& shower, std::uint64_t now);
    // As `shower` paints: true when it left the ticks and must read now; it
    // is back in them (if it wants them).
    bool back(Component& shower, std::uint64_t now);
    // The next tick reads, the counter moved or not.
    void again() noexcept { seen_.reset(); }

private:
    std::optional<std::uint64_t> seen_;
    bool away_ = false;
};

} // namespace KRUi
