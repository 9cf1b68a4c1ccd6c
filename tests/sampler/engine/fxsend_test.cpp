// Send effects heard through the instance: the processors the bank install
// makes for the performance's effect slots, sound and slot sends before and
// after their faders, a delay's echo at its time, a reverb's tail, muted and
// bypassed buses, a slot that plays straight into an effect bus, the
// processors made again for a new sample rate, and a switched-in effect that
// plays on after the bank that held it went.
#include "plugin/dsp/delay.h"
#include "tests/sampler/engine/enginefixture.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace enginefixture;
using Type = QX::Effect::Type;

constexpr int Rate = 48000;
constexpr int Fx1 = 12; // the first effect bus among the destinations
constexpr int EchoMs = 100;
constexpr std::size_t EchoFrames = std::size_t(Rate * EchoMs / 1000);

// A 0.1 s sine note (key 69 plays its 4410 frames at 44.1 kHz in 4800
// frames here) that ends by itself, so everything after it is the effect's.
struct Sends {
    Sines s;
    QX::GroupRef g = s.group();
    QX::Performance& perf = *s.bank.current;

    Sends() { s.region(*g, s.wave(4410)); }
    QX::Effect& fx(Type type, int k = 0) {
        perf.effects[std::size_t(k)] = type;
        if (type == Type::Delay) {
            auto& d = dynamic_cast<ZEZuvu::FX::Delay&>(perf.effects[std::size_t(k)].unit().effect());
            d.timeLeft = float(EchoMs);
            d.timeRight = float(EchoMs);
            d.feedback = 0.0f;
        }
        return perf.effects[std::size_t(k)];
    }
};

// Out 1's left channel over `seconds` after one note at frame 0.
std::vector<float> play(Sends& n, double seconds = 0.6) {
    Rig rig(512, Rate);
    rig.install(n.s);
    rig.send({on(69, 127)});
    rig.renderSeconds(seconds);
    return rig.left;
}

std::size_t firstAbove(std::vector<float> const& x, float level) {
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > level) return i;
    return x.size();
}

TEST(SendEffects, SoundAndSlotSendsReachADelayBeforeOrAfterTheirFaders) {
    struct Case {
        const char* what;
        bool slotSend, preFader;
        float soundVolume, slotVolume;
        bool echo;
    };
    const Case cases[] = {
        {"sound send before a closed sound fader", false, true, 0.0f, 1.0f, true},
        {"sound send after a closed sound fader", false, false, 0.0f, 1.0f, false},
        {"sound send after the sound fader ignores the slot fader", false, false, 1.0f, 0.0f, true},
        {"slot send before a closed slot fader", true, true, 1.0f, 0.0f, true},
        {"slot send after a closed slot fader", true, false, 1.0f, 0.0f, false},
        {"slot send after the slot fader, open", true, false, 1.0f, 1.0f, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Sends n;
        n.fx(Type::Delay);
        QX::Send& send = c.slotSend ? n.s.slot->sends[0] : n.g->soundParams->sends[0];
        send = QX::Send{Fx1, 1.0f, c.preFader};
        n.g->soundParams->volume = c.soundVolume;
        n.s.slot->volume = c.slotVolume;
        const auto x = play(n);
        // Nothing reaches Out 1 straight: both cases close a fader on the way.
        const bool dry = c.soundVolume > 0 && c.slotVolume > 0;
        if (!dry) {
            EXPECT_LT(peak(x, 0, EchoFrames - 8), 1e-6f);
        }
        // The echo begins at the delay time after the note and is as long as it.
        const float echo = peak(x, EchoFrames + 480, EchoFrames + 4000);
        if (c.echo) {
            EXPECT_GT(echo, 0.1f);
            if (!dry) {
                EXPECT_NEAR(double(firstAbove(x, 1e-3f)), double(EchoFrames), 64.0);
            }
            // No feedback: one echo, and only the ringing of the delay's
            // band filter after it.
            EXPECT_LT(peak(x, EchoFrames + 4800 + 600), 0.05f * echo) << "one echo";
        } else {
            EXPECT_LT(echo, 1e-6f);
        }
    }
}

TEST(SendEffects, EachOfTheSixSendsAloneReachesItsBus) {
    struct Case {
        const char* what;
        bool slotSend;
        std::size_t k;
    };
    const Case cases[] = {
        {"the sound's first send", false, 0}, {"the sound's second send", false, 1},
        {"the sound's third send", false, 2}, {"the slot's first send", true, 0},
        {"the slot's second send", true, 1},  {"the slot's third send", true, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Sends n;
        n.fx(Type::Delay);
        // The others keep no destination; some other numbers below 0 say so too.
        n.g->soundParams->sends[0].dest = -2;
        n.s.slot->sends[1].dest = std::numeric_limits<int>::min();
        QX::Send& send = c.slotSend ? n.s.slot->sends[c.k] : n.g->soundParams->sends[c.k];
        send = QX::Send{Fx1, 1.0f, false};
        const auto x = play(n);
        EXPECT_GT(peak(x, EchoFrames + 480, EchoFrames + 4000), 0.1f);
    }
}

TEST(SendEffects, EveryNoteSendsAsTheFirstOneDoes) {
    // The voice that played the first note plays the second: what its send
    // carried then must not shape how the second one's send begins.
    Sends n;
    n.fx(Type::Delay);
    n.s.slot->sends[0] = QX::Send{Fx1, 1.0f, true};
    n.s.slot->volume = 0.0f;
    Rig rig(512, Rate);
    rig.install(n.s);
    rig.send({on(69, 127)});
    rig.render(60);
    std::vector<float> const first(rig.left.begin(), rig.left.end());
    rig.left.clear();
    rig.send({on(69, 127)});
    rig.render(60);
    ASSERT_GT(peak(first, EchoFrames, EchoFrames + 4000), 0.1f);
    float most = 0;
    for (std::size_t i = 0; i < first.size(); ++i) most = std::max(most, std::fabs(first[i] - rig.left[i]));
    EXPECT_LT(most, 1e-5f);
}

TEST(SendEffects, AReverbTailOutlastsTheNote) {
    Sends n;
    n.fx(Type::Reverb);
    n.g->soundParams->sends[0] = QX::Send{Fx1, 1.0f, false};
    const auto wet = play(n, 1.5);
    Sends dryOnly;
    const auto dry = play(dryOnly, 1.5);
    // The dry note is over after 0.1 s; the reverb goes on well past it and
    // dies away.
    const std::size_t end = 4800 + 480;
    EXPECT_LT(peak(dry, end), 1e-6f);
    EXPECT_GT(peak(wet, end, end + Rate / 5), 1e-3f);
    EXPECT_GT(peak(wet, end), 2 * peak(wet, std::size_t(1.3 * Rate)));
}

TEST(SendEffects, AMutedBusIsSilentAndABypassedOnePassesItsInput) {
    struct Case {
        const char* what;
        bool mute, bypass;
        float early, echo; // peaks before and at the echo time
    };
    const Case cases[] = {
        {"playing", false, false, 0.0f, 0.4f},
        {"muted", true, false, 0.0f, 0.0f},
        {"bypassed: the send itself, at once", false, true, 0.4f, 0.0f},
        {"muted and bypassed", true, true, 0.0f, 0.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Sends n;
        QX::Effect& fx = n.fx(Type::Delay);
        fx.mute = c.mute;
        fx.bypass = c.bypass;
        n.g->soundParams->sends[0] = QX::Send{Fx1, 1.0f, true};
        n.g->soundParams->volume = 0.0f;
        const auto x = play(n);
        auto heard = [](float p, float expected) { return expected > 0 ? p > expected * 0.5f : p < 1e-6f; };
        EXPECT_TRUE(heard(peak(x, 480, 4000), c.early)) << peak(x, 480, 4000);
        EXPECT_TRUE(heard(peak(x, EchoFrames + 480, EchoFrames + 4000), c.echo))
            << peak(x, EchoFrames + 480, EchoFrames + 4000);
    }
}

TEST(SendEffects, ASlotRoutedToAnEffectBusIsHeardThroughTheEffectOnly) {
    Sends n;
    n.fx(Type::Delay);
    n.s.slot->output = Fx1;
    const auto x = play(n);
    EXPECT_LT(peak(x, 0, EchoFrames - 8), 1e-6f);
    EXPECT_NEAR(double(firstAbove(x, 1e-3f)), double(EchoFrames), 64.0);
    EXPECT_GT(peak(x, EchoFrames + 480, EchoFrames + 4000), 0.1f);
}

TEST(SendEffects, ANewSampleRateMakesTheProcessorsAgainAndRenderingAllocatesNothing) {
    Sends n;
    n.fx(Type::Delay);
    n.g->soundParams->sends[0] = QX::Send{Fx1, 1.0f, true};
    n.g->soundParams->volume = 0.0f;
    Rig rig(512, 44100);
    rig.install(n.s);
    // Made for 44.1 kHz; the host switches to 48 kHz before it plays.
    rig.q->samplerate(Rate);
    rig.send({on(69, 127)});
    std::size_t allocations = 0;
    std::vector<float> left;
    left.reserve(std::size_t(60 * rig.block));
    for (int b = 0; b < 60; ++b) {
        {
            qxtest::AllocationScope scope;
            std::lock_guard lock(rig.q->processLock);
            rig.q->doProcess(rig.block, false);
            allocations += scope.count();
        }
        left.insert(left.end(), rig.data[0].begin(), rig.data[0].end());
    }
    EXPECT_EQ(allocations, 0u);
    // The echo is 100 ms at the new rate, not at the old one.
    EXPECT_NEAR(double(firstAbove(left, 1e-3f)), double(EchoFrames), 64.0);
}

// A host resets when it stops or jumps: what the effects held of notes
// that are over must not play on when it starts again.
TEST(SendEffects, AHostResetClearsWhatTheEffectsHeld) {
    for (Type type : {Type::Delay, Type::Reverb}) {
        SCOPED_TRACE(type == Type::Delay ? "delay" : "reverb");
        Sends n;
        n.fx(type);
        n.g->soundParams->sends[0] = QX::Send{Fx1, 1.0f, true};
        n.g->soundParams->volume = 0.0f;
        Rig rig(512, Rate);
        rig.install(n.s);
        rig.send({on(69, 127)});
        // The note is over, its echo not yet.
        rig.render(int((EchoFrames + EchoFrames / 4) / 512));
        ASSERT_EQ(rig.sounding(), 0);
        {
            std::lock_guard lock(rig.q->processLock);
            rig.q->onReset();
        }
        rig.left.clear();
        rig.renderSeconds(0.5);
        EXPECT_LT(peak(rig.left, 0), 1e-6f);
    }
}

TEST(SendEffects, AnEffectSwitchedInWhileItPlaysOutlivesTheBankThatHeldIt) {
    // As the editor switches a slot's type: the processor of the new unit
    // goes in with the unit, and at close the bank goes before the instance.
    Rig rig;
    {
        Sends n;
        rig.install(n.s);
        // Its own processor: what runs is the unit's memory itself.
        QX::Effect& e = n.fx(Type::Saturation);
        std::lock_guard lock(rig.q->processLock);
        rig.q->setFx(e.newUnitProcessor(rig.q->context()), 0);
    }
    rig.render();
    {
        std::lock_guard lock(rig.q->processLock);
        rig.q->killAllVoices();
        rig.q->editedBank().clear();
    }
    rig.render();
    // The instance closes as the rig goes.
}

} // namespace
