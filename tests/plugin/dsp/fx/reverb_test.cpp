// Reverb and Reverb2: decay, stereo width, pre-delay, and calls longer than
// the block size the processor was made for.
#include "fx_support.h"
#include "plugin/dsp/reverb.h"

#include <gtest/gtest.h>

using namespace ZEZuvu;
using namespace ZEZuvu::FX;

namespace reverb_test {

using Plain = ReverbBase::ProcT<0, 10, 0, 6, 0>;

struct Room : fxtest::Made {
    Room(Unit::Type type, DSPContext const& context, std::vector<std::pair<const char*, double>> settings = {})
        : Made(type, context) {
        set("Dry", 0);
        for (auto& [name, value] : settings) set(name, value);
    }
    fxtest::Channels render(std::size_t frames, std::size_t block = 512) {
        return fxtest::run(*proc, {fxtest::impulse(frames), fxtest::impulse(frames)}, block);
    }
};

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

// Undamped, the slowest comb sets the tail: a loop of D frames with the gain
// fb falls 40 dB in D / rate x ln(100) / -ln(fb) seconds. The plain combs of
// "Reverb" loop through their whole length with the room's feedback; the
// modulated combs of "Reverb2" are longer, and loop through about
// 0.6 x 0.98 fb + 0.395 of their length with the gain 0.98 fb.
double slowestComb(Unit::Type type, double room) {
    double const fb = std::min(1 - std::pow(1 - room, 3), 1.0) * 0.99;
    if (type == Unit::Reverb) return 1748.0 / 44100 * std::log(100.0) / -std::log(fb);
    double const gain = 0.9797979 * fb, loop = 3093 * (0.6 * gain + 0.395);
    return loop / 44100 * std::log(100.0) / -std::log(gain);
}

TEST(Reverb, DecayFollowsTheRoomSize) {
    fxtest::Context context;
    struct Case {
        Unit::Type type;
        double room;
    };
    for (Case c : {Case{Unit::Reverb, 0.5}, Case{Unit::Reverb, 0.7}, Case{Unit::Reverb2, 0.5}, Case{Unit::Reverb2, 0.7}}) {
        Room r(c.type, context, {{"Roomsize", c.room}, {"Damp", 0}});
        double const expected = slowestComb(c.type, c.room);
        double t = decaySeconds(r.render(44100 * 8)[0], 44100);
        EXPECT_NEAR(t, expected, expected * 0.15) << Unit::type_name(c.type) << " " << c.room;
    }
}

TEST(Reverb, DampingShortensThePlainCombsTail) {
    fxtest::Context context;
    for (auto type : {Unit::Reverb}) {
        Room open(type, context, {{"Damp", 0}}), damped(type, context, {{"Damp", 0.9}});
        auto a = open.render(44100 * 2)[0], b = damped.render(44100 * 2)[0];
        EXPECT_LT(fxtest::rms(b, 22050, 66150), 0.7 * fxtest::rms(a, 22050, 66150)) << Unit::type_name(type);
    }
}

TEST(Reverb, RoomSizeZeroPassesEachCombOnce) {
    fxtest::Context context;
    Room r(Unit::Reverb, context, {{"Roomsize", 0}, {"Width", 0.5}}), room(Unit::Reverb, context);
    auto out = r.render(12000)[0], ringing = room.render(12000)[0];
    // After the longest comb (1748 frames) only the all-passes still ring, halving at each pass.
    EXPECT_LT(fxtest::rms(out, 10000), 0.05 * fxtest::rms(ringing, 10000));
}

TEST(Reverb, WidthMatrix) {
    struct Case {
        float width, l, r;
    };
    // With l = 1 and r = 0 before the matrix.
    const Case table[] = {{0.5f, 1, 0}, {0, 0.5f, 0.5f}, {-0.5f, 0, 1}, {1, 1.5f, -0.5f}, {-1, -0.5f, 1.5f}};
    for (Case const& c : table) {
        float l = 1, r = 0;
        float* b[] = {&l, &r};
        Plain::adjust_width(b, 0, 1, c.width);
        EXPECT_FLOAT_EQ(l, c.l) << c.width;
        EXPECT_FLOAT_EQ(r, c.r) << c.width;
    }
}

TEST(Reverb, WidthZeroMakesBothChannelsEqual) {
    fxtest::Context context;
    for (auto type : {Unit::Reverb, Unit::Reverb2}) {
        Room r(type, context, {{"Width", 0}});
        auto out = r.render(10000);
        for (std::size_t i = 0; i < out[0].size(); ++i) ASSERT_FLOAT_EQ(out[0][i], out[1][i]);
        Room wide(type, context);
        auto apart = wide.render(10000);
        EXPECT_NE(apart[0], apart[1]) << Unit::type_name(type); // seeded apart
    }
}

TEST(Reverb, PreDelayHoldsTheRoomBack) {
    fxtest::Context context;
    auto onset = [](std::vector<float> const& s) {
        for (std::size_t i = 0; i < s.size(); ++i)
            if (std::fabs(s[i]) > 1e-6f) return i;
        return s.size();
    };
    for (auto type : {Unit::Reverb, Unit::Reverb2}) {
        Room a(type, context), b(type, context, {{"Predelay", 500}});
        auto x = a.render(30000), y = b.render(30000);
        EXPECT_EQ(onset(y[0]) - onset(x[0]), 22049u) << Unit::type_name(type);
    }
}

TEST(Reverb, CallsLongerThanTheBlockSizeGoInPieces) {
    fxtest::Context small(44100, 64), none(44100, 0);
    for (auto type : {Unit::Reverb, Unit::Reverb2})
        for (auto* context : {&small, &none}) {
            Room r(type, *context);
            auto out = r.render(20000, 20000);
            EXPECT_GT(fxtest::rms(out[0], 10000), 1e-5) << Unit::type_name(type);
        }
}

TEST(Reverb, WetZeroOutputsTheDryInput) {
    fxtest::Context context;
    Room r(Unit::Reverb2, context, {{"Wet", 0}, {"Dry", 0.5}});
    auto in = fxtest::noise(3000);
    auto out = fxtest::run(*r.proc, {in, in});
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_FLOAT_EQ(out[0][i], 0.5f * in[i]);
}

TEST(Reverb, NoiseSeededWithZeroStillModulates) {
    fxtest::Context context;
    reverb::NoiseMod n(context, 1500, 0.05f, 0.5f, 0.12f);
    n.elements[0].generator = Modulation::Noise::Generator(0);
    float sum = 0;
    for (int i = 0; i < 1000; ++i) sum += std::fabs(n.elements[0].step());
    EXPECT_GT(sum, 0.0f);
}

} // namespace reverb_test
