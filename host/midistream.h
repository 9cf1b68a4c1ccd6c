#pragma once
// A MIDI keyboard's messages on their way from a port to the instance: the
// port's bytes read into channel messages (running status, real-time bytes
// between a message's bytes, system exclusive and system common messages
// passed over), each stamped with the time it came, queued by the port's
// thread and taken by the audio thread, which puts it into the block it is
// about to render at the frame of its time.
#include "host/ring.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace qxhost {

struct ChannelMessage {
    std::uint8_t status = 0, data1 = 0, data2 = 0;
    bool operator==(ChannelMessage const&) const = default;
};

// The channel messages of a byte stream, fed in pieces of any size.
class MidiParser {
public:
    template <class Out>
    void feed(std::span<const std::uint8_t> bytes, Out&& out) {
        for (std::uint8_t b : bytes)
            if (const ChannelMessage* m = take(b)) out(*m);
    }

private:
    // The message the byte completes; null while none is complete.
    const ChannelMessage* take(std::uint8_t byte);
    std::uint8_t status_ = 0; // the running status; 0 when there is none
    std::uint8_t skip_ = 0;   // data bytes of a system common message still to come
    bool exclusive_ = false;
    int have_ = 0;
    ChannelMessage message_;
};

// Steady-clock nanoseconds: the time a message came and the time a block
// starts, in one scale.
std::int64_t midiNow() noexcept;

struct StampedMessage {
    std::int64_t nanos = 0;
    ChannelMessage message;
};

// What one port's thread hands the audio thread.
class MidiQueue {
public:
    explicit MidiQueue(std::size_t capacity = 4096) : ring_(capacity) {}
    // The port's thread. A message that finds the queue full is counted
    // and let go: the port never waits for the audio thread.
    void post(std::int64_t nanos, ChannelMessage message) noexcept {
        if (!ring_.push(StampedMessage{nanos, message})) dropped_.fetch_add(1, std::memory_order_relaxed);
    }
    std::uint64_t dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }
    SpscRing<StampedMessage>& ring() noexcept { return ring_; }

private:
    SpscRing<StampedMessage> ring_;
    std::atomic<std::uint64_t> dropped_{0};
};

// A message placed in a block.
struct BlockMessage {
    std::uint32_t offset = 0;
    ChannelMessage message;
};

// The audio thread's side of the ports' queues. A block takes what came
// before it starts and spreads it over its frames as it was spread over
// the time of one block before, so the keyboard's timing comes through
// one block late but unbroken; what came earlier (the audio thread was
// held up) is played at the block's first frame. Messages of several
// ports go in the order they came; those of one port keep their order.
class MidiInbox {
public:
    // How many messages one block takes at most; the rest wait a block.
    static constexpr std::size_t BlockMessages = 1024;

    MidiInbox() : stamped_(BlockMessages), taken_(BlockMessages) {}
    // Before the audio thread starts: the queues stay the caller's.
    void listen(MidiQueue& queue) { queues_.push_back(&queue); }
    bool empty() const noexcept { return queues_.empty(); }

    // The messages due in the block of `frames` at `rate` that starts at
    // `now`, in the order to send them. Allocates nothing.
    std::span<const BlockMessage> take(std::int64_t now, std::uint32_t frames, double rate) noexcept;

private:
    std::vector<MidiQueue*> queues_;
    std::vector<StampedMessage> stamped_;
    std::vector<BlockMessage> taken_;
};

} // namespace qxhost
