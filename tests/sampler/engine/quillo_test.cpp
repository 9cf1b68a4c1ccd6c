// The sampler instance: its buses and parameters as a host sees them,
// checked destination numbers, quiet blocks that allocate nothing, the
// engine's control calls, and many instances sharing one settings file.
#include "sampler/quillo.h"

#include "foundation/ustring.h"
#include "sampler/buslayout.h"
#include "tests/support/alloc_counter.h"
#include "tests/sampler/engine/enginefixture.h"
#include "tests/support/testenv.h"
#include "ui/idletask.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace QX;
using Scope = ZEZuvu::AudioPlugin::BusScope;

namespace {

// The user's application data of these tests lives in a folder of their own.
fs::path quilloHome() {
    static const fs::path home = [] {
        static qxtest::TempDir dir;
        ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
        return dir.path();
    }();
    return home;
}

KRLib::Ref<Quillo> makeQuillo() {
    quilloHome();
    return KRLib::make_ref<Quillo>();
}

// Host buffers for every output channel.
struct HostBuffers {
    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;
    HostBuffers(Quillo& q, int frames) {
        for (auto& bus : q.busses(Scope::Output)) bus.connect(std::uint8_t(bus.pins()));
        const int pins = q.num_pins(Scope::Output);
        data.assign(std::size_t(pins), std::vector<float>(std::size_t(frames), 1.0f));
        for (auto& d : data) ptrs.push_back(d.data());
        q.attach(Scope::Output, ptrs.data(), 0, -1);
    }
};

} // namespace

TEST(Quillo, OffersItsBusesAndParameters) {
    auto q = makeQuillo();
    EXPECT_EQ(q->num_busses(Scope::Input), 1);
    EXPECT_EQ(q->num_busses(Scope::Output), 12);
    EXPECT_EQ(q->num_busses(Scope::Aux), 6);
    EXPECT_EQ(q->busses(Scope::Output)[11].name, "Out 12");
    EXPECT_EQ(q->parameters()->size(), 128);
    EXPECT_EQ(q->parameters()->name(127, ZEZuvu::ParameterHandler::Short), "Param127");
    EXPECT_EQ(q->presets(), 128);
    EXPECT_EQ(q->midiChannel(0), 16);
    EXPECT_EQ(q->meters.size(), 36u);
    EXPECT_EQ(q->destinations(), 18);
    ASSERT_EQ(q->identity.size(), 36u);
    for (std::size_t i = 0; i < 36; ++i) {
        const char c = q->identity[i];
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(c, '-') << q->identity;
        else
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << q->identity;
    }
    EXPECT_NE(makeQuillo()->identity, q->identity);
    ASSERT_NE(q->editor(), nullptr);
    EXPECT_EQ(q->editor()->wnd(), nullptr);
}

TEST(Quillo, NumbersOutsideTheBusListsAreRefused) {
    auto q = makeQuillo();
    EXPECT_EQ(&q->destination(0), &q->busses(Scope::Output)[0]);
    EXPECT_EQ(&q->destination(12), &q->busses(Scope::Aux)[0]);
    for (int bad : {-1, 18, 1000}) EXPECT_THROW(q->destination(bad), std::out_of_range) << bad;
    EXPECT_NE(q->auto_mod(127), nullptr);
    EXPECT_THROW(q->auto_mod(128), std::out_of_range);
    EXPECT_THROW(q->auto_mod(-1), std::out_of_range);
    q->parameter(5, 0.75);
    EXPECT_FLOAT_EQ(*q->auto_mod(5), 0.75f);
}

// A host that shrinks the block after the first set-up (qxhost: 1024, then
// 512) must not leave the scratch the larger block wrote in memory.
TEST(Quillo, ASmallerBlockLetsTheLargerBlocksVoiceScratchGo) {
    auto q = makeQuillo();
    q->blocksize(1024);
    const std::size_t large = q->voiceScratch.size();
    q->blocksize(512);
    EXPECT_EQ(q->voiceScratch.size(), large / 2);
    EXPECT_EQ(q->voiceScratch.capacity(), q->voiceScratch.size());
}

TEST(Quillo, QuietBlocksWithMidiAllocateNothingAndStaySilent) {
    auto q = makeQuillo();
    q->blocksize(512);
    q->samplerate(48000);
    HostBuffers host(*q, 512);
    const ZEZuvu::MidiEvent events[] = {{ZEZuvu::Midi::Data(ZEZuvu::Midi::Msg::NoteOn, 0, 60, 100), 10},
                                        {ZEZuvu::Midi::Data(ZEZuvu::Midi::Msg::Controller, 0, 7, 90), 100},
                                        {ZEZuvu::Midi::Data(ZEZuvu::Midi::Msg::NoteOff, 0, 60, 0), 300}};
    q->doProcess(512, false); // first block: lazily made state
    qxtest::AllocationScope scope;
    for (int block = 0; block < 200; ++block) {
        q->processMidiEvents(events, 3);
        std::lock_guard lock(q->processLock);
        q->doProcess(512, false);
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(q->blockCounter.load(), 201u);
    for (auto const& channel : host.data)
        for (float x : channel) ASSERT_EQ(x, 0.0f);
    for (auto const& m : q->meters) EXPECT_EQ(m.level, 0.0f);
}

TEST(Quillo, NotesFromTheEditorAreQueuedForTheNextBlock) {
    auto q = makeQuillo();
    q->sendNoteOn(16, 60, 0);
    q->sendNoteOn(3, 61, 100);
    auto const& queue = q->queue();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].status, 0x80);
    EXPECT_EQ(queue[0].data1, 60);
    EXPECT_EQ(queue[1].status, 0x93);
    EXPECT_EQ(queue[1].data2, 100);
}

TEST(Quillo, NoiseStaysWithinPlusMinusOne) {
    float lo = 0, hi = 0;
    for (int i = 0; i < 100000; ++i) {
        const float x = Plugin::noise();
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    EXPECT_GE(lo, -1.0f);
    EXPECT_LE(hi, 1.0f);
    EXPECT_LT(lo, -0.99f);
    EXPECT_GT(hi, 0.99f);
}

TEST(Quillo, AHundredInstancesLeaveOneSettingsFileThatReadsBack) {
    const fs::path file = quilloHome() / "Quillo" / "settings.ini";
    for (int i = 0; i < 100; ++i) {
        auto q = makeQuillo();
        if (i == 99) q->settings->skin = "last.skin";
    }
    ASSERT_TRUE(fs::is_regular_file(file));
    std::size_t files = 0;
    for (auto const& e : fs::directory_iterator(file.parent_path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
    auto q = makeQuillo();
    EXPECT_EQ(q->settings->skin, "last.skin");
    q->settings->skin = "default.skin";
}

TEST(Quillo, ADamagedSettingsFileStillOpensTheInstance) {
    const fs::path file = quilloHome() / "Quillo" / "settings.ini";
    makeQuillo();
    qxtest::writeFile(file, "[Global]\nVelocity Curve=user\n[Outputs]\nOutput0=3\n[Settings]\nQuality=abc\nSkin=kept.skin\n");
    auto q = makeQuillo();
    EXPECT_EQ(q->settings->skin, "kept.skin");
    EXPECT_EQ(q->settings->outputModes[0], ZEZuvu::BusMode::Stereo);
    ASSERT_TRUE(q->velocityCurve);
    EXPECT_EQ(q->velocityCurve->shape, ZEZuvu::Modulation::Curve::Linear);
    q->settings->skin = "default.skin";
}

TEST(Quillo, AUserWithoutAWritableHomeStillGetsAnInstance) {
    qxtest::TempDir dir;
    // A plain file where the application-support folder would be: nothing
    // can be made below it, whoever runs the tests.
    qxtest::writeFile(dir / "home", "not a folder");
    const fs::path data = dir / "home" / "share";
    auto child = qxtest::runInChild([&] {
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        auto q = KRLib::make_ref<Quillo>();
        q->settings->skin = "mine.skin";
        std::_Exit(q->settings->skin == "mine.skin" && q->num_pins(Scope::Output) > 0 ? 0 : 3);
    });
    EXPECT_EQ(child.exitCode, 0) << child.standardError;
    EXPECT_NE(child.standardError.find("Settings are kept in memory only: could not create " +
                                       (data / "Quillo" / "settings.ini").string()),
              std::string::npos)
        << child.standardError;
}

TEST(Quillo, WithoutTheVendorLibraryTheVersionIsRecorded) {
    auto q = makeQuillo();
    if (q->rex2) GTEST_SKIP() << "a REX library is installed";
    auto const& p = Quillo::product_info();
    EXPECT_EQ(q->settings->rexDLLFailed, std::uint32_t(p.major * 10000 + p.minor * 100 + p.patch));
}

// The audio side's poll source moves after a block that changed what views
// read of it (a note started or ended, a controller moved), so they are
// asked again at the next tick; blocks of silence, or of notes that go on
// as they were, leave idle views alone.
TEST(Quillo, ViewsBoundToTheAudioSideAreAskedAgainAfterABlockThatChangedWhatTheyShow) {
    struct Counting final : ZEZuvu::PolledModel {
        void poll() override { ++polls; }
        int polls = 0;
    };
    Sines s;
    s.region(*s.group(), s.wave(48000));
    Rig rig(512);
    rig.install(s);
    Counting view;
    rig.q->poller().bind(&view);
    struct Step {
        char const* what;
        std::vector<MidiEvent> events;
        int blocks;   // or, at 0, until no voice sounds
        int sounding; // voices after the blocks
        int polls;    // after the tick that follows
    } const steps[] = {
        {"silence", {}, 3, 0, 0},
        {"a note", {on(69, 100)}, 1, 1, 1},
        {"the note going on", {}, 3, 1, 1},
        {"a controller", {cc(1, 64)}, 1, 1, 2},
        {"the note's end", {off(69)}, 0, 0, 3},
        {"silence again", {}, 3, 0, 3},
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        std::vector<MidiEvent> events = step.events;
        rig.q->processMidiEvents(events.data(), events.size());
        if (step.blocks > 0) rig.render(step.blocks);
        for (int b = 0; step.blocks == 0 && b < 2000 && (b == 0 || rig.sounding() > 0); ++b) rig.render();
        ASSERT_EQ(rig.sounding(), step.sounding);
        KRUi::IdleUpdater::shared().tick();
        EXPECT_EQ(view.polls, step.polls);
    }
    rig.q->poller().unbind(&view);
}
