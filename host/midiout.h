#pragma once
// The instance's MIDI output as a host receives it: every packet of the
// output callback at its block's sample time plus its frame offset, then
// written as a standard MIDI file (format 0, 480 ticks per quarter note,
// with the session's tempo).
//
// The callback runs on the audio thread, inside the instance's render: it
// hands each packet to a ring and goes on, and a collector thread of its
// own moves them into the list of events. A live render never waits: a
// packet that finds the ring full (the collector was held up) is lost and
// counted. A bounce has time: its render waits for room instead, so it
// keeps every packet.
#include "host/ring.h"
#include "platform/audiounit/AudioUnit.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qxhost {

class MidiOut {
public:
    struct Event {
        std::uint64_t frame;
        std::vector<std::uint8_t> bytes;
    };
    // What the audio thread does with a packet that finds the ring full.
    enum class WhenFull { Drop, Wait };
    static constexpr std::size_t DefaultCapacity = 1024; // packets

    explicit MidiOut(WhenFull whenFull = WhenFull::Drop, std::size_t capacity = DefaultCapacity);
    ~MidiOut();
    MidiOut(MidiOut const&) = delete;
    MidiOut& operator=(MidiOut const&) = delete;

    // Asks the unit to pass its MIDI output here.
    void attach(AudioUnit unit);
    // The output callback; the audio thread's: allocates nothing, locks nothing.
    static OSStatus receive(void* self, const AudioTimeStamp* ts, UInt32 output, const MIDIPacketList* list) noexcept;

    // Ends the collecting once the audio thread has stopped: every packet
    // received is among the events afterwards. Further calls do nothing.
    void finish();
    // After `finish`: the events in the order they came, and the packets
    // lost on the way.
    std::vector<Event> const& events() const { return events_; }
    std::uint64_t lost() const noexcept { return lost_.load(std::memory_order_relaxed); }
    // After `finish`: the standard MIDI file of the events.
    std::vector<std::uint8_t> bytes(double rate, double tempo) const;

private:
    struct Packet {
        std::uint64_t frame = 0;
        std::uint16_t length = 0;
        std::uint8_t data[sizeof(MIDIPacket::data)];
    };
    void collect();
    void take();

    WhenFull whenFull_;
    SpscRing<Packet> ring_;
    std::atomic<std::uint64_t> lost_{0};
    std::atomic<bool> collecting_{true};
    // The collector's, and the caller's once it has stopped.
    std::vector<Event> events_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread collector_;
};

} // namespace qxhost
