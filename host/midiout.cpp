/*
 * Collects the MIDI a unit sends while rendering and writes it as a Standard MIDI File. The unit
 * calls receive, which pushes packets into a ring; a collector thread moves them into events_.
 * Since events_ has no lock, finish must join the collector before bytes reads it.
 */
#include "host/midiout.h"

#include "host/midistream.h"
#include "host/status.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace qxhost {

namespace {

constexpr unsigned kTicksPerQuarter = 480;

// Splits the value into groups of 7 bits, lowest first, and writes them in reverse, with the top
// bit set on all but the last: 480 becomes 0x83 0x60. Zero still gives one byte.
void varLength(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t bytes[5];
    int n = 0;
    do {
        bytes[n++] = std::uint8_t(v & 0x7F);
        v >>= 7;
    } while (v && n < 5);
    while (n-- > 0) out.push_back(std::uint8_t(bytes[n] | (n ? 0x80 : 0)));
}

void be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

// How often the collector looks into the ring: a small part of what it holds.
constexpr std::chrono::milliseconds collectorPeriod{10};

} // namespace

// The thread starts in the body, when all the members it uses have been constructed.
MidiOut::MidiOut(WhenFull whenFull, std::size_t capacity) : whenFull_(whenFull), ring_(capacity) {
    collector_ = std::thread([this] { collect(); });
}

MidiOut::~MidiOut() { finish(); }

// The unit keeps this as a bare pointer, so the object must neither move nor go while the unit can
// still call.
void MidiOut::attach(AudioUnit unit) {
    AUMIDIOutputCallbackStruct cb{&MidiOut::receive, this};
    check(AudioUnitSetProperty(unit, kAudioUnitProperty_MIDIOutputCallback, kAudioUnitScope_Global, 0, &cb, sizeof cb),
          "AudioUnitSetProperty(MIDIOutputCallback)");
}

OSStatus MidiOut::receive(void* self, const AudioTimeStamp* ts, UInt32, const MIDIPacketList* list) noexcept {
    auto* out = static_cast<MidiOut*>(self);
    if (!out || !list) return kAudio_ParamError;
    const double t = ts && (ts->mFlags & kAudioTimeStampSampleTimeValid) ? ts->mSampleTime : 0;
    const std::uint64_t block = t > 0 ? std::uint64_t(t) : 0;
    Packet packet;
    const MIDIPacket* p = &list->packet[0];
    for (UInt32 i = 0; i < list->numPackets; ++i, p = MIDIPacketNext(p)) {
        // The packet's time is an offset in frames within the block: 37 in a block starting at
        // 1024 gives frame 1061.
        packet.frame = block + p->timeStamp;
        packet.length = std::min<std::uint16_t>(p->length, std::uint16_t(sizeof p->data));
        std::memcpy(packet.data, p->data, packet.length);
        while (!out->ring_.push(packet)) {
            // On a full ring, Drop counts the packet as lost and goes on to the next; otherwise
            // the caller yields until there is room. Without the test of collecting_, it would
            // spin forever once the collector has gone.
            if (out->whenFull_ == WhenFull::Drop || !out->collecting_.load(std::memory_order_acquire)) {
                out->lost_.fetch_add(1, std::memory_order_relaxed);
                break;
            }
            out->wake_.notify_one();
            std::this_thread::yield();
        }
    }
    return 0;
}

void MidiOut::take() {
    while (Packet const* p = ring_.front()) {
        events_.push_back({p->frame, std::vector<std::uint8_t>(p->data, p->data + p->length)});
        ring_.drop();
    }
}

void MidiOut::collect() {
    for (;;) {
        bool stopping = false;
        {
            // stop_ is read before the ring is emptied, so the pass that sees it set also takes
            // what was pushed before.
            std::lock_guard lock(mutex_);
            stopping = stop_;
        }
        // Once stopping, everything the audio thread received is in the ring.
        take();
        if (stopping) break;
        std::unique_lock lock(mutex_);
        // A normal push notifies no one, so the timeout bounds how long packets wait. It also
        // covers a notification sent just before the wait began.
        wake_.wait_for(lock, collectorPeriod, [this] { return stop_ || ring_.front() != nullptr; });
    }
}

void MidiOut::finish() {
    if (!collector_.joinable()) return;
    // Cleared first, so that a caller waiting on a full ring gives up.
    collecting_.store(false, std::memory_order_release);
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    collector_.join();
}

std::vector<std::uint8_t> MidiOut::bytes(double rate, double tempo) const {
    std::vector<std::uint8_t> track;
    // A set-tempo event holds 24 bits: a slower session is written at the
    // slowest tempo it holds, its ticks counted at that tempo, so that the
    // times stay the output's.
    constexpr std::uint32_t slowest = 0xFFFFFF;
    // 120 BPM gives 500000. At 3 BPM the 20000000 is capped to 16777215, and the line below makes
    // the tempo about 3.58.
    const std::uint32_t microsPerQuarter = std::uint32_t(std::min<long>(std::lround(60e6 / tempo), slowest));
    tempo = 60e6 / microsPerQuarter;
    track.insert(track.end(), {0x00, 0xFF, 0x51, 0x03});
    track.push_back(std::uint8_t(microsPerQuarter >> 16));
    track.push_back(std::uint8_t(microsPerQuarter >> 8));
    track.push_back(std::uint8_t(microsPerQuarter));
    std::vector<Event> sorted = events_;
    // Stable, so messages on the same frame keep the order they arrived in.
    std::stable_sort(sorted.begin(), sorted.end(), [](Event const& a, Event const& b) { return a.frame < b.frame; });
    std::uint64_t lastTick = 0;
    for (Event const& e : sorted) {
        // At 48000 Hz and 120 BPM, frame 24000 is half a second, one quarter, tick 480.
        const std::uint64_t tick = std::uint64_t(std::llround(double(e.frame) / rate * tempo / 60.0 * kTicksPerQuarter));
        // A packet may hold several messages, with running status, and
        // system messages beside them: the file takes the channel
        // messages, each an event of its own with its own length.
        MidiParser parser;
        parser.feed(e.bytes, [&](ChannelMessage const& m) {
            // Times are written as the distance from the previous event, so further messages of
            // the same packet get 0. The cap is the largest value four 7-bit groups hold.
            varLength(track, std::uint32_t(std::min<std::uint64_t>(tick - std::min(tick, lastTick), 0x0FFFFFFF)));
            lastTick = std::max(lastTick, tick);
            track.push_back(m.status);
            track.push_back(m.data1);
            // Program change (0xC0) and channel pressure (0xD0) have one data byte; the mask
            // catches both.
            if ((m.status & 0xE0) != 0xC0) track.push_back(m.data2);
        });
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<std::uint8_t> file{'M', 'T', 'h', 'd'};
    be32(file, 6);
    file.insert(file.end(), {0x00, 0x00, 0x00, 0x01, std::uint8_t(kTicksPerQuarter >> 8), std::uint8_t(kTicksPerQuarter)});
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    // The header states the track's length, which is why the track is built first.
    be32(file, std::uint32_t(track.size()));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

} // namespace qxhost
