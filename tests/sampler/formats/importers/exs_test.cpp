/*
 * Builds EXS instrument files in memory, imports them and checks the resulting programs, groups,
 * regions and sound parameters. ExsWriter appends chunks to one string, so the order of its calls
 * is the order of chunks in the file. The ExsImport fixture writes that string to i.exs in a
 * temporary folder and hands it to QX::importEXS with a wave loader that notes the path of each
 * file requested. The last test goes through QX::Loader instead, where search paths, a finder for
 * moved samples and a filter for left-out ones also take part.
 */
#include "sampler/formats/exs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sampler/formats/loader.h"
#include "sampler/model.h"
#include "tests/sampler/formats/importers/movedsamples.h"
#include "tests/sampler/modelfixture.h"
#include "tests/support/testenv.h"

namespace {

// Chunks laid out byte by byte: an 84-byte header, then the body.
struct ExsWriter {
    // Byte order of the integers written through u32At. chunk also records it in the first header
    // byte and in the direction of the signature, so set it before the first chunk; changing it
    // later would mix orders in one file.
    bool little = true;
    std::string bytes;

    // Overwrites four bytes in place and never grows the string, so at + 3 must already lie inside
    // it. For v = 100 little-endian gives 64 00 00 00 in hex, big-endian 00 00 00 64.
    void u32At(std::string& s, std::size_t at, std::uint32_t v) const {
        for (int i = 0; i < 4; ++i) s[at + i] = char(little ? (v >> (8 * i)) : (v >> (8 * (3 - i))));
    }
    // The size field normally holds the body's real length. Passing declared writes a false one
    // for damage tests; ~0u is the marker for "use the real size" and so cannot itself be
    // declared.
    void chunk(int kind, std::uint32_t id, const std::string& name, const std::string& body, std::uint32_t declared = ~0u) {
        std::string h(84, '\0');
        h[0] = char(little ? 1 : 0);
        h[1] = 1;
        h[3] = char(kind);
        u32At(h, 4, declared == ~0u ? std::uint32_t(body.size()) : declared);
        u32At(h, 8, id);
        const std::string sig = little ? "TBOS" : "SOBT";
        h.replace(16, 4, sig);
        // The name is cut to 64 bytes and replaces exactly as many zeros, so the header stays 84
        // bytes (20 + 64). A name of 64 bytes leaves no terminating zero.
        h.replace(20, std::min<std::size_t>(name.size(), 64), name.substr(0, 64));
        bytes += h + body;
    }
    std::string body(std::size_t size) const { return std::string(size, '\0'); }
    void header() { chunk(0, 0, "inst", body(20)); }
    // Offsets count from the start of the body, after the 84-byte header. Fine tune -10 and
    // velocities 20 to 90 are the same in every zone; the velocities show up in a region only when
    // flags contains 0x08.
    void zone(std::uint32_t group, std::uint32_t sample, int lo, int hi, int root, std::uint8_t flags = 0,
              std::uint32_t loopStart = 0, std::uint32_t loopEnd = 0, bool loop = false) {
        std::string b = body(132);
        b[0] = char(flags);
        b[1] = char(root);
        b[2] = char(-10);
        b[6] = char(lo);
        b[7] = char(hi);
        b[9] = 20;
        b[10] = 90;
        u32At(b, 20, loopStart);
        u32At(b, 24, loopEnd);
        b[33] = loop ? 1 : 0;
        u32At(b, 88, group);
        u32At(b, 92, sample);
        chunk(1, 0, "zone", b);
    }
    void group(std::uint32_t id, int volumeDb, std::size_t size = 100) {
        std::string b = body(size);
        b[0] = char(volumeDb);
        b[5] = 0;
        b[6] = 127;
        // The guard keeps this write from running past the end of a short body.
        if (size >= 100) b[89] = 127;
        chunk(2, id, "grp", b);
    }
    void sample(std::uint32_t id, const std::string& file, const std::string& folder) {
        // The whole record is 420 bytes including its header, which leaves 336 for the body. The
        // folder starts at body offset 80 and replaces as many zeros as it has characters, so the
        // length stays fixed.
        std::string b = body(420 - 84);
        b.replace(80, folder.size(), folder);
        chunk(3, id, file, b);
    }
};

// GoogleTest builds a new fixture for each test, so the folder and the loaded list start fresh
// there, but not between several imports within one test.
struct ExsImport : ::testing::Test {
    qxtest::TempDir dir;
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();
    QX::SFZSources sources;
    std::vector<std::string> loaded;
    ExsImport() {
        std::filesystem::create_directories(dir / "Samples");
        modelfixture::writeNote(dir / "Samples/a.wav", modelfixture::Note{1000});
        modelfixture::writeNote(dir / "b.wav", modelfixture::Note{1000});
        // Keeps the paths in request order, which lets a test tell a file that was never requested
        // from one that was requested and yielded no region.
        sources.loadWave = [this](const std::string& f) {
            loaded.push_back(f);
            return KRLib::make_ref<QX::Wave>(modelfixture::urlOf(f), *context);
        };
    }
    // Each call overwrites the same i.exs, which is also where the program name "i" comes from.
    // Errors thrown by importEXS pass through to the caller.
    QX::ProgramRef import(const std::string& bytes) {
        qxtest::writeFile(dir / "i.exs", bytes);
        return QX::importEXS((dir / "i.exs").string(), sources);
    }
};

// Runs the same instrument in both byte orders. Both samples carry id 7, one zone names sample 1,
// an id no sample has, and one names group 9, which is not defined; three regions and two loaded
// files are still expected.
TEST_F(ExsImport, ZonesGroupsAndSamplesBecomeRegions) {
    for (bool little : {true, false}) {
        ExsWriter w;
        w.little = little;
        w.header();
        w.sample(7, "a.wav", "Disk:Samples");
        w.sample(7, "b.wav", "/Users/x/Elsewhere");
        w.group(3, -6);
        w.zone(3, 7, 40, 50, 45, 0x08, 100, 200, true);
        w.zone(3, 1, 51, 60, 55, 0, 100, 200, true);
        w.zone(9, 7, 61, 70, 65, 0x02);
        const auto p = import(w.bytes);
        EXPECT_EQ(p->name, "i");
        ASSERT_EQ(loaded.size(), 2u);
        std::vector<QX::RegionRef> regions;
        for (const auto& g : p->groups)
            for (const auto& r : g->regions) regions.push_back(r);
        ASSERT_EQ(regions.size(), 3u) << little;
        // The checks below hang on the low key, so a region with an unexpected key would skip them
        // silently. Counting the matches closes that gap.
        int seen = 0;
        for (const auto& g : p->groups) {
            for (const auto& r : g->regions) {
                if (r->bounds.lowKey == 40) {
                    ++seen;
                    EXPECT_EQ(r->bounds.highKey, 50);
                    EXPECT_EQ(r->bounds.lowVel, 20);
                    EXPECT_EQ(r->bounds.highVel, 90);
                    EXPECT_EQ(r->root(), 45);
                    EXPECT_EQ(r->fine(), -10);
                    // Attenuation is a linear factor: the group's -6 dB becomes 10^(-6/20), about
                    // 0.501.
                    EXPECT_NEAR(r->attenuation, std::pow(10.0, -6.0 / 20), 1e-3);
                    EXPECT_EQ(r->loop(), 0u);
                    EXPECT_EQ(r->wave()->info().loops.at(0).start, 100u);
                } else if (r->bounds.lowKey == 51) {
                    ++seen;
                    EXPECT_EQ(r->loop(), 0u); // the same loop on the same wave is shared
                    EXPECT_EQ(r->wave()->info().loops.size(), 1u);
                } else if (r->bounds.lowKey == 61) {
                    ++seen;
                    // Flag 0x02 turns key scaling off. Flag 0x08 is not set here, so the stored
                    // low velocity of 20 is ignored and the range starts at 0.
                    EXPECT_EQ(g->scale, 0);
                    EXPECT_EQ(r->bounds.lowVel, 0);
                }
            }
        }
        EXPECT_EQ(seen, 3);
        // Without this the second pass would find four entries where it expects two.
        loaded.clear();
        modelfixture::writeNote(dir / "Samples/a.wav", modelfixture::Note{1000});
        modelfixture::writeNote(dir / "b.wav", modelfixture::Note{1000});
    }
}

TEST_F(ExsImport, ParametersShapeTheTemplate) {
    ExsWriter w;
    w.header();
    // The parameter body is a 4-byte count, 100 one-byte ids from offset 4 and 100 two-byte values
    // from offset 104: 4 + 100 + 200 = 304.
    std::string b = w.body(304);
    w.u32At(b, 0, 100);
    auto param = [&](int i, int id, int v) {
        b[4 + i] = char(id);
        // Values are 16-bit two's complement, low byte first, so this suits only a little-endian
        // writer. For example -3 is stored as FD FF.
        b[104 + 2 * i] = char(v & 0xFF);
        b[105 + 2 * i] = char((v >> 8) & 0xFF);
    };
    param(0, 243, 5); // before the filter is switched on: no effect
    param(1, 44, 1);
    param(2, 243, 3);
    param(3, 30, 500);
    param(4, 14, -3);
    param(5, 83, 127);
    w.chunk(4, 0, "par", b);
    w.sample(1, "b.wav", "");
    w.zone(0, 1, 0, 127, 60);
    const auto p = import(w.bytes);
    ASSERT_EQ(p->groups.size(), 1u);
    const auto& s = *p->groups[0]->soundParams;
    EXPECT_EQ(s.filter1.type.value(), ZEZuvu::Filters::Biquad::LowPass);
    EXPECT_EQ(s.filter1.poles.value(), ZEZuvu::Filters::Biquad::Poles6dB);
    EXPECT_EQ(s.filter1.cutoff.value(), 2500);
    EXPECT_EQ(s.aeg.times[0].value(), 10000.0f);
    EXPECT_EQ(p->groups[0]->coarse, 0); // the zone's own coarse tune wins
}

TEST_F(ExsImport, LfoRatesShapesAndModulationSlotsShapeTheTemplate) {
    namespace Lfo = ZEZuvu::Modulation::LFO;
    using Src = QX::Modulation::Source;
    using Dst = QX::Modulation::Dest;
    // Imports one zone with just the given id and value pairs and returns the sound parameters of
    // its group. Pairs take slots in list order, and at most 100 fit.
    auto import1 = [&](std::vector<std::pair<int, int>> pairs) {
        ExsWriter w;
        w.header();
        std::string b = w.body(304);
        w.u32At(b, 0, 100);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            b[4 + i] = char(pairs[i].first);
            b[104 + 2 * i] = char(pairs[i].second & 0xFF);
            b[105 + 2 * i] = char((pairs[i].second >> 8) & 0xFF);
        }
        w.chunk(4, 0, "par", b);
        w.sample(1, "b.wav", "");
        w.zone(0, 1, 0, 127, 60);
        modelfixture::writeNote(dir / "b.wav", modelfixture::Note{1000});
        const auto p = import(w.bytes);
        // ASSERT_EQ cannot be used in a lambda that returns a value, so this check does not stop
        // it; at(0) below throws if there is no group.
        EXPECT_EQ(p->groups.size(), 1u);
        return p->groups.at(0)->soundParams;
    };
    struct RateCase {
        int value;
        Lfo::Mode mode;
        double hz;
        std::string_view beat;
    };
    // In these cases 34 is the zero point: larger values give a free rate, up to 35 Hz at 127, and
    // smaller ones a tempo-synced length. Five bars has no exact match, and 8/1T, 8 x 2/3 = 5.33
    // bars, is the closest.
    const RateCase rates[] = {
        {34, Lfo::Normal, 0, ""}, {127, Lfo::Normal, 35, ""}, {18, Lfo::Tempo, 0, "1/1"},
        {0, Lfo::Tempo, 0, "1/128T"}, {7, Lfo::Tempo, 0, "1/8T"},  // 1/12 of a bar
        {5, Lfo::Tempo, 0, "1/32."},                              // 3/64
        {24, Lfo::Tempo, 0, "8/1T"},                              // five bars: the nearest length held
    };
    for (const RateCase& c : rates) {
        for (int id : {61, 63, 167}) {
            const auto s = import1({{id, c.value}});
            // Id 61 drives the step sequencer, 63 and 167 the two LFOs. The casts to the common
            // base give both branches of the conditional one type.
            const auto& lfo = id == 61 ? static_cast<const Lfo::ParamsBase&>(s->seq[0])
                                       : static_cast<const Lfo::ParamsBase&>(s->lfo[id == 63 ? 0 : 1]);
            EXPECT_EQ(lfo.mode.value(), c.mode) << id << " " << c.value;
            if (c.mode == Lfo::Normal) EXPECT_NEAR(lfo.rate.value(), c.hz, 1e-3) << id << " " << c.value;
            else EXPECT_EQ(lfo.beat.beat().name, c.beat) << id << " " << c.value;
        }
    }
    const auto saw = import1({{62, 2}});
    EXPECT_FLOAT_EQ(saw->seq[0].pos.value(), 0.5f);
    EXPECT_EQ(saw->seq[0].steps.size(), 16u);

    // A slot: destination, source, via, amount, via amount at the ids after it.
    const auto slots = import1({{173, 8}, {174, -3}, {175, -1}, {176, 1000}, {177, 0}, // Vel to cutoff
                                {179, 10}, {180, -3}, {182, 500},                     // no such destination
                                {185, 6}, {186, 64}, {188, 500},                      // controller 64 to pitch
                                {191, 12}, {192, -11}, {193, -4}, {194, 0}, {195, 1000}});
    const auto& e = slots->entries;
    EXPECT_EQ(e[0].source, Src::Vel);
    EXPECT_EQ(e[0].destination, Dst::Filter1Freq);
    EXPECT_EQ(e[0].amount, 20000);
    // The slot with the unknown destination is dropped without leaving a gap, so the third slot
    // lands in entry 1.
    EXPECT_EQ(e[1].source, QX::Modulation::midi_cc(64));
    EXPECT_EQ(e[1].destination, Dst::PitchRaw);
    // An amount of 500 out of 1000 yields an eighth, 0.5 cubed, of 1200 cents: 150.
    EXPECT_NEAR(e[1].amount, 0.125 * 1200, 1e-3);
    EXPECT_EQ(e[2].source, Src::LFO1);
    EXPECT_EQ(e[2].via, Src::Key);
    EXPECT_EQ(e[2].destination, Dst::Volume);
    EXPECT_NEAR(e[2].amount, -1, 1e-6);
    EXPECT_NEAR(e[2].amount_via, 1, 1e-6);
    EXPECT_FALSE(e[3].active());
}

// Each case breaks one thing and must raise a runtime_error with exactly the given message. Any
// other exception type escapes the catch and fails the test too.
TEST_F(ExsImport, DamagedFilesAreRefused) {
    ExsWriter ok;
    ok.header();
    ok.sample(1, "b.wav", "");
    struct Case {
        std::string bytes, message;
    };
    std::vector<Case> cases;
    {
        ExsWriter w;
        w.chunk(1, 0, "zone", w.body(10));
        cases.push_back({w.bytes, "Invalid file tag"});
    }
    // The header chunk takes 84 + 20 = 104 bytes, so only 50 of the sample chunk's 84 header bytes
    // remain.
    cases.push_back({ok.bytes.substr(0, 84 + 20 + 50), "eof"});       // header cut
    cases.push_back({ok.bytes.substr(0, ok.bytes.size() - 5), "eof"}); // body shorter than declared
    {
        std::string bad = ok.bytes;
        // Byte 16 of the second chunk's header, the first letter of its signature.
        bad[84 + 20 + 16] = 'X';
        cases.push_back({bad, "Invalid chunk"});
        bad = ok.bytes;
        bad[1] = 2;
        cases.push_back({bad, "Invalid chunk"});
    }
    {
        ExsWriter w;
        w.header();
        std::string b = w.body(304);
        // The body still has room for 100 entries; the count alone is enough for refusal.
        w.u32At(b, 0, 99);
        w.chunk(4, 0, "par", b);
        cases.push_back({w.bytes, "Unexpected parameter count"});
    }
    {
        ExsWriter w;
        w.header();
        // Only 400 bytes follow the declared size of nearly 4 GiB. Read as a signed 32-bit number
        // it would be -256, so a signed comparison could let it through.
        w.chunk(1, 0, "zone", w.body(400), 0xFFFFFF00u);
        cases.push_back({w.bytes, "eof"});
    }
    cases.push_back({"", "Invalid file tag"});
    for (const Case& c : cases) {
        try {
            import(c.bytes);
            ADD_FAILURE() << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST_F(ExsImport, NamesAndShortBodiesStayInsideTheirRecord) {
    ExsWriter w;
    w.header();
    // A name filling its whole field without a terminator, a sample body
    // too short to hold its folder, a zone body of three bytes.
    w.chunk(3, 1, std::string(64, 'n'), w.body(10));
    // The explicit length keeps the final zero byte, which a plain C string would lose. The body
    // ends long before the group and sample numbers at offsets 88 and 92.
    w.chunk(1, 0, "zone", std::string("\x08\x3C\x00", 3));
    w.sample(2, "../b.wav", "");
    // Unlike the damaged files, these chunks declare their true sizes, so the import must succeed,
    // only without loading a wave or making a region.
    const auto p = import(w.bytes);
    EXPECT_TRUE(loaded.empty());
    for (const auto& g : p->groups) EXPECT_TRUE(g->regions.empty());
}

} // namespace

using movedsamples::LeftOut;
using movedsamples::MovedSamples;

TEST(ExsLoad, SamplesBeyondTheInstrumentsFoldersAreAskedOfTheFinderAndTheRestReported) {
    qxtest::TempDir dir;
    auto context = KRLib::make_ref<QX::DeferredWaveContext>();
    for (const char* folder : {"Instruments/Piano", "Library/Piano", "Moved"}) std::filesystem::create_directories(dir / folder);
    // Beside the instrument, in a learned search folder, moved elsewhere
    // (only the finder knows), and gone.
    modelfixture::writeNote(dir / "Instruments/Piano/a.wav", modelfixture::Note{1000});
    // Every file has a different length, so the frame counts checked below show which one a region
    // really got.
    modelfixture::writeNote(dir / "Library/Piano/b.wav", modelfixture::Note{2000});
    modelfixture::writeNote(dir / "Moved/c.wav", modelfixture::Note{3000});
    ExsWriter w;
    w.header();
    w.sample(1, "a.wav", "Disk:Piano");
    w.sample(2, "b.wav", "Disk:Piano");
    w.sample(3, "c.wav", "Disk:Piano");
    w.sample(4, "d.wav", "Disk:Piano");
    w.group(1, 0);
    // Sample s covers keys 10s to 10s + 9, so the low key identifies it: 30 to 39 belong to c.wav.
    for (std::uint32_t s = 1; s <= 4; ++s) w.zone(1, s, int(10 * s), int(10 * s + 9), 60);
    qxtest::writeFile(dir / "Instruments/i.exs", w.bytes);

    MovedSamples finder;
    // The finder is keyed by the last folder and the file name, without the volume "Disk:".
    finder.moved["Piano/c.wav"] = dir / "Moved/c.wav";
    LeftOut leftOut;
    QX::Bank bank;
    KRLib::FS::Paths paths;
    paths.append((dir / "Library").string());
    testing::internal::CaptureStderr();
    {
        // The loader is destroyed at the end of this block, before the captured stderr is fetched,
        // so its whole lifetime is covered by the log.
        QX::Loader loader(std::nullopt, bank, paths, *context, leftOut, finder);
        loader.load(QX::Bank::Item::Program, KRLib::URL(KRLib::FS::Filename((dir / "Instruments/i.exs").string())));
    }
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(bank.programs.size(), 1u) << log;
    std::map<int, std::uint32_t> framesByLowKey;
    for (const auto& g : bank.programs[0]->groups)
        for (const auto& r : g->regions) framesByLowKey[r->bounds.lowKey] = r->wave()->info().frames;
    // The region of the lost d.wav is kept, with a wave of 0 frames.
    EXPECT_EQ(framesByLowKey, (std::map<int, std::uint32_t>{{10, 1000}, {20, 2000}, {30, 3000}, {40, 0}})) << log;
    // Only the two samples absent from both folders reach the finder; a.wav and b.wav are settled
    // before it is consulted.
    EXPECT_EQ(finder.asked, (std::vector<std::string>{"Piano/c.wav", "Piano/d.wav"}));
    EXPECT_EQ(leftOut.waves, (std::vector<std::string>{"Piano/d.wav"}));
    EXPECT_NE(log.find("Sample d.wav is not found"), std::string::npos) << log;
}
