#include "plugin/denormals.h"
#include "plugin/mididispatch.h"
#include "plugin/midiqueue.h"

#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ZEZuvu;

namespace {

MidiEvent ev(int status, int d1, int d2, int time) {
    MidiEvent e;
    e.status = std::uint8_t(status);
    e.data1 = std::int8_t(d1);
    e.data2 = std::int8_t(d2);
    e.time = time;
    return e;
}

// Records sub-blocks and handler calls as text, in call order.
class Recorder : public MidiHandlers {
public:
    Recorder() : MidiHandlers(true) {}
    std::vector<std::string> calls;
    int throwAtNote = -1;

    void run(MidiQueue& q, int frames) {
        q.process(
            frames, [&](int offset, int n) { calls.push_back("process " + std::to_string(offset) + " " + std::to_string(n)); },
            [&](MidiEvent const& e) { dispatch(e); });
    }
    void killVoices(Midi::Channel c) override { calls.push_back("killVoices " + std::to_string(c)); }
    void noteon(MidiEvent const& e) override {
        calls.push_back("noteon " + std::to_string(e.data1));
        if (e.data1 == throwAtNote) throw std::runtime_error("handler failed");
        MidiHandlers::noteon(e);
    }
    void noteoff(MidiEvent const& e) override {
        calls.push_back("noteoff " + std::to_string(e.data1));
        MidiHandlers::noteoff(e);
    }
    void programChange(MidiEvent const& e) override { calls.push_back("program " + std::to_string(e.data1)); }
    void allNotesOff(Midi::Channel c) override { calls.push_back("allNotesOff " + std::to_string(c)); }
    void controller(MidiEvent const& e) override {
        calls.push_back("controller " + std::to_string(e.data1));
        MidiHandlers::controller(e);
    }
    void aftertouch(MidiEvent const& e) override {
        calls.push_back("aftertouch");
        MidiHandlers::aftertouch(e);
    }
    void pressure(MidiEvent const& e) override {
        calls.push_back("pressure");
        MidiHandlers::pressure(e);
    }
    void pitchbend(MidiEvent const& e) override {
        calls.push_back("pitchbend");
        MidiHandlers::pitchbend(e);
    }
    void sustenuto(Midi::Channel c, bool on) override {
        calls.push_back("sustenuto " + std::to_string(c) + (on ? " on" : " off"));
    }
};

using Calls = std::vector<std::string>;

} // namespace

TEST(InstrumentSplit, SubBlocksAndDispatchInOrder) {
    MidiQueue q;
    q.push(ev(0x90, 60, 100, 0));
    q.push(ev(0x90, 62, 100, 0));
    q.push(ev(0x90, 64, 100, 10));
    q.push(ev(0x80, 60, 0, 32));
    q.push(ev(0x80, 62, 0, 63));
    q.push(ev(0x80, 64, 0, 63));
    Recorder r;
    r.run(q, 64);
    EXPECT_EQ(r.calls, (Calls{"process 0 0", "noteon 60", "process 0 0", "noteon 62", "process 0 10", "noteon 64",
                              "process 10 22", "noteoff 60", "process 32 31", "noteoff 62", "process 63 0",
                              "noteoff 64", "process 63 1"}));
    EXPECT_TRUE(q.empty());
    EXPECT_FALSE(r.channel(0).active());
}

TEST(InstrumentSplit, EventsAfterBlockCarryOverWithReducedTime) {
    MidiQueue q;
    q.push(ev(0x90, 60, 100, 70));
    Recorder r;
    r.run(q, 32);
    EXPECT_EQ(r.calls, (Calls{"process 0 32"}));
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].time, 38);
    r.calls.clear();
    r.run(q, 32);
    EXPECT_EQ(q[0].time, 6);
    r.calls.clear();
    r.run(q, 32);
    EXPECT_EQ(r.calls, (Calls{"process 0 6", "noteon 60", "process 6 26"}));
    EXPECT_TRUE(q.empty());
}

TEST(InstrumentSplit, OutOfOrderArrivalsPlayInTimeOrderKeepingEqualTimesInArrivalOrder) {
    MidiQueue q;
    q.push(ev(0x90, 1, 100, 20));
    q.push(ev(0x90, 2, 100, 5));
    q.push(ev(0x90, 3, 100, 20));
    q.push(ev(0x90, 4, 100, 5));
    q.push(ev(0x90, 5, 100, -3));
    Recorder r;
    r.run(q, 64);
    EXPECT_EQ(r.calls, (Calls{"process 0 0", "noteon 5", "process 0 5", "noteon 2", "process 5 0", "noteon 4",
                              "process 5 15", "noteon 1", "process 20 0", "noteon 3", "process 20 44"}));
}

TEST(InstrumentSplit, HandlerFailureDropsDispatchedEvents) {
    MidiQueue q;
    q.push(ev(0x90, 60, 100, 0));
    q.push(ev(0x90, 61, 100, 4));
    q.push(ev(0x90, 62, 100, 8));
    Recorder r;
    r.throwAtNote = 61;
    EXPECT_THROW(r.run(q, 16), std::runtime_error);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].data1, 62);
    EXPECT_EQ(q[0].time, 8);
    r.calls.clear();
    r.run(q, 16);
    EXPECT_EQ(r.calls, (Calls{"process 0 8", "noteon 62", "process 8 8"}));
}

TEST(InstrumentSplit, SubBlockFailureKeepsUndispatchedEvent) {
    MidiQueue q;
    q.push(ev(0x90, 60, 100, 0));
    q.push(ev(0x90, 61, 100, 4));
    int calls = 0;
    auto failSecond = [&](int, int) {
        if (++calls == 2) throw std::runtime_error("render failed");
    };
    EXPECT_THROW(q.process(16, failSecond, [](MidiEvent const&) {}), std::runtime_error);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].data1, 61);
}

TEST(InstrumentDispatch, ByStatusNibble) {
    MidiQueue q;
    int t = 0;
    for (int status : {0x80, 0x93, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0xF8}) q.push(ev(status, 60, status == 0x90 ? 0 : 10, t++));
    Recorder r;
    r.calls.reserve(64);
    r.run(q, 16);
    Calls handlers;
    for (auto const& c : r.calls)
        if (c.rfind("process", 0) != 0) handlers.push_back(c);
    EXPECT_EQ(handlers, (Calls{"noteoff 60", "noteon 60", "noteoff 60", "aftertouch", "controller 60", "program 60",
                               "pressure", "pitchbend"}));
    EXPECT_EQ(r.channel(3).notes[60].velocity, 10);
    EXPECT_EQ(r.channel(0).pitchbendValue, 60 + 128 * 10 - 8192);
    EXPECT_EQ(r.channel(0).channelPressure, 60);
    EXPECT_EQ(r.channel(0).controllers[60], 10);
}

TEST(InstrumentDispatch, ChannelModeControllers) {
    struct Case {
        int ctrl, value;
        Calls calls;
    } cases[] = {
        {66, 64, {"controller 66", "sustenuto 5 on"}},
        {66, 63, {"controller 66", "sustenuto 5 off"}},
        {120, 0, {"controller 120", "killVoices 5"}},
        {121, 0, {"controller 121"}},
        {123, 0, {"controller 123", "allNotesOff 5"}},
        {124, 0, {"controller 124"}},
    };
    for (auto const& c : cases) {
        Recorder r;
        r.channel(5).noteOn(60, 100, 0);
        r.channel(5).control(7, 90);
        r.dispatch(ev(0xB5, c.ctrl, c.value, 0));
        Calls handlers;
        for (auto const& x : r.calls)
            if (x.rfind("noteon", 0) != 0) handlers.push_back(x);
        EXPECT_EQ(handlers, c.calls) << c.ctrl;
        bool notesCleared = c.ctrl == 120 || c.ctrl == 123;
        EXPECT_EQ(r.channel(5).active(), !notesCleared) << c.ctrl;
        EXPECT_EQ(r.channel(5).controllers[7], c.ctrl == 121 ? 0 : 90) << c.ctrl;
        if (c.ctrl == 66) {
            EXPECT_EQ(r.channel(5).controllers[66], c.value);
        }
        if (c.ctrl == 124) {
            EXPECT_EQ(r.channel(5).controllers[124], 0);
        }
        EXPECT_EQ(r.channel(Midi::Omni).controllers[7], 90) << "omni sees the channel's controllers";
    }
}

// A slot listening to all channels plays from the omni state: when one
// channel's notes are all turned off, the omni state lets go of them too,
// or a mono slot would return to a key no one holds and a key switch would
// stay down.
TEST(InstrumentDispatch, AllNotesOffOfAChannelReleasesItsKeysInTheOmniState) {
    for (int ctrl : {120, 123}) {
        Recorder r;
        r.dispatch(ev(0x95, 60, 100, 0));
        r.dispatch(ev(0x95, 62, 100, 0));
        r.dispatch(ev(0x92, 64, 90, 0));
        ASSERT_EQ(r.channel(Midi::Omni).lastActiveNote(), 64);
        r.dispatch(ev(0xB5, ctrl, 0, 0));
        EXPECT_FALSE(r.channel(5).active()) << ctrl;
        Channel const& omni = r.channel(Midi::Omni);
        EXPECT_EQ(omni.notes[60].velocity, 0) << ctrl;
        EXPECT_EQ(omni.notes[62].velocity, 0) << ctrl;
        EXPECT_EQ(omni.notes[64].velocity, 90) << ctrl;
        EXPECT_EQ(omni.lastActiveNote(), 64) << ctrl;
        EXPECT_EQ(omni.lastActiveNote(64), -1) << ctrl;
        EXPECT_TRUE(r.channel(2).active()) << ctrl;
    }
}

TEST(InstrumentSplit, QueueAndSplitAllocateNothing) {
    MidiQueue q;
    struct Counter : MidiHandlers {
        Counter() : MidiHandlers(true) {}
        int kills = 0;
        void killVoices(Midi::Channel) override { ++kills; }
    } handlers;
    int subBlocks = 0;
    qxtest::AllocationScope scope;
    for (int block = 0; block < 100; ++block) {
        for (int i = 0; i < 20; ++i) q.push(ev(0x90 | (i & 15), 40 + i, i == 3 ? 0 : 90, (i * 37) % 80));
        q.push(ev(0xB0, 120, 0, 5));
        q.process(64, [&](int, int) { ++subBlocks; }, [&](MidiEvent const& e) { handlers.dispatch(e); });
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_GT(subBlocks, 100);
    EXPECT_EQ(handlers.kills, 100);
}

// A host may send more events before a block than the queue has room for.
// The queue stays within its reserved storage; what ends notes is kept and
// the rest is dropped and counted, so no note is left sounding.
TEST(InstrumentSplit, AFullQueueKeepsItsStorageAndTheNoteOffs) {
    MidiQueue q(8);
    for (int i = 0; i < 8; ++i) q.push(ev(0x90, 40 + i, 100, 10 + i));
    struct Case {
        MidiEvent event;
        bool kept;
    };
    const Case cases[] = {
        {ev(0x90, 70, 100, 0), false}, // a further note-on is dropped
        {ev(0xB0, 1, 64, 0), false},   // so is a modulation wheel move
        {ev(0x80, 40, 0, 30), true},   // a note-off takes a note-on's place
        {ev(0x90, 41, 0, 31), true},   // so does a note-on of velocity 0
        {ev(0xB0, 64, 0, 32), true},   // and the sustain pedal's release
        {ev(0xB0, 123, 0, 33), true},  // and all notes off
    };
    std::size_t dropped = 0;
    qxtest::AllocationScope scope;
    for (const Case& c : cases) {
        q.push(c.event);
        EXPECT_EQ(q.size(), 8u);
        EXPECT_EQ(q.capacity(), 8u);
        EXPECT_EQ(q.dropped(), ++dropped);
        bool found = false;
        for (std::size_t i = 0; i < q.size(); ++i)
            found |= q[i].status == c.event.status && q[i].data1 == c.event.data1 && q[i].time == c.event.time;
        EXPECT_EQ(found, c.kept) << "status " << int(c.event.status) << " data " << int(c.event.data1);
    }
    EXPECT_EQ(scope.count(), 0u);
    // The latest note-ons made the room: the first four still play, in order.
    Recorder r;
    r.run(q, 64);
    const Calls expected{"process 0 10", "noteon 40", "process 10 1", "noteon 41", "process 11 1", "noteon 42",
                         "process 12 1", "noteon 43", "process 13 17", "noteoff 40", "process 30 1", "noteoff 41",
                         "process 31 1", "controller 64", "process 32 1", "controller 123", "allNotesOff 0",
                         "process 33 31"};
    EXPECT_EQ(r.calls, expected);

    // A queue that holds nothing but note-offs drops a further one.
    MidiQueue offs(2);
    offs.push(ev(0x80, 1, 0, 0));
    offs.push(ev(0x80, 2, 0, 0));
    offs.push(ev(0x80, 3, 0, 0));
    EXPECT_EQ(offs.size(), 2u);
    EXPECT_EQ(offs.dropped(), 1u);
    EXPECT_EQ(offs[1].data1, 2);
}

TEST(Denormals, FlushedAfterCall) {
    flush_denormals();
    volatile float tiny = FLT_MIN;
    volatile float half = tiny / 4; // a denormal result
    EXPECT_EQ(half, 0.0f);
    volatile float denormalIn = 0;
    std::uint32_t bits = 1;
    std::memcpy(const_cast<float*>(&denormalIn), &bits, 4);
    volatile float product = denormalIn * 1e30f;
    EXPECT_EQ(product, 0.0f);
}
