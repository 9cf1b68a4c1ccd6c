/*
 * Recognises an LM8953 file by its first bytes and unpacks it into one channel of floats held in
 * memory. parse reads the header, sizes the output from the bytes that remain, unpacks what the
 * stream really delivers and pads the rest with silence. The header supplies only the rate and the
 * loop; the length comes from the data.
 */
#include "plugin/wave/lm8953.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ZEZuvu::Wave {

namespace {

std::uint32_t rateOf(unsigned code) {
    switch (code) {
    case 2: return 50000;
    case 3: return 16667;
    default: return 33333;
    }
}

float sample12(unsigned hi, unsigned lo) {
    return static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(hi << 8 | lo))) / 32768.0f;
}

} // namespace

std::optional<LM89::Header> LM89::header(const unsigned char (&b)[HeaderSize]) {
    if (std::memcmp(b, "LM8953", 6) != 0) return std::nullopt;
    Header h;
    unsigned code = b[23];
    if (code < 1 || code > 3) {
        // Without a rate code of 1 to 3, b[26] decides. Its lowest bit is masked off because it
        // belongs to loopStart: 0x11 gives code 2 and also adds 65536 to the start.
        const unsigned second = b[26] & 0xFE;
        code = second == 0x10 ? 2 : second == 0xF6 ? 3 : 1;
    }
    h.rate = rateOf(code);
    h.looped = b[22] == 'I';
    h.loopStart = b[24] + 256u * b[25] + 65536u * (b[26] & 1u);
    h.loopEnd = b[27] + 256u * b[28] + 65536u * (b[29] & 1u) + 1;
    return h;
}

std::uint32_t LM89::frameCount(std::uint64_t r) noexcept {
    // Rounded down to whole samples, then up to an even count: 5 bytes give 10 / 3 = 3, so 4
    // frames, the last of which parse leaves silent.
    std::uint32_t frames = static_cast<std::uint32_t>(2 * r) / 3;
    return frames + (frames & 1);
}

std::shared_ptr<Source> LM89::parse(KRLib::IO::Reader& reader, const File::file_source_type&) {
    // A file shorter than the header is not one of ours; the next parser
    // may know it.
    if (reader.avail() < static_cast<std::int64_t>(HeaderSize)) return {};
    unsigned char head[HeaderSize];
    reader.readx(head, HeaderSize);
    const auto h = header(head);
    if (!h) return {};

    const std::uint64_t r = static_cast<std::uint64_t>(std::max<std::int64_t>(reader.avail(), 0));
    const std::uint32_t frames = frameCount(r);
    Data data(frames, 1);
    float* out = data.channel(0);
    std::vector<unsigned char> bytes(std::min<std::uint64_t>(r, (std::uint64_t(frames) * 3 + 1) / 2));
    bytes.resize(reader.stream().read(bytes.data(), bytes.size()));
    std::uint32_t f = 0;
    std::size_t p = 0;
    // The middle byte holds the low four bits of both samples, the first in its upper half: bytes
    // 12 34 56 (hex) become 1230 and 5640.
    for (; p + 3 <= bytes.size() && f + 2 <= frames; p += 3) {
        out[f++] = sample12(bytes[p], bytes[p + 1] & 0xF0);
        out[f++] = sample12(bytes[p + 2], (bytes[p + 1] & 0x0F) << 4);
    }
    // Two bytes left over still hold one whole sample; a single one does not.
    if (bytes.size() - p == 2 && f < frames) out[f++] = sample12(bytes[p], bytes[p + 1] & 0xF0);
    std::fill(out + f, out + frames, 0.0f);

    DataInfo info;
    info.start = 0;
    info.end = frames;
    info.rate = h->rate;
    info.frames = frames;
    info.bits = 16;
    info.type = Type;
    info.channels = 1;
    info.format = AudioFormat::Pcm;
    if (h->looped) {
        // The header's loop may point past the data; keep it inside.
        const std::uint32_t end = std::min(h->loopEnd, frames);
        info.loops.emplace_back("1", std::min(h->loopStart, end), end, LoopBase::Forward);
    }
    return std::make_shared<RamSource>(std::move(info), std::move(data));
}

} // namespace ZEZuvu::Wave
