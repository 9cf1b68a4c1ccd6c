// A MIDI keyboard's way to the audio thread: the bytes of a port read into
// channel messages, the queue between the port's thread and the audio
// thread, and each block taking what came before it at the frames of its
// time.
#include "host/midistream.h"
#include "host/ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace {

using qxhost::BlockMessage;
using qxhost::ChannelMessage;
using qxhost::MidiInbox;
using qxhost::MidiParser;
using qxhost::MidiQueue;

// One parser reads all the pieces, so a running status or a half-read message carries over from
// one piece to the next.
std::vector<ChannelMessage> parsed(std::vector<std::vector<std::uint8_t>> const& pieces) {
    MidiParser parser;
    std::vector<ChannelMessage> out;
    for (auto const& piece : pieces) parser.feed(piece, [&](ChannelMessage const& m) { out.push_back(m); });
    return out;
}

TEST(MidiParser, ChannelMessagesComeOutOfAPortsBytesWhateverStandsBetweenThem) {
    struct Case {
        char const* name;
        // Each inner vector is one call of feed, as one read of a port would be.
        std::vector<std::vector<std::uint8_t>> pieces;
        std::vector<ChannelMessage> messages;
    };
    // A message of one data byte has 0 as its data2: 0xC3, 5, 7 gives {0xC3, 5, 0} and, by running
    // status, {0xC3, 7, 0}. After 0xF6 the bytes 61, 100 belong to no status and are dropped,
    // while real-time bytes such as 0xF8 leave the message around them whole.
    std::vector<Case> const cases{
        {"a note on and off", {{0x90, 60, 100, 0x80, 60, 0}}, {{0x90, 60, 100}, {0x80, 60, 0}}},
        {"running status", {{0x91, 60, 100, 64, 90, 60, 0}}, {{0x91, 60, 100}, {0x91, 64, 90}, {0x91, 60, 0}}},
        {"one byte in each piece", {{0x90}, {60}, {100}, {62}, {80}}, {{0x90, 60, 100}, {0x90, 62, 80}}},
        {"real-time bytes inside a message", {{0x90, 0xF8, 60, 0xFE, 100, 0xFA}}, {{0x90, 60, 100}}},
        {"program change and channel pressure take one byte",
         {{0xC3, 5, 7, 0xD0, 40}},
         {{0xC3, 5, 0}, {0xC3, 7, 0}, {0xD0, 40, 0}}},
        {"pitch bend and controllers", {{0xE0, 0x00, 0x40, 0xB2, 64, 127}}, {{0xE0, 0x00, 0x40}, {0xB2, 64, 127}}},
        {"system exclusive is passed over", {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x90, 60, 1}}, {{0x90, 60, 1}}},
        {"a system message ends the running status", {{0x90, 60, 100, 0xF6, 61, 100, 0x90, 62, 100}}, {{0x90, 60, 100}, {0x90, 62, 100}}},
        {"song position and song select pass with their data",
         {{0xF2, 1, 2, 0xF3, 4, 0x90, 60, 100}},
         {{0x90, 60, 100}}},
        {"data before any status, and a message cut by the next", {{60, 100, 0x90, 60, 0x80, 61, 0}}, {{0x80, 61, 0}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parsed(c.pieces), c.messages);
    }
}

constexpr double rate = 48000;
constexpr std::int64_t ms = 1'000'000; // nanoseconds

// Copies the messages into a vector, so a test can still compare them after the next take on the
// same inbox.
std::vector<BlockMessage> taken(MidiInbox& inbox, std::int64_t now, std::uint32_t frames) {
    auto const span = inbox.take(now, frames, rate);
    return {span.begin(), span.end()};
}

TEST(MidiInbox, ABlockTakesWhatCameBeforeItAtTheFramesOfItsTime) {
    // Blocks of 480 frames, 10 ms: what came in the 10 ms before a block
    // lies over its frames as it came, what came earlier at its start, what
    // comes after it waits.
    struct Case {
        char const* name;
        std::int64_t stamp; // relative to the block's start
        // Empty when the block must leave the message in the queue.
        std::optional<std::uint32_t> offset;
    };
    // The offset is the time since the block's start less 10 ms, in frames: 5 ms before gives 5 ms
    // * 48 frames = 240, and 1 ns before falls just short of 480, so 479. A stamp at the start
    // itself would give 480, one past the last frame, and is held to 479; one of 900 ms before is
    // held to 0.
    std::vector<Case> const cases{
        {"one block before", -10 * ms, 0},
        {"half a block before", -5 * ms, 240},
        {"just before", -1, 479},
        {"at the start", 0, 479},
        {"long before", -900 * ms, 0},
        {"after the start", 1, std::nullopt},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        MidiQueue queue;
        MidiInbox inbox;
        inbox.listen(queue);
        // One second in, so that the stamp of 900 ms before is still a positive time.
        const std::int64_t start = 1000 * ms;
        queue.post(start + c.stamp, {0x90, 60, 100});
        const auto got = taken(inbox, start, 480);
        if (!c.offset) {
            EXPECT_TRUE(got.empty());
            // The next block has it.
            ASSERT_EQ(taken(inbox, start + 10 * ms, 480).size(), 1u);
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].offset, *c.offset);
        EXPECT_EQ(got[0].message, (ChannelMessage{0x90, 60, 100}));
        // A message is handed out once: the next block must not have it again.
        EXPECT_TRUE(taken(inbox, start + 10 * ms, 480).empty());
    }
}

// The block covers 40 to 50 ms, so the stamps 41, 42, 45 and 48 ms lie at frames 48, 96, 240 and
// 384. The two ports alternate in time, so reading one queue to its end before the other would
// give the wrong order.
TEST(MidiInbox, PortsMergeInTheOrderTheirMessagesCameAndEachKeepsItsOwn) {
    MidiQueue keys, pads;
    MidiInbox inbox;
    inbox.listen(keys);
    inbox.listen(pads);
    const std::int64_t start = 50 * ms;
    // A read of several messages stamps them alike: they keep their order.
    keys.post(start - 8 * ms, {0x90, 60, 100});
    keys.post(start - 2 * ms, {0x80, 60, 0});
    keys.post(start - 2 * ms, {0x90, 62, 100});
    pads.post(start - 9 * ms, {0x99, 36, 127});
    pads.post(start - 5 * ms, {0x89, 36, 0});
    const auto got = taken(inbox, start, 480);
    std::vector<ChannelMessage> order;
    std::vector<std::uint32_t> offsets;
    for (BlockMessage const& m : got) {
        order.push_back(m.message);
        offsets.push_back(m.offset);
    }
    EXPECT_EQ(order, (std::vector<ChannelMessage>{
                         {0x99, 36, 127}, {0x90, 60, 100}, {0x89, 36, 0}, {0x80, 60, 0}, {0x90, 62, 100}}));
    EXPECT_EQ(offsets, (std::vector<std::uint32_t>{48, 96, 240, 384, 384}));
}

TEST(MidiInbox, ABlockTakesAtMostItsShareAndTheRestWaitsForTheNext) {
    // Larger than what is sent, so that the limit met here is the block's and not the queue's.
    MidiQueue queue(4 * MidiInbox::BlockMessages);
    MidiInbox inbox;
    inbox.listen(queue);
    const std::size_t sent = MidiInbox::BlockMessages + 10;
    // The stamp of 1 ns lies before both blocks, so time holds nothing back from the first; the
    // mask keeps data2 within a data byte's seven bits.
    for (std::size_t i = 0; i < sent; ++i) queue.post(1, {0xB0, 1, std::uint8_t(i & 0x7F)});
    EXPECT_EQ(taken(inbox, 10 * ms, 64).size(), MidiInbox::BlockMessages);
    EXPECT_EQ(taken(inbox, 20 * ms, 64).size(), 10u);
    EXPECT_EQ(queue.dropped(), 0u);
}

// Of 20 messages the first 8 fill the queue and the 12 after them are let go: a full queue keeps
// the old ones, so data1 runs from 0 to 7.
TEST(MidiQueue, AFullQueueCountsWhatItLetsGoAndThePortNeverWaits) {
    MidiQueue queue(8);
    for (int i = 0; i < 20; ++i) queue.post(i, {0x90, std::uint8_t(i), 100});
    EXPECT_EQ(queue.dropped(), 12u);
    MidiInbox inbox;
    inbox.listen(queue);
    const auto got = taken(inbox, 100, 64);
    ASSERT_EQ(got.size(), 8u);
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].message.data1, i);
}

TEST(MidiInbox, EveryMessageOfAPortsThreadReachesTheAudioThreadInOrder) {
    // A port's thread posts while the audio thread takes block after block.
    constexpr int count = 20000;
    // Far smaller than the count, so the port may find it full and the indices go round its
    // storage many times.
    MidiQueue queue(256);
    MidiInbox inbox;
    inbox.listen(queue);
    std::atomic<bool> posted{false};
    std::thread port([&] {
        for (int i = 0; i < count;) {
            // This thread alone posts, so a count that has moved after the post means that this
            // very message was let go.
            const std::uint64_t before = queue.dropped();
            // The number goes in two data bytes of seven bits: 300 is sent as 44 and 2, and read
            // back as 44 + 128 * 2. From 16384 on it starts again at 0, hence the modulus in the
            // last check.
            queue.post(qxhost::midiNow(), {0x90, std::uint8_t(i % 128), std::uint8_t(i / 128 % 128)});
            // The test wants every message: one the queue let go is sent again.
            if (queue.dropped() == before) ++i;
            else std::this_thread::yield();
        }
        posted.store(true);
    });
    std::vector<int> seen;
    for (;;) {
        // Once the port has posted all, a block that takes nothing is the end.
        const bool all = posted.load();
        const auto got = inbox.take(qxhost::midiNow(), 64, rate);
        for (BlockMessage const& m : got) seen.push_back(m.message.data1 + 128 * m.message.data2);
        // An empty block alone is no end, as the port may just be slow; nor is the flag alone, as
        // messages may still wait in the queue.
        if (all && got.empty()) break;
    }
    port.join();
    ASSERT_EQ(seen.size(), std::size_t(count));
    for (int i = 0; i < count; ++i) ASSERT_EQ(seen[std::size_t(i)], i % (128 * 128)) << i;
}

TEST(SpscRing, AllOrNothingKeepsFramesWholeAndTheReaderGetsThemInOrder) {
    // The places decide what fits: two frames of three take 6 of the 8, and the third is refused
    // whole.
    qxhost::SpscRing<int> ring(6); // made 8
    EXPECT_EQ(ring.capacity(), 8u);
    const std::vector<int> frame{1, 2, 3};
    EXPECT_TRUE(ring.pushAll(frame));
    EXPECT_TRUE(ring.pushAll(frame));
    EXPECT_FALSE(ring.pushAll(frame)) << "two places left: a frame of three does not go in part";
    std::vector<int> out(8);
    // Asked for 8, pop gives the 6 there are and returns their number; the rest of the buffer is
    // not looked at.
    EXPECT_EQ(ring.pop(out), 6u);
    EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + 6), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    // Round the end of its storage.
    EXPECT_TRUE(ring.pushAll(std::vector<int>{4, 5, 6, 7, 8}));
    // front shows the oldest value and leaves it in place; drop takes it out, so the pop after it
    // begins at 5. On an empty ring front is null, which is why it is checked before it is read.
    ASSERT_NE(ring.front(), nullptr);
    EXPECT_EQ(*ring.front(), 4);
    ring.drop();
    EXPECT_EQ(ring.pop(out), 4u);
    EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + 4), (std::vector<int>{5, 6, 7, 8}));
    EXPECT_EQ(ring.front(), nullptr);
}

} // namespace
