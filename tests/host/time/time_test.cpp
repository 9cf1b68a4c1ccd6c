// The host's time: a song's tempo map read as seconds and beats, and the
// audio thread that takes turns with the main thread's run loop.
#include "host/mainloop.h"
#include "host/tempomap.h"
#include "platform/corefoundation/CoreFoundation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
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

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes chunk(const char* id, Bytes const& body) {
    Bytes out(id, id + 4);
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(body.size() >> s));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A file of the given tracks, 480 ticks a quarter note unless told.
Bytes midiFile(std::vector<Bytes> const& chunks, std::uint16_t division = 480) {
    Bytes file = chunk("MThd", {0, 1, 0, std::uint8_t(chunks.size()), std::uint8_t(division >> 8), std::uint8_t(division)});
    for (Bytes const& c : chunks) file.insert(file.end(), c.begin(), c.end());
    return file;
}

std::string what(Bytes const& file) {
    try {
        qxhost::readMidiSong(file);
    } catch (std::runtime_error const& e) {
        return e.what();
    }
    return "read";
}

} // namespace

TEST(MidiSong, EveryTracksEventsAndTempiAreReadPastWhatNoPlayerHears) {
    // Format 1: the tempo track sets 120 BPM; the note track plays with
    // running status over a text event, a system exclusive message, one
    // sent in two packets, an escape of real-time bytes and a set-tempo of
    // 60 BPM at tick 480; a chunk of another kind stands between the two,
    // and what follows the end of a track, or the last chunk, is no event.
    const Bytes tempoTrack{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00, 0x00, 0x90, 1, 1};
    const Bytes noteTrack{0x00, 0x90, 60,   100,  0x83, 0x60, 60,   0,    0x00, 0xFF, 0x01, 0x02, 'h',  'i',
                          0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 0xF0, 0x02, 0x43, 0x10, 0x10, 0xF7, 0x02, 0x4C,
                          0xF7, 0x00, 0xF7, 0x02, 0xF8, 0xFA, 0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x20,
                          0xC1, 5,    0x00, 64,   0x00, 0xFF, 0x2F, 0x00};
    Bytes file = midiFile({chunk("MTrk", tempoTrack), chunk("XFIH", {1, 2, 3}), chunk("MTrk", noteTrack)});
    file.insert(file.end(), {0, 0, 0});
    const qxhost::MidiSong song = qxhost::readMidiSong(file);
    EXPECT_EQ(song.ticksPerQuarter, 480u);
    ASSERT_EQ(song.tempi.size(), 2u);
    EXPECT_EQ(song.tempi[0].tick, 0);
    EXPECT_DOUBLE_EQ(song.tempi[0].bpm, 120);
    EXPECT_EQ(song.tempi[1].tick, 480 + 16);
    EXPECT_DOUBLE_EQ(song.tempi[1].bpm, 60);
    struct Event {
        std::int64_t tick;
        std::uint8_t status, data1, data2;
        bool operator==(Event const&) const = default;
    };
    std::vector<Event> events;
    for (auto const& e : song.events) events.push_back({e.tick, e.status, e.data1, e.data2});
    const std::vector<Event> expected{{0, 0x90, 60, 100}, {480, 0x90, 60, 0}, {528, 0xC1, 5, 0}, {528, 0xC1, 64, 0}};
    EXPECT_EQ(events, expected);
}

TEST(MidiSong, ADamagedFileSaysWhatIsWrongWithIt) {
    const Bytes note{0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    };
    Bytes cutHeader = midiFile({chunk("MTrk", note)});
    cutHeader[7] = 4;
    Bytes past = midiFile({chunk("MTrk", note)});
    past.resize(past.size() - 1);
    const std::vector<Case> cases{
        {"no header", chunk("MTrk", note), "no MIDI file header"},
        {"a header too short", cutHeader, "its header is cut short"},
        {"a file cut inside its header", Bytes(cutHeader.begin(), cutHeader.begin() + 11), "its header is cut short"},
        {"SMPTE frames", midiFile({chunk("MTrk", note)}, 0xE728), "timed in SMPTE frames"},
        {"no ticks", midiFile({chunk("MTrk", note)}, 0), "no ticks per quarter note"},
        {"a track cut short", past, "a chunk runs past the end of the file"},
        {"an event cut short", midiFile({chunk("MTrk", {0x00, 0x90, 60})}), "cut short inside an event"},
        {"a meta event longer than its track", midiFile({chunk("MTrk", {0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 1})}),
         "an event runs past the end of its track"},
        {"a delta time of five bytes", midiFile({chunk("MTrk", {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1})}),
         "a number runs over four bytes"},
        {"a data byte first", midiFile({chunk("MTrk", {0x00, 60, 100})}), "a data byte stands where"},
        {"an undefined status", midiFile({chunk("MTrk", {0x00, 0xF4, 0x00, 0x90, 60, 1})}), "status 0xF4"},
    };
    for (Case const& c : cases) EXPECT_NE(what(c.file).find(c.message), std::string::npos) << c.name << ": " << what(c.file);
    // Cut anywhere, a file is refused or read for what it holds: no read
    // passes its end.
    const Bytes whole = midiFile({chunk("MTrk", note), chunk("MTrk", note)});
    for (std::size_t cut = 0; cut < whole.size(); ++cut) what(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut)));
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

// What the main thread runs at a turn (a plug-in's timer) may throw: the
// failure reaches the caller, and the work, whose turn then throws too,
// ends on its way; the process goes on.
TEST(RenderAside, AFailureOfTheMainThreadsTurnReachesTheCallerAndEndsTheWork) {
    CFRunLoopTimerContext context{0, nullptr, nullptr, nullptr, nullptr};
    CFRunLoopTimerRef timer = CFRunLoopTimerCreate(
        nullptr, CFAbsoluteTimeGetCurrent(), 0, 0, 0,
        [](CFRunLoopTimerRef, void*) { throw std::runtime_error("a timer failed"); }, &context);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode);
    int turns = 0;
    bool unwound = false;
    try {
        qxhost::renderAside([&](qxhost::Turn const& turn) {
            struct Unwound {
                bool& flag;
                ~Unwound() { flag = true; }
            } mark{unwound};
            for (; turns < 100; ++turns) turn();
        });
        ADD_FAILURE() << "no failure";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "a timer failed");
    }
    CFRunLoopTimerInvalidate(timer);
    CFRelease(timer);
    EXPECT_TRUE(unwound);
    EXPECT_EQ(turns, 0);
}

} // namespace
