// LM8953 sample files: header fields, the 12-bit packing and short files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugin/wave/lm8953.h"

namespace ZEZuvu::Wave {
namespace {

using Bytes = std::vector<unsigned char>;

// Byte 26 has two roles, so callers pass it whole: it can supply the rate, and its lowest bit is
// bit 16 of the loop start. The start and end arguments fill only their low 16 bits, low byte
// first.
Bytes lmFile(unsigned char rate, unsigned char byte26, const Bytes& data, unsigned char loop = 0,
             unsigned start = 0, unsigned end = 0) {
    Bytes b(LM89::HeaderSize, 0);
    std::memcpy(b.data(), "LM8953", 6);
    b[22] = loop;
    b[23] = rate;
    b[24] = start & 0xFF;
    b[25] = (start >> 8) & 0xFF;
    b[26] = byte26;
    b[27] = end & 0xFF;
    b[28] = (end >> 8) & 0xFF;
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

std::shared_ptr<Source> parse(const Bytes& b) {
    // The stream and often the bytes behind it are gone when callers load samples, so the source
    // must not depend on them.
    KRLib::IO::ByteInStream in(b.data(), b.size());
    KRLib::IO::Reader reader(in);
    LM89 parser;
    return parser.parse(reader, File::file_source_type());
}

TEST(LM8953Header, RateComesFromEitherCode) {
    struct Case { unsigned char rate, byte26; std::uint32_t expected; };
    // Codes 1 to 3 settle the rate alone: the second case stays at 33333 despite byte 26. Codes 0
    // and 9 fall back to byte 26, where 0x10 and 0x11 both give 50000, so the loop bit does not
    // disturb the rate.
    const Case cases[] = {{2, 0, 50000}, {1, 0xF6, 33333}, {3, 0, 16667}, {0, 0x11, 50000},
                          {0, 0xF7, 16667}, {0, 0x06, 33333}, {9, 0x10, 50000}};
    for (const Case& c : cases) {
        auto src = parse(lmFile(c.rate, c.byte26, {}));
        ASSERT_TRUE(src);
        EXPECT_EQ(src->info().rate, c.expected) << int(c.rate) << " " << int(c.byte26);
    }
}

TEST(LM8953Header, LoopTakesBit16FromTheRateByteAndEndsAfterItsLastFrame) {
    // The set low bit of 0x11 makes the start 65536 + 100 = 65636. The stored end 199 is the last
    // frame inside the loop and becomes the exclusive end 200.
    const Bytes b = lmFile(0, 0x11, {}, 'I', 100, 199);
    unsigned char head[LM89::HeaderSize];
    std::memcpy(head, b.data(), LM89::HeaderSize);
    const auto h = LM89::header(head);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->looped);
    EXPECT_EQ(h->loopStart, 65536u + 100);
    EXPECT_EQ(h->loopEnd, 200u);
    // 600 data bytes make 400 frames, so the loop 100 to 200 lies within the wave.
    auto plain = parse(lmFile(1, 0, Bytes(600, 0), 'I', 100, 199));
    EXPECT_EQ(plain->info().loops[0], Loop("1", 100, 200, LoopBase::Forward));
    // 0xC9 is 'I' with its top bit set, and it yields no loop.
    EXPECT_TRUE(parse(lmFile(1, 0, {}, 0xC9, 1, 2))->info().loops.empty());
}

TEST(LM8953Samples, TwelveBitPairsAndOddRemainders) {
    struct Case { Bytes data; std::vector<float> expected; };
    // Three bytes hold two frames: 7F F8 00 gives 0x7FF0 from the first byte and the high nibble
    // of the second, then 0x0080 from the third byte and the low nibble. Two leftover bytes still
    // give two frames, the last one padded with zero bits, while a single leftover byte gives
    // none.
    const Case cases[] = {
        {{0x7F, 0xF8, 0x00}, {0x7FF0 / 32768.0f, 0x0080 / 32768.0f}},
        {{0x80, 0x00, 0xFF, 0x12, 0x30}, {-1.0f, float(std::int16_t(0xFF00)) / 32768.0f, 0x1230 / 32768.0f, 0.0f}},
        {{0x10, 0x20, 0x30, 0x40}, {0x1020 / 32768.0f, 0x3000 / 32768.0f}},
    };
    for (const Case& c : cases) {
        auto src = parse(lmFile(1, 0, c.data));
        const DataInfo& i = src->info();
        ASSERT_EQ(i.frames, c.expected.size());
        EXPECT_EQ(i.type, LM89::Type);
        EXPECT_EQ(i.bits, 16u);
        EXPECT_EQ(i.format, AudioFormat::Pcm);
        const Data d = src->load(0, i.frames);
        for (std::size_t f = 0; f < c.expected.size(); ++f) EXPECT_EQ(d.channel(0)[f], c.expected[f]) << f;
    }
}

TEST(LM8953Recognition, ShortOrForeignFilesAreDeclined) {
    // The signature matches, but eight bytes cannot fill the header. The result is null, not an
    // exception, just as for a foreign signature.
    Bytes shortFile = {'L', 'M', '8', '9', '5', '3', 0, 0};
    EXPECT_EQ(parse(shortFile), nullptr);
    Bytes other = lmFile(1, 0, {1, 2, 3});
    other[5] = '4';
    EXPECT_EQ(parse(other), nullptr);
}

} // namespace
} // namespace ZEZuvu::Wave
