/*
 * Assembles WAV files in memory from chained little-endian writes. Chunk bodies are built first,
 * wrapped by chunk with their id and size, and joined by riff into the finished file. Sizes are
 * taken from the bytes present, but field values are not checked, so a test can describe an odd or
 * inconsistent file.
 */
#pragma once
// Builds WAV files byte by byte for the reader's edge cases.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wavfixture {

struct Bytes {
    std::string b;
    Bytes& u8(std::uint8_t v) { b.push_back(char(v)); return *this; }
    // The low byte goes first, and u32 builds on this: 0x11223344 is stored as 44 33 22 11.
    Bytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& f32(float f) { std::uint32_t v; std::memcpy(&v, &f, 4); return u32(v); }
    Bytes& text(const std::string& t) { b += t; return *this; }
    Bytes& chunk(const std::string& id, const Bytes& body) {
        text(id).u32(std::uint32_t(body.b.size())).text(body.b);
        // An odd body gets a padding byte that its size does not count: 3 bytes are stored as size
        // 3 and take 4.
        if (body.b.size() & 1) u8(0);
        return *this;
    }
};

inline Bytes pcmFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint16_t tag = 1) {
    Bytes f;
    // Bits are rounded up to whole bytes, so 12 bits take 2.
    const unsigned bytes = (bits + 7) / 8;
    f.u16(tag).u16(channels).u32(rate).u32(rate * channels * bytes).u16(std::uint16_t(channels * bytes)).u16(bits);
    return f;
}

inline Bytes silence(std::size_t bytes) {
    Bytes d;
    d.b.assign(bytes, '\0');
    return d;
}

inline std::string riff(const Bytes& chunks) {
    // The size covers the four bytes of WAVE and the chunks with their padding, not the eight
    // bytes before it.
    Bytes r;
    r.text("RIFF").u32(std::uint32_t(chunks.b.size() + 4)).text("WAVE").text(chunks.b);
    return r.b;
}

inline Bytes samplerChunk(std::uint32_t manufacturer, std::uint32_t product, std::uint32_t unity,
                          std::uint32_t fraction, const std::vector<std::vector<std::uint32_t>>& loops) {
    Bytes s;
    s.u32(manufacturer).u32(product).u32(22675).u32(unity).u32(fraction).u32(0).u32(0).u32(std::uint32_t(loops.size())).u32(0);
    for (const auto& l : loops)
        for (std::uint32_t v : l) s.u32(v);
    return s;
}

// Four-character codes as the bytes of the file.
inline std::uint32_t code(const char (&c)[5]) {
    // Going through uint8_t keeps a character above 0x7F from spreading its sign into the higher
    // bytes.
    return std::uint32_t(std::uint8_t(c[0])) | std::uint32_t(std::uint8_t(c[1])) << 8 |
           std::uint32_t(std::uint8_t(c[2])) << 16 | std::uint32_t(std::uint8_t(c[3])) << 24;
}

} // namespace wavfixture
