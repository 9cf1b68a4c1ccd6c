// The plate: early reflections against the tank, the pre-delay, the decay,
// and calls longer than the block the processor was made for.
#include "fx_support.h"

#include <gtest/gtest.h>

using namespace ZEZuvu;
using namespace ZEZuvu::FX;

namespace reverb3_test {

struct Plate : fxtest::Made {
    explicit Plate(DSPContext const& context, std::vector<std::pair<const char*, double>> settings = {})
        : Made(Unit::Reverb3, context) {
        set("Dry", 0);
        for (auto& [name, value] : settings) set(name, value);
        proc = effect().newProcessor(context); // smoothed values start at the settings
    }
    fxtest::Channels render(std::size_t frames, std::size_t block = 512) {
        return fxtest::run(*proc, {fxtest::impulse(frames), fxtest::impulse(frames)}, block);
    }
};

std::size_t onset(std::vector<float> const& s, float level = 1e-4f) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::fabs(s[i]) > level) return i;
    return s.size();
}

// Seconds until the energy in 10 ms windows stays 40 dB below its peak.
double decaySeconds(std::vector<float> const& s, double rate) {
    std::size_t const w = std::size_t(rate / 100);
    std::vector<double> e;
    for (std::size_t i = 0; i + w <= s.size(); i += w) e.push_back(fxtest::rms(s, i, i + w));
    double peak = *std::max_element(e.begin(), e.end());
    std::size_t last = 0;
    for (std::size_t i = 0; i < e.size(); ++i)
        if (e[i] > peak * 0.01) last = i;
    return double(last + 1) * double(w) / rate;
}

TEST(Reverb3, EarlyMixZeroIsTheEarlyReflectionsAlone) {
    fxtest::Context context;
    Plate a(context, {{"Early mix", 0}}), b(context, {{"Early mix", 0}, {"Decay", 1}, {"Size", 0.3}});
    auto x = a.render(20000), y = b.render(20000);
    EXPECT_EQ(x, y);
    EXPECT_GT(fxtest::rms(x[0]), 0.0);
    EXPECT_NE(x[0], x[1]); // the two channels reflect differently
}

TEST(Reverb3, EarlyMixOneIsTheTankAlone) {
    fxtest::Context context;
    Plate a(context, {{"Early mix", 1}}), b(context, {{"Early mix", 1}, {"Decay", 1}});
    auto x = a.render(20000), y = b.render(20000);
    EXPECT_NE(x, y);
    EXPECT_GT(onset(x[0]), 100u); // the tank needs its diffusers and delays first
}

TEST(Reverb3, PreDelayMovesTheTankLater) {
    fxtest::Context context;
    Plate a(context, {{"Early mix", 1}}), b(context, {{"Early mix", 1}, {"Pre delay", 250}});
    auto x = a.render(30000), y = b.render(30000);
    EXPECT_NEAR(double(onset(y[0])) - double(onset(x[0])), 11025.0, 2.0);
}

TEST(Reverb3, DecayLengthensTheTail) {
    fxtest::Context context;
    struct Case {
        double decay;
        double seconds;
    };
    // Times the plate has kept since it was built; each loop of the tank
    // scales the signal twice by the decay setting times 0.7995 plus 0.005.
    const Case table[] = {{0.2, 1.15}, {0.5, 2.08}, {1.0, 0}};
    double previous = 0;
    for (Case const& c : table) {
        Plate p(context, {{"Early mix", 1}, {"Decay", c.decay}});
        double t = decaySeconds(p.render(44100 * 8)[0], 44100);
        if (c.seconds) {
            EXPECT_NEAR(t, c.seconds, c.seconds * 0.1) << c.decay;
        }
        EXPECT_GT(t, previous * 1.5) << c.decay;
        previous = t;
    }
}

TEST(Reverb3, CallsLongerThanTheBlockSizeAreServed) {
    fxtest::Context small(44100, 64), usual(44100, 512);
    Plate a(small), b(usual);
    EXPECT_EQ(a.render(20000, 20000), b.render(20000, 512));
}

} // namespace reverb3_test
