/*
 * Builds a WAV file in memory. floatWavHeader appends the chunk tags and sizes in file order to a
 * byte vector, and floatWav grows that vector and copies the samples in behind the header. In
 * both, the sample count is of single values over all channels, not of frames.
 */
#include "host/wavfile.h"

#include <cstring>
#include <stdexcept>

namespace qxhost {

namespace {
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void tag(std::vector<std::uint8_t>& b, const char* t) { b.insert(b.end(), t, t + 4); }
} // namespace

std::vector<std::uint8_t> floatWavHeader(std::uint64_t samples, unsigned channels, std::uint32_t rate) {
    if (channels == 0 || channels > 64) throw std::runtime_error("Bad channel count");
    const std::uint64_t bytes = samples * 4;
    if (bytes > MaxWavBytes) throw std::runtime_error("Output too long for a WAV file");
    std::vector<std::uint8_t> h;
    h.reserve(FloatWavHeaderBytes);
    tag(h, "RIFF");
    // This size counts what follows it: 50 bytes of header plus the samples. Four samples take 16
    // bytes, so the field holds 66 and the whole file is 74 bytes.
    put32(h, std::uint32_t(4 + 8 + 18 + 8 + 4 + 8 + bytes));
    tag(h, "WAVE");
    tag(h, "fmt ");
    put32(h, 18);
    put16(h, 3); // IEEE float
    put16(h, std::uint16_t(channels));
    put32(h, rate);
    put32(h, rate * channels * 4);
    put16(h, std::uint16_t(channels * 4));
    put16(h, 32);
    put16(h, 0);
    tag(h, "fact");
    put32(h, 4);
    // The fact chunk counts frames: four samples in two channels give 2.
    put32(h, std::uint32_t(samples / channels));
    tag(h, "data");
    put32(h, std::uint32_t(bytes));
    return h;
}

std::vector<std::uint8_t> floatWav(std::vector<float> const& samples, unsigned channels, std::uint32_t rate) {
    std::vector<std::uint8_t> h = floatWavHeader(samples.size(), channels, rate);
    const std::size_t header = h.size();
    h.resize(header + samples.size() * 4);
    // The machine is little-endian, as WAV is.
    if (!samples.empty()) std::memcpy(h.data() + header, samples.data(), samples.size() * 4);
    return h;
}

} // namespace qxhost
