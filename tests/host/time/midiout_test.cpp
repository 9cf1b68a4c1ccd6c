// The instance's MIDI output as the host takes it on the audio thread: the
// output callback hands the packets over without allocating, the collector
// keeps them in order at their frames, a bounce keeps every one however
// small the ring, and a live render counts what it had no room for.
#include "host/midiout.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Note on and off of key `n`, at frame offsets 2n and 2n + 1 of the block.
struct Packets {
    alignas(8) unsigned char storage[sizeof(MIDIPacketList) + 4 * sizeof(MIDIPacket)];
    MIDIPacketList* list = reinterpret_cast<MIDIPacketList*>(storage);

    explicit Packets(std::uint8_t first, int notes) {
        MIDIPacket* p = MIDIPacketListInit(list);
        for (int i = 0; i < notes; ++i) {
            const auto key = std::uint8_t(first + i);
            const Byte on[3] = {0x90, key, 100}, off[3] = {0x80, key, 0};
            p = MIDIPacketListAdd(list, sizeof storage, p, MIDITimeStamp(2 * key), 3, on);
            p = MIDIPacketListAdd(list, sizeof storage, p, MIDITimeStamp(2 * key + 1), 3, off);
        }
    }
};

AudioTimeStamp blockAt(double sample) {
    AudioTimeStamp ts{};
    ts.mSampleTime = sample;
    ts.mFlags = kAudioTimeStampSampleTimeValid;
    return ts;
}

// The events of `blocks` blocks of 512 frames, two notes each, as received.
void sendBlocks(qxhost::MidiOut& out, int blocks) {
    for (int b = 0; b < blocks; ++b) {
        const Packets two(std::uint8_t(b % 60), 2);
        const AudioTimeStamp ts = blockAt(512.0 * b);
        EXPECT_EQ(qxhost::MidiOut::receive(&out, &ts, 0, two.list), 0);
    }
}

bool inOrder(std::vector<qxhost::MidiOut::Event> const& events) {
    for (std::size_t i = 1; i < events.size(); ++i)
        if (events[i].frame < events[i - 1].frame) return false;
    return true;
}

} // namespace

TEST(MidiOut, TheCallbackAllocatesNothingAndTheCollectorKeepsThePacketsAtTheirFrames) {
    for (auto whenFull : {qxhost::MidiOut::WhenFull::Drop, qxhost::MidiOut::WhenFull::Wait}) {
        SCOPED_TRACE(whenFull == qxhost::MidiOut::WhenFull::Drop ? "live" : "bounce");
        qxhost::MidiOut out(whenFull);
        const Packets two(10, 2);
        std::size_t allocations = 0;
        std::thread audio([&] {
            const AudioTimeStamp ts = blockAt(1000);
            qxtest::AllocationScope scope;
            for (int i = 0; i < 100; ++i) qxhost::MidiOut::receive(&out, &ts, 0, two.list);
            allocations = scope.count();
        });
        audio.join();
        EXPECT_EQ(allocations, 0u);
        out.finish();
        ASSERT_EQ(out.events().size(), 400u);
        EXPECT_EQ(out.lost(), 0u);
        const std::uint64_t frames[] = {1020, 1021, 1022, 1023};
        const std::uint8_t status[] = {0x90, 0x80, 0x90, 0x80};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(out.events()[i].frame, frames[i]);
            ASSERT_EQ(out.events()[i].bytes.size(), 3u);
            EXPECT_EQ(out.events()[i].bytes[0], status[i]);
            EXPECT_EQ(out.events()[i].bytes[1], 10 + i / 2);
        }
    }
}

TEST(MidiOut, ABounceKeepsEveryPacketWhereALiveRenderCountsWhatFoundNoRoom) {
    constexpr int blocks = 2000; // four packets each, through a ring of four
    struct Case {
        qxhost::MidiOut::WhenFull whenFull;
        bool keepsAll;
    };
    for (const Case c : {Case{qxhost::MidiOut::WhenFull::Wait, true}, Case{qxhost::MidiOut::WhenFull::Drop, false}}) {
        SCOPED_TRACE(c.keepsAll ? "bounce" : "live");
        qxhost::MidiOut out(c.whenFull, 4);
        std::thread audio([&] { sendBlocks(out, blocks); });
        audio.join();
        out.finish();
        EXPECT_EQ(out.events().size() + out.lost(), std::size_t(4 * blocks));
        if (c.keepsAll) EXPECT_EQ(out.lost(), 0u);
        EXPECT_TRUE(inOrder(out.events()));
    }
}

TEST(MidiOut, TheFileHoldsTheChannelMessagesAtTheirTicks) {
    qxhost::MidiOut out;
    sendBlocks(out, 1);
    out.finish();
    // 48000 Hz at 120 BPM: 480 ticks a quarter are 24000 frames, so the
    // frames 0 to 3 all fall on tick 0.
    const std::vector<std::uint8_t> smf = out.bytes(48000, 120);
    const std::vector<std::uint8_t> notes{0x00, 0x90, 0, 100, 0x00, 0x80, 0, 0, 0x00, 0x90, 1, 100, 0x00, 0x80, 1, 0};
    ASSERT_GE(smf.size(), 22u + 7 + notes.size() + 4);
    EXPECT_EQ(std::vector<std::uint8_t>(smf.begin() + 29, smf.begin() + 29 + std::ptrdiff_t(notes.size())), notes);
}

// A packet may hold several messages, running status among them, and
// system messages beside them: each channel message is an event of the
// file with its own delta time and its own length, and nothing else is.
TEST(MidiOut, EachChannelMessageOfAPacketIsAnEventOfTheFile) {
    qxhost::MidiOut out;
    alignas(8) unsigned char storage[sizeof(MIDIPacketList) + 4 * sizeof(MIDIPacket)];
    auto* list = reinterpret_cast<MIDIPacketList*>(storage);
    MIDIPacket* p = MIDIPacketListInit(list);
    const Byte chord[] = {0x90, 60, 100, 64, 90, 0xF8, 0x91, 67, 80};
    const Byte program[] = {0xC2, 5, 0xD2, 40};
    const Byte system[] = {0xF0, 0x7E, 0x7F, 0xF7, 0xB0, 123, 0};
    p = MIDIPacketListAdd(list, sizeof storage, p, 0, sizeof chord, chord);
    p = MIDIPacketListAdd(list, sizeof storage, p, 24000, sizeof program, program);
    p = MIDIPacketListAdd(list, sizeof storage, p, 48000, sizeof system, system);
    ASSERT_NE(p, nullptr);
    const AudioTimeStamp ts = blockAt(0);
    ASSERT_EQ(qxhost::MidiOut::receive(&out, &ts, 0, list), 0);
    out.finish();
    // 48000 Hz at 120 BPM: 24000 frames are a quarter note, 480 ticks.
    const std::vector<std::uint8_t> smf = out.bytes(48000, 120);
    const std::vector<std::uint8_t> track{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,          // the tempo
                                          0x00, 0x90, 60,   100,  0x00, 0x90, 64,   90,      // the chord
                                          0x00, 0x91, 67,   80,   0x83, 0x60, 0xC2, 5,       // a program
                                          0x00, 0xD2, 40,   0x83, 0x60, 0xB0, 123,  0,       // pressure, all off
                                          0x00, 0xFF, 0x2F, 0x00};
    ASSERT_EQ(smf.size(), 22u + track.size());
    EXPECT_EQ(std::vector<std::uint8_t>(smf.begin() + 22, smf.end()), track);
    EXPECT_EQ(smf[21], track.size());
}

// The file's times are the output's at every tempo of the session, also
// one slower than a MIDI file's tempo can say (below 3.58 BPM): such a
// file is written at the slowest tempo it holds.
TEST(MidiOut, TheFilesTimesAreTheOutputsAtEveryTempo) {
    for (double tempo : {1.0, 3.5, 60.0, 120.0, 999.0}) {
        SCOPED_TRACE(tempo);
        qxhost::MidiOut out;
        alignas(8) unsigned char storage[sizeof(MIDIPacketList) + sizeof(MIDIPacket)];
        auto* list = reinterpret_cast<MIDIPacketList*>(storage);
        const Byte on[3] = {0x90, 60, 100};
        MIDIPacketListAdd(list, sizeof storage, MIDIPacketListInit(list), 0, 3, on);
        // 90 s into the render at 1000 Hz.
        const AudioTimeStamp ts = blockAt(90000);
        ASSERT_EQ(qxhost::MidiOut::receive(&out, &ts, 0, list), 0);
        out.finish();
        const std::vector<std::uint8_t> smf = out.bytes(1000, tempo);
        // The tempo event, then the note after its delta time.
        ASSERT_GT(smf.size(), 29u);
        const std::uint32_t micros = std::uint32_t(smf[26]) << 16 | std::uint32_t(smf[27]) << 8 | smf[28];
        std::uint64_t ticks = 0;
        std::size_t at = 29;
        for (; at < smf.size() && (smf[at] & 0x80); ++at) ticks = ticks << 7 | (smf[at] & 0x7F);
        ASSERT_LT(at, smf.size());
        ticks = ticks << 7 | smf[at];
        EXPECT_NEAR(double(ticks) / 480 * micros / 1e6, 90, 0.01);
        if (tempo >= 3.58) {
            EXPECT_NEAR(60e6 / micros, tempo, tempo * 1e-4);
        }
    }
}
