#include "host/tempomap.h"

#include <algorithm>

namespace qxhost {

namespace {

// Reads a track's bytes; every read is checked against its end.
struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;

    bool more() const { return at < bytes.size(); }
    bool has(std::size_t n) const { return n <= bytes.size() - at; }
    std::uint8_t byte() { return more() ? bytes[at++] : 0; }
    std::uint32_t be(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | byte();
        return v;
    }
    std::uint32_t vlq() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4 && more(); ++i) {
            const std::uint8_t b = byte();
            v = v << 7 | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
        return v;
    }
};

void scanTrack(Reader in, std::vector<TempoMap::Change>& out) {
    std::int64_t tick = 0;
    int running = -1;
    while (in.more()) {
        tick += in.vlq();
        if (!in.more()) return;
        int status = in.bytes[in.at];
        if (status & 0x80) ++in.at;
        else if (running < 0) return;
        else status = running;
        if (status < 0xF0) {
            running = status;
            const std::size_t data = (status & 0xE0) == 0xC0 ? 1 : 2;
            if (!in.has(data)) return;
            in.at += data;
        } else if (status == 0xFF) {
            const std::uint8_t type = in.byte();
            const std::uint32_t length = in.vlq();
            if (!in.has(length)) return;
            if (type == 0x51 && length >= 3) {
                const std::uint32_t us = std::uint32_t(in.bytes[in.at]) << 16 | std::uint32_t(in.bytes[in.at + 1]) << 8 |
                                         in.bytes[in.at + 2];
                if (us != 0) out.push_back({tick, 60e6 / us});
            }
            in.at += length;
        } else if (status == 0xF0 || status == 0xF7) {
            const std::uint32_t length = in.vlq();
            if (!in.has(length)) return;
            in.at += length;
        } else {
            return; // no such event in a file
        }
    }
}

} // namespace

std::vector<TempoMap::Change> TempoMap::setTempoEvents(std::span<const std::uint8_t> file) {
    std::vector<Change> out;
    Reader in{file};
    while (in.has(8)) {
        const std::uint32_t id = in.be(4), size = in.be(4);
        if (!in.has(size)) break;
        if (id == 0x4D54726B) scanTrack(Reader{file.subspan(in.at, size)}, out); // "MTrk"
        in.at += size;
    }
    return out;
}

TempoMap::TempoMap(double bpm) : segments_{{0, 0, bpm}} {}

TempoMap::TempoMap(std::vector<Change> changes, unsigned ticksPerQuarter, double initial)
    : segments_{{0, 0, initial}}, division_(ticksPerQuarter ? ticksPerQuarter : 480) {
    std::stable_sort(changes.begin(), changes.end(), [](Change const& a, Change const& b) { return a.tick < b.tick; });
    for (Change const& c : changes) {
        if (!(c.bpm > 0) || c.tick < 0) continue;
        Segment const& last = segments_.back();
        if (c.tick == last.tick) {
            segments_.back().bpm = c.bpm;
            continue;
        }
        segments_.push_back({c.tick, seconds(c.tick), c.bpm});
    }
}

double TempoMap::seconds(std::int64_t tick) const {
    auto it = std::upper_bound(segments_.begin(), segments_.end(), tick,
                               [](std::int64_t t, Segment const& s) { return t < s.tick; });
    Segment const& s = *std::prev(it == segments_.begin() ? std::next(it) : it);
    return s.seconds + double(tick - s.tick) / division_ * 60.0 / s.bpm;
}

TempoMap::Segment const& TempoMap::at(double seconds) const {
    auto it = std::upper_bound(segments_.begin(), segments_.end(), seconds,
                               [](double t, Segment const& s) { return t < s.seconds; });
    return it == segments_.begin() ? segments_.front() : *std::prev(it);
}

double TempoMap::beat(double seconds) const {
    Segment const& s = at(seconds);
    return double(s.tick) / division_ + (seconds - s.seconds) * s.bpm / 60.0;
}

double TempoMap::tempo(double seconds) const { return at(seconds).bpm; }

} // namespace qxhost
