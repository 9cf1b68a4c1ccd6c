/*
 * Moves sample bytes from a file into a ring of float frames for playback. Stream turns a frame
 * range into a file read for each part and chains the conversion onto the read's future;
 * StreamBuffer::insert then writes the frames at a running position, splitting them where the ring
 * wraps. Positions are free-running 32-bit counters, masked only to index the ring. insert checks
 * against start but moves neither start nor end, so publishing new frames is up to its caller.
 */
#include "plugin/wave/wavestream.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/asyncio.h"
#include "foundation/log.h"

namespace ZEZuvu::Wave {

namespace {
KRLib::Logger& logger() {
    static KRLib::Logger log("StreamBuffer");
    return log;
}
} // namespace

StreamBuffer::StreamBuffer(std::uint32_t size) : size_(size), mask_(size - 1) {
    // With a power of two, p & mask_ equals p modulo size, and the index runs on without a jump
    // when p wraps past 32 bits.
    if (size == 0 || (size & (size - 1)) != 0) throw std::invalid_argument("Buffer size must be power of two");
    for (auto& d : data_) d = KRLib::make_zero_pages<float>(size);
}

// Writes one part's channels, starting at channel first, and returns the frames written; trailing
// bytes short of a whole frame are ignored. Zero bytes give 0, which is how an empty read arrives.
std::uint32_t StreamBuffer::insert(const unsigned char* data, std::uint64_t bytes, const Sample::Converter& converter,
                                   unsigned first, unsigned channels, std::uint32_t p, bool reverse) {
    if (bytes == 0 || channels == 0) return 0;
    if (first + channels > 2) throw std::out_of_range("overflow");
    const std::uint64_t frames64 = bytes / (std::uint64_t(converter.bytesPerSample()) * channels);
    const std::uint32_t s0 = start.load(std::memory_order_acquire);
    // Distances from start are unsigned and so survive counter wrap. The end alone is not enough:
    // with p one before start and 2 frames, the end lies 1 past start and passes, but p - s0 is
    // 0xFFFFFFFF and throws.
    if (frames64 > size_ || std::uint32_t(p + std::uint32_t(frames64) - s0) > size_ ||
        std::uint32_t(p - s0) > size_)
        throw std::out_of_range("overflow");
    const std::uint32_t frames = static_cast<std::uint32_t>(frames64);
    if (logger().enabled(KRLib::Logger::DEBUG))
        logger().debug("Insert {} @ {} ([{}:{}])", frames, p, s0, end.load(std::memory_order_relaxed));
    const std::uint32_t s = p & mask_, e = (p + frames) & mask_;
    float* out[2] = {data_[0].get(), data_[1].get()};
    float* ch[2];
    auto at = [&](std::uint32_t index) {
        for (unsigned c = 0; c < channels; ++c) ch[c] = out[first + c] + index;
        return ch;
    };
    const std::size_t frameBytes = std::size_t(converter.bytesPerSample()) * channels;
    if (std::uint64_t(s) + frames <= size_) {
        converter.convert(data, frames * frameBytes, at(0), s, frames, channels, reverse);
    } else if (!reverse) {
        // With size 8, p = 6 and 5 frames, head is 2: two frames go to 6 and 7, the other three to
        // 0 to 2.
        const std::uint32_t head = size_ - s;
        converter.convert(data, head * frameBytes, at(0), s, head, channels, false);
        converter.convert(data + head * frameBytes, (frames - head) * frameBytes, at(0), 0, frames - head, channels, false);
    } else {
        // As if the whole block were written reversed from p: the data's
        // first e frames land, reversed, at 0; the rest, reversed, at s.
        const std::uint32_t head = size_ - s;
        // With size 8, p = 6 and 5 frames, e is 3: data frames 2, 1, 0 land at 0 to 2, and frames
        // 4, 3 at 6 and 7. Read from p, the ring holds 4, 3, 2, 1, 0.
        converter.convert(data, std::size_t(e) * frameBytes, at(0), 0, e, channels, true);
        converter.convert(data + std::size_t(e) * frameBytes, std::size_t(head) * frameBytes, at(0), s, head, channels, true);
    }
    return frames;
}

// Zeroes frames from p on, wrapping like insert, but without checking p against start.
void StreamBuffer::clear(std::uint32_t p, std::uint32_t frames, unsigned channels) {
    if (frames > size_) throw std::out_of_range("overflow");
    channels = std::min(channels, 2u);
    for (unsigned c = 0; c < channels; ++c) {
        float* d = data_[c].get();
        const std::uint32_t s = p & mask_;
        const std::uint32_t head = std::min(frames, size_ - s);
        std::fill(d + s, d + s + head, 0.0f);
        std::fill(d, d + (frames - head), 0.0f);
    }
}

// The clone frees the stream from the lifetime of the caller's converter.
Stream::Stream(std::shared_ptr<KRLib::Async::IO::FileReader> reader, const Positions& positions,
               std::uint8_t channels, const Sample::Converter& converter)
    : reader_(std::move(reader)), positions_(positions), channels_(channels), converter_(converter.clone()) {}

KRLib::Async::Future<unsigned char*, std::uint64_t> Stream::read(KRLib::Async::IO::Cursor& cursor,
                                                                 std::uint32_t first, std::uint32_t last,
                                                                 unsigned part) {
    // The null pointer is never read, as StreamBuffer::insert returns at once for 0 bytes.
    if (last <= first) return KRLib::Async::make_ready_future<unsigned char*, std::uint64_t>(nullptr, 0);
    const unsigned parts = std::max<unsigned>(positions_.parts, 1);
    const std::uint64_t frameBytes = std::uint64_t(stride()) * (channels_ / parts);
    return reader_->read(cursor, static_cast<std::int64_t>(positions_.offsets[part] + first * frameBytes),
                         (last - first) * frameBytes);
}

// The continuations hold this, buffer and cursor by reference or pointer, so all three must
// outlive the returned future. It yields the frame count of the last part.
KRLib::Async::Future<std::uint32_t> Stream::insert(KRLib::Async::IO::Cursor& cursor, StreamBuffer& buffer,
                                                   std::uint32_t p, std::uint32_t first, std::uint32_t count,
                                                   bool reverse) {
    const unsigned parts = std::max<unsigned>(positions_.parts, 1);
    const unsigned perPart = channels_ / parts;
    auto step = [this, &buffer, p, reverse, perPart](unsigned part) {
        return [this, &buffer, p, reverse, perPart, part](unsigned char* data, std::uint64_t bytes) {
            return buffer.insert(data, bytes, *converter_, part * perPart, perPart, p, reverse);
        };
    };
    auto f = read(cursor, first, first + count, 0).then(step(0));
    for (unsigned k = 1; k < parts; ++k) {
        // The parts share one cursor, so the next read starts only after the previous part has
        // been converted out of it.
        f = f.then([this, &cursor, first, count, k](std::uint32_t) { return read(cursor, first, first + count, k); })
                .then(step(k));
    }
    return f;
}

} // namespace ZEZuvu::Wave
