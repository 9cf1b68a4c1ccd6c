#include "plugin/wave/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "tests/plugin/wave/wavfixture.h"
#include "tests/support/testenv.h"

using namespace ZEZuvu::Wave;
using namespace wavfixture;

namespace {

DataInfo infoOf(const std::shared_ptr<Source>& s) { return s->info(); }

std::shared_ptr<Source> parseBytes(const std::string& bytes) {
    KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
    KRLib::IO::Reader reader(in);
    return File::Parser::source(reader, File::file_source_type());
}

std::vector<float> readFloats(const std::filesystem::path& p) {
    std::string bytes = qxtest::readFile(p);
    std::vector<float> v(bytes.size() / 4);
    std::memcpy(v.data(), bytes.data(), v.size() * 4);
    return v;
}

std::vector<float> interleaved(const Source& s) {
    const Data d = s.load(0, s.info().frames);
    std::vector<float> v;
    for (unsigned i = 0; i < d.frames; ++i)
        for (unsigned c = 0; c < d.channels; ++c) v.push_back(d.channel(c)[i]);
    return v;
}

std::string writeWave(const DataInfo& info, const Data& data) {
    KRLib::IO::ByteStream out;
    KRLib::IO::EWriter<KRLib::IO::LE> writer(out);
    auto sink = File::Parser::wav->sink(writer);
    sink->put(RamSource(info, data));
    sink->close();
    return std::string(out.data().begin(), out.data().end());
}

DataInfo pcmInfo(std::uint32_t frames, std::uint8_t channels, std::uint32_t bits, AudioFormat format = AudioFormat::Pcm) {
    DataInfo d;
    d.frames = frames;
    d.end = frames;
    d.rate = 44100;
    d.channels = channels;
    d.bits = bits;
    d.format = format;
    d.type = Wav::Type;
    return d;
}

Data ramp(std::uint32_t frames, std::uint8_t channels) {
    Data d(frames, channels);
    for (unsigned c = 0; c < channels; ++c)
        for (unsigned i = 0; i < frames; ++i) d.channel(c)[i] = std::sin(0.01f * float(i) + float(c)) * 0.9f;
    return d;
}

} // namespace

// Every variant that sox and sndfile-convert write reads as sox decodes it,
// within one step of the stored resolution.
TEST(WavFile, ReadsWhatSoxAndLibsndfileWrite) {
    qxtest::TempDir dir;
    const auto src = dir / "src.wav";
    ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "22050", "-c", "2", "-b", "24", src.string(), "synth", "0.05",
                                  "sine", "300", "sine", "500", "gain", "-3"}), 0);
    struct Case { std::vector<std::string> tool; double step; unsigned bits; AudioFormat format; };
    const std::vector<Case> cases = {
        {{"sox", "SRC", "-b", "8", "-e", "unsigned", "OUT"}, 1.0 / 128, 8, AudioFormat::Pcm8},
        {{"sox", "SRC", "-b", "16", "OUT"}, 1.0 / 32768, 16, AudioFormat::Pcm},
        {{"sox", "SRC", "-b", "24", "OUT"}, 1.0 / 8388608, 24, AudioFormat::Pcm},
        {{"sox", "SRC", "-b", "32", "OUT"}, 1.0 / 8388608, 32, AudioFormat::Pcm},
        {{"sox", "SRC", "-b", "32", "-e", "float", "OUT"}, 1e-7, 32, AudioFormat::Float},
        {{"sox", "SRC", "-b", "64", "-e", "float", "OUT"}, 1e-7, 64, AudioFormat::Float},
        {{"sox", "SRC", "-e", "a-law", "OUT"}, 1.0 / 32768, 16, AudioFormat::Pcm},
        {{"sox", "SRC", "-e", "u-law", "OUT"}, 1.0 / 32768, 16, AudioFormat::Pcm},
        {{"sox", "SRC", "-c", "1", "-b", "16", "OUT"}, 1.0 / 32768, 16, AudioFormat::Pcm},
        {{"sndfile-convert", "-pcm16", "SRC", "OUT"}, 1.0 / 32768, 16, AudioFormat::Pcm},
        {{"sndfile-convert", "-pcm24", "SRC", "OUT"}, 1.0 / 8388608, 24, AudioFormat::Pcm},
        {{"sndfile-convert", "-pcm32", "SRC", "OUT"}, 1.0 / 8388608, 32, AudioFormat::Pcm},
        {{"sndfile-convert", "-float32", "SRC", "OUT"}, 1e-7, 32, AudioFormat::Float},
        {{"sndfile-convert", "-float64", "SRC", "OUT"}, 1e-7, 64, AudioFormat::Float},
        {{"sndfile-convert", "-alaw", "SRC", "OUT"}, 1.0 / 32768, 16, AudioFormat::Pcm},
        {{"sndfile-convert", "-ulaw", "SRC", "OUT"}, 1.0 / 32768, 16, AudioFormat::Pcm},
        {{"sndfile-convert", "-pcmu8", "SRC", "OUT"}, 1.0 / 128, 8, AudioFormat::Pcm8},
    };
    int n = 0;
    for (const Case& c : cases) {
        const auto out = dir / ("v" + std::to_string(n++) + ".wav");
        std::vector<std::string> argv;
        for (const auto& a : c.tool) argv.push_back(a == "SRC" ? src.string() : a == "OUT" ? out.string() : a);
        const std::string what = argv[0] + " " + argv[argv.size() - 2];
        ASSERT_EQ(qxtest::runCommand(argv), 0) << what;
        const auto ref = dir / "ref.f32";
        ASSERT_EQ(qxtest::runCommand({"sox", out.string(), "-t", "f32", ref.string()}), 0);
        const std::vector<float> expected = readFloats(ref);

        for (bool onDisk : {false, true}) {
            KRLib::FS::Filename name(out.string());
            File file = onDisk ? File(name) : File(name, File::file_source_type());
            const DataInfo& d = file.info();
            EXPECT_EQ(d.type, Wav::Type) << what;
            EXPECT_EQ(d.rate, 22050u) << what;
            EXPECT_EQ(d.bits, c.bits) << what;
            EXPECT_EQ(d.format, c.format) << what;
            EXPECT_EQ(file.source()->streamable(), onDisk) << what;
            const std::vector<float> got = interleaved(*file.source());
            ASSERT_EQ(got.size(), expected.size()) << what;
            double worst = 0;
            for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(double(got[i]) - expected[i]));
            EXPECT_LE(worst, c.step) << what;
        }
    }
}

TEST(WavFile, ExtensibleValidBitsReadThroughTheContainer) {
    Bytes fmt;
    fmt.u16(0xFFFE).u16(1).u32(48000).u32(48000 * 4).u16(4).u16(32).u16(22).u16(24).u32(0).u16(1).u16(0)
        .u32(0x00100000).u32(0xAA000080).u32(0x719B3800);
    Bytes data;
    data.u32(0x40000000).u32(0xC0000000);
    const auto s = parseBytes(riff(Bytes().chunk("fmt ", fmt).chunk("data", data)));
    EXPECT_EQ(infoOf(s).bits, 24u);
    EXPECT_EQ(interleaved(*s), (std::vector<float>{0.5f, -0.5f}));
}

// A sample count chunk counts compressed frames; PCM data counts itself,
// in the extensible layout too, where a stale count (an editor that left
// it behind) would cut or refuse the wave. sox and libsndfile read all of it.
TEST(WavFile, ExtensiblePcmIgnoresASampleCountChunk) {
    for (std::uint32_t fact : {10u, 1000u, 5000u}) {
        SCOPED_TRACE(fact);
        Bytes fmt;
        fmt.u16(0xFFFE).u16(1).u32(8000).u32(8000 * 3).u16(3).u16(24).u16(22).u16(24).u32(0).u16(1).u16(0)
            .u32(0x00100000).u32(0xAA000080).u32(0x719B3800);
        Bytes data;
        for (unsigned i = 0; i < 1000; ++i) data.u8(0).u8(std::uint8_t(i)).u8(0x10);
        const auto s = parseBytes(riff(Bytes().chunk("fmt ", fmt).chunk("fact", Bytes().u32(fact)).chunk("data", data)));
        ASSERT_TRUE(s);
        EXPECT_EQ(infoOf(s).frames, 1000u);
        const std::vector<float> v = interleaved(*s);
        ASSERT_EQ(v.size(), 1000u);
        EXPECT_EQ(v[999], float(0x10 * 65536 + 999 % 256 * 256) / 8388608.0f);
    }
}

// A sample count larger than the data holds (a file shortened without its
// header) reads the frames there, as sox and libsndfile read it; a smaller
// one is the wave's length.
TEST(WavFile, ASampleCountBeyondTheDataReadsTheFramesThere) {
    struct Case {
        std::uint32_t fact, frames;
    } cases[] = {{5000, 1000}, {0x40000001, 1000}, {1000, 1000}, {10, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fact);
        Bytes data;
        for (unsigned i = 0; i < 1000; ++i) data.f32(float(i) / 1000.0f);
        const auto s = parseBytes(riff(Bytes()
                                           .chunk("fmt ", pcmFormat(1, 8000, 32, 3))
                                           .chunk("fact", Bytes().u32(c.fact))
                                           .chunk("data", data)
                                           .chunk("LIST", Bytes().text("INFO").text("ICMTabcd"))));
        ASSERT_TRUE(s);
        EXPECT_EQ(infoOf(s).frames, c.frames);
        const std::vector<float> v = interleaved(*s);
        ASSERT_EQ(v.size(), c.frames);
        EXPECT_EQ(v.back(), float(c.frames - 1) / 1000.0f);
    }
}

TEST(WavFile, DeclinesOtherFormsAndFailsBrokenFiles) {
    Bytes other;
    other.text("RIFF").u32(4).text("AVI ");
    EXPECT_THROW(
        {
            try {
                parseBytes(other.b);
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "Could not parse source: {}");
                throw;
            }
        },
        std::invalid_argument);

    struct Case { std::string bytes; std::string message; };
    Bytes noChannels;
    noChannels.chunk("fmt ", pcmFormat(0, 8000, 16)).chunk("data", silence(8));
    Bytes noRate;
    noRate.chunk("fmt ", pcmFormat(1, 0, 16)).chunk("data", silence(8));
    Bytes shortExtensible;
    shortExtensible.chunk("fmt ", pcmFormat(1, 8000, 16, 0xFFFE)).chunk("data", silence(8));
    Bytes wide;
    wide.chunk("fmt ", pcmFormat(1, 8000, 40)).chunk("data", silence(10));
    Bytes adpcm;
    adpcm.chunk("fmt ", pcmFormat(1, 8000, 4, 2)).chunk("data", silence(10));
    Bytes quad;
    quad.chunk("fmt ", pcmFormat(4, 8000, 16)).chunk("data", silence(16));
    // Floats are 4 or 8 bytes wide; any other width would be read as
    // doubles, far past the data into the chunks after it.
    // 257 channels are not one channel, whatever the low byte of the count says.
    Bytes many;
    many.chunk("fmt ", pcmFormat(257, 8000, 16)).chunk("data", silence(257 * 2 * 4));
    Bytes halfFloat;
    halfFloat.chunk("fmt ", pcmFormat(1, 8000, 16, 3)).chunk("data", silence(8)).chunk("LIST", silence(32));
    Bytes float24;
    float24.chunk("fmt ", pcmFormat(1, 8000, 24, 3)).chunk("data", silence(9)).chunk("LIST", silence(32));
    const std::vector<Case> cases = {
        {riff(noChannels), "Invalid wav"},
        {riff(noRate), "Invalid wav"},             {riff(shortExtensible), "Invalid wav"},
        {riff(wide), "whut?"},
        {riff(adpcm), "Unsupported format"},       {riff(quad), "Unsupported channel count"},
        {riff(halfFloat), "Unsupported format"},   {riff(float24), "Unsupported format"},
        {riff(many), "Unsupported channel count"},
    };
    for (const Case& c : cases) {
        try {
            parseBytes(c.bytes);
            ADD_FAILURE() << c.message;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// A wave cut off in its data reads as far as its frames go, as sox and
// libsndfile read it, and the log says it is short.
TEST(WavFile, AWaveCutOffInItsDataReadsTheFramesThereAndSaysItIsShort) {
    struct Case {
        std::size_t cut; // bytes of data left
        std::uint32_t frames;
    } cases[] = {{4000, 1000}, {2001, 500}, {3, 0}};
    const std::string whole = writeWave(pcmInfo(2000, 2, 16), ramp(2000, 2));
    const std::size_t data = whole.find("data") + 8;
    const std::vector<float> full = interleaved(*parseBytes(whole));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        testing::internal::CaptureStderr();
        const auto source = parseBytes(whole.substr(0, data + c.cut));
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(source);
        EXPECT_EQ(source->info().frames, c.frames);
        const std::vector<float> read = interleaved(*source);
        EXPECT_EQ(read, std::vector<float>(full.begin(), full.begin() + read.size()));
        EXPECT_NE(log.find("is short: its data end after " + std::to_string(c.frames) + " of 2000 frames"),
                  std::string::npos)
            << log;
    }
    testing::internal::CaptureStderr();
    parseBytes(whole);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a whole wave is not short";
}

TEST(WavFile, SamplerLoopsInclusiveEndsLabelsAndOwnChunkPrecedence) {
    const std::uint32_t krx = code("KRX "), quil = code("QUIL");
    Bytes chunks;
    chunks.chunk("fmt ", pcmFormat(1, 44100, 16)).chunk("data", silence(2000));
    // Foreign chunk: root 60 plus 75 cents, loops ending inclusive at 999
    // and beyond the end.
    chunks.chunk("smpl", samplerChunk(0, 0, 60, 0xC0000000u, {{7, 0, 100, 999, 0, 0}, {8, 1, 10, 5000, 0, 3}}));
    // Ours: root 40, a slice mode and a cross-fade, an inverted loop that is dropped.
    chunks.chunk("smpl", samplerChunk(krx, quil, 40, 0, {{9, 36, 20, 29, 5, 0}, {10, 0, 500, 0xFFFFFFFFu, 0, 0}}));
    Bytes labels;
    labels.text("adtl").chunk("labl", Bytes().u32(9).text("slice").u8(0)).chunk("labl", Bytes().u32(0).text("qx:start").u8(0))
        .chunk("labl", Bytes().u32(1).text("qx:end").u8(0));
    chunks.chunk("LIST", labels);
    Bytes cue;
    cue.u32(2).u32(0).u32(0).u32(0).u32(0).u32(0).u32(10).u32(1).u32(0).u32(0).u32(0).u32(0).u32(5000);
    chunks.chunk("cue ", cue);
    const auto s = parseBytes(riff(chunks));
    const DataInfo d = infoOf(s);
    EXPECT_EQ(d.frames, 1000u);
    EXPECT_EQ(d.root, 40);
    EXPECT_EQ(d.fine, 0);
    EXPECT_EQ(d.start, 10u);
    EXPECT_EQ(d.end, 1000u); // marker past the end is clamped
    ASSERT_EQ(d.loops.size(), 3u);
    EXPECT_EQ(d.loops[0].end, 1000u);
    EXPECT_EQ(d.loops[0].name, "1");
    EXPECT_EQ(d.loops[1].end, 1000u);
    EXPECT_EQ(d.loops[1].mode, LoopBase::Bidirectional);
    EXPECT_EQ(d.loops[1].repeat, 3u);
    EXPECT_EQ(d.loops[2].mode, LoopBase::Slice);
    EXPECT_EQ(d.loops[2].name, "slice");
    EXPECT_EQ(d.loops[2].xfade, 5u);
    EXPECT_EQ(d.loops[2].end, 30u);
}

// A foreign sampler chunk says at what pitch the sound was recorded; the
// wave's fine tune raises the played pitch (the oscillators play a wave
// fine / 100 semitones above its recording), so root + the recorded
// fraction - fine / 100 must be a whole key: the recording plays in tune.
// A label list whose size leaves out its last label's pad byte (the pad
// then follows the list as its own) is read as sox and libsndfile read it:
// its labels count, and the chunks after it are still found.
TEST(WavFile, ALabelListEndingOnItsLastPadByteKeepsTheChunksAfterIt) {
    for (const char* type : {"adtl", "ltda"}) {
        SCOPED_TRACE(type);
        Bytes labl;
        labl.text("labl").u32(7).u32(7).text("ab").u8(0); // odd, unpadded
        Bytes list;
        list.text(type).text(labl.b);
        Bytes chunks;
        chunks.chunk("fmt ", pcmFormat(1, 44100, 16)).chunk("LIST", list);
        chunks.chunk("smpl", samplerChunk(0, 0, 60, 0, {{7, 0, 100, 199, 0, 0}})).chunk("data", silence(2000));
        const auto s = parseBytes(riff(chunks));
        ASSERT_TRUE(s);
        const DataInfo d = infoOf(s);
        EXPECT_EQ(d.frames, 1000u);
        ASSERT_EQ(d.loops.size(), 1u);
        EXPECT_EQ(d.loops[0].name, "ab");
        EXPECT_EQ(d.loops[0].start, 100u);
        EXPECT_EQ(d.loops[0].end, 200u);
    }
}

TEST(WavFile, ForeignPitchFractionTunesTheRecordingBackToItsKey) {
    struct Case { std::uint32_t unity; std::uint32_t fraction; int root; int fine; };
    const Case cases[] = {
        {67, 558345748u, 67, -13},  // 13 cents sharp
        {60, 0, 60, 0},
        {60, 0x80000000u, 60, -50}, // half a semitone
        {60, 0xC0000000u, 61, 25},  // 75 cents sharp: a quarter below 61
        {60, 0xFFFFFFFFu, 61, 0},
        {127, 0xC0000000u, 127, -50},
        {200, 0x20000000u, -1, -13}, // no root key
    };
    for (const Case& c : cases) {
        Bytes chunks;
        chunks.chunk("fmt ", pcmFormat(1, 44100, 16)).chunk("data", silence(20));
        chunks.chunk("smpl", samplerChunk(0, 0, c.unity, c.fraction, {}));
        const DataInfo d = infoOf(parseBytes(riff(chunks)));
        EXPECT_EQ(d.root, c.root) << c.unity << " " << c.fraction;
        EXPECT_EQ(d.fine, c.fine) << c.unity << " " << c.fraction;
    }
}

TEST(WavFile, InstrumentAndAcidChunks) {
    Bytes chunks;
    chunks.chunk("fmt ", pcmFormat(1, 44100, 16)).chunk("data", silence(20));
    Bytes inst;
    inst.u8(std::uint8_t(-5)).u8(70).u8(0).u8(90).u8(30).u8(std::uint8_t(-3)).u8(100);
    chunks.chunk("inst", inst);
    Bytes acid;
    acid.u32(2).u16(64).u16(0x8000).u32(0).u32(4).u16(4).u16(4).f32(500.0f);
    chunks.chunk("acid", acid);
    const DataInfo d = infoOf(parseBytes(riff(chunks)));
    EXPECT_EQ(d.root, -1);
    EXPECT_EQ(d.fine, 50);
    ASSERT_TRUE(d.bounds);
    EXPECT_EQ(*d.bounds, (Bounds{30, 0, 90, 100}));
    EXPECT_EQ(d.tempo, 300.0f);

    Bytes acidOnly;
    acidOnly.chunk("fmt ", pcmFormat(1, 44100, 16)).chunk("data", silence(20)).chunk("acid", acid);
    EXPECT_EQ(infoOf(parseBytes(riff(acidOnly))).root, 64);
}

TEST(WavFile, HugeLoopAndCueCountsEndTheScanQuietly) {
    Bytes chunks;
    chunks.chunk("fmt ", pcmFormat(1, 44100, 16)).chunk("data", silence(20));
    Bytes smpl = samplerChunk(0, 0, 60, 0, {{0, 0, 1, 5, 0, 0}});
    smpl.b.replace(28, 4, std::string("\xFF\xFF\xFF\x7F", 4));
    chunks.chunk("smpl", smpl).chunk("cue ", Bytes().u32(0xFFFFFFFFu));
    const DataInfo d = infoOf(parseBytes(riff(chunks)));
    EXPECT_EQ(d.frames, 10u);
    EXPECT_EQ(d.loops.size(), 1u);
}

// A loop or cue count larger than its chunk holds reads the records there,
// as libsndfile does, and the chunks after it are still found: the next
// chunk's bytes are neither taken for records nor the end of the file.
TEST(WavFile, CountsLargerThanTheirChunksReadTheRecordsThere) {
    for (bool cueFirst : {false, true}) {
        SCOPED_TRACE(cueFirst ? "cue" : "smpl");
        Bytes smpl = samplerChunk(0, 0, 60, 0, {{1, 0, 100, 199, 0, 0}});
        smpl.b.replace(28, 4, std::string("\x02\0\0\0", 4));
        Bytes cue;
        cue.u32(3).u32(0).u32(0).u32(0).u32(0).u32(0).u32(50);
        Bytes labels;
        labels.text("adtl").chunk("labl", Bytes().u32(0).text("qx:start").u8(0));
        Bytes chunks;
        chunks.chunk("fmt ", pcmFormat(1, 44100, 16));
        if (cueFirst) chunks.chunk("cue ", cue).chunk("smpl", smpl);
        else chunks.chunk("smpl", smpl).chunk("cue ", cue);
        chunks.chunk("LIST", labels).chunk("data", silence(2000));
        const auto s = parseBytes(riff(chunks));
        ASSERT_TRUE(s);
        const DataInfo d = infoOf(s);
        EXPECT_EQ(d.frames, 1000u);
        EXPECT_EQ(d.start, 50u);
        ASSERT_EQ(d.loops.size(), 1u);
        EXPECT_EQ(d.loops[0].start, 100u);
        EXPECT_EQ(d.loops[0].end, 200u);
    }
}

// Tempos that give no count of beats (negative, beyond any count, no number,
// as a damaged document may hold) write a count of 0 or the largest one,
// never an undefined conversion.
TEST(WavFile, TemposWithoutACountOfBeatsWriteOneInRange) {
    struct Case {
        float tempo;
        std::uint32_t beats;
    } cases[] = {{-120.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {1e30f, 0xFFFFFFFFu},
                 {std::numeric_limits<float>::infinity(), 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tempo);
        DataInfo info = pcmInfo(88200, 1, 16);
        info.tempo = c.tempo;
        const std::string bytes = writeWave(info, Data(88200, 1));
        const auto acid = bytes.find("acid");
        ASSERT_NE(acid, std::string::npos);
        std::uint32_t beats;
        std::memcpy(&beats, bytes.data() + acid + 8 + 12, 4);
        EXPECT_EQ(beats, c.beats);
        EXPECT_TRUE(parseBytes(bytes));
    }
}

TEST(WavFile, WrittenHeadersFollowTheWave) {
    DataInfo info = pcmInfo(88200, 1, 16);
    info.tempo = 120;
    const std::string plain = writeWave(pcmInfo(100, 1, 16), Data(100, 1));
    EXPECT_EQ(plain.find("cue "), std::string::npos);
    EXPECT_EQ(plain.find("LIST"), std::string::npos);
    EXPECT_EQ(plain.find("inst"), std::string::npos);
    info.loops.push_back(Loop("a", 100, 100, LoopBase::Forward));
    info.loops.push_back(Loop("b", 100, 200, LoopBase::PinnedSlice));
    const std::string bytes = writeWave(info, Data(88200, 1));
    const auto acid = bytes.find("acid");
    ASSERT_NE(acid, std::string::npos);
    std::uint32_t beats;
    std::memcpy(&beats, bytes.data() + acid + 8 + 12, 4);
    EXPECT_EQ(beats, 4u);
    const auto smpl = bytes.find("smpl");
    std::uint32_t ends[2];
    std::memcpy(&ends[0], bytes.data() + smpl + 8 + 36 + 12, 4);
    std::memcpy(&ends[1], bytes.data() + smpl + 8 + 36 + 24 + 12, 4);
    EXPECT_EQ(ends[0], 100u);
    EXPECT_EQ(ends[1], 199u);
    const auto cue = bytes.find("cue ");
    ASSERT_NE(cue, std::string::npos);
    std::uint32_t points;
    std::memcpy(&points, bytes.data() + cue + 8, 4);
    EXPECT_EQ(points, 2u);

    const DataInfo back = infoOf(parseBytes(bytes));
    EXPECT_EQ(back.loops[0].end, 101u);
    EXPECT_EQ(back.loops[1].end, 200u);
    EXPECT_EQ(back.loops[1].mode, LoopBase::PinnedSlice);
    EXPECT_EQ(back.loops[1].name, "b");
    EXPECT_EQ(back.tempo, 120.0f);
}

TEST(WavFile, FineTuneRoundTripsThroughTheSamplerFraction) {
    struct Case { int fine; std::uint32_t unityOffset; std::uint32_t fraction; int root; int fineBack; };
    for (Case c : {Case{25, 0, 1073741823u, 60, 25}, Case{-25, 0xFFFFFFFFu, 3221225471u, 60, -25},
                   Case{0, 0, 0, 60, 0}, Case{-50, 0xFFFFFFFFu, 2147483647u, 59, 50}}) {
        DataInfo info = pcmInfo(10, 1, 16);
        info.root = 60;
        info.fine = std::int8_t(c.fine);
        const std::string bytes = writeWave(info, Data(10, 1));
        const auto smpl = bytes.find("smpl");
        std::uint32_t unity, fraction;
        std::memcpy(&unity, bytes.data() + smpl + 8 + 12, 4);
        std::memcpy(&fraction, bytes.data() + smpl + 8 + 16, 4);
        EXPECT_EQ(unity, 60u + c.unityOffset) << c.fine;
        EXPECT_EQ(fraction, c.fraction) << c.fine;
        // The instrument chunk is read after the sampler chunk and carries
        // the fine tune as it was.
        const DataInfo back = infoOf(parseBytes(bytes));
        EXPECT_EQ(back.root, 60) << c.fine;
        EXPECT_EQ(back.fine, c.fine) << c.fine;
    }
}

// Without an instrument chunk (a wave without a root key and key range) the
// sampler chunk alone carries the fine tune; with a root, the instrument
// chunk is read after it. Either way every fine tune reads back as written.
TEST(WavFile, EveryFineTuneRoundTripsWithAndWithoutARoot) {
    for (int root : {-1, 0, 60, 127})
        for (int fine = -50; fine <= 50; ++fine) {
            DataInfo info = pcmInfo(10, 1, 16);
            info.root = std::int8_t(root);
            info.fine = std::int8_t(fine);
            const std::string bytes = writeWave(info, Data(10, 1));
            EXPECT_EQ(bytes.find("inst") != std::string::npos, root != -1);
            const DataInfo back = infoOf(parseBytes(bytes));
            EXPECT_EQ(back.root, root) << root << " " << fine;
            EXPECT_EQ(back.fine, fine) << root << " " << fine;
        }
}

TEST(WavFile, SamplesAreRoundedAndClipped) {
    struct Case { unsigned bits; AudioFormat format; float x; std::vector<unsigned char> bytes; };
    const std::vector<Case> cases = {
        {16, AudioFormat::Pcm, 1.5f, {0xFF, 0x7F}},
        {8, AudioFormat::Pcm8, 1.5f, {0xFF}},
        {8, AudioFormat::Pcm8, -1.5f, {0x00}},
        {16, AudioFormat::Pcm, -1.0f, {0x00, 0x80}},
        {16, AudioFormat::Pcm, 1.0f, {0xFF, 0x7F}},
        {16, AudioFormat::Pcm, 0.5f, {0x00, 0x40}},
        {8, AudioFormat::Pcm8, -1.0f, {0x00}},
        {8, AudioFormat::Pcm8, 0.5f, {0xC0}},
        {24, AudioFormat::Pcm, 0.5f, {0x00, 0x00, 0x40}},
        {32, AudioFormat::Pcm, 1.0f, {0xFF, 0xFF, 0xFF, 0x7F}},
        {32, AudioFormat::Float, 0.25f, {0x00, 0x00, 0x80, 0x3E}},
        {20, AudioFormat::Pcm, 1.0f, {0xFF, 0xFF, 0x7F}},
        {12, AudioFormat::Pcm, -1.0f, {0x00, 0x80}},
    };
    for (const Case& c : cases) {
        Data d(1, 1);
        d.channel(0)[0] = c.x;
        const std::string bytes = writeWave(pcmInfo(1, 1, c.bits, c.format), d);
        const auto data = bytes.find("data");
        ASSERT_NE(data, std::string::npos);
        std::uint32_t size;
        std::memcpy(&size, bytes.data() + data + 4, 4);
        ASSERT_EQ(size, c.bytes.size()) << c.bits;
        EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + data + 8, bytes.begin() + data + 8 + size), c.bytes) << c.bits;
        // Widths without a container of their own keep their valid bits.
        EXPECT_EQ(infoOf(parseBytes(bytes)).bits, c.bits == 12 || c.bits == 20 ? c.bits : c.bits) << c.bits;
    }
}

// Samples that are no numbers (a broken effect before the recorder, say)
// are written as silence, and infinities as full scale, at every integer width.
TEST(WavFile, SamplesThatAreNoNumbersWriteAsSilence) {
    for (std::uint32_t bits : {8u, 16u, 24u, 32u}) {
        SCOPED_TRACE(bits);
        Data d(3, 1);
        d.channel(0)[0] = std::numeric_limits<float>::quiet_NaN();
        d.channel(0)[1] = std::numeric_limits<float>::infinity();
        d.channel(0)[2] = -std::numeric_limits<float>::infinity();
        const auto back = parseBytes(writeWave(pcmInfo(3, 1, bits, bits == 8 ? AudioFormat::Pcm8 : AudioFormat::Pcm), d));
        ASSERT_TRUE(back);
        const std::vector<float> v = interleaved(*back);
        ASSERT_EQ(v.size(), 3u);
        EXPECT_EQ(v[0], 0.0f);
        EXPECT_GT(v[1], 0.99f);
        EXPECT_EQ(v[2], -1.0f);
    }
}

TEST(WavFile, SinkRefusesWhatItCannotWrite) {
    KRLib::IO::ByteStream out;
    KRLib::IO::EWriter<KRLib::IO::LE> writer(out);
    WavSink sink(writer);
    Data d(10, 2);
    try {
        sink.put(DataView(d), 0, 10);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Closed wav sink");
    }
    sink.begin(pcmInfo(10, 1, 16));
    EXPECT_THROW(sink.put(DataView(d), 0, 10), std::invalid_argument);
    Data mono(10, 1);
    EXPECT_THROW(sink.put(DataView(mono), 5, 6), std::out_of_range);
    sink.close();
}

// A-law and µ-law bytes expand to 16-bit values: a wave of them is written
// again (a save, an edit) as 16-bit PCM, which holds every one exactly,
// not as 8-bit PCM, which would lose the quiet ones.
TEST(WavFile, CompandedSamplesComeBackUnchangedWhenWrittenAgain) {
    for (std::uint16_t tag : {std::uint16_t(6), std::uint16_t(7)}) {
        SCOPED_TRACE(tag);
        Bytes data;
        for (unsigned v = 0; v < 256; ++v) data.u8(std::uint8_t(v));
        Bytes chunks;
        chunks.chunk("fmt ", pcmFormat(1, 8000, 8, tag)).chunk("data", data);
        const auto first = parseBytes(riff(chunks));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->info().frames, 256u);
        const std::vector<float> read = interleaved(*first);
        const auto again = parseBytes(writeWave(first->info(), first->load(0, 256)));
        ASSERT_TRUE(again);
        EXPECT_EQ(interleaved(*again), read);
    }
}

// Decoded waves (FLAC, Ogg Vorbis, edits of them) carry no stored format:
// they are written as the floats they are, so that an edit or a save of
// one keeps every sample, also those beyond full scale.
TEST(WavFile, WavesWithoutAStoredFormatAreWrittenAsTheirFloats) {
    for (std::uint32_t bits : {0u, 16u, 32u}) {
        SCOPED_TRACE(bits);
        Data d(4, 2);
        const float values[2][4] = {{1.5f, -2.0f, 0.25f, -1.0f / 3.0f}, {0.0f, 1.0f, -1.0f, 1e-7f}};
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 4; ++i) d.channel(c)[i] = values[c][i];
        const auto source = parseBytes(writeWave(pcmInfo(4, 2, bits, AudioFormat::Unspecified), d));
        ASSERT_TRUE(source);
        EXPECT_EQ(source->info().format, AudioFormat::Float);
        EXPECT_EQ(source->info().bits, 32u);
        const Data back = source->load(0, 4);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(back.channel(c)[i], values[c][i]) << c << " " << i;
    }
}

// Files we write are read by libsndfile with the same instrument data and
// by soxi with the same format, and by us identically.
TEST(WavFile, WrittenFilesReadBackEverywhere) {
    qxtest::TempDir dir;
    struct Case { unsigned bits; AudioFormat format; std::string soxiBits; std::string soxiEncoding; };
    const std::vector<Case> cases = {
        {16, AudioFormat::Pcm, "16", "Signed Integer PCM"},
        {24, AudioFormat::Pcm, "24", "Signed Integer PCM"},
        {32, AudioFormat::Float, "32", "Floating Point PCM"},
        {8, AudioFormat::Pcm8, "8", "Unsigned Integer PCM"},
    };
    for (const Case& c : cases) {
        DataInfo info = pcmInfo(4410, 2, c.bits, c.format);
        info.root = 64;
        info.fine = -10;
        info.tempo = 96;
        info.start = 5;
        info.end = 4000;
        info.bounds = Bounds{40, 1, 80, 120};
        info.loops.push_back(Loop("sustain", 1000, 3000, LoopBase::Forward));
        info.loops.push_back(Loop("swing", 200, 900, LoopBase::Bidirectional));
        info.loops.back().repeat = 4; // as the sampler chunk's play count
        const Data data = ramp(4410, 2);
        const auto path = dir / ("w" + std::to_string(c.bits) + ".wav");
        qxtest::writeFile(path, writeWave(info, data));

        std::string out;
        ASSERT_EQ(qxtest::runCommand({"soxi", "-b", path.string()}, &out), 0);
        EXPECT_EQ(out.substr(0, out.find('\n')), c.soxiBits);
        ASSERT_EQ(qxtest::runCommand({"soxi", "-e", path.string()}, &out), 0);
        EXPECT_EQ(out.substr(0, out.find('\n')), c.soxiEncoding);
        ASSERT_EQ(qxtest::runCommand({"soxi", "-s", path.string()}, &out), 0);
        EXPECT_EQ(out.substr(0, out.find('\n')), "4410");
        ASSERT_EQ(qxtest::runCommand({"sndfile-info", "--instrument", path.string()}, &out), 0);
        // libsndfile takes the sampler chunk: the unity note below a negative
        // fine tune, and loop ends exclusive as we keep them.
        EXPECT_NE(out.find("Base note   : 63"), std::string::npos) << out;
        EXPECT_NE(out.find("Loop points : 2"), std::string::npos) << out;
        EXPECT_NE(out.find("Mode : fwd     Start :   1000   End :   3000"), std::string::npos) << out;
        EXPECT_NE(out.find("Mode : alt     Start :    200   End :    900"), std::string::npos) << out;

        File file{KRLib::FS::Filename(path.string())};
        DataInfo back = file.info();
        EXPECT_EQ(static_cast<const Info&>(back), static_cast<const Info&>(info)) << c.bits;
        EXPECT_EQ(back.bounds, info.bounds);
        const Data again = file.source()->load(0, 4410);
        // Rounded to the nearest step.
        const double step = c.bits == 8 ? 1.0 / 128 : c.bits == 16 ? 1.0 / 32768 : 1e-6;
        for (unsigned ch = 0; ch < 2; ++ch)
            for (unsigned i = 0; i < 4410; ++i) ASSERT_NEAR(again.channel(ch)[i], data.channel(ch)[i], step / 2 + 1e-7);
        // Writing what was read gives the same file, headers and samples.
        EXPECT_TRUE(writeWave(back, again) == qxtest::readFile(path)) << c.bits;
    }
}

// A sample read from a file and written back unchanged is the same integer,
// for every value of 8 and 16 bits and a spread of 24-bit ones including both
// ends: a wave saved and reopened any number of times keeps its data.
TEST(WavFile, EveryIntegerSampleReadComesBackBitForBit) {
    struct Case { unsigned bits; AudioFormat format; std::int64_t stride; };
    const std::vector<Case> cases = {
        {8, AudioFormat::Pcm8, 1},
        {16, AudioFormat::Pcm, 1},
        {24, AudioFormat::Pcm, 257},
    };
    for (const Case& c : cases) {
        const std::int64_t low = -(std::int64_t(1) << (c.bits - 1)), high = -low - 1;
        std::vector<std::int64_t> values;
        for (std::int64_t v = low; v < high; v += c.stride) values.push_back(v);
        values.push_back(high);
        Data d(std::uint32_t(values.size()), 1);
        for (std::size_t i = 0; i < values.size(); ++i) d.channel(0)[i] = float(values[i]) / float(-low);

        const std::string bytes = writeWave(pcmInfo(std::uint32_t(values.size()), 1, c.bits, c.format), d);
        const std::size_t data = bytes.find("data") + 8;
        const unsigned width = c.bits / 8;
        ASSERT_EQ(bytes.size(), data + values.size() * width) << c.bits;
        for (std::size_t i = 0; i < values.size(); ++i) {
            std::uint32_t raw = 0;
            for (unsigned k = 0; k < width; ++k) raw |= std::uint32_t(static_cast<unsigned char>(bytes[data + i * width + k])) << (8 * k);
            // 8-bit WAV samples are unsigned, the wider ones two's complement.
            const std::int64_t stored = c.bits == 8 ? std::int64_t(raw) - 128
                                                    : std::int64_t(std::int32_t(raw << (32 - c.bits)) >> (32 - c.bits));
            ASSERT_EQ(stored, values[i]) << c.bits << " bits, sample " << i;
        }

        const auto source = parseBytes(bytes);
        ASSERT_TRUE(source) << c.bits;
        const Data back = source->load(0, std::uint32_t(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(back.channel(0)[i], d.channel(0)[i]) << c.bits << " bits, sample " << i;
        EXPECT_TRUE(writeWave(source->info(), back) == bytes) << c.bits;
    }
}
