/*
 * Writes short SFZ texts into a temporary folder, imports them with QX::importSFZ and checks the
 * program model that comes back. The fixture puts two sample files on disk and gives the importer
 * a callback that notes the paths it is asked for, so a test can look both at the groups and
 * regions and at the files requested. Several tests run a table of cases, with one import per row.
 * Expected numbers are in the model's units, such as milliseconds for times, not in those of the
 * file.
 */
#include "sampler/formats/sfz.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

#include "sampler/model.h"
#include "tests/sampler/modelfixture.h"
#include "tests/support/testenv.h"

namespace {

namespace Biquad = ZEZuvu::Filters::Biquad;

// GoogleTest builds a new fixture for each test, while several imports inside one test share it.
// The callback in sources captures this and uses context, so sources must not outlive the fixture.
struct SfzImport : ::testing::Test {
    qxtest::TempDir dir;
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();
    QX::SFZSources sources;
    std::vector<std::string> loaded;

    SfzImport() {
        modelfixture::writeNote(dir / "a.wav", modelfixture::Note{44100 * 2});
        std::filesystem::create_directories(dir / "sub dir");
        modelfixture::writeNote(dir / "sub dir/b.wav", modelfixture::Note{1000});
        // As a loader that goes on without what it cannot find.
        sources.loadWave = [this](const std::string& file) {
            // The path is noted before the check for the file, so a missing sample shows up in the
            // list as well.
            loaded.push_back(file);
            // The importer leaves out a region whose wave is none and goes on, as
            // EdgeCasesOfTheWholeFile checks.
            if (!std::filesystem::exists(file)) return QX::Wave::none();
            return KRLib::make_ref<QX::Wave>(modelfixture::urlOf(file), *context);
        };
    }

    // Relative sample paths start from the folder of the written file, so a name such as
    // inst/i.sfz moves the starting point.
    QX::ProgramRef import(const std::string& text, const std::string& name = "i.sfz") {
        qxtest::writeFile(dir / name, text);
        return QX::importSFZ((dir / name).string(), sources);
    }
    // The one region of an import and its group.
    static const QX::Region& region(const QX::Program& p, std::size_t g = 0) { return *p.groups.at(g)->regions.at(0); }
};

TEST_F(SfzImport, OpcodesSetTheirModelFields) {
    using Get = std::function<double(const QX::Program&)>;
    // The explicit return type keeps this a reference into the program; without it the lambda
    // would return a copy of the parameters.
    auto sound = [](const QX::Program& p) -> const QX::SoundParams& { return *p.groups.at(0)->soundParams; };
    struct Case {
        std::string opcodes;
        Get get;
        double expected;
    };
    // Where a row checks two fields it packs them into one number: lovel=10 hivel=100 gives 10 *
    // 1000 + 100 = 10100, and tune=-1234 splits into coarse -12 and fine -34, so -12 * 1000 - 34 =
    // -12034. Some rows go beyond a limit: two transposes of 100 add up to 200 and end at 127, and
    // a release of 200 s ends at 100000 ms. A filter depth becomes Hz: 1200 cents up from 500 Hz
    // is 500 Hz more.
    const Case cases[] = {
        {"lokey=40", [](auto& p) { return region(p).bounds.lowKey; }, 40},
        {"hikey=c4", [](auto& p) { return region(p).bounds.highKey; }, 60},
        {"key=62", [](auto& p) { return region(p).bounds.lowKey + region(p).bounds.highKey + region(p).root(); }, 186},
        {"pitch_keycenter=61", [](auto& p) { return region(p).root(); }, 61},
        {"lovel=10 hivel=100", [](auto& p) { return region(p).bounds.lowVel * 1000 + region(p).bounds.highVel; }, 10100},
        {"volume=-6", [](auto& p) { return region(p).attenuation; }, std::pow(10.0, -6.0 / 20)},
        {"pan=-50", [](auto& p) { return region(p).pan; }, -0.5},
        {"trigger=release", [](auto& p) { return double(p.groups[0]->playMode); }, double(QX::GroupParams::PlayMode::Release)},
        {"off_by=3", [](auto& p) { return p.groups[0]->chokeGroup; }, 1},
        {"group=3 off_by=3", [](auto& p) { return p.groups[0]->chokeGroup; }, 1},
        {"group=3", [](auto& p) { return p.groups[0]->chokeGroup; }, 0},
        {"tune=150", [](auto& p) { return p.groups[0]->coarse * 100 + p.groups[0]->fine; }, 150},
        {"tune=-1234", [](auto& p) { return p.groups[0]->coarse * 1000 + p.groups[0]->fine; }, -12034},
        {"transpose=100 transpose=100", [](auto& p) { return p.groups[0]->coarse; }, 127},
        {"pitch_keytrack=50", [](auto& p) { return p.groups[0]->scale; }, 50},
        {"lorand=0.25 hirand=0.5", [](auto& p) { return p.groups[0]->keySwitch->randLo + p.groups[0]->keySwitch->randHi; }, 0.75},
        {"seq_length=3 seq_position=2", [](auto& p) { return p.groups[0]->keySwitch->seqLength * 10 + p.groups[0]->keySwitch->seqPos; }, 32},
        {"on_locc64=100", [](auto& p) { return double(p.groups[0]->keySwitch->source) * 1000 + p.groups[0]->keySwitch->rangeLo; },
         double(QX::Modulation::midi_cc(64)) * 1000 + 100},
        {"on_locc=100", [](auto& p) { return p.groups[0]->keySwitch ? 1 : 0; }, 0},
        {"hibend=8192", [](auto& p) { return p.groups[0]->keySwitch->rangeHi; }, 64},
        {"lobend=-8192", [](auto& p) { return p.groups[0]->keySwitch->rangeLo; }, 0},
        {"delay=0.25", [&](auto& p) { return sound(p).delay; }, 250},
        {"offset=44100", [&](auto& p) { return sound(p).start; }, 1000},
        {"ampeg_attack=0.5", [&](auto& p) { return sound(p).aeg.times[0]; }, 500},
        {"ampeg_hold=1", [&](auto& p) { return sound(p).aeg.times[1]; }, 1000},
        {"ampeg_decay=2", [&](auto& p) { return sound(p).aeg.times[2]; }, 2000},
        {"ampeg_sustain=50", [&](auto& p) { return sound(p).aeg.levels[3]; }, 0.5},
        {"ampeg_release=200", [&](auto& p) { return sound(p).aeg.times[3]; }, 100000},
        {"pitcheg_attack=0.1", [&](auto& p) { return sound(p).env[0].times[0] + sound(p).env[0].levels[1]; }, 101},
        {"pitcheg_depth=1200", [&](auto& p) { return sound(p).entries[1].amount; }, 1200},
        {"pitchlfo_freq=5", [&](auto& p) { return sound(p).lfo[0].rate; }, 5},
        {"pitchlfo_depth=5000", [&](auto& p) { return sound(p).entries[2].amount; }, 1200},
        {"fillfo_fade=1", [&](auto& p) { return sound(p).lfo[1].fadeIn; }, 1000},
        {"amplfo_freq=2", [&](auto& p) { return sound(p).seq[0].rate; }, 2},
        {"pitch_veltrack=100", [&](auto& p) { return sound(p).entries[6].amount; }, 100},
        {"bend_up=1200 bend_down=-300", [&](auto& p) { return sound(p).entries[0].amount; }, -300},
        {"", [&](auto& p) { return sound(p).entries[0].amount; }, 200},
        {"cutoff=1000", [&](auto& p) { return sound(p).filter1.cutoff.value() * 10 + sound(p).filter1.type.value(); },
         10000 + Biquad::LowPass},
        {"resonance=20", [&](auto& p) { return sound(p).filter1.resonance; }, 0.5},
        {"fil_type=hpf_1p", [&](auto& p) { return sound(p).filter1.type.value() * 10 + sound(p).filter1.poles.value(); },
         Biquad::HighPass * 10 + Biquad::Poles6dB},
        {"filtype=lpf_4p", [&](auto& p) { return sound(p).filter1.type.value() * 10 + sound(p).filter1.poles.value(); },
         Biquad::LowPass * 10 + Biquad::Poles12dB},
        {"fil_type=lsh", [&](auto& p) { return sound(p).filter1.type.value(); }, Biquad::LowShelf},
        {"fil_type=comb", [&](auto& p) { return sound(p).filter1.type.value(); }, Biquad::Off},
        // A filter depth in cents moves the cutoff by that interval.
        {"cutoff=500 fil_veltrack=1200", [&](auto& p) { return sound(p).entries[5].amount; }, 500},
        {"cutoff=500 fileg_depth=1200", [&](auto& p) { return sound(p).entries[3].amount; }, 500},
        {"cutoff=1000 fillfo_depth=-1200", [&](auto& p) { return sound(p).entries[4].amount; }, -500},
        // The amplitude LFO depth is in decibels.
        {"amplfo_depth=6", [&](auto& p) { return sound(p).entries[7].amount; }, std::pow(10.0, 6.0 / 20) - 1},
        {"amplfo_depth=-6", [&](auto& p) { return sound(p).seq[0].steps.size(); }, 32},
    };
    for (const Case& c : cases) {
        const auto p = import("<region> sample=a.wav " + c.opcodes + "\n");
        // Has to be an ASSERT, since several getters index groups[0] without a check of their own.
        ASSERT_EQ(p->groups.size(), 1u) << c.opcodes;
        EXPECT_NEAR(c.get(*p), c.expected, 1e-3) << c.opcodes;
    }
}

// A value that cannot be converted stops the whole import instead of falling back to a default.
// Regions without a sample have their opcodes read too, as the later texts show. 99999999999 is a
// well-formed number but exceeds a 32-bit int, hence out_of_range.
TEST_F(SfzImport, BadValuesEndTheImport) {
    EXPECT_THROW(import("<region> sample=a.wav lovel=x"), KRLib::bad_lexical_cast);
    EXPECT_THROW(import("<region> transpose=99999999999"), std::out_of_range);
    EXPECT_THROW(import("<region> pan=left"), std::invalid_argument);
    try {
        import("<region> fil_type=xyz");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid filter type : xyz");
    }
}

TEST_F(SfzImport, RegionsInheritGroupMasterAndGlobalOpcodes) {
    const auto p = import("<global> ampeg_release=1 <master> off_by=2 <group> lokey=10 transpose=12 sample=a.wav\n"
                          "<region> hikey=20 transpose=12 <region> hikey=30\n"
                          "<group> <region> sample=sub dir/b.wav");
    // Regions are gathered over all groups, because transpose lives in the model's group and
    // regions that differ in it cannot share one.
    std::vector<QX::RegionRef> regions;
    for (const auto& g : p->groups)
        for (const auto& r : g->regions) regions.push_back(r);
    ASSERT_EQ(regions.size(), 3u);
    int withCoarse24 = 0;
    for (const auto& g : p->groups) {
        EXPECT_EQ(g->chokeGroup, 1);
        EXPECT_EQ(g->soundParams->aeg.times[3].value(), 1000.0f);
        withCoarse24 += g->coarse == 24 ? 1 : 0;
        for (const auto& r : g->regions) {
            if (r->wave()->url.str().find("a.wav") != std::string::npos) {
                EXPECT_EQ(r->bounds.lowKey, 10);
            } else {
                EXPECT_EQ(r->bounds.lowKey, 0); // a second group starts from the global's values
            }
        }
    }
    // transpose adds up along the levels: the first region has 12 + 12 = 24, the second 12 and the
    // third 0, so one group comes out with 24.
    EXPECT_EQ(withCoarse24, 1);
}

// Groups linked through off_by share a choke number; unlinked ones keep none.
TEST_F(SfzImport, OffByLinksTheGroupsItNames) {
    const auto p = import("<group> group=1 <region> sample=a.wav key=42\n"
                          "<group> group=2 off_by=1 <region> sample=a.wav key=46\n"
                          "<group> group=3 off_by=1 <region> sample=a.wav key=44\n"
                          "<group> group=5 <region> sample=a.wav key=50\n"
                          "<group> group=6 off_by=5 <region> sample=a.wav key=51\n"
                          "<group> group=7 <region> sample=a.wav key=60\n");
    std::map<int, int> chokeOfKey;
    for (const auto& g : p->groups)
        for (const auto& r : g->regions) chokeOfKey[r->bounds.lowKey] = g->chokeGroup;
    // Keys 42, 44 and 46 form one set because groups 2 and 3 both name group 1, which gets the
    // number too without an off_by of its own. Groups 5 and 6 form the second set. The numbers are
    // counted up from 1, not copied from the file: 5 becomes 2.
    EXPECT_EQ(chokeOfKey, (std::map<int, int>{{42, 1}, {44, 1}, {46, 1}, {50, 2}, {51, 2}, {60, 0}}));
}

TEST_F(SfzImport, LoopsComeFromTheOpcodesAndTheirAliases) {
    struct Case {
        std::string opcodes;
        std::uint32_t start, end;
        std::size_t release;
    };
    // loop_end names the last frame of the loop, while the model's end lies one past it: 199
    // becomes 200 and 19 becomes 20. Without loop points the loop spans the whole sample, 0 to
    // 1000. A loop_sustain region has npos as release, a loop_continuous one 0.
    const Case cases[] = {
        {"loop_mode=loop_continuous", 0, 1000, 0},
        {"loop_mode=loop_continuous loop_start=100 loop_end=199", 100, 200, 0},
        {"loopmode=loop_sustain loopstart=10 loopend=19", 10, 20, QX::Mapping::npos},
    };
    for (const Case& c : cases) {
        modelfixture::writeNote(dir / "sub dir/b.wav", modelfixture::Note{1000});
        const auto p = import("<region> sample=sub dir/b.wav " + c.opcodes);
        const QX::Region& r = region(*p);
        ASSERT_EQ(r.wave()->info().loops.size(), 1u) << c.opcodes;
        const auto& loop = r.wave()->info().loops[0];
        EXPECT_EQ(loop.start, c.start) << c.opcodes;
        EXPECT_EQ(loop.end, c.end) << c.opcodes;
        EXPECT_EQ(loop.name, "1");
        EXPECT_EQ(r.loop(), 0u);
        EXPECT_EQ(r.release(), c.release);
    }
    const auto oneShot = import("<region> sample=a.wav loop_mode=one_shot");
    EXPECT_EQ(oneShot->groups[0]->playMode, QX::GroupParams::PlayMode::Oneshot);
    EXPECT_EQ(region(*oneShot).loop(), QX::Mapping::npos);
}

// The switch condition belongs to the model's group, so two regions with different sw_last end up
// in two groups. Both start enabled, even the one for key 24 although sw_default is 25.
TEST_F(SfzImport, KeySwitchConditionsStartEnabled) {
    const auto p = import("<group> sw_lokey=24 sw_hikey=25 sw_default=25\n"
                          "<region> sw_last=24 sample=a.wav lokey=60 <region> sw_last=25 sample=a.wav lokey=61");
    ASSERT_EQ(p->groups.size(), 2u);
    for (const auto& g : p->groups) {
        ASSERT_TRUE(g->keySwitch);
        EXPECT_TRUE(g->keySwitch->enabled);
        EXPECT_EQ(g->keySwitch->keyLo, 24);
    }
}

TEST_F(SfzImport, KeySwitchedInstrumentsStartOnTheirDefaultOrFirstSwitch) {
    struct Case {
        std::string global;
        int expected;
    };
    const Case cases[] = {
        {"sw_default=25", 25},
        {"", 26},               // the first switch of the file
        {"sw_default=30", 26},  // outside the switch range
        {"sw_default=c#1", 25}, // a note name
    };
    for (const Case& c : cases) {
        // The groups name their switches in falling order, 26 first, so that the first switch of
        // the file differs from the lowest one. sw_default=30 lies outside 24 to 26 and is passed
        // over; c#1 is 25, as c4 is 60 and c1, three octaves lower, is 24.
        const auto p = import("<global> sw_lokey=24 sw_hikey=26 " + c.global +
                              "\n<group> sw_last=26 <region> sample=a.wav lokey=60"
                              "\n<group> sw_last=25 <region> sample=a.wav lokey=61"
                              "\n<group> sw_last=24 <region> sample=a.wav lokey=62");
        ASSERT_EQ(p->groups.size(), 3u) << c.global;
        for (const auto& g : p->groups) EXPECT_EQ(g->keySwitch->keyDefault, c.expected) << c.global;
    }
    // Groups without a switch key keep no default.
    const auto p = import("<region> sample=a.wav seq_length=2 seq_position=1");
    // The sequence opcodes give the group a key switch record too, but one without a switch key,
    // so -1 marks that there is no default.
    ASSERT_TRUE(p->groups.at(0)->keySwitch);
    EXPECT_EQ(p->groups[0]->keySwitch->keyDefault, -1);
}

TEST_F(SfzImport, SamplesAreFoundWhereverTheirPathsLead) {
    qxtest::TempDir outside;
    modelfixture::writeNote(outside / "c.wav", modelfixture::Note{100});
    std::filesystem::create_directories(dir / "inst/samples");
    std::filesystem::create_symlink(outside / "c.wav", dir / "inst/link.wav");
    modelfixture::writeNote(dir / "inst/samples/d.wav", modelfixture::Note{100});
    struct Case {
        std::string sample;
        std::filesystem::path file; // empty: never opened
    };
    const Case cases[] = {
        {"../a.wav", dir / "a.wav"},
        {"samples/../../a.wav", dir / "a.wav"},
        {"..\\a.wav", dir / "a.wav"},
        {(outside / "c.wav").string(), outside / "c.wav"},
        {"link.wav", outside / "c.wav"},
        {"samples\\d.wav", dir / "inst/samples/d.wav"},
        {"/dev/zero", {}},
        {"samples", {}},
    };
    for (const Case& c : cases) {
        loaded.clear();
        const auto p = import("<region> sample=" + c.sample, "inst/i.sfz");
        // An empty file means the callback must not be reached: /dev/zero is a device without an
        // end, and samples is a folder.
        if (c.file.empty()) {
            EXPECT_TRUE(loaded.empty()) << c.sample;
            continue;
        }
        ASSERT_EQ(loaded.size(), 1u) << c.sample;
        // The importer passes the path with links and dots resolved: link.wav arrives as the c.wav
        // it points to. canonical gives the same form, also where the temporary folder itself lies
        // behind a link.
        EXPECT_EQ(loaded[0], std::filesystem::canonical(c.file).string()) << c.sample;
        ASSERT_EQ(p->groups.size(), 1u) << c.sample;
        EXPECT_EQ(p->groups[0]->regions.size(), 1u) << c.sample;
    }
    // A missing sample still goes to the loader, named from the instrument's folder.
    loaded.clear();
    import("<region> sample=../gone/x.wav", "inst/i.sfz");
    // No file is there, so just the dots can be worked out: inst/../gone/x.wav becomes gone/x.wav.
    EXPECT_EQ(loaded, std::vector<std::string>{(dir / "gone/x.wav").string()});
    // A default_path without a closing slash still has to lead to samples/d.wav, not to
    // samplesd.wav.
    for (const std::string& path : std::vector<std::string>{"samples", "../inst/samples/", (dir / "inst/samples").string()}) {
        loaded.clear();
        // With no search paths left in sources, default_path has to be what leads to d.wav.
        sources.searchPaths.clear();
        import("<control> default_path=" + path + " <region> sample=d.wav", "inst/i.sfz");
        EXPECT_EQ(loaded, std::vector<std::string>{std::filesystem::canonical(dir / "inst/samples/d.wav").string()}) << path;
    }
}

TEST_F(SfzImport, EdgeCasesOfTheWholeFile) {
    EXPECT_TRUE(import("no headers at all")->groups.empty());
    EXPECT_TRUE(import("<group> sample=a.wav")->groups.empty());
    const auto p = import("<region> sample=a.wav lokey=20 // hikey=21\n<region> sample=missing.wav");
    std::size_t regions = 0;
    for (const auto& g : p->groups) regions += g->regions.size();
    // Two regions were written; the one for missing.wav is left out while the import itself goes
    // on.
    EXPECT_EQ(regions, 1u);
    // A missing instrument file is an error, unlike a missing sample.
    EXPECT_THROW(QX::importSFZ((dir / "none.sfz").string(), sources), std::runtime_error);
}

} // namespace
