#pragma once
// The arpeggiators' notes of one stretch, gathered slot by slot, are played
// in frame order: a later slot's early note must not wait behind an earlier
// slot's late one, nor send the render walk back over frames already done.
#include <cstddef>
#include <span>
#include <utility>

namespace QX {

// Stable and free of allocation (an insertion sort: a stretch holds a
// handful of notes). E has a `time` member through its `event`.
template <class E>
void sortByFrame(std::span<E> events) noexcept {
    for (std::size_t i = 1; i < events.size(); ++i)
        for (std::size_t j = i; j > 0 && events[j - 1].event.time > events[j].event.time; --j)
            std::swap(events[j - 1], events[j]);
}

} // namespace QX
