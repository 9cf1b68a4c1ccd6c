// SFZ instruments as their files ask them to sound, measured in what the
// instance plays.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "sampler/formats/sfz.h"
#include "tests/sampler/formats/importers/heard.h"

namespace {

using heard::frequency;
using heard::levelDb;

// Couples GoogleTest's fixture with the player that loads instruments into bank and renders notes
// through rig. Tests that load several instruments in turn reset both between cases.
struct SfzSound : ::testing::Test, heard::Player {
    // Both bases have a SetUpTestSuite, so without this one the name would be ambiguous for
    // GoogleTest.
    static void SetUpTestSuite() { heard::Player::SetUpTestSuite(); }
    qxtest::TempDir dir;

    QX::ProgramRef instrument(const std::string& text, const std::string& name = "i.sfz") {
        std::filesystem::create_directories((dir / name).parent_path());
        qxtest::writeFile(dir / name, text);
        return program(dir / name);
    }
};

TEST_F(SfzSound, EachRegionKeepsItsAttackAfterTheStateIsStoredAndRestored) {
    heard::soxSample(dir / "a.wav", {"2", "sine", "220"});
    instrument("<region> sample=a.wav key=60 ampeg_attack=0\n"
               "<region> sample=a.wav key=62 ampeg_attack=0.5\n");
    ASSERT_EQ(bank.programs.at(0)->sounds.size(), 2u);
    KRLib::IO::ByteStream state;
    {
        // The instance that stores the bank ends with this block, so what plays later comes from
        // the stream and not from this instance.
        auto q = KRLib::make_ref<QX::Quillo>();
        q->bank(bank);
        ASSERT_TRUE(q->storeBank(state, {}));
        state.flush();
    }
    KRLib::IO::ByteInStream in(state.data().data(), state.data().size());
    // A new rig takes the place of the player's own, and the notes below play on it with the
    // restored bank.
    rig = std::make_unique<enginefixture::Rig>(256, heard::Rate);
    ASSERT_TRUE(rig->q->loadBank(in, {}));
    const auto sharp = note(60, 0.6), slow = note(62, 0.6);
    const double sharpFull = levelDb(sharp, 0.4, 0.5), slowFull = levelDb(slow, 0.5, 0.6);
    // Had both regions come back with one attack time, one of the next two checks would fail.
    EXPECT_NEAR(levelDb(sharp, 0.0, 0.02), sharpFull, 1.5);
    EXPECT_LT(levelDb(slow, 0.0, 0.02), slowFull - 15);
    EXPECT_NEAR(slowFull, sharpFull, 1.0);
}

TEST_F(SfzSound, StagesTheFileLeavesOutAreNotThere) {
    heard::soxSample(dir / "a.wav", {"3", "sine", "220"});
    instrument("<region> sample=a.wav key=60 ampeg_decay=0.2 ampeg_sustain=0\n"
               "<region> sample=a.wav key=62\n");
    // A pluck falls from its start: no hold before the decay.
    const auto pluck = note(60, 1.0);
    const double start = levelDb(pluck, 0.0, 0.01);
    // Halfway through the 0.2 s decay the level must be well down; a hold before it would leave
    // this window at the starting level.
    EXPECT_LT(levelDb(pluck, 0.09, 0.11), start - 15);
    EXPECT_LT(levelDb(pluck, 0.25, 0.5), start - 60);
    // Without a release a note ends when it is let go.
    const auto held = note(62, 0.5, 0.5);
    EXPECT_GT(levelDb(held, 0.3, 0.45), -20);
    // The key is let go at 0.5 s; the window starts 30 ms later, to leave out the very end of the
    // note.
    EXPECT_LT(levelDb(held, 0.53, 0.6), -80);
}

TEST_F(SfzSound, KeysPlayFromKeyCentre60AndTuneGoesBeyondASemitone) {
    heard::soxSample(dir / "a.wav", {"1.5", "sine", "220"});
    struct Case {
        std::string opcodes;
        int key;
        double cents; // from the sample's own 220 Hz
    };
    // A key adds 100 cents for each semitone away from the key centre, and transpose and tune add
    // to that: 2 semitones and 150 cents give 350. Key 55 without a centre gives (55 - 60) * 100 =
    // -500, which shows 60 as the default.
    const Case cases[] = {
        {"", 60, 0},
        {"", 72, 1200},
        {"", 55, -500},
        {"pitch_keycenter=48", 60, 1200},
        {"tune=100", 60, 100},
        {"tune=-250", 60, -250},
        {"tune=40", 60, 40},
        {"transpose=2 tune=150", 60, 350},
    };
    for (const Case& c : cases) {
        // Program and instance are both thrown away, so each case loads into an empty bank and
        // plays on a new rig.
        bank = {};
        rig.reset();
        instrument("<region> sample=a.wav " + c.opcodes + "\n");
        const auto x = note(c.key, 0.6);
        EXPECT_NEAR(heard::cents(frequency(x, 0.1, 0.5), 220), c.cents, 5) << c.opcodes << " key " << c.key;
    }
}

// One sample of two tones, 441 Hz then 882 Hz: where a loop lies says what
// it plays.
TEST_F(SfzSound, RegionsOfOneSamplePlayTheirOwnLoops) {
    // At 44100 Hz a cycle of 441 Hz takes 100 frames and one of 882 Hz takes 50, and the second
    // tone starts at frame 22050. The loops of 1000 frames hold 10 and 20 whole cycles, so they
    // repeat without a jump that would disturb the measured frequency.
    heard::soxSample(dir / "low.wav", {"0.5", "sine", "441"});
    heard::soxSample(dir / "high.wav", {"0.5", "sine", "882"});
    ASSERT_EQ(qxtest::runCommand({"sox", (dir / "low.wav").string(), (dir / "high.wav").string(), (dir / "two.wav").string()}), 0);
    // Whole cycles of each tone: frames 4400 to 5399, and 27050 to 28049.
    instrument("<group> sample=two.wav\n"
               "<region> key=60 pitch_keycenter=60 loop_mode=loop_continuous loop_start=4400 loop_end=5399\n"
               "<region> key=62 pitch_keycenter=62 loop_mode=no_loop\n"
               "<region> key=64 pitch_keycenter=64 loop_mode=loop_continuous loop_start=27050 loop_end=28049\n"
               "<region> key=65 pitch_keycenter=65 loopmode=no_loop\n");
    // The sample lasts 1 s and the notes 2 s, so a tone after 1.2 s has to come from a loop.
    const auto low = note(60, 2.0), none = note(62, 2.0), high = note(64, 2.0), plain = note(65, 2.0);
    EXPECT_NEAR(frequency(low, 1.5, 1.9), 441, 2);
    EXPECT_NEAR(frequency(high, 1.5, 1.9), 882, 4);
    EXPECT_GT(levelDb(low, 1.5, 1.9), -20);
    EXPECT_GT(levelDb(high, 1.5, 1.9), -20);
    EXPECT_LT(levelDb(none, 1.2, 1.9), -80);
    EXPECT_LT(levelDb(plain, 1.2, 1.9), -80);
}

TEST_F(SfzSound, AClosedHiHatCutsTheOpenOne) {
    heard::soxSample(dir / "open.wav", {"3", "sine", "440"});
    heard::soxSample(dir / "closed.wav", {"0.1", "sine", "880"});
    instrument("<group> group=1 <region> sample=closed.wav key=42\n"
               "<group> group=2 off_by=1 <region> sample=open.wav key=46\n"
               "<group> <region> sample=open.wav key=50\n");
    enginefixture::Rig& r = instance();
    // r.left also holds what was rendered earlier, so the measured part starts at its present
    // length.
    const std::size_t from = r.left.size();
    // key also sets the root, so both notes play the same wave at the same pitch from the same
    // moment. Their sum has twice the amplitude of one, 20 * log10(2) = 6 dB, which is the drop
    // expected once one is choked.
    r.send({enginefixture::on(46, 127), enginefixture::on(50, 127)});
    r.renderSeconds(0.5);
    // closed.wav lasts 0.1 s, so this hit at 0.5 s is over before the window that starts at 0.8 s.
    r.send({enginefixture::on(42, 127)});
    r.renderSeconds(0.5);
    const std::vector<float> x(r.left.begin() + std::ptrdiff_t(from), r.left.end());
    // Before the closed hit both open notes ring; after it the one of the
    // choked group is gone and the other, of no group, rings on alone.
    EXPECT_NEAR(levelDb(x, 0.3, 0.45) - levelDb(x, 0.8, 0.95), 6.0, 1.0);
}

TEST_F(SfzSound, OffsetsApplyWhereverTheyAreGiven) {
    // 50 ms of silence, then the tone.
    heard::soxSample(dir / "late.wav", {"1", "sine", "220"}, {"pad", "0.05", "0"});
    // 2205 frames are 50 ms at 44100 Hz, just the silence put in front. The cases vary the level
    // and the order of the opcodes, since an offset must also count when it comes before its
    // sample.
    const std::string cases[] = {
        "<global> offset=2205 <region> sample=late.wav",
        "<master> offset=2205 <group> <region> sample=late.wav",
        "<group> offset=2205 <region> sample=late.wav",
        "<region> offset=2205 sample=late.wav",
        "<region> sample=late.wav offset=2205",
    };
    for (const std::string& c : cases) {
        bank = {};
        rig.reset();
        instrument(c + " key=60\n");
        const auto x = note(60, 0.3);
        EXPECT_GT(levelDb(x, 0.0, 0.04), -20) << c;
    }
}

TEST_F(SfzSound, BandFiltersFilterAtTheirDefaultResonance) {
    heard::soxSample(dir / "a.wav", {"1.5", "sine", "220"});
    struct Case {
        std::string filter;
        double lo, hi; // dB against the unfiltered note
    };
    // The tone is 220 Hz: a band-pass at 4000 Hz weakens it and one at 220 Hz lets it through, and
    // a band-reject does the reverse. The lower bound of -200 leaves room for a notch that removes
    // the tone almost wholly.
    const Case cases[] = {
        {"fil_type=bpf_2p cutoff=4000", -40, -15},
        {"fil_type=bpf_2p cutoff=220", -3, 1},
        {"fil_type=bpf_1p cutoff=4000", -40, -15},
        {"fil_type=brf_2p cutoff=4000", -1, 1},
        {"fil_type=brf_1p cutoff=4000", -1, 1},
        {"fil_type=brf_2p cutoff=220", -200, -20},
    };
    instrument("<region> sample=a.wav key=60\n");
    const double plain = levelDb(note(60, 0.5), 0.2, 0.5);
    for (const Case& c : cases) {
        bank = {};
        rig.reset();
        instrument("<region> sample=a.wav key=60 " + c.filter + "\n");
        const double level = levelDb(note(60, 0.5), 0.2, 0.5) - plain;
        EXPECT_GT(level, c.lo) << c.filter;
        EXPECT_LT(level, c.hi) << c.filter;
    }
}

// The usual library layout: programs in one folder, samples in its sibling.
TEST_F(SfzSound, SamplesBesideTheInstrumentsFolderPlay) {
    std::filesystem::create_directories(dir / "Samples");
    heard::soxSample(dir / "Samples/x.wav", {"1", "sine", "220"});
    const std::string cases[] = {
        "<region> sample=../Samples/x.wav",
        "<region> sample=..\\Samples\\x.wav",
        "<control> default_path=../Samples/ <region> sample=x.wav",
        "<control> default_path=../ <region> sample=Samples/x.wav",
        "<region> sample=" + (dir / "Samples/x.wav").string(),
    };
    for (const std::string& c : cases) {
        bank = {};
        rig.reset();
        instrument(c + " key=60\n", "Programs/i.sfz");
        EXPECT_GT(levelDb(note(60, 0.3), 0.05, 0.25), -20) << c;
    }
}

TEST_F(SfzSound, WhatIsNoRegularFileIsNeverOpened) {
    std::filesystem::create_directories(dir / "folder.wav");
    // Opening a FIFO to read waits for a writer, so an importer that opened it would hang the test
    // here.
    ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
    heard::soxSample(dir / "a.wav", {"1", "sine", "220"});
    for (const std::string s : {"/dev/zero", "fifo.wav", "folder.wav"}) {
        bank = {};
        rig.reset();
        const auto p = instrument("<region> sample=" + s + " key=60\n<region> sample=a.wav key=62\n");
        std::size_t regions = 0;
        for (const auto& g : p->groups) regions += g->regions.size();
        EXPECT_EQ(regions, 1u) << s;
    }
}

// Notes each path it is asked for and answers with moved, whatever the path was; an empty moved
// means not found.
struct Asked : QX::FindMissing {
    std::filesystem::path moved;
    std::vector<std::string> missing;
    std::optional<KRLib::URL> findMissing(const std::optional<KRLib::URL>&, const KRLib::URL& url) override {
        missing.push_back(KRLib::FS::Filename(url).path());
        if (moved.empty()) return {};
        return KRLib::URL(KRLib::FS::Filename(moved.string()));
    }
    bool failIgnore(const KRLib::URL&) override { return true; }
};

// Both forms of process are overridden, so an item is noted whether it is reported alone or
// together with another URL.
struct Watched : QX::LoadFilter {
    std::vector<std::string> items;
    QX::Bank::Loaded loaded(QX::Bank::Item, const KRLib::URL&) const override { return {}; }
    void process(const KRLib::URL& item) override { items.push_back(item.str()); }
    void process(const KRLib::URL&, const KRLib::URL& item) override { items.push_back(item.str()); }
};

TEST_F(SfzSound, AMissingSampleIsAskedForAndReported) {
    // A missing sample is looked for in every folder above the instrument's,
    // up to the root: its name must be one no other test or program leaves
    // in the temporary folder.
    const std::string name = "missing-" + dir.path().filename().string() + ".wav";
    std::filesystem::create_directories(dir / "Moved");
    std::filesystem::create_directories(dir / "Programs");
    heard::soxSample(dir.path() / "Moved" / name, {"1", "sine", "220"});
    qxtest::writeFile(dir / "Programs/i.sfz", "<region> sample=../Samples/" + name + " key=60\n");
    Asked finder;
    Watched filter;
    load(dir / "Programs/i.sfz", QX::Bank::Item::Program, filter, finder);
    // The path is expected with its dots resolved: Programs/../Samples becomes Samples, a folder
    // this test does not create.
    const std::string expected = (dir.path() / "Samples" / name).lexically_normal().string();
    EXPECT_EQ(finder.missing, std::vector<std::string>{expected});
    EXPECT_NE(std::find(filter.items.begin(), filter.items.end(), KRLib::URL(KRLib::FS::Filename(expected)).str()),
              filter.items.end());
    // Found elsewhere, it plays.
    bank = {};
    finder.missing.clear();
    finder.moved = dir.path() / "Moved" / name;
    // The same file is loaded again, and this time the finder's answer supplies the wave from
    // Moved.
    const QX::LoadResult r = load(dir / "Programs/i.sfz", QX::Bank::Item::Program, filter, finder);
    const auto& p = std::get<QX::ProgramRef>(r);
    ASSERT_EQ(p->groups.size(), 1u);
    ASSERT_EQ(p->groups[0]->regions.size(), 1u);
    EXPECT_TRUE(p->groups[0]->regions[0]->wave()->active());
}

} // namespace
