// Arpeggiator notes of several slots play in frame order.
#include "sampler/slotevents.h"

#include "plugin/midi.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Adds notes slot by slot, so frames arrive as 400, 450, 0, 400, 100, and sorts them in place. The
// slot number tells the two notes at frame 400 apart: slot 0 was added first and has to stay
// first.
struct SlotEventsTestEvent {
    ZEZuvu::MidiEvent event;
    int slot;
};

} // namespace

TEST(SlotEvents, NotesOfSeveralSlotsAreSortedByFrameKeepingSlotOrderWithinAFrame) {
    std::vector<SlotEventsTestEvent> events;
    auto add = [&](int frame, int slot) { events.push_back({ZEZuvu::MidiEvent({}, frame), slot}); };
    add(400, 0);
    add(450, 0);
    add(0, 1);
    add(400, 1);
    add(100, 2);
    QX::sortByFrame(std::span<SlotEventsTestEvent>(events));
    std::vector<std::pair<int, int>> got;
    for (auto const& e : events) got.emplace_back(e.event.time, e.slot);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 1}, {100, 2}, {400, 0}, {400, 1}, {450, 0}}));
}
