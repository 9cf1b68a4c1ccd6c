// The host's time: a song's tempo map read as seconds and beats, and the
// audio thread that takes turns with the main thread's run loop.
#include "host/mainloop.h"
#include "host/tempomap.h"
#include "platform/corefoundation/CoreFoundation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using qxhost::TempoMap;

TEST(TempoMap, TicksBecomeSecondsThroughEveryChange) {
    // 120 BPM, 60 BPM from beat 4, 240 BPM from beat 6; 480 ticks a beat.
    const TempoMap map({{6 * 480, 240}, {0, 120}, {4 * 480, 60}}, 480);
    struct Case {
        std::int64_t tick;
        double seconds;
    };
    for (Case c : std::vector<Case>{{0, 0}, {480, 0.5}, {4 * 480, 2}, {5 * 480, 3}, {6 * 480, 4}, {8 * 480, 4.5}})
        EXPECT_DOUBLE_EQ(map.seconds(c.tick), c.seconds) << c.tick;
    struct Position {
        double seconds, beat, bpm;
    };
    for (Position p : std::vector<Position>{{0, 0, 120}, {1.5, 3, 120}, {2.5, 4.5, 60}, {4, 6, 240}, {4.25, 7, 240}}) {
        EXPECT_DOUBLE_EQ(map.beat(p.seconds), p.beat) << p.seconds;
        EXPECT_DOUBLE_EQ(map.tempo(p.seconds), p.bpm) << p.seconds;
    }
}

TEST(TempoMap, LaterChangesAtOneTickHoldAndNoneMeansTheInitialTempo) {
    const TempoMap twice({{0, 90}, {0, 150}}, 96);
    EXPECT_DOUBLE_EQ(twice.tempo(0), 150);
    EXPECT_DOUBLE_EQ(twice.seconds(96), 0.4);
    const TempoMap none({}, 96, 100);
    EXPECT_DOUBLE_EQ(none.seconds(96 * 5), 3);
    EXPECT_DOUBLE_EQ(TempoMap(75).beat(4), 5);
}

TEST(TempoMap, SetTempoEventsOfEveryTrackAreFoundAndACutFileKeepsWhatCameBefore) {
    // Format 1: the tempo track sets 120 BPM, a note track with running
    // status, a text event and a sysex sets 60 BPM at tick 480.
    const std::vector<std::uint8_t> tempoTrack{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
    const std::vector<std::uint8_t> noteTrack{0x00, 0x90, 60, 100, 0x83, 0x60, 60, 0,    0x00, 0xFF, 0x01, 0x02, 'h', 'i',
                                              0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40};
    std::vector<std::uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0};
    for (auto const* track : {&tempoTrack, &noteTrack}) {
        file.insert(file.end(), {'M', 'T', 'r', 'k', 0, 0, 0, std::uint8_t(track->size())});
        file.insert(file.end(), track->begin(), track->end());
    }
    const auto changes = TempoMap::setTempoEvents(file);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].tick, 0);
    EXPECT_DOUBLE_EQ(changes[0].bpm, 120);
    EXPECT_EQ(changes[1].tick, 480);
    EXPECT_DOUBLE_EQ(changes[1].bpm, 60);
    // Cut inside the second track's last event: the first change stays.
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
        const auto some = TempoMap::setTempoEvents(std::span(file).first(cut));
        EXPECT_LE(some.size(), 2u);
    }
    EXPECT_EQ(TempoMap::setTempoEvents(std::span(file).first(file.size() - 2)).size(), 1u);
}

// A timer on the main run loop counts its firings.
struct Ticker {
    std::atomic<int> fired{0};
    std::thread::id thread;
    static void fire(CFRunLoopTimerRef, void* self) {
        auto* t = static_cast<Ticker*>(self);
        t->thread = std::this_thread::get_id();
        ++t->fired;
    }
};

TEST(RenderAside, TheWorkRunsOnItsOwnThreadAndTheMainLoopTurnsBetweenBlocks) {
    Ticker ticker;
    CFRunLoopTimerContext context{0, &ticker, nullptr, nullptr, nullptr};
    // Due at once and again at every turn.
    CFRunLoopTimerRef timer = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent(), 1e-6, 0, 0, &Ticker::fire, &context);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode);
    std::thread::id worker;
    std::vector<int> seenAtTurn;
    qxhost::renderAside([&](qxhost::Turn const& turn) {
        worker = std::this_thread::get_id();
        for (int block = 0; block < 5; ++block) {
            const int before = ticker.fired.load();
            turn();
            // The main thread's pass is over when the turn returns.
            seenAtTurn.push_back(ticker.fired.load() - before);
        }
    });
    CFRunLoopTimerInvalidate(timer);
    CFRelease(timer);
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(ticker.thread, std::this_thread::get_id());
    ASSERT_EQ(seenAtTurn.size(), 5u);
    for (int n : seenAtTurn) EXPECT_GE(n, 1);
}

TEST(TurnPacer, TheMainThreadTurnsAtFixedPointsOfAudioTimeWhateverTheBlock) {
    // 10 ms at 44100 Hz is 441 frames: a turn once a render passes each
    // whole interval, one for a block that passes several.
    struct Case {
        std::uint64_t block;
        std::vector<std::uint64_t> turnsAt; // positions after a block where a turn is due
    };
    std::vector<Case> const cases{
        {64, {448, 896, 1344, 1792, 2240}},
        {441, {441, 882, 1323, 1764, 2205}},
        {512, {512, 1024, 1536, 2048, 2560}},
        {2048, {2048, 4096, 6144, 8192, 10240}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.block);
        qxhost::TurnPacer pacer(44100, 0.01);
        std::vector<std::uint64_t> turns;
        for (std::uint64_t position = c.block; turns.size() < c.turnsAt.size(); position += c.block)
            if (pacer.due(position)) turns.push_back(position);
        EXPECT_EQ(turns, c.turnsAt);
    }
    // The same blocks give the same turns at every run.
    qxhost::TurnPacer a(48000), b(48000);
    for (std::uint64_t position = 64; position < 48000; position += 64) EXPECT_EQ(a.due(position), b.due(position));
}

TEST(RenderAside, AFailureOfTheWorkReachesTheCaller) {
    int turns = 0;
    EXPECT_THROW(qxhost::renderAside([&](qxhost::Turn const& turn) {
                     turn();
                     ++turns;
                     throw std::runtime_error("AudioUnitRender failed");
                 }),
                 std::runtime_error);
    EXPECT_EQ(turns, 1);
}

} // namespace
