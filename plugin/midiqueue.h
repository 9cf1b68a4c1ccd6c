#pragma once
// The instrument's queue of MIDI events between blocks, kept in ascending
// frame time by insertion (equal times keep their arrival order), and the
// splitting of a block at the queued events' times. The storage is reserved
// up front and reused from block to block, and the queue never grows past
// it: hosts deliver MIDI on the render thread, so queueing and splitting
// allocate nothing however many events a host sends.
#include "plugin/midi.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ZEZuvu {

class MidiQueue {
public:
    static constexpr std::size_t DefaultCapacity = 4096;

    explicit MidiQueue(std::size_t capacity = DefaultCapacity) { events_.reserve(capacity); }

    // A full queue keeps what ends notes: a new event that releases
    // something (a note-off, a pedal, a channel-mode message) takes the
    // place of the latest queued event that does not, and any other new
    // event is dropped. A dropped note-on costs one note; a dropped
    // note-off would leave its note sounding. Either way it is counted.
    void push(MidiEvent const& e) {
        if (events_.size() >= events_.capacity()) ++dropped_;
        if (!makeRoom(events_, e, [](MidiEvent const& q) -> MidiEvent const& { return q; })) return;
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
    // Events left out because the queue was full, since it was made.
    std::size_t dropped() const noexcept { return dropped_; }

    // Events that end or reset what sounds: note-offs (a note-on of
    // velocity 0 too), the sustain, sostenuto and soft pedals, and the
    // channel-mode controllers from all sound off on.
    static bool releases(MidiEvent const& e) noexcept {
        const int kind = e.status & 0xF0;
        if (kind == 0x80 || (kind == 0x90 && (e.data2 & 0x7F) == 0)) return true;
        if (kind != 0xB0) return false;
        const int n = e.data1 & 0x7F;
        return n == 64 || n == 66 || n == 67 || n >= 120;
    }
    // Room for `incoming` in a list kept to its reserved storage: true with
    // room; when full, an incoming event that releases something takes out
    // the latest listed one that releases nothing (true), and any other is
    // left out (false). `eventOf` gives a listed item's MIDI event.
    template <class List, class EventOf>
    static bool makeRoom(List& list, MidiEvent const& incoming, EventOf eventOf) noexcept {
        if (list.size() < list.capacity()) return true;
        if (!releases(incoming)) return false;
        for (auto it = list.end(); it != list.begin();) {
            --it;
            if (!releases(eventOf(*it))) {
                list.erase(it);
                return true;
            }
        }
        return false;
    }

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
    std::size_t dropped_ = 0;
};

} // namespace ZEZuvu
