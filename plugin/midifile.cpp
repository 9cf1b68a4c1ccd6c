#include "plugin/midifile.h"

#include <cmath>
#include <ios>
#include <stdexcept>

namespace ZEZuvu {

namespace {

[[noreturn]] void notMidi() { throw std::invalid_argument("Not a valid MIDI file"); }

// A bounds-checked view of the bytes still to read.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool empty() const { return pos_ >= bytes_.size(); }
    std::size_t remaining() const { return bytes_.size() - pos_; }

    std::uint8_t peek() const {
        need(1);
        return bytes_[pos_];
    }
    std::uint8_t byte() {
        need(1);
        return bytes_[pos_++];
    }
    std::uint32_t be(int n) {
        need(std::size_t(n));
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | bytes_[pos_++];
        return v;
    }
    std::span<const std::uint8_t> take(std::size_t n) {
        need(n);
        auto s = bytes_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    void skip(std::size_t n) { take(n); }

    // A variable-length quantity: at most four bytes, as the format defines.
    std::uint32_t vlq() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b = byte();
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) return v;
        }
        notMidi();
    }

private:
    void need(std::size_t n) const {
        if (n > remaining()) throw std::ios_base::failure("eof");
    }
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

struct ChunkHeader {
    std::uint32_t id;
    std::uint32_t size;
};

constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

ChunkHeader readHeader(Cursor& in) { return {in.be(4), in.be(4)}; }

void parseTrack(Cursor in, MidiFile& file, MidiFile::Track& track) {
    std::int64_t time = 0;
    int running = -1;
    while (!in.empty()) {
        time += in.vlq();
        if (time > INT32_MAX) notMidi();
        int status;
        if (in.peek() & 0x80)
            status = in.byte();
        else if (running < 0)
            throw std::runtime_error("Invalid midi stream");
        else
            status = running;
        // Only a channel message's status runs on: a data byte after a meta
        // or system exclusive event belongs to the channel message before
        // it, where taking it as another meta event read the data as
        // events.
        if (status < 0xF0) running = status;

        if (status >= 0x80 && status <= 0xEF) {
            int d1 = in.byte();
            int d2 = (status >= 0xC0 && status <= 0xDF) ? 0 : in.byte();
            MidiEvent e;
            e.status = std::uint8_t(status);
            e.data1 = std::int8_t(d1 & 0x7F);
            e.data2 = std::int8_t(d2 & 0x7F);
            e.time = std::int32_t(time);
            track.events.push_back(e);
        } else if (status == 0xF0 || status == 0xF7) {
            // A system exclusive message, or a packet of one sent in parts
            // (an escape), carries the count of its bytes: scanning for the
            // end byte read a message sent in parts, and the bytes of an
            // escape, as events.
            const std::uint32_t n = in.vlq();
            if (n > in.remaining()) notMidi();
            in.skip(n);
        } else if (status == 0xF2) {
            in.skip(2);
        } else if (status == 0xF3) {
            in.skip(1);
        } else if (status == 0xFF) {
            int type = in.byte();
            auto data = in.take(in.vlq());
            switch (type) {
            case 0x03: track.name.assign(data.begin(), data.end()); break;
            case 0x2F: track.length = std::int32_t(time); break;
            case 0x51:
                // A tempo of 0 microseconds per quarter or a short event means nothing.
                if (data.size() >= 3) {
                    std::uint32_t us = std::uint32_t(data[0]) << 16 | std::uint32_t(data[1]) << 8 | data[2];
                    if (us != 0) file.tempo = 60000000.0 / us;
                }
                break;
            case 0x58:
                if (data.size() >= 2 && data[1] < 8) {
                    file.numerator = data[0];
                    file.denominator = std::uint8_t(1u << data[1]);
                }
                break;
            default: break;
            }
        }
        // 0xF1 and 0xF4 .. 0xFE carry nothing more.
    }
}

} // namespace

namespace {
std::vector<std::uint8_t> readAll(KRLib::IO::InStream& in) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[4096];
    while (std::uint64_t n = in.read(block, sizeof block)) bytes.insert(bytes.end(), block, block + n);
    return bytes;
}
} // namespace

MidiFile::MidiFile(KRLib::IO::InStream& in) : MidiFile(std::span<const std::uint8_t>(readAll(in))) {}

MidiFile::MidiFile(std::span<const std::uint8_t> bytes) {
    MidiFile result(*this); // fill a copy so a failure leaves nothing half-read
    Cursor in(bytes);
    if (in.remaining() < 8) notMidi();
    ChunkHeader head = readHeader(in);
    if (head.id != fourcc("MThd")) notMidi();
    Cursor header(in.take(head.size));
    result.format = std::uint16_t(header.be(2));
    header.skip(2);
    std::uint32_t div = header.be(2);
    if (div & 0x8000) throw std::invalid_argument("Sorry, don't deal with SMPTE yet");
    result.division = div;

    // Chunks of other kinds are for other readers, which the format says
    // to pass over; so are a few bytes after the last chunk, too few to be
    // one, which some writers pad files with.
    while (in.remaining() >= 8) {
        ChunkHeader chunk = readHeader(in);
        auto body = in.take(chunk.size);
        if (chunk.id != fourcc("MTrk")) continue;
        Track track;
        parseTrack(Cursor(body), result, track);
        result.tracks.push_back(std::move(track));
    }
    *this = std::move(result);
}

} // namespace ZEZuvu
