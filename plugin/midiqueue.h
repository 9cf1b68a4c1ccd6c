#pragma once
// The instrument's queue of MIDI events between blocks, kept in ascending
// frame time by insertion (equal times keep their arrival order), and the
// splitting of a block at the queued events' times. The storage is reserved
// up front and reused from block to block, so queueing and splitting on the
// render thread allocate nothing while the queue stays within its capacity.
#include "plugin/midi.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ZEZuvu {

class MidiQueue {
public:
    static constexpr std::size_t DefaultCapacity = 4096;

    explicit MidiQueue(std::size_t capacity = DefaultCapacity) { events_.reserve(capacity); }

    void push(MidiEvent const& e) {
        events_.push_back(e);
        // Insertion keeps the order without an allocating sort.
        auto it = events_.end() - 1;
        while (it != events_.begin() && (it - 1)->time > e.time) {
            *it = *(it - 1);
            --it;
        }
        *it = e;
    }

    void clear() noexcept { events_.clear(); }
    bool empty() const noexcept { return events_.empty(); }
    std::size_t size() const noexcept { return events_.size(); }
    std::size_t capacity() const noexcept { return events_.capacity(); }
    MidiEvent const& operator[](std::size_t i) const { return events_[i]; }

    // Renders one block of `frames`: sub-block(offset, length) up to each
    // event in the block, then dispatch(event); then the rest of the block.
    // Events at or after the block end stay queued with their time reduced
    // by the block length, so they play at the right place of a later block.
    // When a sub-block or a handler throws, the events already dispatched
    // (the failing one included) leave the queue so none plays twice.
    template <typename SubBlock, typename Dispatch>
    void process(int frames, SubBlock&& subBlock, Dispatch&& dispatch) {
        if (frames < 1) return;
        int offset = 0;
        std::size_t done = 0;
        try {
            while (done < events_.size()) {
                int t = std::max<std::int32_t>(events_[done].time, 0);
                if (t >= frames) break;
                subBlock(offset, t - offset);
                offset = t;
                MidiEvent const e = events_[done++]; // counts as dispatched once its handler runs
                dispatch(e);
            }
        } catch (...) {
            consume(done, 0);
            throw;
        }
        consume(done, frames);
        if (offset < frames) subBlock(offset, frames - offset);
    }

private:
    void consume(std::size_t count, int frames) noexcept {
        events_.erase(events_.begin(), events_.begin() + std::ptrdiff_t(count));
        for (MidiEvent& e : events_) e.time -= frames;
    }

    std::vector<MidiEvent> events_;
};

} // namespace ZEZuvu
