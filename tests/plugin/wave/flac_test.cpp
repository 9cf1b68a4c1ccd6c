// FLAC decoding, compared exactly with `flac -d`, and the streams the
// reader refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/wave/flac.h"
#include "tests/support/testenv.h"

namespace ZEZuvu::Wave {
namespace {

std::shared_ptr<Source> parseBytes(const std::string& bytes) {
    KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
    KRLib::IO::Reader reader(in);
    Flac flac;
    return flac.parse(reader, File::file_source_type());
}

std::string flacErrorOf(const std::string& bytes) {
    try {
        parseBytes(bytes);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Integer samples of the "data" chunk of a PCM WAV file.
std::vector<std::int32_t> wavInts(const std::string& bytes, unsigned bytesPerSample) {
    std::vector<std::int32_t> out;
    for (std::size_t p = 12; p + 8 <= bytes.size();) {
        std::uint32_t size;
        std::memcpy(&size, bytes.data() + p + 4, 4);
        if (bytes.compare(p, 4, "data") == 0) {
            for (std::size_t i = p + 8; i + bytesPerSample <= p + 8 + size && i + bytesPerSample <= bytes.size();
                 i += bytesPerSample) {
                std::uint32_t v = 0;
                for (unsigned b = 0; b < bytesPerSample; ++b) v |= std::uint32_t(std::uint8_t(bytes[i + b])) << (8 * b);
                v <<= 32 - 8 * bytesPerSample;
                out.push_back(static_cast<std::int32_t>(v) >> (32 - 8 * bytesPerSample));
            }
        }
        p += 8 + size + (size & 1);
    }
    return out;
}

class FlacTest : public ::testing::Test {
protected:
    std::string encode(unsigned bits, unsigned channels) {
        const std::string wav = (dir / "src.wav").string(), flac = (dir / "src.flac").string();
        EXPECT_EQ(qxtest::runCommand({"sox", "-n", "-r", "48000", "-c", std::to_string(channels), "-b",
                                      std::to_string(bits), wav, "synth", "0.3", "sine", "300", "sine", "770",
                                      "gain", "-3"}),
                  0);
        EXPECT_EQ(qxtest::runCommand({"flac", "-s", "-f", wav, "-o", flac}), 0);
        return flac;
    }
    qxtest::TempDir dir;
};

TEST_F(FlacTest, EqualsFlacDecoderExactly) {
    for (unsigned bits : {16u, 24u}) {
        const std::string flac = encode(bits, 2);
        const std::string decoded = (dir / "dec.wav").string();
        ASSERT_EQ(qxtest::runCommand({"flac", "-s", "-d", "-f", flac, "-o", decoded}), 0);
        const auto expected = wavInts(qxtest::readFile(decoded), bits / 8);
        auto src = parseBytes(qxtest::readFile(flac));
        ASSERT_TRUE(src);
        const DataInfo& i = src->info();
        EXPECT_EQ(i.type, Flac::Type);
        EXPECT_EQ(i.bits, 32u);
        EXPECT_EQ(i.format, AudioFormat::Unspecified);
        EXPECT_EQ(i.rate, 48000u);
        ASSERT_EQ(i.channels, 2);
        ASSERT_EQ(std::size_t(i.frames) * 2, expected.size());
        const Data d = src->load(0, i.frames);
        const float scale = 1.0f / float(1u << (bits - 1));
        std::size_t mismatches = 0;
        for (std::uint32_t f = 0; f < i.frames; ++f)
            for (unsigned c = 0; c < 2; ++c) mismatches += d.channel(c)[f] != float(expected[2 * f + c]) * scale;
        EXPECT_EQ(mismatches, 0u) << bits;
    }
}

TEST_F(FlacTest, RefusesStreamsItCannotHold) {
    const std::string good = qxtest::readFile(encode(16, 1));
    std::string garbage = good;
    for (int i = 0; i < 3000; ++i) garbage.push_back(static_cast<char>((i * 7919) & 0xFF));
    EXPECT_EQ(flacErrorOf(garbage), "FLAC error FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC");
}

// A stream that does not know its length (an encoder writing to a pipe
// cannot go back to fill it in) holds every frame it carries, as `flac -d`
// decodes it.
TEST_F(FlacTest, AStreamOfUnknownLengthReadsAllItsFrames) {
    const std::string file = encode(16, 2);
    const std::string good = qxtest::readFile(file);
    std::string noTotal = good;
    // STREAMINFO's 36-bit total sample count ends the block's 18th byte.
    noTotal[21] = static_cast<char>(noTotal[21] & 0xF0);
    for (int i = 22; i < 26; ++i) noTotal[i] = 0;
    const std::string piped = (dir / "piped.flac").string(), raw = (dir / "src.raw").string();
    ASSERT_EQ(qxtest::runCommand({"sox", (dir / "src.wav").string(), "-t", "raw", raw}), 0);
    ASSERT_EQ(qxtest::runCommand({"sh", "-c",
                                  "flac -s -c --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 "
                                  "--sample-rate=48000 - < '" + raw + "' > '" + piped + "' 2>/dev/null"}),
              0);
    const auto reference = parseBytes(good);
    ASSERT_TRUE(reference);
    const Data expected = reference->load(0, reference->info().frames);
    ASSERT_EQ(expected.frames, 14400u);
    for (const std::string& bytes : {noTotal, qxtest::readFile(piped)}) {
        const auto src = parseBytes(bytes);
        ASSERT_TRUE(src);
        ASSERT_EQ(src->info().frames, expected.frames);
        EXPECT_EQ(src->info().end, expected.frames);
        const Data d = src->load(0, expected.frames);
        std::size_t mismatches = 0;
        for (unsigned c = 0; c < 2; ++c)
            for (std::uint32_t f = 0; f < d.frames; ++f) mismatches += d.channel(c)[f] != expected.channel(c)[f];
        EXPECT_EQ(mismatches, 0u);
    }
}

// The stream information of a file: the total sample count and the channel
// count, as stored from its 11th byte on.
void setFlacTotal(std::string& flac, std::uint64_t total) {
    flac[21] = static_cast<char>((flac[21] & 0xF0) | ((total >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i) flac[22 + i] = static_cast<char>(total >> (24 - 8 * i));
}
void setFlacChannels(std::string& flac, unsigned channels) {
    flac[20] = static_cast<char>((flac[20] & 0xF1) | ((channels - 1) << 1));
}

TEST_F(FlacTest, AnnouncedSizesAskForNoMoreThanTheFramesThatArrive) {
    const std::string good = qxtest::readFile(encode(16, 1));
    const std::uint32_t frames = parseBytes(good)->info().frames;
    ASSERT_EQ(frames, 14400u);

    // Only the stream information, announcing hundreds of megabytes to
    // many gigabytes: refused at once, as the fuzzer's 42-byte files are.
    for (std::uint64_t total : {100000000ull, (1ull << 36) - 1}) {
        std::string header = good.substr(0, 42);
        header[4] = static_cast<char>(header[4] | 0x80); // the last metadata block
        setFlacTotal(header, total);
        setFlacChannels(header, 2);
        EXPECT_EQ(flacErrorOf(header), "Could not decode FLAC") << total;
    }

    // A stream shorter than announced holds the frames it delivers.
    std::string longer = good;
    setFlacTotal(longer, 4000000000ull);
    auto src = parseBytes(longer);
    ASSERT_TRUE(src);
    EXPECT_EQ(src->info().frames, frames);
    EXPECT_EQ(src->load(0, frames).frames, frames);

    // A second stream information block changes nothing.
    std::string second = good;
    std::string block = good.substr(4, 38);
    block[0] = static_cast<char>(block[0] & 0x7F);
    std::string huge = "fLaC" + block;
    setFlacTotal(huge, (1ull << 36) - 1);
    second.insert(42, huge.substr(4));
    src = parseBytes(second);
    ASSERT_TRUE(src);
    EXPECT_EQ(src->info().frames, frames);

    // Frames of one channel where two are announced; eight announced are
    // refused before any frame is decoded.
    std::string missing = good;
    setFlacChannels(missing, 2);
    EXPECT_EQ(flacErrorOf(missing), "Could not decode FLAC");
    setFlacChannels(missing, 8);
    EXPECT_EQ(flacErrorOf(missing), "Unsupported channel count");
}

TEST_F(FlacTest, DeclinesWhatIsNotNativeFlac) {
    EXPECT_EQ(parseBytes("ID3\x03 and then fLaC"), nullptr);
    EXPECT_EQ(parseBytes("OggS"), nullptr);
    EXPECT_EQ(parseBytes("fL"), nullptr);
}

} // namespace
} // namespace ZEZuvu::Wave
