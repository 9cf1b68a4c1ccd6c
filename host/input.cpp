/*
 * Decodes a whole WAV file into one float plane per channel, then serves those planes to an audio
 * unit. The constructor walks the chunks, checks the format and converts every sample, so render()
 * only has to copy. attach() hands the unit a pointer to this object, which must stay at its
 * address for as long as the unit may call back.
 */
#include "host/input.h"

#include "host/inputfile.h"
#include "host/status.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qxhost {

namespace {

std::uint32_t le32(unsigned char const* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(unsigned char const* p) { return std::uint16_t(p[0] | p[1] << 8); }

} // namespace

InputFile::InputFile(std::string const& path) {
    auto bad = [&](const char* why) { return std::runtime_error("Not a usable WAV file: " + path + " (" + why + ")"); };
    // Runs on the first piece, before the rest is read. A start shorter than 12 bytes passes here
    // and is refused by the size check after reading.
    const InputKind kind{"WAV file", WavFileLimit, [&](std::span<std::uint8_t const> start) {
                             if (start.size() >= 12 && (std::memcmp(start.data(), "RIFF", 4) != 0 ||
                                                        std::memcmp(start.data() + 8, "WAVE", 4) != 0))
                                 throw bad("no RIFF/WAVE header");
                         }};
    const std::vector<unsigned char> b = readInput(path, kind);
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        throw bad("no RIFF/WAVE header");
    unsigned format = 0, channels = 0, bits = 0;
    const unsigned char* data = nullptr;
    std::size_t dataBytes = 0;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::uint32_t size = le32(b.data() + at + 4);
        const std::size_t body = at + 8;
        // A chunk may claim more than the file has; a cut-off data chunk still gives the bytes
        // that are there.
        const std::size_t avail = std::min<std::size_t>(size, b.size() - body);
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
            if (avail < 16) throw bad("short format chunk");
            format = le16(b.data() + body);
            channels = le16(b.data() + body + 2);
            rate_ = le32(b.data() + body + 4);
            bits = le16(b.data() + body + 14);
            // 0xFFFE marks the extensible format, whose real format code is the first two bytes of
            // the GUID at offset 24; reading it takes 26 bytes.
            if (format == 0xFFFE && avail >= 26) format = le16(b.data() + body + 24);
        } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
            data = b.data() + body;
            dataBytes = avail;
        }
        // Chunks are padded to an even length: a body at 20 with size 5 puts the next chunk at 26.
        at = body + std::size_t(size) + (size & 1);
    }
    if (!data || channels == 0 || channels > 8 || rate_ == 0) throw bad("no format or data");
    const bool isFloat = format == 3 && bits == 32;
    if (!isFloat && !(format == 1 && bits >= 8 && bits <= 32 && bits % 8 == 0)) throw bad("unsupported sample format");
    const std::size_t bytes = bits / 8, frame = bytes * channels;
    // Rounds down, so an incomplete last frame is dropped.
    const std::size_t frames = dataBytes / frame;
    planes_.assign(channels, std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i)
        for (unsigned c = 0; c < channels; ++c) {
            const unsigned char* p = data + i * frame + c * bytes;
            float v = 0;
            if (isFloat) {
                std::uint32_t u = le32(p);
                std::memcpy(&v, &u, 4);
            } else if (bytes == 1) {
                // 8-bit samples are unsigned around 128: 0 gives -1.0 and 255 gives about 0.992.
                v = float(int(p[0]) - 128) / 128.0f;
            } else {
                std::uint32_t u = 0;
                // Packs the bytes against the top of the word so that the sign lands in bit 31,
                // whatever the width. The 24-bit sample 00 00 40 becomes 0x40000000, which is 0.5.
                for (std::size_t k = 0; k < bytes; ++k) u |= std::uint32_t(p[k]) << (8 * (k + 4 - bytes));
                v = float(std::int32_t(u)) / 2147483648.0f;
            }
            planes_[c][i] = v;
        }
}

void InputFile::attach(AudioUnit unit) {
    AURenderCallbackStruct cb{&InputFile::render, this};
    check(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &cb, sizeof cb),
          "AudioUnitSetProperty(SetRenderCallback)");
}

OSStatus InputFile::render(void* self, AudioUnitRenderActionFlags*, const AudioTimeStamp* ts, UInt32, UInt32 frames,
                           AudioBufferList* list) {
    auto const* file = static_cast<InputFile const*>(self);
    if (!file || !ts || !list) return kAudio_ParamError;
    const double t = ts->mSampleTime;
    // A time at or before zero reads from the first frame, since a negative double cannot be
    // converted to unsigned; a fraction is cut off.
    const std::uint64_t start = t > 0 ? std::uint64_t(t) : 0;
    for (UInt32 b = 0; b < list->mNumberBuffers; ++b) {
        auto* out = static_cast<float*>(list->mBuffers[b].mData);
        if (!out) continue;
        const UInt32 n = std::min<UInt32>(frames, list->mBuffers[b].mDataByteSize / 4);
        // Buffers past the last plane repeat it: a stereo file feeds four buffers with planes 0,
        // 1, 1, 1. There is at least one plane, as the constructor refuses zero channels.
        auto const& src = file->planes_[std::min<std::size_t>(b, file->planes_.size() - 1)];
        for (UInt32 i = 0; i < n; ++i) {
            const std::uint64_t at = start + i;
            out[i] = at < src.size() ? src[std::size_t(at)] : 0.0f;
        }
    }
    return 0;
}

} // namespace qxhost
