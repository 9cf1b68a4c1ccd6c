// AIFF and AIFC reading, compared with libsndfile's float output of files
// written by sox and sndfile-convert, and hand-made files for the chunk
// rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/wave/aiff.h"
#include "plugin/wave/dwvw.h"
#include "plugin/wave/wav.h"
#include "tests/support/testenv.h"

namespace ZEZuvu::Wave {
namespace {

using Bytes = std::vector<unsigned char>;

// Multi-byte values go out high byte first, the order AIFF stores them in. The cast to unsigned
// char drops what lies above bit 15, so 0x12345 would be written as 23 45.
void put16(Bytes& b, unsigned v) { b.push_back(v >> 8); b.push_back(v & 0xFF); }
void put32(Bytes& b, std::uint32_t v) { put16(b, v >> 16); put16(b, v & 0xFFFF); }
void putId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }
// The size field counts the data alone: the pad byte that brings an odd chunk to an even length
// follows it uncounted, and a reader has to step over it. A declared size of 0xFFFFFFFF stands for
// the real size, so that one value can't be declared in a test.
void chunk(Bytes& b, const char* id, const Bytes& data, std::uint32_t declared = 0xFFFFFFFF) {
    putId(b, id);
    put32(b, declared == 0xFFFFFFFF ? data.size() : declared);
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() & 1) b.push_back(0);
}
// 44100 Hz as an 80-bit extended float.
const unsigned char Rate44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};

// Without a compression id this gives the 18-byte common chunk of plain AIFF (2 + 4 + 2 + 10).
// With one it gives the 24-byte AIFC form, where the id and a name of length 0 with its pad byte
// follow the rate.
Bytes comm(unsigned channels, std::uint32_t frames, unsigned bits, const char* compression = nullptr) {
    Bytes c;
    put16(c, channels);
    put32(c, frames);
    put16(c, bits);
    c.insert(c.end(), Rate44100, Rate44100 + 10);
    if (compression) {
        putId(c, compression);
        c.push_back(0); // empty compression name
        c.push_back(0);
    }
    return c;
}

// The sound chunk starts with two 32-bit fields, the offset and the block size, left at 0 here.
// The offset counts from after these 8 bytes, so that many filler zeros are put before the first
// sample.
Bytes ssnd(const Bytes& samples, std::uint32_t offset = 0) {
    Bytes s;
    put32(s, offset);
    put32(s, 0);
    s.insert(s.end(), offset, 0);
    s.insert(s.end(), samples.begin(), samples.end());
    return s;
}

// The FORM size covers the type id and the chunks with their headers and pad bytes, but not the 8
// bytes of FORM's own header. Bytes that a test adds or cuts afterwards leave this size as it was.
Bytes form(const char* type, const std::vector<std::pair<const char*, Bytes>>& chunks) {
    Bytes body;
    putId(body, type);
    for (auto& [id, data] : chunks) chunk(body, id, data);
    Bytes f;
    putId(f, "FORM");
    put32(f, body.size());
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

// The stream and the reader end with this function, and often the caller's bytes end soon after,
// yet tests go on to call load. The source returned must therefore not lean on any of them. A null
// result means the parser declined the input.
std::shared_ptr<Source> parseBytes(const Bytes& bytes) {
    KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
    KRLib::IO::Reader reader(in);
    Aiff aiff;
    return aiff.parse(reader, File::file_source_type());
}

// An empty string means that nothing was thrown, which covers a declined file (null) as well as
// one that was read.
std::string errorOf(const Bytes& bytes) {
    try {
        parseBytes(bytes);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(AiffExtendedFloat, ConvertsRatesAndSpecialValues) {
    struct Case { unsigned char bytes[10]; double expected; };
    // Two bytes of sign and exponent (bias 16383), then a 64-bit mantissa whose top bit is the
    // whole 1. For 44100 the exponent is 0x400E - 0x3FFF = 15 and the mantissa starts with 0xAC44
    // = 44100, so its top bit weighs 2^15 and the value is 44100. 96000 has the mantissa of 48000
    // with an exponent one higher.
    const Case cases[] = {
        {{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 44100.0},
        {{0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}, 48000.0},
        {{0x40, 0x0F, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}, 96000.0},
        {{0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, 1.0},
        {{0xBF, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0}, -1.5},
        {{0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 1}, 1.0 + std::ldexp(1.0, -63)},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0},
    };
    for (const Case& c : cases) EXPECT_EQ(Aiff::IEEE80::convertFromIeeeExtended(c.bytes), c.expected);
    // The bytes not listed are zero. Negative zero compares equal to 0.0, so only the sign bit can
    // show that the sign was kept.
    const unsigned char negZero[10] = {0x80, 0};
    EXPECT_TRUE(std::signbit(Aiff::IEEE80::convertFromIeeeExtended(negZero)));
    // An exponent of all ones with the sign set gives negative infinity even though the mantissa
    // isn't zero: no NaN comes out.
    const unsigned char inf[10] = {0xFF, 0xFF, 0x12};
    EXPECT_EQ(Aiff::IEEE80::convertFromIeeeExtended(inf), -HUGE_VAL);
}

// Declining is a null pointer and not an exception, also where the input ends right after the FORM
// id and has neither size nor type.
TEST(AiffRecognition, DeclinesOtherFormatsAndShortInput) {
    Bytes riff = {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E'};
    EXPECT_EQ(parseBytes(riff), nullptr);
    Bytes otherForm = form("8SVX", {});
    EXPECT_EQ(parseBytes(otherForm), nullptr);
    EXPECT_EQ(parseBytes(Bytes{'F', 'O', 'R', 'M'}), nullptr);
}

TEST(AiffReading, EightBitSamplesAreSignedAndSsndOffsetIsHonoured) {
    // The four filler bytes are zeros, so a reader that ignored the offset would return 0 for the
    // first sample instead of -1. As signed bytes over 128, 0x80 is -128 / 128 = -1 and 0x7F is
    // 127 / 128.
    const Bytes f = form("AIFF", {{"COMM", comm(1, 3, 8)}, {"SSND", ssnd({0x80, 0x7F, 0x00}, 4)}});
    auto src = parseBytes(f);
    ASSERT_TRUE(src);
    EXPECT_EQ(src->info().rate, 44100u);
    EXPECT_EQ(src->info().format, AudioFormat::Pcm8);
    Data d = src->load(0, 3);
    EXPECT_EQ(d.channel(0)[0], -1.0f);
    EXPECT_EQ(d.channel(0)[1], 127.0f / 128.0f);
    EXPECT_EQ(d.channel(0)[2], 0.0f);
}

TEST(AiffReading, TwelveBitSamplesAreLeftJustified) {
    // A 12-bit sample takes two bytes, with its value in the upper 12 bits and zeros below. 0x7FF0
    // is 32752, and 32752 / 32768 = 2047 / 2048, the largest 12-bit value.
    const Bytes f = form("AIFF", {{"COMM", comm(1, 2, 12)}, {"SSND", ssnd({0x7F, 0xF0, 0x80, 0x00})}});
    Data d = parseBytes(f)->load(0, 2);
    EXPECT_EQ(d.channel(0)[0], 2047.0f / 2048.0f);
    EXPECT_EQ(d.channel(0)[1], -1.0f);
}

TEST(AiffReading, Float64DataIsBigEndianDouble) {
    // 0x3FE0 followed by zeros is the double 0.5, and 0xBFD0 followed by zeros is -0.25. Both are
    // exact as float, so the test can compare for equality.
    Bytes s = {0x3F, 0xE0, 0, 0, 0, 0, 0, 0, 0xBF, 0xD0, 0, 0, 0, 0, 0, 0};
    const Bytes f = form("AIFC", {{"COMM", comm(1, 2, 64, "fl64")}, {"SSND", ssnd(s)}});
    Data d = parseBytes(f)->load(0, 2);
    EXPECT_EQ(d.channel(0)[0], 0.5f);
    EXPECT_EQ(d.channel(0)[1], -0.25f);
}

// Float data is float data: written again (a save, an edit) it stays
// float, keeping the samples beyond full scale that integers would clip.
TEST(AiffReading, FloatDataIsFloatAndSurvivesWritingAgain) {
    // Both arrays hold 1.5, -2.0 and 0.25, once as 32-bit and once as 64-bit floats. The first two
    // lie outside -1 to 1 and would come back changed if the round trip went through integers.
    const Bytes fl32 = {0x3F, 0xC0, 0, 0, 0xC0, 0, 0, 0, 0x3E, 0x80, 0, 0};
    const Bytes fl64 = {0x3F, 0xF8, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0xD0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* compression;
        unsigned bits;
        const Bytes* samples;
    } cases[] = {{"FL32", 32, &fl32}, {"fl32", 32, &fl32}, {"FL64", 64, &fl64}, {"fl64", 64, &fl64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compression);
        const auto source = parseBytes(form("AIFC", {{"COMM", comm(1, 3, c.bits, c.compression)}, {"SSND", ssnd(*c.samples)}}));
        EXPECT_EQ(source->info().format, AudioFormat::Float);
        // The round trip stays in memory: the source is written as a little-endian WAV and read
        // again with the WAV parser. The sink is closed before the bytes are taken from the
        // stream.
        KRLib::IO::ByteStream out;
        KRLib::IO::EWriter<KRLib::IO::LE> writer(out);
        WavSink sink(writer);
        sink.put(*source);
        sink.close();
        KRLib::IO::ByteInStream in(out.data().data(), out.data().size());
        KRLib::IO::Reader reader(in);
        const auto back = Wav().parse(reader, File::file_source_type());
        ASSERT_TRUE(back);
        const Data d = back->load(0, 3);
        EXPECT_EQ(d.channel(0)[0], 1.5f);
        EXPECT_EQ(d.channel(0)[1], -2.0f);
        EXPECT_EQ(d.channel(0)[2], 0.25f);
    }
}

TEST(AiffReading, InstrumentChunkGivesRootRangeAndItsLoops) {
    // The fields are root, detune, low and high key, low and high velocity and a 16-bit gain, then
    // the two loops. Three of them are out of order or range on purpose: root 200 is no key and is
    // reported as -1, a detune of -70 is held at -50, and the range 60 to 48 is turned round to 48
    // to 60.
    Bytes inst = {0xC8, static_cast<unsigned char>(-70), 60, 48, 0, 127, 0, 0};
    put16(inst, 1); put16(inst, 1); put16(inst, 2); // sustain: forward, markers 1..2
    put16(inst, 2); put16(inst, 3); put16(inst, 2); // release: back and forth, markers 3..2
    // A marker is an id, a frame position and a name with a length byte, padded so that length
    // byte and text together are even. "abc" takes 1 + 3 = 4 bytes and needs no pad; an empty name
    // takes its length byte and one pad.
    Bytes mark;
    put16(mark, 3);
    put16(mark, 1); put32(mark, 100); mark.push_back(3); mark.insert(mark.end(), {'a', 'b', 'c'});
    put16(mark, 2); put32(mark, 1000); mark.push_back(0); mark.push_back(0);
    put16(mark, 3); put32(mark, 500); mark.push_back(0); mark.push_back(0);
    Bytes samples(2 * 2000, 0);
    const Bytes f = form("AIFF", {{"COMM", comm(1, 2000, 16)}, {"MARK", mark}, {"INST", inst}, {"SSND", ssnd(samples)}});
    auto src = parseBytes(f);
    ASSERT_TRUE(src);
    const DataInfo& i = src->info();
    EXPECT_EQ(i.root, -1);
    EXPECT_EQ(i.fine, -50);
    ASSERT_TRUE(i.bounds);
    EXPECT_EQ(i.bounds->lowKey, 48);
    EXPECT_EQ(i.bounds->highKey, 60);
    // A marker at 1000 has 1000 frames before it: the loop ends there, as
    // the same loop from a WAV sampler chunk (last frame 999) does.
    ASSERT_EQ(i.loops.size(), 2u);
    EXPECT_EQ(i.loops[0], Loop("1", 100, 1000, LoopBase::Forward));
    EXPECT_EQ(i.loops[1], Loop("2", 500, 1000, LoopBase::Bidirectional));
}

TEST(AiffReading, LoopsThatPlayNothingAreLeftOut) {
    // These fields describe the sustain loop only. Each case spoils it in one way, and the release
    // loop stays valid.
    struct Case { const char* name; std::uint16_t mode, begin, end; };
    const Case cases[] = {
        {"play mode 0", 0, 1, 2}, {"unknown play mode", 3, 1, 2}, {"missing end marker", 1, 1, 9},
        {"missing begin marker", 1, 9, 2}, {"empty", 1, 2, 2}, {"reversed", 2, 2, 1},
    };
    for (const Case& c : cases) {
        Bytes inst = {60, 0, 0, 127, 0, 127, 0, 0};
        put16(inst, c.mode); put16(inst, c.begin); put16(inst, c.end);
        // This is the one loop that must survive, and it is expected under the name "1" although
        // it is the release loop: names count the loops that are kept, not their places in the
        // chunk.
        put16(inst, 1); put16(inst, 1); put16(inst, 2); // release: forward, markers 1..2
        Bytes mark;
        put16(mark, 2);
        put16(mark, 1); put32(mark, 10); mark.push_back(0); mark.push_back(0);
        put16(mark, 2); put32(mark, 20); mark.push_back(0); mark.push_back(0);
        const Bytes f = form("AIFF", {{"COMM", comm(1, 30, 16)}, {"MARK", mark}, {"INST", inst}, {"SSND", ssnd(Bytes(60, 0))}});
        // The info is copied because the source is a temporary that is gone after this statement.
        const DataInfo i = parseBytes(f)->info();
        ASSERT_EQ(i.loops.size(), 1u) << c.name;
        EXPECT_EQ(i.loops[0], Loop("1", 10, 20, LoopBase::Forward)) << c.name;
    }
}

// A marker list whose last name lacks its pad byte (the chunk's own pad
// follows instead) or whose count is larger than it holds is read as far
// as the chunk goes, as libsndfile reads it: the sound after it is found.
TEST(AiffReading, AMarkerListThatOverrunsItsChunkKeepsTheChunksAfterIt) {
    // 2 is the true number of markers, so that pass tests the absent pad byte alone; with 5 the
    // reader also runs out of markers before the count is reached.
    for (unsigned count : {2u, 5u}) {
        SCOPED_TRACE(count);
        Bytes mark;
        put16(mark, count);
        put16(mark, 1);
        put32(mark, 10);
        mark.push_back(1);
        mark.push_back('a');
        put16(mark, 2);
        put32(mark, 50);
        // The list comes to 2 + 8 + 9 = 19 bytes, an odd size, so chunk() adds a pad outside the
        // declared size. A reader that takes that byte as the name's pad must not step over
        // another, or it would miss the header of the next chunk.
        mark.push_back(2);
        mark.push_back('a');
        mark.push_back('b'); // no pad byte
        // The loop fields are 16 bits with the high byte first, so setting bytes 9, 11 and 13
        // writes the low halves of play mode, begin and end. The release loop stays at play mode 0
        // and gives no loop.
        Bytes inst(20, 0);
        inst[0] = 60;
        inst[9] = 1; // sustain: forward, markers 1 and 2
        inst[11] = 1;
        inst[13] = 2;
        const auto source = parseBytes(
            form("AIFF", {{"COMM", comm(1, 100, 16)}, {"MARK", mark}, {"INST", inst}, {"SSND", ssnd(Bytes(200, 0))}}));
        ASSERT_TRUE(source);
        EXPECT_EQ(source->info().frames, 100u);
        EXPECT_EQ(source->info().root, 60);
        ASSERT_EQ(source->info().loops.size(), 1u);
        EXPECT_EQ(source->info().loops[0].start, 10u);
        EXPECT_EQ(source->info().loops[0].end, 50u);
    }
}

TEST(AiffReading, InstrumentWithoutMarkersHasNoLoopsAndZeroRangeNoBounds) {
    // A low and high key of 0 count as no range given, not as a range of the single key 0. The
    // instrument chunk also stands before the common chunk here, so its root has to be kept until
    // the sound is known.
    Bytes inst(20, 0);
    inst[0] = 60;
    const Bytes f = form("AIFF", {{"INST", inst}, {"COMM", comm(1, 1, 16)}, {"SSND", ssnd({0, 0})}});
    auto src = parseBytes(f);
    EXPECT_EQ(src->info().root, 60);
    EXPECT_TRUE(src->info().loops.empty());
    EXPECT_FALSE(src->info().bounds);
}

TEST(AiffFailures, ReportTheFirstBrokenRule) {
    Bytes fver;
    put32(fver, 1);
    Bytes sowt = comm(1, 1, 16, "sowt");
    // The offset of 100 points far beyond the two sample bytes that follow the header.
    Bytes farOffset;
    put32(farOffset, 100);
    put32(farOffset, 0);
    put16(farOffset, 0);
    struct Case { const char* name; Bytes file; std::string message; };
    // Each message is compared as a whole. The compression id is printed as a decimal number:
    // "sowt" is 0x736F7774, which is 1936684916. A common chunk of 10 bytes ends in the same
    // message as an absent sound chunk. The 257-channel files hold all the 257 * 2 * 2 bytes that
    // two 16-bit frames need, so the length can't be what is refused.
    const Case cases[] = {
        {"aifc version", form("AIFC", {{"FVER", fver}, {"COMM", comm(1, 1, 16, "NONE")}, {"SSND", ssnd({0, 0})}}),
         "Invalid AIFC format version 1"},
        {"no ssnd", form("AIFF", {{"COMM", comm(1, 1, 16)}}), "No sound data"},
        {"short comm", form("AIFF", {{"COMM", Bytes(10, 0)}, {"SSND", ssnd({0, 0})}}), "No sound data"},
        {"sowt", form("AIFC", {{"COMM", sowt}, {"SSND", ssnd({0, 0})}}), "Unsupported compression 1936684916"},
        {"offset past the data", form("AIFF", {{"COMM", comm(1, 1, 16)}, {"SSND", farOffset}}), "Wave data length mismatch"},
        {"40 bits", form("AIFF", {{"COMM", comm(1, 1, 40)}, {"SSND", ssnd(Bytes(5, 0))}}), "whut?"},
        {"257 channels", form("AIFF", {{"COMM", comm(257, 2, 16)}, {"SSND", ssnd(Bytes(257 * 4, 0))}}),
         "Unsupported channel count"},
        {"257 dwvw channels", form("AIFC", {{"COMM", comm(257, 2, 16, "DWVW")}, {"SSND", ssnd(Bytes(257 * 4, 0))}}),
         "Unsupported channel count"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.file), c.message) << c.name;
}

TEST(AiffReading, ExtraSoundBytesAndVersionOfPlainAiffAreAccepted) {
    Bytes fver;
    put32(fver, 7);
    // One 16-bit frame needs two bytes, so the last two are left over; 0x4000 is 16384 / 32768 =
    // 0.5. The version is checked in AIFC only, where a version of 1 is an error.
    const Bytes f = form("AIFF", {{"FVER", fver}, {"COMM", comm(1, 1, 16)}, {"SSND", ssnd({0x40, 0, 1, 2})}});
    auto src = parseBytes(f);
    ASSERT_TRUE(src);
    EXPECT_EQ(src->load(0, 1).channel(0)[0], 0.5f);
}

TEST(AiffReading, TruncatedTrailingChunkStillLoads) {
    Bytes f = form("AIFF", {{"COMM", comm(1, 1, 16)}, {"SSND", ssnd({0x40, 0})}});
    // The extra chunk lies behind the end that the FORM size declares. It claims 1000 bytes and
    // has one.
    putId(f, "APPL");
    put32(f, 1000);
    f.push_back(1);
    EXPECT_TRUE(parseBytes(f));
}

// A common chunk that declares more frames than the sound chunk holds (a
// file shortened without its header) reads the frames there, as sox and
// libsndfile read it, never the bytes of the chunks after the sound.
TEST(AiffReading, MoreFramesDeclaredThanStoredReadsTheFramesThere) {
    Bytes samples;
    // The six values 0x1000 to 0x6000 make three stereo frames: 12 bytes at 4 per frame. Had the
    // reader gone on to the 2000 declared, the header and text of the ANNO chunk would have become
    // samples.
    for (unsigned i = 0; i < 6; ++i) put16(samples, 0x1000 * (i + 1));
    Bytes anno = {'h', 'e', 'l', 'l', 'o', '!'};
    // The capture has to start before the parse and be fetched after it, since the warning is
    // written to stderr while the file is read.
    testing::internal::CaptureStderr();
    const auto source = parseBytes(form("AIFF", {{"COMM", comm(2, 2000, 16)}, {"SSND", ssnd(samples)}, {"ANNO", anno}}));
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->info().frames, 3u);
    EXPECT_EQ(source->info().end, 3u);
    EXPECT_NE(log.find("is short: its data end after 3 of 2000 frames"), std::string::npos) << log;
    const Data d = source->load(0, 3);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(d.channel(0)[i], float(0x1000 * (2 * i + 1)) / 32768.0f);
        EXPECT_EQ(d.channel(1)[i], float(0x1000 * (2 * i + 2)) / 32768.0f);
    }
}

// A file cut off in its sound data (a copy or a recording that stopped)
// keeps the whole frames before the cut, as sox and libsndfile read it, and
// the log says it is short; its loops stay inside what is left. Cut in the
// chunk's header, nothing of the sound is there.
TEST(AiffReading, AFileCutOffInItsSoundDataReadsTheFramesThere) {
    struct Case {
        unsigned channels;
        std::size_t bytes; // of sample data left after the cut
        std::uint32_t frames;
    } cases[] = {{1, 500, 250}, {2, 501, 125}, {2, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " " + std::to_string(c.bytes));
        Bytes samples;
        // Each sample depends on its index, so a read that starts at the wrong byte or swaps
        // channels shows up in the comparison. The mask keeps the values within 0 to 32767.
        for (unsigned i = 0; i < 1000 * c.channels; ++i) put16(samples, (i * 37) & 0x7FFF);
        Bytes inst(20, 0);
        inst[0] = 60;
        inst[9] = 1; // sustain: forward, markers 1 and 2
        inst[11] = 1;
        inst[13] = 2;
        Bytes mark;
        put16(mark, 2);
        for (auto [id, at] : {std::pair<unsigned, std::uint32_t>{1, 100}, {2, 900}}) {
            put16(mark, id);
            put32(mark, at);
            put16(mark, 0); // empty name, padded
        }
        // The instrument chunk comes before the markers that its loop names, so the loop can be
        // resolved only once both have been read.
        Bytes f = form("AIFF", {{"COMM", comm(c.channels, 1000, 16)}, {"INST", inst}, {"MARK", mark},
                                {"SSND", ssnd(samples)}});
        // The sound chunk is last and its samples have an even length, so no pad follows them and
        // they are the tail of the file. The cut leaves the declared sizes as they were. With two
        // channels, 501 bytes are 125 frames of 4 bytes and one byte over, which is dropped.
        const std::size_t data = f.size() - samples.size();
        f.resize(data + c.bytes);
        testing::internal::CaptureStderr();
        const auto source = parseBytes(f);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(source);
        EXPECT_EQ(source->info().frames, c.frames);
        EXPECT_EQ(source->info().end, c.frames);
        EXPECT_NE(log.find("is short: its data end after " + std::to_string(c.frames) + " of 1000 frames"),
                  std::string::npos)
            << log;
        // The loop runs from 100 to 900. With 250 frames left its end must come down to 250 or
        // less; with none left its start is already past the end, and the loop must be gone, not
        // empty or reversed.
        for (const Loop& l : source->info().loops) {
            EXPECT_LE(l.end, c.frames) << l.name;
            EXPECT_LT(l.start, l.end) << l.name;
        }
        EXPECT_EQ(source->info().loops.size(), c.frames > 100 ? 1u : 0u);
        const Data d = source->load(0, c.frames);
        for (unsigned i = 0; i < c.frames; ++i)
            for (unsigned ch = 0; ch < c.channels; ++ch)
                EXPECT_EQ(d.channel(ch)[i], float((i * c.channels + ch) * 37 & 0x7FFF) / 32768.0f) << i;
    }
    // The offset and block size need 8 bytes and only 6 are there. That is an error, unlike a cut
    // after this header, which gives a source even when no whole frame is left.
    Bytes g = form("AIFF", {{"COMM", comm(1, 1, 16)}});
    putId(g, "SSND");
    put32(g, 1000);
    g.insert(g.end(), 6, 0);
    EXPECT_EQ(errorOf(g), "No sound data");
}

TEST(WaveParserRegistry, BuiltInReadersAreAskedInTheirOrder) {
    std::vector<std::uint32_t> types;
    // The whole list is compared, so a reader that is added, removed or registered in another
    // place fails this test until the expected list is changed too.
    for (auto* p : KRLib::AutoRegistry<File::Parser>::installed()) types.push_back(p->type());
    const std::vector<std::uint32_t> expected = {Aiff::Type, KRLib::make_fourcc("FLAC"), 0x4F474700u,
                                                 KRLib::make_fourcc("WAVE"), KRLib::make_fourcc("LM89")};
    EXPECT_EQ(types, expected);
}

TEST(AiffReading, DwvwChannelsFollowOneAnotherWithFreshDecoders) {
    // One channel of 12-bit DWVW from libsndfile, stored twice: a stereo file.
    qxtest::TempDir dir;
    const std::string src = (dir / "m.wav").string(), out = (dir / "m.aifc").string();
    // This test needs the sox and sndfile-convert programs; it stops here if either can't do its
    // part.
    ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", src, "synth", "0.01", "sine", "500"}), 0);
    ASSERT_EQ(qxtest::runCommand({"sndfile-convert", "-dwvw12", src, out}), 0);
    KRLib::IO::FileInStream in{KRLib::FS::Filename(out)};
    KRLib::IO::Reader reader(in);
    Aiff aiff;
    const auto mono = aiff.parse(reader, File::file_source_type());
    ASSERT_TRUE(mono);
    const std::string bytes = qxtest::readFile(out);
    const std::size_t at = bytes.find("SSND");
    ASSERT_NE(at, std::string::npos);
    std::uint32_t size = 0;
    // The chunk size is stored high byte first. It counts the 8 bytes of offset and block size, so
    // the samples run from 16 bytes after the id to 8 + size bytes after it.
    for (int i = 0; i < 4; ++i) size = size << 8 | std::uint8_t(bytes[at + 4 + i]);
    Bytes channel(bytes.begin() + at + 16, bytes.begin() + at + 8 + size);
    // Each channel's data fill a whole number of 16-bit words, so the second channel starts at an
    // even place.
    if (channel.size() & 1) channel.push_back(0);
    Bytes both = channel;
    both.insert(both.end(), channel.begin(), channel.end());
    const Bytes stereo = form("AIFC", {{"COMM", comm(2, mono->info().frames, 12, "DWVW")}, {"SSND", ssnd(both)}});
    auto src2 = parseBytes(stereo);
    ASSERT_TRUE(src2);
    const Data a = mono->load(0, mono->info().frames), b = src2->load(0, mono->info().frames);
    for (std::uint32_t f = 0; f < a.frames; ++f) {
        // Both channels come from the same bytes and must equal the mono file. Decoder state
        // carried over from the first channel would make the second one differ.
        ASSERT_EQ(b.channel(0)[f], a.channel(0)[f]) << f;
        ASSERT_EQ(b.channel(1)[f], a.channel(0)[f]) << f;
    }
}

// Samples of a WAV file that sndfile-convert wrote: 32-bit float, or 32-bit
// PCM (its float output of integer data is peak-normalised, so integer
// encodings are compared through its 32-bit output).
std::vector<float> wavFloats(const std::string& path, unsigned& channels) {
    const std::string bytes = qxtest::readFile(path);
    // Skips the RIFF id, the size and the WAVE id.
    std::size_t p = 12;
    std::vector<float> out;
    std::uint16_t tag = 0;
    channels = 0;
    while (p + 8 <= bytes.size()) {
        std::uint32_t size;
        std::memcpy(&size, bytes.data() + p + 4, 4);
        const std::string id = bytes.substr(p, 4);
        if (id == "fmt ") {
            std::memcpy(&tag, bytes.data() + p + 8, 2);
            std::uint16_t ch;
            std::memcpy(&ch, bytes.data() + p + 10, 2);
            channels = ch;
        } else if (id == "data") {
            // A data size larger than the file is cut to what is there, and a last sample of fewer
            // than 4 bytes is dropped.
            out.resize(std::min<std::size_t>(size, bytes.size() - p - 8) / 4);
            if (out.empty()) break;
            std::memcpy(out.data(), bytes.data() + p + 8, out.size() * 4);
            // Tag 1 is integer PCM: the floats hold the raw bits of 32-bit integers so far. They
            // are taken out with memcpy and scaled by 2^-31, so 0x40000000 becomes 0.5.
            if (tag == 1)
                for (float& f : out) {
                    std::int32_t v;
                    std::memcpy(&v, &f, 4);
                    f = static_cast<float>(std::ldexp(double(v), -31));
                }
        }
        p += 8 + size + (size & 1);
    }
    return out;
}

// One encoding to test. The name is more than a label: the test looks in it for "float" and
// "sfdouble" to choose the format of the reference file.
struct ToolCase {
    const char* name;
    std::vector<std::string> make; // "{src}" and "{out}" are replaced
    const char* extension;
    int bits; // resolution of the comparison
    unsigned channels = 2; // libsndfile writes DWVW in mono only
};

class AiffAgainstLibsndfile : public ::testing::TestWithParam<ToolCase> {};

TEST_P(AiffAgainstLibsndfile, EqualsFloatOutputWithinOneStep) {
    const ToolCase& c = GetParam();
    qxtest::TempDir dir;
    const std::string src = (dir / "src.wav").string();
    const std::string out = (dir / (std::string("test.") + c.extension)).string();
    const std::string ref = (dir / "ref.wav").string();
    ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "44100", "-c", std::to_string(c.channels), "-b", "24", "-e", "signed-integer",
                                  src, "synth", "0.2", "sine", "440", "sine", "1234", "gain", "-8"}),
              0);
    std::vector<std::string> argv;
    // The argument is copied so that the shared parameter stays as it is. A placeholder is
    // replaced only when it is the entire argument.
    for (std::string a : c.make) {
        if (a == "{src}") a = src;
        if (a == "{out}") a = out;
        argv.push_back(a);
    }
    ASSERT_EQ(qxtest::runCommand(argv), 0) << c.name;
    // Float files are compared through float output, the others through 32-bit integers.
    // "sfdouble" doesn't contain "float" and so needs a check of its own.
    const bool floats = c.extension == std::string("aifc") && std::string(c.name).find("float") != std::string::npos;
    const bool doubles = std::string(c.name) == "sfdouble";
    ASSERT_EQ(qxtest::runCommand({"sndfile-convert", floats || doubles ? "-float32" : "-pcm32", out, ref}), 0);
    unsigned channels = 0;
    const std::vector<float> expected = wavFloats(ref, channels);
    ASSERT_EQ(channels, c.channels);

    KRLib::IO::FileInStream in{KRLib::FS::Filename(out)};
    KRLib::IO::Reader reader(in);
    Aiff aiff;
    auto source = aiff.parse(reader, File::file_source_type());
    ASSERT_TRUE(source);
    ASSERT_EQ(source->info().channels, c.channels);
    // This also keeps the index into expected within bounds in the loop below.
    ASSERT_EQ(std::size_t(source->info().frames) * c.channels, expected.size());
    EXPECT_EQ(source->info().rate, 44100u);
    const Data d = source->load(0, source->info().frames);
    // The distance between two neighbouring values at this resolution, on a scale of -1 to 1: 16
    // bits give 2^-15 and 8 bits give 1 / 128.
    const double step = std::ldexp(1.0, 1 - c.bits);
    double worst = 0;
    for (std::uint32_t i = 0; i < d.frames; ++i)
        for (unsigned ch = 0; ch < c.channels; ++ch)
            worst = std::max(worst, std::fabs(double(d.channel(ch)[i]) - expected[c.channels * i + ch]));
    EXPECT_LE(worst, step) << c.name;
}

// The 32-bit and float cases are compared at 24 bits, as many as a float's mantissa holds. Mu-law
// and A-law use 14 and 13, the widths of their linear ranges. The names become part of the test
// names, so googletest needs them to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Encodings, AiffAgainstLibsndfile,
    ::testing::Values(
        ToolCase{"sox8", {"sox", "{src}", "-b", "8", "-e", "signed-integer", "{out}"}, "aiff", 8},
        ToolCase{"sox16", {"sox", "{src}", "-b", "16", "{out}"}, "aiff", 16},
        ToolCase{"sox24", {"sox", "{src}", "-b", "24", "{out}"}, "aiff", 24},
        ToolCase{"sox32", {"sox", "{src}", "-b", "32", "-e", "signed-integer", "{out}"}, "aiff", 24},
        ToolCase{"soxfloat", {"sox", "{src}", "-b", "32", "-e", "floating-point", "{out}"}, "aifc", 24},
        ToolCase{"soxulaw", {"sox", "{src}", "-e", "mu-law", "{out}"}, "aifc", 14},
        ToolCase{"soxalaw", {"sox", "{src}", "-e", "a-law", "{out}"}, "aifc", 13},
        ToolCase{"sf8", {"sndfile-convert", "-pcms8", "{src}", "{out}"}, "aiff", 8},
        ToolCase{"sf16", {"sndfile-convert", "-pcm16", "{src}", "{out}"}, "aiff", 16},
        ToolCase{"sf24", {"sndfile-convert", "-pcm24", "{src}", "{out}"}, "aiff", 24},
        ToolCase{"sf32", {"sndfile-convert", "-pcm32", "{src}", "{out}"}, "aiff", 24},
        ToolCase{"sffloat", {"sndfile-convert", "-float32", "{src}", "{out}"}, "aifc", 24},
        ToolCase{"sfdouble", {"sndfile-convert", "-float64", "{src}", "{out}"}, "aifc", 24},
        ToolCase{"sfulaw", {"sndfile-convert", "-ulaw", "{src}", "{out}"}, "aifc", 14},
        ToolCase{"sfalaw", {"sndfile-convert", "-alaw", "{src}", "{out}"}, "aifc", 13},
        ToolCase{"dwvw12", {"sndfile-convert", "-dwvw12", "{src}", "{out}"}, "aifc", 12, 1},
        ToolCase{"dwvw16", {"sndfile-convert", "-dwvw16", "{src}", "{out}"}, "aifc", 16, 1},
        ToolCase{"dwvw24", {"sndfile-convert", "-dwvw24", "{src}", "{out}"}, "aifc", 24, 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ZEZuvu::Wave
