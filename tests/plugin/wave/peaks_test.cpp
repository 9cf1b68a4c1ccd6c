// Peak caches: levels, the three encodings, refusing broken files, and the
// cache file kept in step with its wave.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "plugin/wave/peaks.h"
#include "tests/support/testenv.h"

namespace ZEZuvu::Wave {
namespace {

// Even frames are positive and odd ones negative, so any peak over two or more frames has a
// minimum that mirrors its maximum. Channel c is scaled by (c + 1) / channels, which makes the
// channels distinguishable: with two, the first reaches half the value and the second all of it.
std::shared_ptr<Source> wave(std::uint32_t frames, std::uint8_t channels, std::uint32_t rate, float value,
                             AudioFormat format = AudioFormat::Pcm) {
    DataInfo info;
    info.frames = frames;
    info.end = frames;
    info.rate = rate;
    info.channels = channels;
    info.format = format;
    Data d(frames, channels);
    for (unsigned c = 0; c < channels; ++c)
        for (std::uint32_t f = 0; f < frames; ++f) d.channel(c)[f] = (f % 2 ? -value : value) * (c + 1) / channels;
    return std::make_shared<RamSource>(info, d);
}

// The output is flushed before its bytes are read back. Both streams end with this call, so the
// returned peaks must hold their own data.
ReaPeaks roundTrip(const ReaPeaks& p) {
    KRLib::IO::ByteStream out;
    p.save(out);
    out.flush();
    KRLib::IO::ByteInStream in(out.data().data(), out.data().size());
    return ReaPeaks(in);
}

TEST(ReaPeaksBuilding, LevelsFollowTheRate) {
    ReaPeaks p(*wave(44100, 6, 44100, 0.5f), {});
    // Of the six source channels only the first two are kept.
    EXPECT_EQ(p.channels(), 2);
    ASSERT_EQ(p.levels().size(), 3u);
    // The levels hold 400, 10 and 1 peaks per second, rounded down to whole frames: 44100 / 400
    // gives 110. The peak count is frames / samplesPerPeak + 1, so 44100 / 110 = 400 becomes 401.
    const std::pair<std::uint32_t, std::uint32_t> expected[] = {{110, 401}, {4410, 11}, {44100, 2}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.levels()[i].samplesPerPeak, expected[i].first);
        EXPECT_EQ(p.levels()[i].peaks, expected[i].second);
    }
    // A request gets the coarsest level that does not exceed it, so 5000 yields 4410. Below the
    // finest level there is nothing better, so 50 yields 110.
    EXPECT_EQ(p.peaks(5000).samplesPerPeak, 4410u);
    EXPECT_EQ(p.peaks(50).samplesPerPeak, 110u);
    // Peaks of the two channels alternate, so the finest level spans 2 * 401 entries.
    EXPECT_EQ(p.front().end - p.front().begin, 2 * 401);
    // Channel 1 of the source (of six) reaches 2/6 of the value.
    EXPECT_EQ(p.front().begin[0], (ReaPeaks::Peak{0.5f / 6, -0.5f / 6}));
    EXPECT_EQ(p.front().begin[1], (ReaPeaks::Peak{1.0f / 6, -1.0f / 6}));
}

TEST(ReaPeaksBuilding, SilenceAndRatesBelowTheFinestLevel) {
    ReaPeaks silent(*wave(1000, 1, 44100, 0.0f), {});
    for (const auto& pk : silent.data()) EXPECT_EQ(pk, (ReaPeaks::Peak{0, 0}));
    // At rate 100 the division by 400 gives 0, which is raised to 1 frame per peak, since a zero
    // would make the peak count a division by zero.
    ReaPeaks slow(*wave(500, 1, 100, 0.25f), {});
    EXPECT_EQ(slow.levels()[0].samplesPerPeak, 1u);
    EXPECT_EQ(slow.levels()[0].peaks, 501u);
}

TEST(ReaPeaksFile, EncodingsRoundTrip) {
    ReaPeaks full(*wave(100, 1, 1000, 1.0f), {});
    EXPECT_EQ(full.kind(), ReaPeaks::RPKN);
    const ReaPeaks back = roundTrip(full);
    // A peak of 1.0 would be 32768, one more than a signed 16-bit value holds, while -1.0 fits
    // exactly.
    EXPECT_EQ(back.front().begin[0].max, 32767.0f / 32768.0f); // clamped, not wrapped
    EXPECT_EQ(back.front().begin[0].min, -1.0f);

    // Float sources may exceed 1.0 and need the wider encoding. It stores 2.0 as 25600, which fits
    // in 16 bits, where a scale of 32768 would need 65536.
    ReaPeaks loud(*wave(100, 1, 1000, 2.0f, AudioFormat::Float), {});
    EXPECT_EQ(loud.kind(), ReaPeaks::RPKL);
    EXPECT_EQ(ReaPeaks::pk_1_2(2.0f), 25600);
    EXPECT_EQ(ReaPeaks::pk_2_1(25600), 2.0f);
    const ReaPeaks loudBack = roundTrip(loud);
    EXPECT_EQ(loudBack.front().begin[0], (ReaPeaks::Peak{2.0f, -2.0f}));
    EXPECT_EQ(loudBack.levels().size(), 3u);
    EXPECT_EQ(loudBack.rate(), 1000u);
}

// Writes the header byte by byte: four of kind, the channel and level counts, three 32-bit words
// and then a pair of words per level. That is 18 bytes plus 8 for each level, low byte first.
std::string header(const char* kind, std::uint8_t channels, std::vector<std::pair<std::uint32_t, std::uint32_t>> levels) {
    std::string b(kind, 4);
    b += char(channels);
    b += char(levels.size());
    auto le32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF); };
    le32(44100);
    le32(0);
    le32(0);
    for (auto [spp, n] : levels) { le32(spp); le32(n); }
    return b;
}

ReaPeaks read(const std::string& bytes) {
    KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
    return ReaPeaks(in);
}

TEST(ReaPeaksFile, MagnitudeFilesAndRefusedFiles) {
    std::string m = header("RPKM", 1, {{10, 2}});
    // This kind stores one number per peak, and its sign is ignored: -16384 and 16384 both read
    // back as the pair 0.5 and -0.5. The explicit length keeps the zero bytes in the string.
    m += std::string("\x00\xC0\x00\x40", 4); // -16384, 16384
    const ReaPeaks p = read(m);
    EXPECT_EQ(p.data()[0], (ReaPeaks::Peak{0.5f, -0.5f}));
    EXPECT_EQ(p.data()[1], (ReaPeaks::Peak{0.5f, -0.5f}));

    auto errorOf = [](const std::string& bytes) -> std::string {
        try {
            read(bytes);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    };
    EXPECT_EQ(errorOf("RIFF" + std::string(30, '\0')), "Not a reapeaks file");
    // Two channels of three peaks at 4 bytes each need 24 bytes, and only 20 follow.
    EXPECT_EQ(errorOf(header("RPKN", 2, {{10, 3}}) + std::string(4 * 5, '\0')), "Peak count mismatch");
    // 0x40000000 peaks of 4 bytes make 2^32 bytes, which wraps to 0 in 32 bits and would then
    // match the empty rest of the file.
    EXPECT_EQ(errorOf(header("RPKN", 1, {{10, 0x40000000}})), "Peak count mismatch");
    EXPECT_EQ(errorOf("RPKN").rfind("eof", 0), 0u);
}

TEST(ReaPeaksCache, WrittenReusedAndRebuiltWhenTheWaveChanges) {
    qxtest::TempDir dir;
    const std::string wavePath = (dir / "a.wav").string();
    // The file need not be a real wave, because the samples come from src.
    qxtest::writeFile(wavePath, std::string(1000, 'x'));
    const KRLib::FS::Filename peakFile(wavePath + ReaPeaks::Extension);
    auto src = wave(2000, 2, 8000, 0.5f);
    bool built = false;
    auto first = ReaPeaks::cached(*src, KRLib::FS::File(wavePath), peakFile, &built);
    EXPECT_TRUE(built);
    EXPECT_TRUE(std::filesystem::exists(peakFile.path()));
    auto again = ReaPeaks::cached(*src, KRLib::FS::File(wavePath), peakFile, &built);
    // The flag must be written on reuse too, since it still holds true from the first call.
    EXPECT_FALSE(built);
    EXPECT_EQ(again->data(), first->data());

    // One more byte changes the file's size, so the stale cache can be told even if both writes
    // carry the same time stamp.
    qxtest::writeFile(wavePath, std::string(1001, 'y'));
    auto changed = ReaPeaks::cached(*wave(2000, 2, 8000, 0.25f), KRLib::FS::File(wavePath), peakFile, &built);
    EXPECT_TRUE(built);
    EXPECT_EQ(changed->front().begin[0].max, 0.125f); // channel 0 holds half the value

    // An unreadable cache is rebuilt, and its error does not reach the caller.
    qxtest::writeFile(peakFile.path(), "garbage");
    ReaPeaks::cached(*src, KRLib::FS::File(wavePath), peakFile, &built);
    EXPECT_TRUE(built);
}

// A peak file is data: read and write for its owner, read for the others,
// as far as the umask allows, and never executable; it replaces the one
// before it whole and leaves nothing beside it.
TEST(ReaPeaksCache, FilesAreMadeAsDocumentsUnderTheUmask) {
    qxtest::TempDir dir;
    const std::string wavePath = (dir / "a.wav").string();
    qxtest::writeFile(wavePath, std::string(1000, 'x'));
    const KRLib::FS::Filename peakFile(wavePath + ReaPeaks::Extension);
    auto src = wave(2000, 2, 8000, 0.5f);
    const ReaPeaks peaks(*src, KRLib::FS::FileInfo(wavePath));
    // The umask belongs to the whole process, so the old value is kept and put back after the
    // loop. The checks in between use EXPECT, so a failed one still gets there.
    const ::mode_t saved = ::umask(022);
    for (const ::mode_t mask : {::mode_t(022), ::mode_t(002), ::mode_t(077)}) {
        ::umask(mask);
        // The file before was made executable, as older versions did.
        qxtest::writeFile(peakFile.path(), "old");
        std::filesystem::permissions(peakFile.path(), std::filesystem::perms(0754));
        peaks.save(KRLib::FS::File(peakFile));
        const auto mode = [&] { return std::filesystem::status(peakFile.path()).permissions() & std::filesystem::perms::all; };
        // Masks 022 and 002 both leave 0644, and 077 leaves 0600. The old file's 0754 must not
        // carry over.
        EXPECT_EQ(mode(), std::filesystem::perms(0644 & ~mask)) << std::oct << mask;
        // With the old file removed, cached has to build and create a new one, which tests the
        // second way a peak file is made.
        std::filesystem::remove(peakFile.path());
        bool built = false;
        ReaPeaks::cached(*src, KRLib::FS::File(wavePath), peakFile, &built);
        EXPECT_TRUE(built);
        EXPECT_EQ(mode(), std::filesystem::perms(0644 & ~mask)) << std::oct << mask;
    }
    ::umask(saved);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before they are compared. A leftover
    // temporary file would appear as a third name.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.wav", "a.wav.reapeaks"}));
}

} // namespace
} // namespace ZEZuvu::Wave
