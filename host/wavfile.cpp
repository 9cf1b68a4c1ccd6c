#include "host/wavfile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace qxhost {

namespace {
void put32(std::vector<unsigned char>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put16(std::vector<unsigned char>& b, std::uint16_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void tag(std::vector<unsigned char>& b, const char* t) { b.insert(b.end(), t, t + 4); }
} // namespace

void writeFloatWav(std::string const& path, std::vector<float> const& samples, unsigned channels,
                   std::uint32_t rate) {
    if (channels == 0 || channels > 64) throw std::runtime_error("Bad channel count");
    const std::uint64_t bytes = std::uint64_t(samples.size()) * 4;
    if (bytes > 0xFFFFFF00u) throw std::runtime_error("Output too long for a WAV file");
    std::vector<unsigned char> h;
    tag(h, "RIFF");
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
    put32(h, std::uint32_t(samples.size() / channels));
    tag(h, "data");
    put32(h, std::uint32_t(bytes));

    const std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) throw std::runtime_error("Cannot write " + temp + ": " + std::strerror(errno));
    bool ok = std::fwrite(h.data(), 1, h.size(), f) == h.size();
    for (float s : samples) {
        unsigned char b[4];
        std::memcpy(b, &s, 4); // the machine is little-endian, as WAV is
        ok = ok && std::fwrite(b, 1, 4, f) == 4;
    }
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::remove(temp.c_str());
        throw std::runtime_error("Cannot write " + path);
    }
    std::filesystem::rename(temp, path);
}

} // namespace qxhost
