// The delay: echo times in milliseconds and at the host tempo, spread,
// split, the three routings and feedback.
#include "fx_support.h"
#include "plugin/dsp/delay.h"

#include <gtest/gtest.h>

using namespace ZEZuvu;
using namespace ZEZuvu::FX;

namespace delay_test {

// The frames at which the channel's magnitude rises above a level, one per
// echo (the band filter spreads each echo over a few frames).
std::vector<std::size_t> echoes(std::vector<float> const& s, float level = 0.05f) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::fabs(s[i]) < level) continue;
        at.push_back(i);
        // An echo goes on while either of the next two frames reaches the level, so a single low
        // frame, as where the filtered echo changes its sign, does not split it in two. At the
        // last frame the index falls back to i to stay inside the vector.
        while (i + 1 < s.size() && (std::fabs(s[i + 1]) >= level || std::fabs(s[i + 2 < s.size() ? i + 2 : i]) >= level))
            ++i;
    }
    return at;
}

// A unit with a processor, fully wet, no feedback, the band filter open.
struct Echo : fxtest::Made {
    explicit Echo(DSPContext const& context) : Made(Unit::Delay, context) {
        set("Dry", 0);
        set("Feedback", 0);
    }
    // The cast holds because the constructor always makes a Delay unit.
    Delay& delay() { return static_cast<Delay&>(effect()); }
};

TEST(Delay, EchoTimesFollowTheSettings) {
    struct Case {
        const char* what;
        double rate, tempo;
        int sync;
        float ms;
        const char* beat;
        std::size_t expected;
    };
    // The beat rows follow from the length of a quarter note. At 120 BPM it is 0.5 s, so 1/16 is
    // 0.125 s or 6000 frames at 48 kHz. At 90 BPM a dotted eighth is 0.5 s, 24000 frames. At 150
    // BPM a quarter triplet is two thirds of 0.4 s, 12800 frames. Without a usable time the delay
    // is still one frame, never zero.
    const Case table[] = {
        {"250 ms at 44.1 kHz", 44100, 120, Delay::None, 250, "1/16", 11025},
        {"3 s at 48 kHz", 48000, 120, Delay::None, 3000, "1/16", 144000},
        {"0 ms is one frame", 48000, 120, Delay::None, 0, "1/16", 1},
        {"1/16 at 120 BPM", 48000, 120, Delay::Tempo, 0, "1/16", 6000},
        {"1/8. at 90 BPM", 48000, 90, Delay::Tempo, 0, "1/8.", 24000},
        {"1/4T at 150 BPM", 48000, 150, Delay::Tempo, 0, "1/4T", 12800},
        {"-- is one frame", 48000, 120, Delay::Tempo, 0, "--", 1},
        {"a tempo of 0 counts as none", 48000, 0, Delay::Tempo, 0, "1/4", 1},
        {"a tempo that is not a number counts as none", 48000, std::nan(""), Delay::Tempo, 0, "1/4", 1},
        {"an infinite tempo counts as none", 48000, INFINITY, Delay::Tempo, 0, "1/4", 1},
    };
    for (Case const& c : table) {
        SCOPED_TRACE(c.what);
        fxtest::Context context(c.rate);
        context.tempo = c.tempo;
        Echo e(context);
        e.set("Sync", c.sync);
        e.delay().timeLeft = c.ms;
        // The beat is read from its text, so the row also covers the parsing of names such as
        // "1/8." and "1/4T".
        std::istringstream beat(c.beat);
        e.unit->param("Beat (L)").read(beat);
        auto out = fxtest::run(*e.proc, {fxtest::impulse(c.expected + 100)});
        // The higher level skips the low frames that the filter spreads around the peak, so the
        // one frame found is the delay itself.
        auto at = echoes(out[0], 0.3f);
        ASSERT_EQ(at.size(), 1u);
        EXPECT_EQ(at[0], c.expected);
    }
}

TEST(Delay, TheLineHoldsNinetySixSecondsAtAnyRate) {
    // 96 x 44100 frames. The length scales with the rate, so at 96 kHz it is 9216000 frames, again
    // 96 s.
    EXPECT_EQ(Delay::Proc::max_frames, 4233600u);
    for (double rate : {44100.0, 96000.0}) {
        fxtest::Context context(rate);
        Delay d;
        Delay::Proc p(d, context);
        EXPECT_EQ(p.length(), std::uint64_t(4233600 * rate / 44100));
    }
}

TEST(Delay, SpreadWidensTheTwoTimes) {
    struct Case {
        float spread;
        unsigned channels;
        std::size_t left, right;
    };
    // With two channels the spread moves each time by half its share: 1000 x (1 - 0.5) and 1000 x
    // (1 + 0.5) for a spread of 1. A single channel takes all of it, 1000 x (1 - spread), so a
    // spread of 1 would give 0 and is held at one frame. The right value of 0 in the mono rows is
    // not read.
    const Case table[] = {{1, 2, 500, 1500}, {-0.5f, 2, 1250, 750}, {1, 1, 1, 0}, {-1, 1, 2000, 0}};
    for (Case const& c : table) {
        SCOPED_TRACE(c.spread);
        fxtest::Context context;
        Echo e(context);
        e.set("Mode", Delay::Stereo);
        // The setting is in milliseconds; this is the time of exactly 1000 frames at 44100 Hz,
        // which keeps the expected frames easy to read.
        e.delay().timeLeft = 1000.0f * 1000 / 44100;
        e.delay().spread = c.spread;
        fxtest::Channels in(c.channels, fxtest::impulse(2200));
        auto out = fxtest::run(*e.proc, in);
        EXPECT_EQ(echoes(out[0], 0.3f), std::vector<std::size_t>{c.left});
        if (c.channels == 2) {
            EXPECT_EQ(echoes(out[1], 0.3f), std::vector<std::size_t>{c.right});
        }
    }
}

TEST(Delay, RightSettingsCountOnlyWhenSplit) {
    for (bool split : {false, true}) {
        fxtest::Context context;
        Echo e(context);
        e.set("Mode", Delay::Stereo);
        e.delay().timeLeft = 1000.0f * 300 / 44100;
        e.delay().timeRight = 1000.0f * 700 / 44100;
        e.delay().split = split;
        auto out = fxtest::run(*e.proc, {fxtest::impulse(1000), fxtest::impulse(1000)});
        // Without the split the right channel takes the left time of 300 frames, and its own 700
        // has no effect.
        EXPECT_EQ(echoes(out[1], 0.3f), std::vector<std::size_t>{split ? 700u : 300u});
    }
}

TEST(Delay, RoutingsPlaceTheEchoes) {
    fxtest::Context context;
    auto setup = [&](Echo& e, int mode) {
        e.set("Mode", mode);
        // Full feedback keeps the later echoes as loud as the first, so one level finds all of
        // them. In 3500 frames there is room for three at 1000 frames apart.
        e.set("Feedback", 1);
        e.delay().timeLeft = 1000.0f * 1000 / 44100;
    };
    { // Mono: one line fed by the channel mean; both outputs carry it.
        Echo e(context);
        setup(e, Delay::Mono);
        auto out = fxtest::run(*e.proc, {fxtest::impulse(3500), std::vector<float>(3500)});
        EXPECT_EQ(echoes(out[0], 0.2f), (std::vector<std::size_t>{1000, 2000, 3000}));
        EXPECT_EQ(out[0], out[1]);
    }
    { // Stereo: the channels stay apart.
        Echo e(context);
        setup(e, Delay::Stereo);
        auto out = fxtest::run(*e.proc, {fxtest::impulse(3500), std::vector<float>(3500)});
        EXPECT_EQ(echoes(out[0], 0.2f), (std::vector<std::size_t>{1000, 2000, 3000}));
        EXPECT_TRUE(echoes(out[1], 1e-6f).empty());
    }
    { // PingPong: left, right, left.
        Echo e(context);
        setup(e, Delay::PingPong);
        // Both channels get the impulse here, yet each echo comes out on one side only, and each
        // side hears every other one.
        auto out = fxtest::run(*e.proc, {fxtest::impulse(3500), fxtest::impulse(3500)});
        EXPECT_EQ(echoes(out[0], 0.2f), (std::vector<std::size_t>{1000, 3000}));
        EXPECT_EQ(echoes(out[1], 0.2f), (std::vector<std::size_t>{2000}));
    }
}

TEST(Delay, FeedbackOneRepeatsTheFirstEchoForEver) {
    fxtest::Context context;
    Echo e(context);
    e.set("Feedback", 1);
    // If the filter were inside the loop, each pass would take away more of the low end and the
    // later echoes would grow weaker.
    e.set("Low cut", 500); // the filter shapes the input only
    e.delay().timeLeft = 1000.0f * 2000 / 44100;
    auto out = fxtest::run(*e.proc, {fxtest::impulse(20000)})[0];
    double first = fxtest::rms(out, 1000, 3000);
    // The tolerance below is a share of this value, so a silent delay would pass every comparison
    // with 0 against 0 if it were not stopped here.
    ASSERT_GT(first, 0.0);
    for (std::size_t echo = 2; echo < 9; ++echo)
        EXPECT_NEAR(fxtest::rms(out, echo * 2000 - 1000, echo * 2000 + 1000), first, first * 1e-4) << echo;
}

TEST(Delay, WetZeroPassesTheInputUnchanged) {
    fxtest::Context context;
    // Made is used directly, as Echo would turn the dry signal off and leave nothing to compare.
    fxtest::Made m(Unit::Delay, context);
    m.set("Wet", 0);
    auto in = fxtest::noise(5000);
    EXPECT_EQ(fxtest::run(*m.proc, {in})[0], in);
}

TEST(Delay, LongerThanTheLineStillReadsInsideIt) {
    fxtest::Context context(44100);
    context.tempo = 20; // "16/1." lasts 288 s here
    fxtest::Made m(Unit::Delay, context);
    m.set("Sync", 1);
    m.set("Beat (L)", 45);
    // On one channel a spread of -1 doubles the time to 576 s, six times the 96 s the line holds,
    // so the read position has to be limited to the line.
    m.set("Spread", -1);
    auto out = fxtest::run(*m.proc, {fxtest::noise(4096)});
    for (float x : out[0]) ASSERT_TRUE(std::isfinite(x));
}

} // namespace delay_test
