#pragma once
// Delta With Variable Word width: the compressed AIFC encoding "DWVW". Each
// value is a delta from the previous sample whose bit width itself moves by
// a small signed step; both are stored most significant bit first.
#include <cstdint>

#include "foundation/stream.h"

namespace ZEZuvu::Sample {

// Bits of a byte reader, most significant first; whole bytes are fetched one
// at a time. Reading past the input is the reader's "eof" failure.
class BitReader {
public:
    explicit BitReader(KRLib::IO::Reader& reader) noexcept : reader_(reader) {}
    // n <= 32; 0 bits read as 0.
    std::uint32_t read(unsigned n);

private:
    KRLib::IO::Reader& reader_;
    std::uint64_t buffer_ = 0;
    unsigned count_ = 0;
};

// Decoder of one channel of words of `width` bits (1..32). A fresh decoder
// starts from silence with a delta width of 0.
class DWVW {
public:
    DWVW(KRLib::IO::Reader& reader, unsigned width) noexcept;
    // The next value, scaled to -1..1.
    float next();

private:
    BitReader bits_;
    int width_;
    int maxStep_;
    std::int64_t half_;
    std::int64_t span_;
    int lastWidth_ = 0;
    std::int64_t last_ = 0;
};

} // namespace ZEZuvu::Sample
