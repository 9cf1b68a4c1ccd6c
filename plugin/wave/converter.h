#pragma once
// Sample converters: raw interleaved sample bytes of one storage format into
// 32-bit float channels scaled to -1..1. One loader type per format; the
// converter template adds the reading and the channel layout.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/stream.h"

namespace ZEZuvu::Sample {

class Converter {
public:
    virtual ~Converter() = default;
    // frames interleaved frames of count channels, read as whole frames and
    // no further than the last; sample c of frame i goes to
    // channels[c][offset + i]. Stops at the first short read; the frames it
    // did not reach are set to 0.
    virtual void convert(KRLib::IO::Reader& reader, float* const* channels, unsigned offset, unsigned frames,
                         unsigned count) const = 0;
    // From memory; with reverse the block's last frame goes to offset, the
    // one before it to offset + 1, and so on. Only whole frames inside
    // `length` bytes are converted.
    virtual void convert(const unsigned char* bytes, std::size_t length, float* const* channels, unsigned offset,
                         unsigned frames, unsigned count, bool reverse) const = 0;
    virtual unsigned bytesPerSample() const noexcept = 0;
    virtual std::unique_ptr<Converter> clone() const = 0;
};

template <class Loader>
class ConverterImpl final : public Converter {
public:
    explicit ConverterImpl(Loader loader = Loader()) : loader_(loader) {}

    // Whole frames in pieces of a few kilobytes, each converted as a block:
    // a read per frame would cost more than the frame's conversion.
    void convert(KRLib::IO::Reader& reader, float* const* channels, unsigned offset, unsigned frames,
                 unsigned count) const override {
        const std::size_t frameBytes = std::size_t(count) * Loader::bytes;
        if (frameBytes == 0) return;
        constexpr std::size_t PieceBytes = 8192;
        unsigned char buffer[PieceBytes];
        std::vector<unsigned char> big;
        unsigned char* p = buffer;
        std::size_t pieceFrames = PieceBytes / frameBytes;
        if (pieceFrames == 0) {
            big.resize(frameBytes);
            p = big.data();
            pieceFrames = 1;
        }
        unsigned i = 0;
        while (i < frames) {
            const std::size_t want = std::min<std::size_t>(pieceFrames, frames - i);
            const std::uint64_t got = reader.stream().read(p, want * frameBytes);
            const auto whole = unsigned(got / frameBytes);
            convert(p, std::size_t(whole) * frameBytes, channels, offset + i, whole, count, false);
            i += whole;
            if (whole < want) break;
        }
        for (unsigned c = 0; c < count; ++c)
            std::fill(channels[c] + offset + i, channels[c] + offset + frames, 0.0f);
    }

    void convert(const unsigned char* bytes, std::size_t length, float* const* channels, unsigned offset,
                 unsigned frames, unsigned count, bool reverse) const override {
        if (count == 0) return;
        const std::size_t frameBytes = std::size_t(count) * Loader::bytes;
        if (length / frameBytes < frames) frames = static_cast<unsigned>(length / frameBytes);
        // A channel at a time, at a stride the compiler knows for one or two
        // channels: the streamer converts every frame a note plays from disk.
        for (unsigned c = 0; c < count; ++c) {
            const unsigned char* first = bytes + c * Loader::bytes;
            float* out = channels[c] + offset;
            if (count == 1) channel<1>(first, out, frames, reverse);
            else if (count == 2) channel<2>(first, out, frames, reverse);
            else channel<0>(first, out, frames, reverse, frameBytes);
        }
    }

    unsigned bytesPerSample() const noexcept override { return Loader::bytes; }
    std::unique_ptr<Converter> clone() const override { return std::make_unique<ConverterImpl>(*this); }

private:
    // Sample c of every frame, from its first byte on, at a stride of
    // Count frames of the format (0: `stride` bytes).
    template <unsigned Count>
    void channel(const unsigned char* first, float* __restrict out, unsigned frames, bool reverse,
                 std::size_t stride = 0) const noexcept {
        const std::size_t step = Count ? std::size_t(Count) * Loader::bytes : stride;
        if (frames == 0) return;
        // A run of samples side by side, as a mono file holds them, goes to
        // the loader's own block form where it has one.
        if constexpr (Count == 1 && requires { loader_.loadRun(first, out, frames); }) {
            if (!reverse) {
                loader_.loadRun(first, out, frames);
                return;
            }
        }
        if (reverse) {
            const unsigned char* last = first + std::size_t(frames - 1) * step;
            for (unsigned i = 0; i < frames; ++i) out[i] = loader_.load(last - std::size_t(i) * step);
        } else {
            for (unsigned i = 0; i < frames; ++i) out[i] = loader_.load(first + std::size_t(i) * step);
        }
    }

    Loader loader_;
};

namespace detail {
template <class Order, unsigned N>
inline std::int32_t loadInt(const unsigned char* p) noexcept {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < N; ++i) {
        const unsigned b = Order::order == std::endian::little ? i : N - 1 - i;
        v |= std::uint32_t(p[b]) << (8 * i);
    }
    // Sign-extend from N bytes.
    v <<= 32 - 8 * N;
    return static_cast<std::int32_t>(v) >> (32 - 8 * N);
}
} // namespace detail

namespace detail {
// Consecutive 16-bit samples of the machine's byte order into floats scaled
// by 2^-15, `count` of them; every product is exact, so each form the
// processor runs (AVX2 where it has it, chosen once at load) gives the same
// bits. The ones a test can reach by name:
void int16ToFloat(const unsigned char* in, float* out, std::size_t count) noexcept;
void int16ToFloatPortable(const unsigned char* in, float* out, std::size_t count) noexcept;
// Null where the processor has no AVX2.
using Int16ToFloat = void (*)(const unsigned char*, float*, std::size_t) noexcept;
Int16ToFloat int16ToFloatAvx2() noexcept;
} // namespace detail

// Integer PCM of N bytes; 8-bit little-endian (WAV) is unsigned, 8-bit
// big-endian (AIFF) signed.
template <class Order, unsigned N>
struct TPCMLoader {
    static constexpr unsigned bytes = N;
    float load(const unsigned char* p) const noexcept {
        if constexpr (N == 1 && Order::order == std::endian::little)
            return float(int(p[0]) - 128) * (1.0f / 128.0f);
        else if constexpr (N == 2 && Order::order == std::endian::native) {
            // One load the vectoriser knows, rather than two bytes put together.
            std::int16_t v;
            std::memcpy(&v, p, sizeof v);
            return float(v) * (1.0f / 32768.0f);
        } else
            return float(detail::loadInt<Order, N>(p)) * (1.0f / float(1u << (8 * N - 1)));
    }
    // A SoundFont's samples are megabytes of these, converted at every load.
    void loadRun(const unsigned char* p, float* out, std::size_t count) const noexcept
        requires(N == 2 && Order::order == std::endian::native)
    {
        detail::int16ToFloat(p, out, count);
    }
};

template <class Order, class T>
struct TFloatLoader {
    static constexpr unsigned bytes = sizeof(T);
    float load(const unsigned char* p) const noexcept {
        T v;
        std::memcpy(&v, p, sizeof(T));
        return static_cast<float>(KRLib::IO::convert_order<Order>(v));
    }
};

// ITU-T G.711 expansions to 16-bit linear, scaled by 2^-15.
std::int16_t alaw_to_linear(unsigned char a) noexcept;
std::int16_t ulaw_to_linear(unsigned char u) noexcept;

struct ALaw {
    static constexpr unsigned bytes = 1;
    float load(const unsigned char* p) const noexcept { return alaw_to_linear(*p) * (1.0f / 32768.0f); }
};
struct ULaw {
    static constexpr unsigned bytes = 1;
    float load(const unsigned char* p) const noexcept { return ulaw_to_linear(*p) * (1.0f / 32768.0f); }
};

} // namespace ZEZuvu::Sample
