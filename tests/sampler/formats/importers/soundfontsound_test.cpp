// SoundFont zones as their files ask them to sound, measured in what the
// instance plays.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/sampler/formats/importers/heard.h"
#include "tests/sampler/formats/loading/sf2fixture.h"

namespace {

using heard::levelDb;
using namespace sf2fixture;

// About 5 Hz in absolute cents.
constexpr std::uint16_t FiveHz = std::uint16_t(-851);

struct SoundFontSound : ::testing::Test, heard::Player {
    static void SetUpTestSuite() { heard::Player::SetUpTestSuite(); }
    qxtest::TempDir dir;

    // One zone per key, each with its own generators, over a 441 Hz tone
    // whose last second loops and a single 25-frame cycle.
    SoundFontSound() {
        FontSpec f;
        f.samples = {SampleSpec{"Tone", sine(88200, 100.0), 44100, 60, 0, 44100, 54100, 1, 0},
                     SampleSpec{"Cycle", sine(200, 25.0), 44100, 60, 0, 100, 125, 1, 0}};
        auto zone = [](int key, std::vector<Gen> gens, std::uint16_t sample = 0) {
            gens.insert(gens.begin(), range(43, key, key));
            gens.push_back(Gen{54, 1});
            gens.push_back(Gen{53, sample});
            return Zone{gens};
        };
        f.instruments = {{"Inst",
                          {zone(60, {Gen{36, std::uint16_t(-2400)}, Gen{37, 1000}}), zone(62, {}),
                           zone(64, {Gen{36, 0}, Gen{37, 120}}), zone(66, {Gen{6, 100}, Gen{24, FiveHz}}),
                           zone(68, {Gen{13, 60}, Gen{22, FiveHz}}), zone(70, {Gen{58, 70}}, 1)}}};
        f.presets = {{"Preset", 0, 0, {Zone{{Gen{41, 0}}}}}};
        qxtest::writeFile(dir / "i.sf2", build(f));
        load(dir / "i.sf2", QX::Bank::Item::Performance);
    }
};

TEST_F(SoundFontSound, StagesTheZoneLeavesOutTakeTheFormatsShortDefaults) {
    // A decay to silence starts at once, with no hold before it.
    const auto pluck = note(60, 0.5);
    const double start = levelDb(pluck, 0.0, 0.01);
    EXPECT_LT(levelDb(pluck, 0.19, 0.21), start - 10);
    // Without a release a note ends when it is let go.
    const auto held = note(62, 0.5);
    EXPECT_GT(levelDb(held, 0.3, 0.45), -20);
    EXPECT_LT(levelDb(held, 0.53, 0.6), -60);
}

TEST_F(SoundFontSound, ADecayToAShallowSustainTakesItsShareOfTheTime) {
    // A second for 100 dB: the 12 dB to the sustain take an eighth of it.
    const auto x = note(64, 0.6);
    const double start = levelDb(x, 0.0, 0.01);
    EXPECT_NEAR(levelDb(x, 0.2, 0.3), start - 12, 1.0);
    EXPECT_NEAR(levelDb(x, 0.4, 0.55), start - 12, 1.0);
}

TEST_F(SoundFontSound, TheZonesVibratoPlaysWithoutTheWheel) {
    const auto x = note(66, 1.3);
    std::vector<double> pitch;
    for (double t = 0.2; t < 1.2; t += 0.02) pitch.push_back(heard::cents(heard::frequency(x, t, t + 0.02), 441));
    const auto [lo, hi] = std::minmax_element(pitch.begin(), pitch.end());
    // 100 cents either way around the key's pitch.
    EXPECT_NEAR(*hi - *lo, 200, 25);
    EXPECT_NEAR((*hi + *lo) / 2, 600, 15);
}

TEST_F(SoundFontSound, ATremoloSwingsTheLevelByItsDepth) {
    const auto x = note(68, 1.4);
    std::vector<double> level;
    for (double t = 0.3; t < 1.3; t += 0.01) level.push_back(levelDb(x, t, t + 0.01));
    const auto [lo, hi] = std::minmax_element(level.begin(), level.end());
    // 6 dB either way: 12 dB from trough to peak.
    EXPECT_NEAR(*hi - *lo, 12, 1.5);
}

TEST_F(SoundFontSound, ASingleCycleLoopSustainsAtASteadyLevel) {
    const auto x = note(70, 2.0);
    std::vector<double> level;
    for (double t = 0.1; t < 2.0; t += 0.1) level.push_back(levelDb(x, t, t + 0.1));
    const auto [lo, hi] = std::minmax_element(level.begin(), level.end());
    EXPECT_GT(*lo, -20);
    EXPECT_LT(*hi - *lo, 1.0);
    EXPECT_NEAR(heard::frequency(x, 0.5, 1.5), 1764, 5);
}

} // namespace
