/*
 * Feeds short byte sequences through the sample converters and compares the floats that come out
 * with values worked out by hand. Most tests go through one helper, which sizes the output from
 * the input, runs the loader named as its template argument and returns the channels one after the
 * other. The last two tests call the converter directly, one to read from a stream that ends
 * early, the other to compare block forms of the 16-bit conversion with a plain formula.
 * Comparisons are exact, without a tolerance.
 */
#include "plugin/wave/converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace ZEZuvu::Sample;
using KRLib::IO::BE;
using KRLib::IO::LE;

namespace {
template <class Loader>
std::vector<float> convert(std::vector<unsigned char> bytes, unsigned channels = 1, bool reverse = false) {
    ConverterImpl<Loader> c;
    // Whole frames only: 6 bytes of 8-bit stereo give 3.
    const unsigned frames = unsigned(bytes.size() / (Loader::bytes * channels));
    // 9 lies outside the range of the expected samples, so a frame the converter skips shows up.
    std::vector<float> a(frames, 9.0f), b(frames, 9.0f);
    float* ch[2] = {a.data(), b.data()};
    c.convert(bytes.data(), bytes.size(), ch, 0, frames, channels, reverse);
    // Stereo comes back as all of the first channel, then all of the second, not interleaved.
    if (channels == 2) a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST(SampleConverter, IntegerWidthsAndByteOrders) {
    // The loader's name is in parentheses because the comma between its template arguments would
    // otherwise split the macro's. One-byte samples differ by order: LE is unsigned around 128, so
    // 255 gives 127/128, while BE is signed, so 0x80 gives -1.
    EXPECT_EQ((convert<TPCMLoader<LE, 1>>)({0, 128, 255}), (std::vector<float>{-1.0f, 0.0f, 0.9921875f}));
    EXPECT_EQ((convert<TPCMLoader<BE, 1>>)({0x80, 0x00, 0x40}), (std::vector<float>{-1.0f, 0.0f, 0.5f}));
    EXPECT_EQ((convert<TPCMLoader<LE, 2>>)({0x00, 0x80, 0x00, 0x40}), (std::vector<float>{-1.0f, 0.5f}));
    EXPECT_EQ((convert<TPCMLoader<BE, 2>>)({0x80, 0x00, 0x40, 0x00}), (std::vector<float>{-1.0f, 0.5f}));
    // 0xFFFFFF must be sign-extended from 24 bits to read as -1, one step below zero.
    EXPECT_EQ((convert<TPCMLoader<LE, 3>>)({0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF}),
              (std::vector<float>{-1.0f, -1.0f / 8388608.0f}));
    EXPECT_EQ((convert<TPCMLoader<BE, 3>>)({0x40, 0x00, 0x00}), (std::vector<float>{0.5f}));
    EXPECT_EQ((convert<TPCMLoader<LE, 4>>)({0, 0, 0, 0x40, 0, 0, 0, 0x80}), (std::vector<float>{0.5f, -1.0f}));
    EXPECT_EQ((convert<TPCMLoader<BE, 4>>)({0x40, 0, 0, 0}), (std::vector<float>{0.5f}));
}

TEST(SampleConverter, FloatsAndDoubles) {
    EXPECT_EQ((convert<TFloatLoader<LE, float>>)({0, 0, 0x80, 0x3F}), (std::vector<float>{1.0f}));
    EXPECT_EQ((convert<TFloatLoader<BE, float>>)({0xBF, 0x00, 0, 0}), (std::vector<float>{-0.5f}));
    EXPECT_EQ((convert<TFloatLoader<LE, double>>)({0, 0, 0, 0, 0, 0, 0xE0, 0x3F}), (std::vector<float>{0.5f}));
    EXPECT_EQ((convert<TFloatLoader<BE, double>>)({0x3F, 0xE0, 0, 0, 0, 0, 0, 0}), (std::vector<float>{0.5f}));
}

TEST(SampleConverter, G711MatchesTheStandardTable) {
    // Reference values of ITU-T G.711 (as sox decodes them).
    EXPECT_EQ(alaw_to_linear(0xD5), 8);
    // A-law has no zero: the codes nearest it, 0xD5 and 0x55, differ in the sign bit and give 8
    // and -8.
    EXPECT_EQ(alaw_to_linear(0x55), -8);
    EXPECT_EQ(alaw_to_linear(0xAA), 32256);
    EXPECT_EQ(alaw_to_linear(0x2A), -32256);
    EXPECT_EQ(ulaw_to_linear(0xFF), 0);
    EXPECT_EQ(ulaw_to_linear(0x80), 32124);
    EXPECT_EQ(ulaw_to_linear(0x00), -32124);
    // The divisor is 32768 as for 16-bit samples, so the loudest mu-law code stays below 1.
    EXPECT_EQ(convert<ULaw>({0x80}), (std::vector<float>{32124.0f / 32768.0f}));
}

TEST(SampleConverter, ReverseTakesFramesFromTheEnd) {
    EXPECT_EQ((convert<TPCMLoader<LE, 1>>)({0, 128, 255}, 1, true), (std::vector<float>{0.9921875f, 0.0f, -1.0f}));
    // Stereo frames (A, B, C) reversed keep each frame's channels together.
    EXPECT_EQ((convert<TPCMLoader<LE, 1>>)({0, 64, 128, 192, 255, 0}, 2, true),
              (std::vector<float>{0.9921875f, 0.0f, -1.0f, -1.0f, 0.5f, -0.5f}));
}

TEST(SampleConverter, ReaderFormZeroesWhatAShortReadLeaves) {
    // One and a half samples for four frames: 0x4000 gives 0.5, and the frame with half its bytes
    // must come out as 0 like the two after it.
    const unsigned char bytes[] = {0x00, 0x40, 0x00};
    KRLib::IO::ByteInStream in(bytes, sizeof bytes);
    KRLib::IO::Reader reader(in);
    std::vector<float> out(4, 9.0f);
    float* ch[1] = {out.data()};
    ConverterImpl<TPCMLoader<LE, 2>>().convert(reader, ch, 0, 4, 1);
    EXPECT_EQ(out, (std::vector<float>{0.5f, 0.0f, 0.0f, 0.0f}));
}

// Mono 16-bit runs take a block form (AVX2 where the processor has it):
// every length round its blocks of 8 and 16, from every byte alignment, and
// every sample value, give the bits of the one-sample formula, and nothing
// outside the run is written.
TEST(SampleConverter, SixteenBitRunsMatchTheOneSampleFormulaAtEveryLengthAndAlignment) {
    // Room for the longest run, 41 samples, from the last start, byte 2: 84 bytes.
    std::vector<unsigned char> bytes(2 * 41 + 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 131 + 17);
    auto expected = [&](std::size_t start, std::size_t i) {
        // The first pair, 17 and 148, makes 0x9411, which the cast turns into -27631.
        const auto v = static_cast<std::int16_t>(bytes[start + 2 * i] | bytes[start + 2 * i + 1] << 8);
        return float(v) / 32768.0f;
    };
    struct Form {
        const char* name;
        detail::Int16ToFloat run;
    };
    std::vector<Form> forms{{"chosen", detail::int16ToFloat}, {"portable", detail::int16ToFloatPortable}};
    // Null where this form can't run, and then only the other two are tested.
    if (detail::Int16ToFloat avx2 = detail::int16ToFloatAvx2()) forms.push_back({"avx2", avx2});
    const ConverterImpl<TPCMLoader<LE, 2>> converter;
    for (const Form& form : forms)
        for (std::size_t start = 0; start < 3; ++start)
            for (std::size_t count = 0; count <= 41; ++count) {
                SCOPED_TRACE(testing::Message() << form.name << " from byte " << start << ", " << count << " samples");
                // One extra float at each end keeps its 9 unless the run writes outside its
                // bounds. A count of 0 must leave both alone too.
                std::vector<float> out(count + 2, 9.0f);
                form.run(bytes.data() + start, out.data() + 1, count);
                EXPECT_EQ(out.front(), 9.0f);
                EXPECT_EQ(out.back(), 9.0f);
                for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(out[1 + i], expected(start, i)) << "sample " << i;
            }
    // Every 16-bit value, through the converter's mono form.
    std::vector<unsigned char> all(2 * 65536);
    for (unsigned v = 0; v < 65536; ++v) all[2 * v] = static_cast<unsigned char>(v), all[2 * v + 1] = static_cast<unsigned char>(v >> 8);
    std::vector<float> out(65536, 9.0f);
    float* ch[1] = {out.data()};
    converter.convert(all.data(), all.size(), ch, 0, 65536, 1, false);
    for (unsigned v = 0; v < 65536; ++v) ASSERT_EQ(out[v], float(static_cast<std::int16_t>(v)) / 32768.0f) << v;
    // Fixed values beside the formula: the index is the bit pattern, so 0x8000 is -32768, and the
    // largest sample falls just short of 1.
    EXPECT_EQ(out[0x8000], -1.0f);
    EXPECT_EQ(out[0x7FFF], 32767.0f / 32768.0f);
}
