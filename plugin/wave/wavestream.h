#pragma once
// Streaming from disk: the raw-byte face of a wave's file (Stream), the ring
// of converted frames one voice plays from (StreamBuffer).
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/containers.h"
#include "foundation/future.h"
#include "plugin/wave/converter.h"
#include "plugin/wave/wavesource.h"

namespace KRLib::Async::IO {
class Cursor;
class FileReader;
} // namespace KRLib::Async::IO

namespace ZEZuvu::Wave {

// Ring of two float channels. Positions are 32-bit counters that run on for
// the life of a stream; position p lives at index p & mask. [start, end)
// is valid. The worker thread writes frames and `end`; the consumer on the
// render thread reads them and moves `start`.
class StreamBuffer {
public:
    explicit StreamBuffer(std::uint32_t size);
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    float* channel(unsigned c) noexcept { return data_[c].get(); }
    const float* channel(unsigned c) const noexcept { return data_[c].get(); }
    std::uint32_t size() const noexcept { return size_; }
    std::uint32_t mask() const noexcept { return mask_; }

    std::atomic<std::uint32_t> start{0};
    std::atomic<std::uint32_t> end{0};

    // Converts `bytes` of frames of `channels` channels into the channels
    // first.. at ring position p (reversed: the data's first frame at the
    // highest position). Returns the frames inserted; std::out_of_range
    // "overflow" when they would pass start + size.
    std::uint32_t insert(const unsigned char* data, std::uint64_t bytes, const Sample::Converter& converter,
                         unsigned first, unsigned channels, std::uint32_t p, bool reverse);
    // Zeros [p, p + frames) of the first `channels` channels.
    void clear(std::uint32_t p, std::uint32_t frames, unsigned channels);

private:
    KRLib::zero_pages<float> data_[2]; // touched only by the notes that stream
    std::uint32_t size_;
    std::uint32_t mask_;
};

// A streamable file region: shares the source's file reader and holds its own
// copy of the source's converter.
class Stream {
public:
    Stream(std::shared_ptr<KRLib::Async::IO::FileReader> reader, const Positions& positions, std::uint8_t channels,
           const Sample::Converter& converter);

    unsigned stride() const noexcept { return converter_->bytesPerSample(); }
    std::uint8_t channels() const noexcept { return channels_; }
    const Positions& positions() const noexcept { return positions_; }
    const Sample::Converter& converter() const noexcept { return *converter_; }

    // Raw bytes of part `part` of the frames [first, last).
    KRLib::Async::Future<unsigned char*, std::uint64_t> read(KRLib::Async::IO::Cursor& cursor, std::uint32_t first,
                                                             std::uint32_t last, unsigned part);
    // Reads frames [first, first + count) of every part and converts them
    // into the ring at p; the frames of the last insert.
    KRLib::Async::Future<std::uint32_t> insert(KRLib::Async::IO::Cursor& cursor, StreamBuffer& buffer, std::uint32_t p,
                                               std::uint32_t first, std::uint32_t count, bool reverse);

private:
    std::shared_ptr<KRLib::Async::IO::FileReader> reader_;
    Positions positions_;
    std::uint8_t channels_;
    std::unique_ptr<Sample::Converter> converter_;
};

} // namespace ZEZuvu::Wave
