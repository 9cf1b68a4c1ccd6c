/*
 * Turns the bytes of a standard MIDI file into channel events and tempo changes, and converts
 * between ticks, seconds and beats. readMidiSong walks the chunks and has readTrack append each
 * track to one shared song, so events lie track after track, with ticks counted from the start of
 * their own track. A TempoMap keeps segments in tick order, each with the second it starts at, so
 * a lookup is a binary search and one linear step. Malformed input ends in an exception thrown
 * through damaged.
 */
#include "host/tempomap.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace qxhost {

namespace {

[[noreturn]] void damaged(std::string const& why) { throw std::runtime_error(why); }

// Reads a chunk's bytes; every read is checked against its end, and one
// that would pass it says so.
struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;

    bool more() const { return at < bytes.size(); }
    // `at` never passes the end, so the subtraction cannot wrap, while `at + n` could overflow for
    // a huge n.
    bool has(std::size_t n) const { return n <= bytes.size() - at; }
    std::uint8_t byte() {
        if (!more()) damaged("a track is cut short inside an event");
        return bytes[at++];
    }
    std::uint32_t be(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | byte();
        return v;
    }
    // A variable-length quantity: four bytes at most, as the format has it.
    std::uint32_t vlq() {
        // Seven bits a byte, high bit set while more follow: 0x81 0x48 gives 1 * 128 + 72 = 200.
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t b = byte();
            v = v << 7 | (b & 0x7F);
            if (!(b & 0x80)) return v;
        }
        damaged("a number runs over four bytes");
    }
    std::span<const std::uint8_t> take(std::size_t n) {
        if (!has(n)) damaged("an event runs past the end of its track");
        const auto out = bytes.subspan(at, n);
        at += n;
        return out;
    }
};

std::string hex(unsigned byte) {
    const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[(byte >> 4) & 15] + digits[byte & 15];
}

void readTrack(Reader in, MidiSong& song) {
    std::int64_t tick = 0;
    int running = -1;
    while (in.more()) {
        tick += in.vlq();
        std::uint8_t status = in.byte();
        if (!(status & 0x80)) {
            if (running < 0) damaged("a data byte stands where an event's status should");
            status = std::uint8_t(running);
            // The byte just read is already the first data byte, so it is stepped back over to be
            // read again below.
            --in.at;
        }
        if (status < 0xF0) {
            // Running status goes on over the meta and system exclusive
            // events between channel events, as players take it.
            running = status;
            const std::uint8_t d1 = in.byte();
            // Statuses 0xC0 to 0xDF carry a single data byte; reading a second would swallow the
            // next event's delta time.
            const std::uint8_t d2 = (status & 0xE0) == 0xC0 ? 0 : in.byte();
            song.events.push_back({tick, status, std::uint8_t(d1 & 0x7F), std::uint8_t(d2 & 0x7F)});
        } else if (status == 0xFF) {
            const std::uint8_t type = in.byte();
            const std::span<const std::uint8_t> data = in.take(in.vlq());
            if (type == 0x2F) return; // the end of the track
            if (type == 0x51 && data.size() >= 3) {
                // Microseconds per quarter note: 07 A1 20 is 500000, so 60e6 / 500000 = 120 bpm.
                // Zero is dropped, as it would divide by zero.
                const std::uint32_t us = std::uint32_t(data[0]) << 16 | std::uint32_t(data[1]) << 8 | data[2];
                if (us != 0) song.tempi.push_back({tick, 60e6 / us});
            }
        } else if (status == 0xF0 || status == 0xF7) {
            in.take(in.vlq());
        } else {
            damaged("a track holds an event of status " + hex(status) + ", which no MIDI file has");
        }
    }
}

} // namespace

MidiSong readMidiSong(std::span<const std::uint8_t> file) {
    Reader in{file};
    if (file.size() < 8 || in.be(4) != 0x4D546864) damaged("no MIDI file header"); // "MThd"
    const std::uint32_t headerSize = in.be(4);
    if (headerSize < 6 || !in.has(headerSize)) damaged("its header is cut short");
    // The header gets its own reader, so extra bytes of a longer one are skipped and `in` already
    // stands at the next chunk.
    Reader header{in.take(headerSize)};
    header.be(2); // the format: the tracks of every format play together
    header.be(2); // the track count: the track chunks are counted as they come
    const std::uint32_t division = header.be(2);
    if (division & 0x8000) damaged("it is timed in SMPTE frames, not in beats");
    if (division == 0) damaged("its header gives no ticks per quarter note");
    MidiSong song;
    song.ticksPerQuarter = division;
    // What follows the last chunk and is too short for one is passed over.
    while (in.has(8)) {
        const std::uint32_t id = in.be(4), size = in.be(4);
        if (!in.has(size)) damaged("it is cut short: a chunk runs past the end of the file");
        const std::span<const std::uint8_t> body = in.take(size);
        if (id == 0x4D54726B) readTrack(Reader{body}, song); // "MTrk"
    }
    return song;
}

TempoMap::TempoMap(double bpm) : segments_{{0, 0, bpm}} {}

TempoMap::TempoMap(std::vector<Change> changes, unsigned ticksPerQuarter, double initial)
    : segments_{{0, 0, initial}}, division_(ticksPerQuarter ? ticksPerQuarter : 480) {
    // Stable, so among changes at one tick the last in the list wins below.
    std::stable_sort(changes.begin(), changes.end(), [](Change const& a, Change const& b) { return a.tick < b.tick; });
    for (Change const& c : changes) {
        // Written as a negation so that a NaN tempo is dropped too.
        if (!(c.bpm > 0) || c.tick < 0) continue;
        Segment const& last = segments_.back();
        if (c.tick == last.tick) {
            segments_.back().bpm = c.bpm;
            continue;
        }
        // The start second comes from the segments before this one, so they must be complete: at
        // 480 ticks per quarter and 120 bpm, a change at tick 960 starts at 1.0 s.
        segments_.push_back({c.tick, seconds(c.tick), c.bpm});
    }
}

double TempoMap::seconds(std::int64_t tick) const {
    auto it = std::upper_bound(segments_.begin(), segments_.end(), tick,
                               [](std::int64_t t, Segment const& s) { return t < s.tick; });
    // The segment before the first later one holds the tick. A negative tick has none before it
    // and is extrapolated from the first segment, giving negative seconds.
    Segment const& s = *std::prev(it == segments_.begin() ? std::next(it) : it);
    return s.seconds + double(tick - s.tick) / division_ * 60.0 / s.bpm;
}

TempoMap::Segment const& TempoMap::at(double seconds) const {
    // A time exactly on a boundary belongs to the segment starting there.
    auto it = std::upper_bound(segments_.begin(), segments_.end(), seconds,
                               [](double t, Segment const& s) { return t < s.seconds; });
    return it == segments_.begin() ? segments_.front() : *std::prev(it);
}

double TempoMap::beat(double seconds) const {
    Segment const& s = at(seconds);
    // With a change to 60 bpm at tick 960 and 1.0 s, 1.5 s gives 960 / 480 + 0.5 * 60 / 60 = 2.5
    // beats.
    return double(s.tick) / division_ + (seconds - s.seconds) * s.bpm / 60.0;
}

double TempoMap::tempo(double seconds) const { return at(seconds).bpm; }

} // namespace qxhost
