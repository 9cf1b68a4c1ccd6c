/*
 * Reads generated fonts with SoundFont and checks what comes out: sorted presets, paired samples,
 * waves, programs and whole banks. Most tests go the same way: change a FontSpec or its bytes,
 * write it to the temporary folder, construct a reader on it, then load presets or samples into a
 * wave context. Structural damage has to fail in the constructor, a bad index in a preset only
 * when that preset is loaded. The last test runs an installed font through the reader and compares
 * its preset list with an independent parser.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

#include "foundation/filename.h"
#include "sampler/formats/soundfont.h"
#include "sampler/model.h"
#include "tests/sampler/formats/loading/sf2fixture.h"
#include "tests/support/testenv.h"

namespace {

using namespace sf2fixture;
using QX::SoundFont;

constexpr const char* kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";

KRLib::URL sf2Url(const std::filesystem::path& p) {
    return KRLib::URL(KRLib::FS::Filename(p.string()));
}

// Three samples (a mono one and a stereo pair whose link is wrong), one
// instrument playing each, and presets out of their sorted order.
FontSpec smallFont() {
    FontSpec f;
    // Rate, root key, correction and loop points all differ from the SampleSpec defaults, so a
    // field that is not read shows up in the test of the loaded wave.
    SampleSpec tone{"Tone", sine(2000, 100.0), 22050, 69, 5, 100, 1100, 1, 0};
    // Link 99 points at no header; the two halves can be matched only through names that differ in
    // their last letter.
    SampleSpec left{"PadL", sine(1000, 50.0), 44100, 60, 0, 0, 0, 4, 99};
    SampleSpec right{"PadR", sine(1000, 25.0), 44100, 60, 0, 0, 0, 2, 99};
    f.samples = {tone, left, right};
    // A first zone without generator 53 plays nothing itself and gives defaults to the zones after
    // it. "Lead" sets its attack (34) that way, and its second zone names the sample. "Pad" has
    // one zone for each half of the stereo pair.
    f.instruments = {
        {"Lead", {Zone{{Gen{34, std::uint16_t(-12000)}}}, Zone{{range(43, 0, 127), Gen{54, 1}, Gen{53, 0}}}}},
        {"Pad", {Zone{{Gen{53, 1}, Gen{17, 200}}}, Zone{{Gen{53, 2}}}}},
    };
    // "First" repeats the pattern at preset level: its first zone has no instrument (41), and its
    // values are added to those of the instrument. "Empty" has no zones at all, so its header
    // shares its zone index with the terminal one.
    f.presets = {
        {"Second", 5, 0, {Zone{{Gen{41, 1}}}}},
        {"First", 0, 0, {Zone{{Gen{34, 1200}, Gen{37, 60}}}, Zone{{range(43, 60, 72), Gen{41, 0}}}}},
        {"Drums", 0, 128, {Zone{{Gen{41, 0}}}}},
        {"Empty", 9, 1, {}},
    };
    return f;
}

class SoundFontTest : public ::testing::Test {
protected:
    // A second call with the same name writes to the same path.
    std::filesystem::path write(const std::string& bytes, const char* name = "font.sf2") {
        const std::filesystem::path p = dir / name;
        qxtest::writeFile(p, bytes);
        return p;
    }
    qxtest::TempDir dir;
    QX::DeferredWaveContext context;
    QX::ProcessCallbacks callbacks;
};

TEST_F(SoundFontTest, PresetsAreSortedByBankAndNumberAndPairsAreFoundByName) {
    SoundFont font(sf2Url(write(build(smallFont()))));
    std::vector<std::string> names;
    for (const SoundFont::Preset& p : font.presets()) names.push_back(p.name);
    // By bank, then number: 0/0, 0/5, 1/9, 128/0. The font stores them as 0/5, 0/0, 128/0, 1/9.
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Second", "Empty", "Drums"}));
    // Three headers give two samples, since the pair counts as one.
    ASSERT_EQ(font.samples().size(), 2u);
    EXPECT_EQ(font.samples()[0].name, "Tone");
    EXPECT_EQ(font.samples()[1].name, "PadS");
    EXPECT_EQ(font.samples()[1].channels, 2);
    // 1000 frames of two 16-bit channels, 4 bytes a frame.
    EXPECT_EQ(font.samples()[1].size, 1000u * 4);
    // Either header of a pair leads to the same sample object, and its URL carries the lower
    // index.
    EXPECT_EQ(&font.sample(1), &font.sample(2));
    EXPECT_EQ(font.sampleURL(1).str().substr(0, 6), "sf2://");
    EXPECT_EQ(std::string(font.sampleURL(1).query()), "samples");
    EXPECT_EQ(std::string(font.sampleURL(1).ref()), "1");
}

TEST_F(SoundFontTest, ASampleBecomesAWaveWithItsRateRootLoopAndFrames) {
    const FontSpec spec = smallFont();
    SoundFont font(sf2Url(write(build(spec))));
    const KRLib::Ref<QX::Wave> wave = font.load(font.samples()[0], context, callbacks);
    const auto& info = wave->info();
    EXPECT_EQ(info.rate, 22050u);
    EXPECT_EQ(info.frames, 2000u);
    EXPECT_EQ(info.root, 69);
    EXPECT_EQ(info.fine, 5);
    ASSERT_EQ(info.loops.size(), 1u);
    EXPECT_EQ(info.loops[0].start, 100u);
    EXPECT_EQ(info.loops[0].end, 1100u);
    EXPECT_EQ(info.loops[0].name, "1");
    const ZEZuvu::Wave::Data data = wave->load(0, 2000);
    ASSERT_EQ(data.frames, 2000u);
    // The first and last frames catch an offset at either end, frame 25 is a peak of the 100-frame
    // cycle, and 1234 lies within one.
    for (std::size_t i : {0u, 25u, 1234u, 1999u})
        EXPECT_FLOAT_EQ(data.channel(0)[i], float(spec.samples[0].frames[i]) / 32768.f) << i;
    // Loading again into the same context returns the same wave, not a copy.
    EXPECT_EQ(font.load(font.samples()[0], context, callbacks).get(), wave.get());

    const KRLib::Ref<QX::Wave> pad = font.load(font.samples()[1], context, callbacks);
    const ZEZuvu::Wave::Data stereo = pad->load(0, 1000);
    ASSERT_EQ(stereo.channels, 2);
    // The channels have different cycles, so swapped ones fail: at frame 10 the right holds 9404
    // and the left 15216.
    EXPECT_FLOAT_EQ(stereo.channel(1)[10], float(spec.samples[2].frames[10]) / 32768.f);
    EXPECT_FLOAT_EQ(stereo.channel(0)[10], float(spec.samples[1].frames[10]) / 32768.f);
}

TEST_F(SoundFontTest, PresetZonesTranslateIntoGroupsRegionsAndSounds) {
    SoundFont font(sf2Url(write(build(smallFont()))));
    // Index 0 is "First" after sorting, though the file stores it second.
    const QX::ProgramRef first = font.load(font.presets()[0], context, callbacks);
    EXPECT_EQ(first->name, "First");
    // The zones without an instrument or a sample leave no group or region behind.
    ASSERT_EQ(first->groups.size(), 1u);
    const QX::Group& lead = *first->groups[0];
    EXPECT_EQ(lead.name, "Lead");
    ASSERT_EQ(lead.regions.size(), 1u);
    const QX::Region& region = *lead.regions[0];
    // The key range is the overlap of both levels: 0 to 127 on the instrument and 60 to 72 on the
    // preset.
    EXPECT_EQ(region.bounds.lowKey, 60);
    EXPECT_EQ(region.bounds.highKey, 72);
    EXPECT_EQ(region.loop(), 0u);
    EXPECT_EQ(region.release(), 0u);
    EXPECT_EQ(region.wave()->name, "Tone");
    const QX::SoundParams& sound = *lead.soundParams;
    // -12000 timecents on the instrument plus 1200 on the preset: 2^-9 s.
    EXPECT_NEAR(sound.aeg.times[0], 1000.0 * std::exp2(-9.0), 1e-3);
    // The preset's 60 on generator 37 is in centibels, so 6 dB down: 10^(-6/20) = 0.501.
    EXPECT_NEAR(sound.aeg.levels[3], 0.501, 1e-3);

    const QX::ProgramRef pad = font.load(font.presets()[1], context, callbacks);
    ASSERT_EQ(pad->groups.size(), 1u);
    ASSERT_EQ(pad->groups[0]->regions.size(), 1u) << "the right channel's zone plays through the left one's";
    // The left zone asks for a pan of 200, but the region that plays both channels has to come out
    // at 0.
    EXPECT_EQ(pad->groups[0]->regions[0]->pan, 0.0f);
    EXPECT_EQ(pad->groups[0]->regions[0]->wave()->info().channels, 2);

    // A preset without zones still loads, as a program with no groups.
    EXPECT_TRUE(font.load(font.presets()[2], context, callbacks)->groups.empty());
}

// Zones of one instrument that sound differently become groups and sounds
// of their own, each named after the instrument and numbered on; a name
// that already carries a number goes on from it.
TEST_F(SoundFontTest, ZonesOfOneNameGetNumberedGroupAndSoundNames) {
    FontSpec f;
    f.samples = {SampleSpec{"Tone", sine(1000, 100.0)}};
    // The zones share one sample and differ only in attack, which alone has to keep them apart. A
    // negative attack is stored as its two's complement: -12000 becomes 53536.
    auto zone = [](int attack) { return Zone{{Gen{34, std::uint16_t(std::int16_t(attack))}, Gen{53, 0}}}; };
    f.instruments = {{"Lead", {zone(-12000), zone(-11000), zone(-10000)}}, {"Lead (1)", {zone(-9000)}}};
    // The third zone names instrument 0 again, so its regions sound like those of the first and
    // must not open new groups.
    f.presets = {{"Many", 0, 0, {Zone{{Gen{41, 0}}}, Zone{{Gen{41, 1}}}, Zone{{Gen{41, 0}}}}}};
    SoundFont font(sf2Url(write(build(f))));
    const QX::ProgramRef program = font.load(font.presets()[0], context, callbacks);
    std::vector<std::string> groups, sounds;
    for (const QX::GroupRef& g : program->groups) groups.push_back(g->name);
    for (const QX::SoundParamsRef& s : program->sounds) sounds.push_back(s->name);
    // The first instrument's zones take "Lead", "Lead (1)" and "Lead (2)". The second instrument's
    // own name, "Lead (1)", is then in use, so its zone gets the next free number, 3.
    const std::vector<std::string> expected{"Lead", "Lead (1)", "Lead (2)", "Lead (3)"};
    EXPECT_EQ(groups, expected) << "the second preset zone's regions join the groups of the first";
    EXPECT_EQ(sounds, expected);
}

TEST_F(SoundFontTest, LoadAllGivesEveryWaveAndProgramAndOnePerformance) {
    SoundFont font(sf2Url(write(build(smallFont()))));
    const QX::Bank bank = font.loadAll(context, callbacks);
    // The tone and the stereo pair, one wave each.
    EXPECT_EQ(bank.waves.size(), 2u);
    // The preset without zones counts as a program too.
    EXPECT_EQ(bank.programs.size(), 4u);
    ASSERT_EQ(bank.performances.size(), 1u);
    EXPECT_EQ(bank.current, bank.performances[0]);
    ASSERT_EQ(bank.current->slots.size(), 1u);
    EXPECT_EQ(bank.current->slots[0]->program, bank.programs[0]);
}

// One reader serves every instance while an item of the file lives (an
// editor's browser keeps one): a wave gives its buffers back to the context
// that loaded it, so another instance must never be handed it.
TEST_F(SoundFontTest, EachContextHasWavesOfItsOwnThatItsProgramsShare) {
    SoundFont font(sf2Url(write(build(smallFont()))));
    QX::DeferredWaveContext other;
    // Gives the wave of the preset's first region. The at() calls throw on a preset without groups
    // or regions, and an unknown name throws as well, so a wrong set-up cannot pass as a null
    // wave.
    auto waveOf = [&](const char* preset, QX::WaveContext& into) {
        for (const SoundFont::Preset& p : font.presets())
            if (p.name == preset) return font.load(p, into, callbacks)->groups.at(0)->regions.at(0)->wave();
        throw std::logic_error(preset);
    };
    const auto first = waveOf("First", context);
    const auto theirs = waveOf("First", other);
    // "Drums" is another preset on the same instrument, so within one context it has to reach the
    // wave already loaded for "First".
    const auto drums = waveOf("Drums", context);
    EXPECT_EQ(first->context(), &context);
    EXPECT_EQ(theirs->context(), &other) << "its buffers would go back to the first instance";
    EXPECT_NE(theirs, first);
    EXPECT_EQ(drums, first) << "programs of one context share the wave of a sample";
    EXPECT_EQ(waveOf("Drums", other), theirs);
}

TEST_F(SoundFontTest, DamagedFontsAreRefusedWithTheReadersMessage) {
    const std::string good = build(smallFont());
    // The size of a LIST chunk stands right before its type, so pdta - 4 is that list's size
    // field. A plain chunk has its size right after its name, at shdr + 4.
    const std::size_t pdta = good.find("pdta");
    const std::size_t shdr = good.find("shdr");
    // Overwrites four bytes in a copy, lowest byte first as RIFF stores sizes, and leaves the good
    // font as it was for the other cases.
    auto patched = [&](std::size_t at, std::uint32_t value) {
        std::string b = good;
        for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = char(value >> (8 * i));
        return b;
    };
    FontSpec sf3 = smallFont();
    sf3.major = 3;
    FontSpec compressed = smallFont();
    // The major version stays 2 here, so the 0x10 bit of a single sample type must be enough for
    // the refusal.
    compressed.samples[0].type = 1 | 0x10;
    // Each case damages one thing and names the message expected for it. The offsets follow the
    // file's start: RIFF at 0, its size at 4, the form type at 8 and the first LIST at 12.
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"empty", "", "Not a RIFF file"},
        {"not RIFF", "RIFX" + good.substr(4), "Not a RIFF file"},
        {"not sfbk", good.substr(0, 8) + "WAVE" + good.substr(12), "Not a Soundfont file"},
        {"truncated", good.substr(0, good.size() / 2), "Truncated Soundfont: the 'RIFF' chunk runs past the end of the file"},
        {"RIFF size past the end", patched(4, 0xFFFFFFF0u), "Truncated Soundfont: the 'RIFF' chunk runs past the end of the file"},
        {"pdta list past the end", patched(pdta - 4, 0x7FFFFFF0u), "Truncated Soundfont: the 'LIST' chunk runs past the end of the file"},
        {"shdr past the pdta list", patched(shdr + 4, 0x00100000u), "Truncated Soundfont: the 'shdr' chunk runs past the end of the file"},
        {"a chunk that is no list", good.substr(0, 12) + "JUNK" + good.substr(16), "Invalid format (missing 'LIST')"},
        {"SoundFont 3", build(sf3), "SoundFont 3 files (compressed samples) are not supported"},
        {"compressed samples", build(compressed), "SoundFont 3 files (compressed samples) are not supported"},
    };
    for (const Case& c : cases) {
        const auto path = write(c.bytes, "bad.sf2");
        try {
            // Nothing is loaded from the font, so the error has to come from the constructor.
            SoundFont font(sf2Url(path));
            ADD_FAILURE() << c.what << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
}

TEST_F(SoundFontTest, SamplePointsOutsideTheDataAreKeptInsideAndARateOfZeroIsRefused) {
    FontSpec spec = smallFont();
    // The loop starts inside the sample's 2000 frames and ends far outside even the whole data
    // chunk.
    spec.samples[0].loopStart = 1900;
    spec.samples[0].loopEnd = 900000;
    spec.samples[1].rate = 0;
    std::string bytes = build(spec);
    // The first header's end moves far past the sample data.
    const std::size_t shdr = bytes.find("shdr") + 8;
    // Eight bytes of chunk header were skipped above. In the record the name takes 20 bytes and
    // the start 4, so the end field is at 24.
    for (int i = 0; i < 4; ++i) bytes[shdr + 24 + std::size_t(i)] = char(0x7FFFFFF0u >> (8 * i));
    SoundFont font(sf2Url(write(bytes)));
    const std::vector<SoundFont::Header> headers = font.headers();
    // The whole smpl chunk in frames, with the 46 zero frames after each sample: 4138.
    const std::uint32_t dataFrames = 2000 + 46 + 1000 + 46 + 1000 + 46;
    EXPECT_EQ(headers[0].end, dataFrames);
    EXPECT_LE(headers[0].loopEnd, headers[0].end);
    ASSERT_EQ(font.samples().size(), 2u);
    EXPECT_EQ(font.samples()[1].name, "PadR") << "the pair's left half has no rate, so the right plays alone";
    const KRLib::Ref<QX::Wave> wave = font.load(font.samples()[0], context, callbacks);
    // The first sample starts at frame 0, so with its end pulled back to the limit it covers the
    // whole chunk, the other samples included.
    EXPECT_EQ(wave->info().frames, dataFrames);
    // Header 1 still exists, but no playable sample belongs to it any more.
    EXPECT_THROW(font.sample(1), std::out_of_range);
}

TEST_F(SoundFontTest, BadIndicesInTheRecordsFailThePresetNotTheProcess) {
    FontSpec spec = smallFont();
    // The font has two instruments, so index 7 is out of range. The reader must still open; only
    // loading this preset may throw.
    spec.presets[0].zones[0].gens[0] = Gen{41, 7};
    SoundFont font(sf2Url(write(build(spec))));
    // Looked up by name, since presets() is sorted and the position in the spec does not carry
    // over.
    const auto second = std::find_if(font.presets().begin(), font.presets().end(),
                                     [](const SoundFont::Preset& p) { return p.name == "Second"; });
    try {
        font.load(*second, context, callbacks);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Index out of range");
    }
}

// The preset list as a plain RIFF walk in Python reads it: number, bank
// and name of every header but the terminal one.
std::string pythonPresets(const char* path) {
    // A header takes 38 bytes, so the chunk size divided by 38 is the record count, and n-1 leaves
    // out the terminal one. Each line prints bank, number and name, the form the test builds from
    // the reader's own list.
    const std::string script =
        "import struct,sys\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "i=d.find(b'phdr')\n"
        "n=struct.unpack('<I',d[i+4:i+8])[0]//38\n"
        "for k in range(n-1):\n"
        "  r=d[i+8+38*k:i+8+38*k+38]\n"
        "  name=r[:20].split(b'\\0')[0].decode('latin-1').rstrip()\n"
        "  p,b=struct.unpack('<HH',r[20:24])\n"
        "  print(b,p,name)\n";
    std::string out;
    // With -c, the argument after the script text arrives as sys.argv[1].
    qxtest::runCommand({"python3", "-c", script, path}, &out);
    return out;
}

TEST_F(SoundFontTest, EveryPresetOfTimGM6mbLoadsAndTheListMatchesARiffWalk) {
    if (!std::filesystem::exists(kTimGM)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    SoundFont font(sf2Url(kTimGM));
    // Multisets ignore the order, which the Python walk does not sort, but still notice a preset
    // that is missing or read twice.
    std::multiset<std::string> ours, theirs;
    for (const SoundFont::Preset& p : font.presets())
        ours.insert(std::to_string(p.bank) + " " + std::to_string(p.number) + " " + p.name);
    std::istringstream lines(pythonPresets(kTimGM));
    for (std::string line; std::getline(lines, line);) theirs.insert(line);
    EXPECT_EQ(ours, theirs);
    EXPECT_GT(font.presets().size(), 100u);
    std::size_t regions = 0;
    // Holds addresses, so a wave used by several regions counts once.
    std::set<const QX::Wave*> streamed;
    for (const SoundFont::Preset& p : font.presets()) {
        const QX::ProgramRef program = font.load(p, context, callbacks);
        for (const QX::GroupRef& g : program->groups) {
            regions += g->regions.size();
            for (const auto& r : g->regions)
                if (r->wave() && r->wave()->streamable()) streamed.insert(r->wave().get());
        }
    }
    EXPECT_GT(regions, 200u);
    // The samples that stay on disk read the font through one open file,
    // however many they are: a large font would run out of descriptors.
    const std::filesystem::path target = std::filesystem::canonical(kTimGM);
    // The links in /proc/self/fd give the real path of an open file, so the font's path was
    // resolved through its symlinks before comparing.
    std::size_t opens = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        // With an error code, a descriptor whose link cannot be read is left out of the count
        // instead of ending the test with an exception.
        std::error_code ec;
        opens += std::filesystem::read_symlink(fd.path(), ec) == target && !ec;
    }
    // Without a good number of streaming waves, a single open file would prove nothing about
    // sharing.
    EXPECT_GT(streamed.size(), 10u);
    EXPECT_EQ(opens, 1u) << streamed.size() << " waves stream";
}

} // namespace
