// The instance's automation map: host indices bound to targets, host
// changes and MIDI controllers driving them through channel and slot
// filters, the bipolar automation values with their exact read-back, MIDI
// learn from listening to delivery, the editor's poll source, and the indices and
// controllers it refuses. The render-side reads are checked lock-free and
// allocation-free.
#include "sampler/automationtargets.h"
#include "sampler/quillo.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/testenv.h"
#include "ui/idletask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <thread>

using namespace QX;
using ZEZuvu::MidiEvent;
using ZEZuvu::Midi::Data;
using ZEZuvu::Midi::Msg;

namespace {

// Builds one performance with a single slot on channel 2, whose program holds one sound, and
// installs it as the engine's current one. The members refer to the same objects the engine
// drives, so a test writes through the map and reads the result straight from slot or sound.
struct MapRig {
    static inline qxtest::TempDir home;
    KRLib::Ref<Quillo> q;
    PerformanceRef perf;
    ProgramRef program = KRLib::make_ref<Program>();
    SoundParamsRef sound = KRLib::make_ref<SoundParams>("S");
    ProgramSlotRef slot;

    MapRig() {
        ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
        // The engine is created in the constructor body so that the data directory is already set
        // in the environment; a member initializer would run before that call.
        q = KRLib::make_ref<Quillo>();
        program->sounds = {sound};
        slot = KRLib::make_ref<ProgramSlot>(ZEZuvu::Midi::Channel(2), program, 0);
        perf = KRLib::make_ref<Performance>();
        perf->slots = {slot};
        Bank bank;
        bank.add(program);
        bank.add(perf);
        bank.current = perf;
        q->bank(std::move(bank));
    }
    Automation& map() { return q->automation(); }
    mapping_key soundKey(std::uint32_t t) const { return {sound->uuid, t}; }
    mapping_key slotKey(std::uint32_t t) const { return {slot->uuid, t}; }
    // Resolves the key against the rig's own performance, so the parameter acts on the slot and
    // sound that the tests inspect.
    KRLib::Ref<ZEZuvu::Parameter> param(const mapping_key& k) const { return key_to_parameter(*perf, k); }
    // Plays the part of the render thread: the controller call is made while holding processLock.
    // Channel numbers are passed as they stand, so 2 is the slot's own channel.
    void cc(int number, int value, int channel) {
        std::lock_guard lock(q->processLock);
        map().controller(MidiEvent(Data(Msg::Controller, ZEZuvu::Midi::Channel(channel), number, value), 0));
    }
};

} // namespace

TEST(AutomationMap, HostIndicesDriveTheirTargetsAndMoveWhenMappedAgain) {
    MapRig rig;
    const mapping_key volume = rig.slotKey(103);
    rig.map().map(volume, 5, rig.param(volume));
    EXPECT_EQ(rig.map().parameter(volume), 5);
    // A key has one host index at a time. Mapping it to 7 takes it off 5, which then has no target
    // and shows its numbered placeholder name again.
    rig.map().map(volume, 7, rig.param(volume));
    EXPECT_EQ(rig.map().parameter(volume), 7);
    EXPECT_FALSE(rig.map().parameter(5));
    EXPECT_EQ(rig.map().name(5, ZEZuvu::ParameterHandler::Short), "Param005");
    EXPECT_EQ(rig.map().name(5, ZEZuvu::ParameterHandler::Long), "Param 005");
    EXPECT_EQ(rig.map().name(7, ZEZuvu::ParameterHandler::Long), "Volume");

    const int before = rig.map().changes();
    rig.map().value(7, 0.25);
    // Volume runs from 0 to 2, so 0.25 of the range is 0.5.
    EXPECT_FLOAT_EQ(rig.slot->volume, 0.5f);
    EXPECT_DOUBLE_EQ(rig.map().value(7), 0.25);
    EXPECT_EQ(rig.map().changes(), before + 1);

    // Two keys on one index both follow it; the host sees the first.
    const mapping_key pan = rig.slotKey(104);
    rig.map().map(pan, 7, rig.param(pan));
    rig.map().value(7, 1.0);
    // The same host value goes through each target's own range: 1.0 becomes 2 for the volume and 2
    // * 1 - 1 = 1 for the pan.
    EXPECT_FLOAT_EQ(rig.slot->volume, 2.f);
    EXPECT_FLOAT_EQ(rig.slot->pan, 1.f);
    const auto all = rig.map().parameters();
    // The list has one entry for each host index from 0 to 127, bound or not, so an entry's
    // position is its index.
    ASSERT_EQ(all.size(), 128u);
    EXPECT_TRUE(all[7]);
    EXPECT_FALSE(all[5]);

    // Unmapping with -1 and no parameter releases the index.
    rig.map().map(volume, -1, {});
    EXPECT_FALSE(rig.map().parameter(volume));
    const int unmapped = rig.map().changes();
    rig.map().value(9, 0.5);
    EXPECT_EQ(rig.map().changes(), unmapped) << "an index without binding moves only its value";
    // The voices' automation value follows the host even where no target is bound; only the change
    // counter stays put.
    EXPECT_FLOAT_EQ(rig.q->auto_mod(9)->load(), 0.5f);
}

TEST(AutomationMap, IndicesAndControllersPastTheListAreRefused) {
    MapRig rig;
    const mapping_key k = rig.soundKey(0);
    for (int bad : {128, 200, -1}) {
        // -1 is accepted only together with an empty parameter, where it means unmap. With a real
        // parameter it is out of range, just like 128.
        EXPECT_THROW(rig.map().map(k, bad, rig.param(k)), std::out_of_range) << bad;
        EXPECT_THROW(rig.map().value(bad, 0.5), std::out_of_range) << bad;
        EXPECT_THROW(rig.q->auto_mod(bad), std::out_of_range) << bad;
    }
    EXPECT_THROW(rig.map().map(k, 128, rig.param(k), ControllerFilter(ZEZuvu::Midi::Channel(16))), std::out_of_range);
    // The refusal has to come before either table is touched, or a key would be left behind with
    // no usable source.
    EXPECT_TRUE(rig.perf->automation.empty());
    EXPECT_TRUE(rig.perf->controllers.empty());
}

TEST(AutomationMap, OffsetsMakeBipolarValuesThatReadBackExactly) {
    struct Case {
        float offset;
        double host, stored;
    };
    // The offset is the host position that stores 0. Below it the stored value is (host - offset)
    // / offset, above it (host - offset) / (1 - offset). With offset 0.2, host 0.1 gives -0.1 /
    // 0.2 = -0.5 and host 0.9 gives 0.7 / 0.8 = 0.875.
    const Case cases[] = {
        {0, 0.25, 0.25}, {0, 1, 1},        {0.5f, 0.25, -0.5}, {0.5f, 0.75, 0.5}, {0.5f, 0.5, 0},
        {0.6f, 0.3, -0.5}, {0.6f, 0.6, 0}, {0.6f, 0.8, 0.5},   {0.2f, 0.1, -0.5}, {0.2f, 0.9, 0.875},
        {1, 0.5, -0.5},
    };
    MapRig rig;
    for (const Case& c : cases) {
        Bank bank = rig.q->bank();
        // The offset is changed on a copy of the bank that is then installed again; it applies to
        // the next host write.
        bank.automationOffsets[3] = c.offset;
        rig.q->bank(std::move(bank));
        rig.map().value(3, c.host);
        EXPECT_NEAR(rig.q->auto_mod(3)->load(), c.stored, 1e-6) << c.offset << " " << c.host;
        // Reading back undoes the same piece of the curve: 0.875 * 0.8 + 0.2 = 0.9.
        EXPECT_NEAR(rig.map().value(3), c.host, 1e-6) << "read back at offset " << c.offset;
    }
}

// A NaN from the host moves nothing: not the targets bound to the index,
// nor the automation value the voices read, nor what the host reads back.
TEST(AutomationMap, ANaNFromTheHostLeavesTheIndexAndItsTargetsAsTheyWere) {
    MapRig rig;
    const mapping_key volume = rig.slotKey(103), cutoff = rig.soundKey(7);
    rig.map().map(volume, 4, rig.param(volume));
    rig.map().map(cutoff, 4, rig.param(cutoff));
    for (float offset : {0.0f, 0.5f}) {
        Bank bank = rig.q->bank();
        bank.automationOffsets[4] = offset;
        rig.q->bank(std::move(bank));
        rig.map().value(4, 0.75);
        // At offset 0 the stored value is 0.75, at offset 0.5 it is 0.5, so the two rounds cover
        // both the plain and the bipolar form.
        const float slotValue = rig.q->auto_mod(4)->load();
        const double host = rig.map().value(4);
        rig.map().value(4, std::numeric_limits<double>::quiet_NaN());
        EXPECT_FLOAT_EQ(rig.slot->volume, 1.5f) << offset;
        // The cutoff curve is cubic and cut to whole hertz: 19980 * 0.421875 = 8429.06, so the
        // field holds 20 + 8429 = 8449.
        EXPECT_EQ(rig.sound->filter1.cutoff.value(), 20 + int(19980 * 0.75 * 0.75 * 0.75)) << offset;
        EXPECT_FLOAT_EQ(rig.q->auto_mod(4)->load(), slotValue) << offset;
        EXPECT_DOUBLE_EQ(rig.map().value(4), host) << offset;
        rig.map().value(9, 0.25);
        rig.map().value(9, std::numeric_limits<double>::quiet_NaN());
        EXPECT_FLOAT_EQ(rig.q->auto_mod(9)->load(), 0.25f) << "an index without binding keeps its value too";
    }
}

TEST(AutomationMap, ControllersPassChannelAndSlotFilters) {
    MapRig rig;
    const mapping_key cutoff = rig.soundKey(7);
    const mapping_key pan = rig.slotKey(104);
    // This filter names both the slot and the program, so the controller counts only on the slot's
    // channel and while the slot plays that program.
    rig.map().map(cutoff, 74, rig.param(cutoff), ControllerFilter(SlotFilter{rig.slot->uuid, rig.program}));
    rig.map().map(pan, 10, rig.param(pan), ControllerFilter(ZEZuvu::Midi::Channel(ZEZuvu::Midi::Omni)));

    struct Case {
        int number, value, channel;
        std::int32_t cutoff;
        float pan;
    };
    // The rows run in order on one rig and the last two columns are the state after each event. A
    // row that must be ignored therefore repeats the values of the row before it.
    const Case cases[] = {
        {74, 127, 2, 20000, 0.f},  // the slot's channel
        {74, 0, 5, 20000, 0.f},    // another channel: the slot does not hear it
        {74, 0, 2, 20, 0.f},
        {10, 127, 9, 20, 1.f},     // omni
        {10, 0, 0, 20, -1.f},
    };
    for (const Case& c : cases) {
        rig.cc(c.number, c.value, c.channel);
        EXPECT_EQ(rig.sound->filter1.cutoff.value(), c.cutoff) << c.number << "/" << c.channel;
        EXPECT_FLOAT_EQ(rig.slot->pan, c.pan) << c.number << "/" << c.channel;
    }
    rig.cc(10, 64, 3);
    // 64 is not the exact centre: 64 / 127 is about 0.5039, which gives a pan near 0.0079. The
    // division is done in float to reproduce the rounding of the controller path.
    EXPECT_FLOAT_EQ(rig.slot->pan, float(2 * double(64.f / 127.f) - 1));

    // Once the slot plays another program the binding never fires.
    rig.slot->program = KRLib::make_ref<Program>();
    // The new program holds the very same sound, so the target is still within reach and only the
    // program named in the filter can stop the event.
    rig.slot->program->sounds = {rig.sound};
    rig.cc(74, 127, 2);
    EXPECT_EQ(rig.sound->filter1.cutoff.value(), 20);
    // An omni slot hears every channel.
    rig.slot->program = rig.program;
    rig.slot->channel = ZEZuvu::Midi::Omni;
    rig.cc(74, 127, 11);
    EXPECT_EQ(rig.sound->filter1.cutoff.value(), 20000);
}

TEST(AutomationMap, LearningCatchesTheFirstEventAndDeliversItOnceAtIdle) {
    MapRig rig;
    std::vector<Automation::Learned> got;
    const mapping_key cutoff = rig.soundKey(7);
    EXPECT_FALSE(rig.map().listening());
    rig.map().stop(); // nothing to stop
    rig.map().listen([&](Automation::Learned e) { got.push_back(e); }, std::nullopt);
    // A second listen replaces the first. Both callbacks append to the same list, so the single
    // entry found later shows that the first was dropped.
    rig.map().listen([&](Automation::Learned e) { got.push_back(e); }, cutoff);
    EXPECT_EQ(rig.map().listening(), cutoff);
    const int before = rig.map().changes();
    rig.cc(21, 100, 0); // unmapped: caught, nothing else
    rig.cc(22, 100, 0); // too late
    // Learning has already caught controller 21, so this host write is not caught either, and with
    // no target on index 4 it leaves the change counter alone.
    rig.map().value(4, 0.5);
    EXPECT_EQ(rig.map().changes(), before);
    // The event is caught where it arrives, but the callback runs only from onIdle, which also
    // ends the listening; the next idle call finds nothing to deliver.
    rig.map().onIdle();
    ASSERT_EQ(got.size(), 1u);
    // The variant's type tells the source apart: an 8-bit number is a MIDI controller, an int is a
    // host index.
    EXPECT_EQ(std::get<std::uint8_t>(got[0]), 21);
    EXPECT_FALSE(rig.map().listening());
    rig.map().onIdle();
    EXPECT_EQ(got.size(), 1u);

    // What the editor does with it: bind the learned controller, then the
    // controller drives the parameter.
    rig.map().map(cutoff, std::get<std::uint8_t>(got[0]), rig.param(cutoff), ControllerFilter(SlotFilter{rig.slot->uuid}));
    rig.cc(21, 0, 2);
    EXPECT_EQ(rig.sound->filter1.cutoff.value(), 20);
    rig.cc(21, 127, 2);
    EXPECT_EQ(rig.sound->filter1.cutoff.value(), 20000);
    EXPECT_GT(rig.map().changes(), before);

    // A host change is caught as its index; stop drops the callback.
    rig.map().listen([&](Automation::Learned e) { got.push_back(e); }, cutoff);
    rig.map().value(12, 0.5);
    rig.map().onIdle();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(std::get<int>(got[1]), 12);
    rig.map().listen([&](Automation::Learned e) { got.push_back(e); }, cutoff);
    rig.map().stop();
    // The event arrives after stop, so neither it nor the following idle call may reach the
    // callback.
    rig.cc(30, 1, 0);
    rig.map().onIdle();
    EXPECT_EQ(got.size(), 2u);
}

TEST(AutomationMap, ItsPollSourcePollsViewsOnlyAfterAutomationWrote) {
    MapRig rig;
    struct View : ZEZuvu::PolledModel {
        int polls = 0;
        void poll() override { ++polls; }
    } view;
    rig.map().poller().bind(&view);
    KRUi::IdleUpdater::shared().tick();
    EXPECT_EQ(view.polls, 0);
    const mapping_key k = rig.soundKey(0);
    rig.map().map(k, 1, rig.param(k));
    rig.map().map(k, 20, rig.param(k), ControllerFilter(ZEZuvu::Midi::Omni));
    rig.map().value(1, 0.5);
    KRUi::IdleUpdater::shared().tick();
    // The second tick has no new write behind it and must not poll again; the count stays at 1.
    KRUi::IdleUpdater::shared().tick();
    EXPECT_EQ(view.polls, 1) << "a host write, one poll";
    rig.cc(20, 64, 0);
    KRUi::IdleUpdater::shared().tick();
    EXPECT_EQ(view.polls, 2) << "a controller that reached its target, one poll";
    rig.cc(21, 64, 0); // no binding: nothing written, nothing polled
    KRUi::IdleUpdater::shared().tick();
    EXPECT_EQ(view.polls, 2);
    // The poller was given the address of a local object, so the view is unbound before it goes
    // out of scope.
    rig.map().poller().unbind(&view);
    rig.map().map(k, -1, {});
}

TEST(AutomationMap, ControllersOnTheRenderPathAllocateNothing) {
    MapRig rig;
    const mapping_key cutoff = rig.soundKey(7);
    rig.map().map(cutoff, 74, rig.param(cutoff), ControllerFilter(SlotFilter{rig.slot->uuid}));
    // Listening is armed so that the first event also takes the learn path. Setting up the
    // callback and the binding may allocate, so both happen before the counting scope opens.
    rig.map().listen([](Automation::Learned) {}, cutoff);
    std::lock_guard lock(rig.q->processLock);
    qxtest::AllocationScope scope;
    // Each controller value is sent once on the slot's channel, so every event passes the filter
    // and writes the cutoff.
    for (int v = 0; v < 128; ++v) rig.map().controller(MidiEvent(Data(Msg::Controller, 2, 74, v), 0));
    EXPECT_EQ(scope.count(), 0u);
}

// The voices read automation values on the render thread while the host
// writes them on its own: atomics, no lock, no torn values.
TEST(AutomationMap, RenderThreadReadsValuesWhileTheHostWrites) {
    MapRig rig;
    const std::atomic<float>* value = rig.q->auto_mod(20);
    std::atomic<bool> sawLast{false};
    std::atomic<bool> badValue{false};
    std::thread reader([&] {
        // The deadline turns a value that never arrives into a failed check instead of a test that
        // hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!sawLast.load() && std::chrono::steady_clock::now() < deadline) {
            const float v = value->load(std::memory_order_relaxed);
            // Written as a negated range check so that a NaN, for which both comparisons are
            // false, counts as bad too.
            if (!(v >= 0 && v <= 1)) badValue = true;
            if (v == 1.0f) sawLast = true;
        }
    });
    // The last write is exactly 1.0 and nothing overwrites it, so the reader sees it however the
    // threads are scheduled.
    for (int i = 0; i <= 1000; ++i) rig.map().value(20, i / 1000.0);
    reader.join();
    EXPECT_TRUE(sawLast.load());
    EXPECT_FALSE(badValue.load());
}
