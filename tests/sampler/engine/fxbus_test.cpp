// The effect buses after the voices: buses that feed others render first,
// a loop leaves one bus silent, mute and bypass, and mono destinations.
#include "sampler/quillo.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace QX;
using Scope = ZEZuvu::AudioPlugin::BusScope;

namespace {

// Destinations number the outputs first and the effect buses after them, so Fx(4) is 16.
constexpr int Outputs = 12;
constexpr int Fx(int k) { return Outputs + k; }

// Only the destination is set; the three flags before it, of which the third is mute, stay off.
FxBusSetting sendsTo(int output) { return {false, false, false, output}; }

std::vector<int> planned(std::array<FxBusSetting, 6> const& s) {
    // The plan's array has a fixed size and only its first count entries are part of the order.
    const FxBusOrder order = FxBusOrder::plan(s, Outputs);
    return {order.buses.begin(), order.buses.begin() + order.count};
}

// Adds a constant pair to its input and counts its blocks.
class FxbusTestEffect : public ZEZuvu::FX::Effect {
public:
    ZEZuvu::FX::ProcessorPtr newProcessor(ZEZuvu::DSPContext const&) override;
};

class FxbusTestProcessor : public ZEZuvu::FX::Processor {
public:
    // Keeps a reference to the effect, which must therefore outlive the processor.
    FxbusTestProcessor(FxbusTestEffect const& e, float l, float r) : effect_(e), left(l), right(r) {}
    ZEZuvu::FX::Effect const& effect() const override { return effect_; }
    void process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                 std::uint64_t, std::uint8_t, float const*, float const*) noexcept override {
        // Counts calls, so a test can tell a bus that was skipped from one whose output went
        // unheard.
        ++calls;
        for (std::uint64_t i = offset; i < offset + frames; ++i) {
            out[0][i] = in[0][i] + left;
            out[1][i] = in[1][i] + right;
        }
    }
    FxbusTestEffect const& effect_;
    float left, right;
    int calls = 0;
};

ZEZuvu::FX::ProcessorPtr FxbusTestEffect::newProcessor(ZEZuvu::DSPContext const&) {
    return ZEZuvu::FX::ProcessorPtr(new FxbusTestProcessor(*this, 0, 0));
}

struct FxbusRig {
    static inline qxtest::TempDir home;
    KRLib::Ref<Quillo> q;
    FxbusTestEffect effect;
    std::array<FxbusTestProcessor*, 6> procs{};
    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;

    std::string savedHome;
    bool hadHome = false;

    FxbusRig() {
        // Both assignments belong to the condition. The value is copied because the setenv that
        // follows may invalidate the pointer.
        if (const char* h = std::getenv("XDG_DATA_HOME")) hadHome = true, savedHome = h;
        ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
        q = KRLib::make_ref<Quillo>();
        q->blocksize(64);
        q->samplerate(48000);
    }
    ~FxbusRig() {
        // Releases the instance, and the processors it owns, while the effect they refer to still
        // exists; the effect is declared after q and would otherwise be destroyed first. It also
        // comes before the environment is put back.
        q = {};
        if (hadHome)
            ::setenv("XDG_DATA_HOME", savedHome.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    // Kept apart from the constructor so that a test can switch bus modes first: the pin count,
    // and with it the number of buffers, depends on the modes.
    void connect() {
        for (auto& bus : q->busses(Scope::Output)) bus.connect(std::uint8_t(bus.pins()));
        data.assign(std::size_t(q->num_pins(Scope::Output)), std::vector<float>(64, 0.0f));
        ptrs.clear();
        for (auto& d : data) ptrs.push_back(d.data());
        q->attach(Scope::Output, ptrs.data(), 0, -1);
    }
    void fx(int k, FxBusSetting s, float l = 0, float r = 0) {
        q->fxBuses[std::size_t(k)] = s;
        auto* p = new FxbusTestProcessor(effect, l, r);
        // The instance takes ownership below; this plain pointer is only for reading the call
        // count and is valid as long as the instance keeps the processor.
        procs[std::size_t(k)] = p;
        q->setFx({nullptr, ZEZuvu::FX::ProcessorPtr(p)}, k);
    }
    // The first channel of output n's first sample after one block.
    float render(int pin = 0) {
        std::lock_guard lock(q->processLock);
        q->doProcess(64, false);
        // The argument is a channel's index over all outputs, not an output's number. Sample 10
        // stands for the whole block, as the test effects add constants.
        return data[std::size_t(pin)][10];
    }
};

} // namespace

TEST(FxBuses, FeedersRenderFirstAndLoopsLeaveOneBusOut) {
    struct Case {
        const char* what;
        std::array<FxBusSetting, 6> settings;
        std::vector<int> order;
    };
    // A default setting takes no part in the plan, as the first case shows.
    const FxBusSetting none{};
    const Case cases[] = {
        {"nothing set", {}, {}},
        {"two on their own", {sendsTo(0), none, sendsTo(3), none, none, none}, {0, 2}},
        {"2 feeds 4", {none, none, sendsTo(Fx(4)), none, sendsTo(0), none}, {2, 4}},
        {"4 feeds 2", {none, none, sendsTo(0), none, sendsTo(Fx(2)), none}, {4, 2}},
        {"a chain 2, 1, 0", {sendsTo(0), sendsTo(Fx(0)), sendsTo(Fx(1)), none, none, none}, {2, 1, 0}},
        {"0 and 1 feed each other", {sendsTo(Fx(1)), sendsTo(Fx(0)), none, none, none, none}, {0}},
        {"a loop of three", {sendsTo(Fx(1)), sendsTo(Fx(2)), sendsTo(Fx(0)), none, none, none}, {0, 1}},
        {"muted and outputless buses take no part",
         {sendsTo(0), FxBusSetting{false, false, true, Fx(0)}, FxBusSetting{false, false, false, -1}, none, none, none},
         {0}},
    };
    // In a loop the buses that remain still keep their order: with 0 into 1, 1 into 2 and 2 into
    // 0, bus 2 is dropped and 0 renders before 1.
    for (auto const& c : cases) EXPECT_EQ(planned(c.settings), c.order) << c.what;
}

TEST(FxBuses, OutputsHearTheEffectsInDependencyOrder) {
    FxbusRig rig;
    rig.connect();
    // FX 3 into FX 5 into Out 1: FX 3's output is heard through FX 5.
    rig.fx(2, sendsTo(Fx(4)), 0.25f, 0.5f);
    // No voice plays, so what is heard is the sum of the constants: 0.25 + 0.125 = 0.375 on the
    // left and 0.5 + 0.125 = 0.625 on the right.
    rig.fx(4, sendsTo(0), 0.125f, 0.125f);
    EXPECT_FLOAT_EQ(rig.render(0), 0.375f);
    // Looks at the last sample of the block just rendered, without rendering another.
    EXPECT_FLOAT_EQ(rig.data[1][63], 0.625f);
    EXPECT_TRUE(rig.q->destinationUsed(0));
    EXPECT_TRUE(rig.q->destinationUsed(Fx(4)));
    // Neither bus sends to Out 2, so it does not count as used.
    EXPECT_FALSE(rig.q->destinationUsed(1));

    // Bypassed, FX 5 passes FX 3's output on unchanged.
    rig.q->fxBuses[4].bypass = true;
    EXPECT_FLOAT_EQ(rig.render(0), 0.25f);
    // The count stays at 1 because a bypassed bus does not run its processor at all.
    EXPECT_EQ(rig.procs[4]->calls, 1);

    // Muted, it adds nothing anywhere, not even its input.
    rig.q->fxBuses[4].mute = true;
    EXPECT_FLOAT_EQ(rig.render(0), 0.0f);
    // FX 3 has run in all three blocks, even in the last one, where the bus it feeds is muted.
    EXPECT_EQ(rig.procs[2]->calls, 3);
}

TEST(FxBuses, ALoopRendersOneBusAndAMonoOutputGetsTheAverage) {
    FxbusRig rig;
    ASSERT_TRUE(rig.q->busses(Scope::Output)[4].supported.contains(ZEZuvu::BusMode::Mono));
    // As a host that accepts the switch would.
    for (auto& bus : rig.q->busses(Scope::Output))
        if (bus.supported.contains(ZEZuvu::BusMode::Mono)) bus.do_update(ZEZuvu::BusMode::Mono, 1, std::nullopt);
    // Must follow the mode switch, so that each mono output gets one buffer instead of two.
    rig.connect();
    // These two feed each other, while the third bus is independent of the loop and has to be
    // heard all the same.
    rig.fx(0, sendsTo(Fx(1)));
    rig.fx(1, sendsTo(Fx(0)));
    rig.fx(3, sendsTo(4), 1.0f, 0.0f);
    // Out 5 is mono: its only channel follows the four stereo outputs.
    EXPECT_FLOAT_EQ(rig.render(8), 0.5f);
    // The plan keeps bus 0 of the loop and leaves out bus 1, whose processor is never called.
    EXPECT_EQ(rig.procs[0]->calls, 1);
    EXPECT_EQ(rig.procs[1]->calls, 0);
    // Out 4 was passed over by the switch since it does not support mono, so the first four
    // outputs take pins 0 to 7 and Out 5 is pin 8. Its sample is the average of the two sides, (1
    // + 0) / 2 = 0.5.
    EXPECT_EQ(rig.q->busses(Scope::Output)[3].pins(), 2);
    EXPECT_EQ(rig.q->busses(Scope::Output)[4].pins(), 1);
    // There are six effect buses, so 5 is the last valid index.
    EXPECT_THROW(rig.q->setFx({}, 6), std::out_of_range);
}
