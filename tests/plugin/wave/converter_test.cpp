#include "plugin/wave/converter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ZEZuvu::Sample;
using KRLib::IO::BE;
using KRLib::IO::LE;

namespace {
template <class Loader>
std::vector<float> convert(std::vector<unsigned char> bytes, unsigned channels = 1, bool reverse = false) {
    ConverterImpl<Loader> c;
    const unsigned frames = unsigned(bytes.size() / (Loader::bytes * channels));
    std::vector<float> a(frames, 9.0f), b(frames, 9.0f);
    float* ch[2] = {a.data(), b.data()};
    c.convert(bytes.data(), bytes.size(), ch, 0, frames, channels, reverse);
    if (channels == 2) a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST(SampleConverter, IntegerWidthsAndByteOrders) {
    EXPECT_EQ((convert<TPCMLoader<LE, 1>>)({0, 128, 255}), (std::vector<float>{-1.0f, 0.0f, 0.9921875f}));
    EXPECT_EQ((convert<TPCMLoader<BE, 1>>)({0x80, 0x00, 0x40}), (std::vector<float>{-1.0f, 0.0f, 0.5f}));
    EXPECT_EQ((convert<TPCMLoader<LE, 2>>)({0x00, 0x80, 0x00, 0x40}), (std::vector<float>{-1.0f, 0.5f}));
    EXPECT_EQ((convert<TPCMLoader<BE, 2>>)({0x80, 0x00, 0x40, 0x00}), (std::vector<float>{-1.0f, 0.5f}));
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
    EXPECT_EQ(alaw_to_linear(0x55), -8);
    EXPECT_EQ(alaw_to_linear(0xAA), 32256);
    EXPECT_EQ(alaw_to_linear(0x2A), -32256);
    EXPECT_EQ(ulaw_to_linear(0xFF), 0);
    EXPECT_EQ(ulaw_to_linear(0x80), 32124);
    EXPECT_EQ(ulaw_to_linear(0x00), -32124);
    EXPECT_EQ(convert<ULaw>({0x80}), (std::vector<float>{32124.0f / 32768.0f}));
}

TEST(SampleConverter, ReverseTakesFramesFromTheEnd) {
    EXPECT_EQ((convert<TPCMLoader<LE, 1>>)({0, 128, 255}, 1, true), (std::vector<float>{0.9921875f, 0.0f, -1.0f}));
    // Stereo frames (A, B, C) reversed keep each frame's channels together.
    EXPECT_EQ((convert<TPCMLoader<LE, 1>>)({0, 64, 128, 192, 255, 0}, 2, true),
              (std::vector<float>{0.9921875f, 0.0f, -1.0f, -1.0f, 0.5f, -0.5f}));
}

TEST(SampleConverter, ReaderFormZeroesWhatAShortReadLeaves) {
    const unsigned char bytes[] = {0x00, 0x40, 0x00};
    KRLib::IO::ByteInStream in(bytes, sizeof bytes);
    KRLib::IO::Reader reader(in);
    std::vector<float> out(4, 9.0f);
    float* ch[1] = {out.data()};
    ConverterImpl<TPCMLoader<LE, 2>>().convert(reader, ch, 0, 4, 1);
    EXPECT_EQ(out, (std::vector<float>{0.5f, 0.0f, 0.0f, 0.0f}));
}
