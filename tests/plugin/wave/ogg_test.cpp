// Ogg Vorbis decoding into a temporary float file, compared with sox's
// decoding, and the streams the reader refuses or cuts short.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/wave/ogg.h"
#include "tests/support/testenv.h"

namespace ZEZuvu::Wave {
namespace {

namespace fs = std::filesystem;

// The path says where the bytes are read, while the name is what the parser is told. Keeping them
// apart lets tests present real Ogg data under a folder that does not exist. The bytes, stream and
// reader end with this call, so the returned source must stand without them.
std::shared_ptr<Source> parseFile(const std::string& path, const std::string& name) {
    const std::string bytes = qxtest::readFile(path);
    KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
    KRLib::IO::Reader reader(in);
    const KRLib::FS::Filename file(name);
    OggParser ogg;
    return ogg.parse(reader, File::file_source_type(&file));
}

// An empty result means only that nothing was thrown. A file the parser declines by returning null
// gives the same result.
std::string oggErrorOf(const std::string& path) {
    try {
        parseFile(path, path);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Directory order is unspecified, so callers should look at an entry only after checking that
// there is exactly one.
std::vector<std::string> decodeFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find("_qx_oggdecode") != std::string::npos)
            names.push_back(e.path().filename().string());
    return names;
}

// The page checksum of Ogg: CRC-32 of polynomial 0x04C11DB7, unreflected,
// over the page with its checksum field zero.
std::uint32_t pageChecksum(const unsigned char* page, std::size_t size) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // Each byte enters at the top of the register and is shifted out leftwards, bit by bit.
        // The register starts at zero and is not inverted at the end, unlike the common zip
        // CRC-32.
        crc ^= std::uint32_t(page[i]) << 24;
        for (int k = 0; k < 8; ++k) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

struct OggPage {
    std::string header; // 27 bytes
    std::string lacing;
    std::string body;
};

// Splits a file by its framing alone and checks neither the capture pattern nor the checksum. Byte
// 26 of a header counts the lacing values, and their sum is the body size: lacing 255, 10 means a
// body of 265 bytes. In a file cut short, substr clips the last page to the bytes that exist.
std::vector<OggPage> pagesOf(const std::string& ogg) {
    std::vector<OggPage> pages;
    for (std::size_t at = 0; at + 27 <= ogg.size();) {
        OggPage p;
        p.header = ogg.substr(at, 27);
        p.lacing = ogg.substr(at + 27, std::uint8_t(p.header[26]));
        std::size_t size = 0;
        // Lacing bytes reach 255, and where char is signed that would add -1 without the cast.
        for (char l : p.lacing) size += std::uint8_t(l);
        p.body = ogg.substr(at + 27 + p.lacing.size(), size);
        at += 27 + p.lacing.size() + size;
        pages.push_back(std::move(p));
    }
    return pages;
}

// Rebuilds a file from edited pages. Sequence numbers are given afresh from zero, because a
// removed page would otherwise leave a gap that a decoder reads as lost data. The pages are taken
// by value, so the caller's copies keep their old headers. The numbers are copied in machine
// order, which must be little-endian to match Ogg.
std::string joinedOggPages(std::vector<OggPage> pages) {
    std::string out;
    for (std::uint32_t sequence = 0; sequence < pages.size(); ++sequence) {
        OggPage& p = pages[sequence];
        p.header[26] = static_cast<char>(p.lacing.size());
        std::memcpy(p.header.data() + 18, &sequence, 4);
        // The checksum covers its own field as zero, so the field is cleared before the page is
        // joined and filled in only afterwards.
        std::memset(p.header.data() + 22, 0, 4);
        std::string page = p.header + p.lacing + p.body;
        const std::uint32_t crc = pageChecksum(reinterpret_cast<const unsigned char*>(page.data()), page.size());
        std::memcpy(page.data() + 22, &crc, 4);
        out += page;
    }
    return out;
}

// The first audio page's packets moved onto the page that ends the
// headers, which then carries that page's granule position: the framing
// some encoders write ("Terminal header page contains additional packets").
std::string withAudioOnTheHeaderPage(const std::string& ogg) {
    std::vector<OggPage> pages = pagesOf(ogg);
    // Page 0 holds the identification header, page 1 ends with the setup header and page 2 is the
    // first with audio. A fourth page ensures that audio remains after the move.
    EXPECT_GE(pages.size(), 4u);
    OggPage& setup = pages[1];
    const OggPage& audio = pages[2];
    // The lacing count is a single byte, so the merged page can list at most 255 values.
    EXPECT_LE(setup.lacing.size() + audio.lacing.size(), 255u);
    setup.lacing += audio.lacing;
    setup.body += audio.body;
    // Bytes 6 to 13 hold the granule position, the count of frames finished by the end of the
    // page.
    setup.header.replace(6, 8, audio.header, 6, 8);
    // The reference named audio points at this element, so it is erased only after everything has
    // been copied from it.
    pages.erase(pages.begin() + 2);
    return joinedOggPages(std::move(pages));
}

// Returns interleaved samples, so frame f of channel c is at f * channels + c.
std::vector<float> soxDecoding(const std::string& ogg, const std::string& raw) {
    EXPECT_EQ(qxtest::runCommand({"sox", ogg, "-t", "f32", raw}), 0);
    const std::string ref = qxtest::readFile(raw);
    std::vector<float> samples(ref.size() / 4);
    std::memcpy(samples.data(), ref.data(), samples.size() * 4);
    return samples;
}

class OggTest : public ::testing::Test {
protected:
    // The checks use EXPECT because ASSERT cannot be used in a function that returns a value. A
    // failed tool therefore marks the test as failed but still returns a path.
    std::string encode(const std::string& name, unsigned channels, const char* seconds = "0.5") {
        const std::string wav = (dir / (name + ".wav")).string(), ogg = (dir / name).string();
        EXPECT_EQ(qxtest::runCommand({"sox", "-n", "-r", "44100", "-c", std::to_string(channels), "-b", "16", wav,
                                      "synth", seconds, "sine", "440", "sine", "880", "gain", "-6"}),
                  0);
        EXPECT_EQ(qxtest::runCommand({"oggenc", "-Q", "-o", ogg, wav}), 0);
        fs::remove(wav);
        return ogg;
    }
    qxtest::TempDir dir;
};

TEST_F(OggTest, EqualsSoxDecodingAndStreamsFromATempFileBesideTheOgg) {
    for (unsigned channels : {1u, 2u}) {
        const std::string ogg = encode("a.ogg", channels);
        const std::string raw = (dir / "ref.f32").string();
        ASSERT_EQ(qxtest::runCommand({"sox", ogg, "-t", "f32", raw}), 0);
        const std::string ref = qxtest::readFile(raw);
        fs::remove(raw);
        std::vector<float> expected(ref.size() / 4);
        std::memcpy(expected.data(), ref.data(), expected.size() * 4);

        auto src = parseFile(ogg, ogg);
        ASSERT_TRUE(src);
        const DataInfo& i = src->info();
        EXPECT_TRUE(src->streamable());
        EXPECT_EQ(i.type, OggParser::Type);
        EXPECT_EQ(i.bits, 32u);
        EXPECT_EQ(i.format, AudioFormat::Unspecified);
        EXPECT_EQ(i.rate, 44100u);
        ASSERT_EQ(i.channels, channels);
        ASSERT_EQ(std::size_t(i.frames) * channels, expected.size());
        EXPECT_EQ(i.frames, 22050u); // 0.5 s, as ogginfo's playback length says
        const Data d = src->load(0, i.frames);
        // The two decoders may round differently, so the largest deviation is held to 2^-15, one
        // step of 16-bit audio, instead of demanding equality.
        double worst = 0;
        for (std::uint32_t f = 0; f < i.frames; ++f)
            for (unsigned c = 0; c < channels; ++c)
                worst = std::max(worst, std::fabs(double(d.channel(c)[f]) - expected[f * channels + c]));
        EXPECT_LE(worst, std::ldexp(1.0, -15));

        // The decoded file lives as long as its source: one exists while src is held, and none
        // after the reset. The second pass reuses the name a.ogg and again expects exactly one, so
        // it depends on this cleanup.
        auto temps = decodeFiles(dir.path());
        ASSERT_EQ(temps.size(), 1u);
        EXPECT_EQ(temps[0].rfind("a.ogg_qx_oggdecode", 0), 0u);
        src.reset();
        EXPECT_TRUE(decodeFiles(dir.path()).empty());
    }
}

TEST_F(OggTest, FallsBackToTheTemporaryFolderAndNamesNamelessSources) {
    const std::string ogg = encode("b.ogg", 1, "0.1");
    // TMPDIR must be set, since a path cannot be built from a null pointer. It must also hold no
    // other decode files, or the counts of one fail.
    const fs::path tmp = std::getenv("TMPDIR");
    auto unwritable = parseFile(ogg, "/no/such/folder/b.ogg");
    ASSERT_TRUE(unwritable);
    EXPECT_EQ(decodeFiles(tmp).size(), 1u);
    EXPECT_EQ(decodeFiles(tmp)[0].rfind("b.ogg_qx_oggdecode", 0), 0u);
    // The first source is released here so that its file is gone before the nameless one is
    // counted.
    unwritable.reset();

    const std::string bytes = qxtest::readFile(ogg);
    KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
    KRLib::IO::Reader reader(in);
    OggParser parser;
    auto nameless = parser.parse(reader, File::file_source_type());
    ASSERT_TRUE(nameless);
    ASSERT_EQ(decodeFiles(tmp).size(), 1u);
    // A source without a file name gets {} in the place where the name would stand.
    EXPECT_EQ(decodeFiles(tmp)[0].rfind("{}_qx_oggdecode", 0), 0u);
}

TEST_F(OggTest, RelativeNameWithFoldersDecodesIntoTheTemporaryFolder) {
    const std::string ogg = encode("applause.ogg", 1, "0.1");
    const fs::path tmp = std::getenv("TMPDIR");
    // The folder part of a relative name is dropped: the file goes to the temporary folder and
    // keeps only applause.ogg as its prefix.
    auto src = parseFile(ogg, "snd/applause.ogg");
    ASSERT_TRUE(src);
    ASSERT_EQ(decodeFiles(tmp).size(), 1u);
    EXPECT_EQ(decodeFiles(tmp)[0].rfind("applause.ogg_qx_oggdecode", 0), 0u);
    EXPECT_EQ(src->info().frames, 4410u);
}

TEST_F(OggTest, AudioOnTheLastHeaderPageIsLeftOutAsSoxAndOggdecDo) {
    const std::string plain = encode("plain.ogg", 2, "10");
    const std::string moved = (dir / "moved.ogg").string();
    qxtest::writeFile(moved, withAudioOnTheHeaderPage(qxtest::readFile(plain)));
    const std::vector<float> expected = soxDecoding(moved, (dir / "ref.f32").string());
    // Ten seconds of stereo would be 882000 samples. Fewer shows that sox really dropped the moved
    // packets, without which the comparison would prove nothing.
    ASSERT_LT(expected.size(), 2u * 441000);
    const std::string wav = (dir / "oggdec.wav").string();
    ASSERT_EQ(qxtest::runCommand({"oggdec", "-Q", "-o", wav, moved}), 0);
    // A WAV header of 44 bytes and two bytes per sample: oggdec must arrive at the same sample
    // count as sox.
    EXPECT_EQ(qxtest::readFile(wav).size(), 44 + expected.size() * 2);

    auto src = parseFile(moved, moved);
    ASSERT_TRUE(src);
    ASSERT_EQ(std::size_t(src->info().frames) * 2, expected.size());
    const Data d = src->load(0, src->info().frames);
    double worst = 0;
    for (std::uint32_t f = 0; f < d.frames; ++f)
        for (unsigned c = 0; c < 2; ++c)
            worst = std::max(worst, std::fabs(double(d.channel(c)[f]) - expected[f * 2 + c]));
    EXPECT_LE(worst, std::ldexp(1.0, -15));
}

TEST_F(OggTest, ChainedFileYieldsItsFirstStreamAndMissingEndOfStreamReadsToTheEnd) {
    // The lengths differ so that the frame count tells which stream was read: 0.2 s gives 8820
    // frames, while both together would give 449820.
    const std::string first = encode("one.ogg", 1, "0.2"), second = encode("two.ogg", 1, "10");
    const std::string chained = (dir / "chain.ogg").string();
    qxtest::writeFile(chained, qxtest::readFile(first) + qxtest::readFile(second));
    auto src = parseFile(chained, chained);
    ASSERT_TRUE(src);
    EXPECT_EQ(src->info().frames, 8820u);

    // Cut in the middle: no end-of-stream page.
    std::string cut = qxtest::readFile(second);
    // Keeping three quarters of the bytes leaves the headers and some audio intact. The exact
    // count depends on where the last whole page ends, so the test only brackets it.
    cut.resize(cut.size() * 3 / 4);
    const std::string truncated = (dir / "cut.ogg").string();
    qxtest::writeFile(truncated, cut);
    auto part = parseFile(truncated, truncated);
    ASSERT_TRUE(part);
    EXPECT_GT(part->info().frames, 0u);
    EXPECT_LT(part->info().frames, 441000u);
}

TEST_F(OggTest, RefusesOtherOggCodecsAndShortFiles) {
    const std::string wav = (dir / "f.wav").string(), oggflac = (dir / "f.oga").string();
    ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "0.1", "sine", "440"}), 0);
    ASSERT_EQ(qxtest::runCommand({"flac", "-s", "--ogg", "-f", wav, "-o", oggflac}), 0);
    // FLAC inside Ogg starts with the same capture pattern, so it is refused with an error,
    // whereas the plain WAV at the end is declined with null.
    EXPECT_EQ(oggErrorOf(oggflac), "Ogg bitstream does not contain Vorbis audio data");

    const std::string shortFile = (dir / "short.ogg").string();
    // These 24 bytes carry the right pattern but are fewer than the 27 of a page header.
    qxtest::writeFile(shortFile, std::string("OggS") + std::string(20, '\0'));
    EXPECT_EQ(oggErrorOf(shortFile), "way to short ogg");

    EXPECT_EQ(parseFile(wav, wav), nullptr);
}

} // namespace
} // namespace ZEZuvu::Wave
