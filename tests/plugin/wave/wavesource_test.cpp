/*
 * Checks how waves are recognised, read and transformed, from disk as well as from memory.
 * Generated WAV files carry a counting signal, so that a misplaced, repeated or missing frame
 * shows in the sample value itself. The tests follow the data from the parsers through File to a
 * source, then out by load for one range or by process for a run of callbacks. The last test goes
 * the other way, through a transform into a new source and into a WAV sink.
 */
#include "plugin/wave/wavesource.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "plugin/wave/wav.h"
#include "tests/plugin/wave/wavfixture.h"
#include "tests/support/testenv.h"

using namespace ZEZuvu::Wave;

namespace {

// A file of `frames` mono 16-bit frames whose sample i is i.
std::string countingWave(unsigned frames) {
    // Numbers above 65535 wrap, and those above 32767 read back as negative samples. Expected
    // values therefore go through the same int16_t cast.
    wavfixture::Bytes data;
    for (unsigned i = 0; i < frames; ++i) data.u16(std::uint16_t(i));
    return wavfixture::riff(wavfixture::Bytes().chunk("fmt ", wavfixture::pcmFormat(1, 8000, 16)).chunk("data", data));
}

// Declines everything, and records where the input stood when asked.
struct Decliner final : File::Parser {
    std::int64_t seen = -1;
    std::uint32_t type() const override { return 1; }
    std::shared_ptr<Source> parse(KRLib::IO::Reader& r, const File::file_source_type&) override {
        // The position is noted before the five bytes are read. That read moves the input on
        // purpose, so the next parser sees the right place only if it is put back.
        seen = r.position();
        char skip[5];
        r.readx(skip, 5);
        return nullptr;
    }
};

} // namespace

TEST(WaveSource, UnknownDataNamesItsSource) {
    qxtest::TempDir dir;
    const auto path = dir / "noise.bin";
    qxtest::writeFile(path, std::string(64, 'x'));
    try {
        File file{KRLib::FS::Filename(path.string())};
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "Could not parse source: " + path.string());
    }
}

TEST(WaveSource, LaterParsersSeeTheInputWhereTheFirstStarted) {
    Decliner first;
    // Registered after the built-in parsers: it runs last; a second one
    // runs after it and must see the same position.
    Decliner second;
    const std::string bytes = "...." + std::string(40, 'y');
    KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
    KRLib::IO::Reader reader(in);
    // Starting at 4 tells the outcomes apart: a rewind to the beginning would show 0, no rewind at
    // all 9, and a parser that was not asked would keep -1.
    reader.seek(4);
    EXPECT_THROW(File::Parser::source(reader, File::file_source_type()), std::invalid_argument);
    EXPECT_EQ(first.seen, 4);
    EXPECT_EQ(second.seen, 4);
}

TEST(WaveSource, FileSourcesDeliverBlocksMemorySourcesOneCall) {
    qxtest::TempDir dir;
    const auto path = dir / "count.wav";
    qxtest::writeFile(path, countingWave(20000));
    KRLib::FS::Filename name(path.string());
    File onDisk(name);
    // The extra argument selects loading into memory; without it the same file is streamed.
    File inMemory(name, File::file_source_type());
    ASSERT_TRUE(onDisk.source()->streamable());
    ASSERT_FALSE(inMemory.source()->streamable());
    EXPECT_THROW(inMemory.source()->stream(), std::logic_error);

    std::vector<std::pair<unsigned, unsigned>> calls;
    unsigned next = 0;
    bool ordered = true;
    onDisk.source()->process(
        [&](const Data& d, unsigned offset, unsigned count) {
            // The offset is the position inside the block handed over, not in the wave, which is
            // why next has to keep count across calls.
            calls.emplace_back(offset, count);
            for (unsigned i = 0; i < count; ++i, ++next)
                ordered = ordered && d.channel(0)[offset + i] == float(std::int16_t(next)) / 32768.0f;
            return false; // does not stop the reading
        },
        0, 0xFFFFFFFFu);
    // The huge count is limited to the 20000 frames there are: 8192 + 8192 + 3616.
    EXPECT_EQ(calls, (std::vector<std::pair<unsigned, unsigned>>{{0, 8192}, {0, 8192}, {0, 3616}}));
    EXPECT_TRUE(ordered);

    calls.clear();
    // A memory source passes the requested range in one piece, so here the offset is the 5 that
    // was asked for.
    inMemory.source()->process([&](const Data&, unsigned o, unsigned n) { calls.emplace_back(o, n); return true; }, 5, 100);
    EXPECT_EQ(calls, (std::vector<std::pair<unsigned, unsigned>>{{5, 100}}));

    for (const File* f : {&onDisk, &inMemory}) {
        // Both kinds of source share the limits: the offset 20000 is valid but empty, a range
        // running past the end is shortened to 10 frames, and 20001 throws.
        EXPECT_EQ(f->source()->load(20000, 10).frames, 0u);
        const Data part = f->source()->load(Range(19990, 20010));
        EXPECT_EQ(part.frames, 10u);
        EXPECT_EQ(part.channel(0)[9], 19999.0f / 32768.0f);
        EXPECT_THROW(f->source()->process([](const Data&, unsigned, unsigned) { return true; }, 20001, 1), std::out_of_range);
    }
    try {
        onDisk.source()->load(20001, 1);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Invalid offset");
    }
}

// A file cut behind the source's back reads its frames up to the cut and
// silence from there, whole (one read) and in blocks, also when the cut
// falls in a later read of a long wave; the guards stay silent.
TEST(WaveSource, AFileShorterThanItsHeaderReadsSilenceBeyondItsEnd) {
    struct Case {
        unsigned frames, kept;
    };
    constexpr unsigned perRead = StreamSource::LoadBytes / 2; // 16-bit mono
    // The first wave fits into one read; in the second the cut falls 4000 frames into the second
    // read.
    for (const Case c : {Case{100, 50}, Case{perRead + 9000, perRead + 4000}}) {
        SCOPED_TRACE(c.frames);
        qxtest::TempDir dir;
        const auto path = dir / "short.wav";
        std::string bytes = countingWave(c.frames);
        qxtest::writeFile(path, bytes);
        File file{KRLib::FS::Filename(path.string())};
        // The file must be shortened after File has read the header, which still promises all
        // frames. For 100 frames with 50 kept, 244 bytes become 144.
        std::filesystem::resize_file(path, bytes.size() - 2 * (c.frames - c.kept));
        const auto expected = [&](unsigned i) { return i < c.kept ? float(std::int16_t(i)) / 32768.0f : 0.0f; };
        const Data d = file.source()->load(0, c.frames);
        // Mismatches are counted and tested once at the end, so that one fault does not print
        // thousands of failures.
        unsigned wrong = 0;
        for (unsigned i = 0; i < c.frames; ++i) wrong += d.channel(0)[i] != expected(i);
        for (int g = 1; g <= int(GuardFrames); ++g) wrong += d.channel(0)[-g] != 0.0f || d.channel(0)[c.frames - 1 + g] != 0.0f;
        unsigned next = 0;
        file.source()->process(
            [&](const Data& block, unsigned offset, unsigned count) {
                for (unsigned i = 0; i < count; ++i, ++next) wrong += block.channel(0)[offset + i] != expected(next);
                return true;
            },
            0, c.frames);
        EXPECT_EQ(next, c.frames);
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(WaveSource, TransformsWorkInPiecesAndMayWidenChannels) {
    DataInfo info;
    info.frames = info.end = 3000;
    info.channels = 1;
    info.rate = 8000;
    info.format = AudioFormat::Pcm;
    info.bits = 16;
    Data mono(3000, 1);
    for (unsigned i = 0; i < 3000; ++i) mono.channel(0)[i] = float(i);
    TransformImpl t(std::make_shared<RamSource>(info, mono));

    // The description of the result is made beforehand: 2500 frames from frame 100, with a second
    // channel the source does not have.
    DataInfo stereo = info.extract(100u, 2500u);
    stereo.channels = 2;
    unsigned largest = 0;
    auto result = t.transform(
        stereo,
        [&](Data& d, unsigned offset, unsigned count) {
            largest = std::max(largest, count);
            // Channel 0 already holds the source's frames for this piece; the callback has to fill
            // the added channel.
            for (unsigned i = offset; i < offset + count; ++i) d.channel(1)[i] = -d.channel(0)[i];
            return true;
        },
        100, 2500);
    ASSERT_TRUE(result);
    // The 2500 frames arrive in pieces of at most 1024, so the callback must honour offset and
    // count.
    EXPECT_EQ(largest, 1024u);
    EXPECT_EQ(result->info().frames, 2500u);
    EXPECT_EQ(result->info().channels, 2);
    const Data out = result->load(0, 2500);
    EXPECT_EQ(out.channel(0)[0], 100.0f);
    // Frame 2499 of the result is frame 100 + 2499 of the source, negated.
    EXPECT_EQ(out.channel(1)[2499], -2599.0f);

    // A sink transform writes the same into a WAV file and closes it.
    KRLib::IO::ByteStream bytes;
    KRLib::IO::EWriter<KRLib::IO::LE> writer(bytes);
    WavSink sink(writer);
    // The output goes to the sink, so no new source is returned; the null function leaves the
    // samples as they are.
    EXPECT_EQ(SinkTransform(std::make_shared<RamSource>(info, mono), sink).transform(nullptr, 0, 3000), nullptr);
    const std::string file(bytes.data().begin(), bytes.data().end());
    KRLib::IO::ByteInStream in(file.data(), file.size());
    KRLib::IO::Reader reader(in);
    EXPECT_EQ(File(reader).info().frames, 3000u);
}
