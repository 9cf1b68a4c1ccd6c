// Zero searches, pitch, onsets, tempo and slices on waves made in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

#include "plugin/wave/analysis.h"
#include "plugin/wave/tempo.h"
#include "tests/plugin/wave/wavemaker.h"

using namespace ZEZuvu::Wave;
using qxtest::makeWave;

namespace {

float sine(double frequency, unsigned i, double rate = 44100) {
    return float(std::sin(2 * std::numbers::pi * frequency * i / rate));
}

// Eight 16-frame clicks every half second from frame 11100, each inside
// one 256-frame onset block.
std::shared_ptr<RamSource> clickTrack() {
    return makeWave(44100 * 5, 1, 44100, [](unsigned, unsigned i) {
        for (int k = 0; k < 8; ++k) {
            const long at = 11100 + 22050L * k;
            if (long(i) >= at && long(i) < at + 16) return float(((long(i) - at) % 2) ? -0.9 : 0.9);
        }
        return 0.0f;
    });
}

} // namespace

TEST(Analysis, ZeroCrossingSearches) {
    const float values[] = {0.5f, 0.4f, 0.3f, -0.2f, -0.4f, -0.1f, 0.2f, 0.0f};
    auto wave = makeWave(8, 1, 44100, [&](unsigned, unsigned i) { return values[i]; });
    Analysis a(*wave);
    EXPECT_EQ(a.find_zero_crossing(false, 1, 100), 3u);
    EXPECT_EQ(a.find_zero_crossing(true, 5, 100), 3u);
    EXPECT_EQ(a.find_zero_crossing(true, 5, 0), 5u);
    EXPECT_EQ(a.find_zero_crossing(false, 6, 100), 8u); // no crossing: far end
    EXPECT_EQ(a.find_zero(0.15f, false, 0, 100), 5u);
    EXPECT_EQ(a.find_zero(0.15f, true, 7, 100), 5u);
    EXPECT_EQ(a.find_zero(0.01f, false, 0, 100), 7u);
    EXPECT_EQ(a.find_zero(0.01f, true, 7, 100), 0u); // none: far end
    EXPECT_THROW(a.find_zero_crossing(false, 9, 1), std::out_of_range);
    EXPECT_THROW(a.find_zero(0.1f, true, 9, 1), std::out_of_range);
}

TEST(Analysis, QuietPointOnSilenceIsThePositionItself) {
    auto wave = makeWave(20000, 2, 44100, [](unsigned, unsigned) { return 0.0f; });
    Analysis a(*wave);
    EXPECT_EQ(a.find_zero(0.005f, false, 1000, 500), 1000u);
    EXPECT_EQ(a.find_zero(0.005f, true, 1000, 500), 999u);
    EXPECT_EQ(a.find_zero(0.005f, false, 1000, 0), 1000u);
}

TEST(Analysis, ZeroCrossingAcrossChunksOfTwoChannels) {
    // Channel 0 crosses at frame 9000, beyond the first 8192-frame chunk;
    // the crossing stops the scan before channel 1 counts the second chunk.
    auto wave = makeWave(20000, 2, 44100, [](unsigned c, unsigned i) { return c == 0 && i >= 9000 ? -1.0f : 1.0f; });
    Analysis a(*wave);
    EXPECT_EQ(a.find_zero_crossing(false, 0, 20000), 8192u); // channel 0's count after the first chunk
    EXPECT_EQ(a.find_zero_crossing(false, 8500, 20000), 9000u);
}

// Cents above MIDI key 0 that a detected root and fine tune stand for.
double centsOf(const RootInfo& r) { return 100.0 * r.root + r.fine; }

double centsOf(double frequency) { return 1200 * std::log2(frequency / 440) + 6900; }

TEST(Analysis, PitchOfSinesReadsWithinTwoCents) {
    struct Case {
        double frequency;
        double rate;
    } cases[] = {{50, 44100},      {61.7, 44100},   {82.41, 44100}, {110, 44100}, {196, 44100},
                 {261.6256, 44100}, {440, 44100},   {659.26, 44100}, {880, 44100}, {1250, 44100},
                 {1760, 44100},    {2637, 44100},   {3520, 44100},  {4000, 44100}, {440, 48000},
                 {1000, 48000},    {3951, 48000},   {55, 96000}};
    for (const Case& c : cases) {
        auto wave = makeWave(unsigned(c.rate), 1, unsigned(c.rate),
                             [&](unsigned, unsigned i) { return 0.8f * sine(c.frequency, i, c.rate); });
        const RootInfo r = Analysis(*wave).pitch_detect(4);
        EXPECT_EQ(r.root, int(std::lround(centsOf(c.frequency) / 100))) << c.frequency << " Hz at " << c.rate;
        // The fine tune is whole cents cut towards the root: one cent of it
        // is rounding, the other is what the estimate may miss.
        EXPECT_NEAR(centsOf(r), centsOf(c.frequency), 2) << c.frequency << " Hz at " << c.rate;
    }
}

TEST(Analysis, PitchOfRenderedInstrumentNotes) {
    // An organ (steady drawbar partials) and a piano-like note (a decaying
    // string with slightly stretched partials and a noisy attack).
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    struct Case {
        const char* name;
        double frequency;
        bool piano;
    } cases[] = {{"organ C3", 130.81, false}, {"organ A4", 440, false},  {"organ E5", 659.26, false},
                 {"piano A1", 55, true},      {"piano C4", 261.63, true}, {"piano G5", 783.99, true}};
    for (const Case& c : cases) {
        auto wave = makeWave(88200, 2, 44100, [&](unsigned ch, unsigned i) {
            const double t = i / 44100.0;
            if (!c.piano) {
                const double drawbars[][2] = {{1, 0.6}, {2, 0.4}, {3, 0.3}, {4, 0.2}, {8, 0.1}};
                double s = 0;
                for (const auto& d : drawbars) s += d[1] * std::sin(2 * std::numbers::pi * c.frequency * d[0] * t);
                return float(0.5 * s);
            }
            double s = 0;
            for (int k = 1; k <= 8; ++k) {
                const double partial = k * c.frequency * std::sqrt(1 + 0.0002 * k * k);
                s += std::exp(-t * (1.5 + k)) / k * std::sin(2 * std::numbers::pi * partial * t + ch * 0.3 * k);
            }
            return float(0.6 * s) + (i < 2000 ? noise(random) : 0.0f);
        });
        const RootInfo r = Analysis(*wave).pitch_detect(6);
        EXPECT_EQ(r.root, int(std::lround(centsOf(c.frequency) / 100))) << c.name;
        EXPECT_NEAR(centsOf(r), centsOf(c.frequency), 5) << c.name;
    }
}

TEST(Analysis, PitchOfATakeWithHarmonicsAndNoise) {
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    auto wave = makeWave(88200, 2, 44100, [&](unsigned c, unsigned i) {
        const double f = 146.83; // D3
        const float env = std::exp(-float(i) / 60000.0f);
        return env * (0.5f * sine(f, i) + 0.3f * sine(2 * f, i + c * 7) + 0.15f * sine(3 * f, i) +
                      0.08f * sine(5 * f, i)) +
               noise(random);
    });
    const RootInfo r = Analysis(*wave).pitch_detect(6);
    EXPECT_EQ(r.root, 50);
    EXPECT_LE(std::abs(r.fine), 15);
}

TEST(Analysis, PitchOfSilenceOrEmptyRangeIsNone) {
    auto wave = makeWave(44100, 1, 44100, [](unsigned, unsigned) { return 0.0f; });
    Analysis a(*wave);
    const RootInfo r = a.pitch_detect(4);
    EXPECT_EQ(r.root, -1);
    EXPECT_EQ(r.fine, 0);
    EXPECT_EQ(a.pitch_detect(Range(100, 100), 4).root, -1);
}

TEST(Analysis, RatesBelowTwentyHertzAreRefused) {
    auto wave = makeWave(1000, 1, 19, [](unsigned, unsigned i) { return sine(3, i, 19); });
    Analysis a(*wave);
    try {
        a.pitch_detect(4);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Sample rate 19 Hz is below 20 Hz and cannot be analysed");
    }
    EXPECT_THROW(Analysis::Onsets{a}, std::invalid_argument);
    EXPECT_EQ(a.find_zero_crossing(false, 0, 10), 4u); // searches need no rate
}

TEST(Analysis, ShortWaveHasNoOnsets) {
    auto wave = makeWave(200, 1, 44100, [](unsigned, unsigned i) { return i == 5 ? 1.0f : 0.0f; });
    Analysis::Onsets onsets{Analysis(*wave)};
    EXPECT_EQ(onsets.strengths.size(), 1u);
    EXPECT_TRUE(onsets.onsets.empty());
}

TEST(Analysis, ClickTrackGivesOnsetsAtTheClicksAndTempo120) {
    auto wave = clickTrack();
    Analysis a(*wave);
    Analysis::Onsets onsets(a);
    ASSERT_EQ(onsets.onsets.size(), 8u);
    for (int k = 0; k < 8; ++k) {
        const long click = 11100 + 22050L * k;
        EXPECT_NEAR(double(onsets.onsets[k].offset), double(click), 512) << k;
    }
    const std::vector<float> tempos = a.detect_tempo(onsets);
    ASSERT_FALSE(tempos.empty());
    EXPECT_NEAR(tempos[0], 120.0f, 1.0f);
    for (float t : tempos) {
        EXPECT_GE(t, 60.0f);
        EXPECT_LE(t, 240.0f);
    }
    // A narrower band changes the strengths and rebuilds them.
    Analysis::OnsetParams params;
    params.frequency = 5000;
    onsets.recalculate(a, params);
    EXPECT_EQ(onsets.frequency, 5000);
    EXPECT_EQ(onsets.onsets.size(), 8u);
}

TEST(Analysis, BeatSlicesKeepLoopsAndPinnedSlices) {
    auto wave = clickTrack();
    DataInfo info = wave->info();
    info.loops = {Loop("Sustain", 1000, 90000, LoopBase::Forward), Loop("Old", 5, 6, LoopBase::Slice),
                  Loop("Slice 2", 60000, 60001, LoopBase::PinnedSlice)};
    Analysis a(*wave, info);
    const std::vector<Loop> loops = a.beat_detect(Analysis::Onsets(a));
    int slices = 0;
    for (const Loop& l : loops) {
        EXPECT_NE(l.name, "Old");
        if (l.mode == LoopBase::Slice) {
            ++slices;
            EXPECT_NE(l.name, "Slice 2");
        }
    }
    EXPECT_EQ(slices, 8);
    EXPECT_TRUE(std::is_sorted(loops.begin(), loops.end(), Analysis::loop_cmp));
    EXPECT_EQ(loops.back().end, info.end);
}

TEST(Analysis, EqualSlicesAreNamedAndEndAtTheNext) {
    auto wave = makeWave(1000, 1, 44100, [](unsigned, unsigned) { return 0.0f; });
    const std::vector<Loop> loops = Analysis(*wave).slice(4);
    ASSERT_EQ(loops.size(), 4u);
    for (unsigned k = 0; k < 4; ++k) {
        EXPECT_EQ(loops[k].start, 250 * k);
        EXPECT_EQ(loops[k].end, 250 * (k + 1));
        EXPECT_EQ(loops[k].name, "Slice " + std::to_string(k + 1));
        EXPECT_EQ(loops[k].mode, LoopBase::Slice);
    }
}

TEST(Tempo, MultipleIntervalsScoreEachOther) {
    std::vector<Tempo::Cluster> clusters = {{1.5, 1, 0}, {1.0, 2, 0}, {0.5, 3, 0}};
    Tempo::score(clusters);
    EXPECT_EQ(clusters[0].score, 9u);
    EXPECT_EQ(clusters[1].score, 12u);
    EXPECT_EQ(clusters[2].score, 11u);
    const std::vector<float> tempos = Tempo::tempos(clusters);
    ASSERT_EQ(tempos.size(), 3u);
    EXPECT_FLOAT_EQ(tempos[0], 60);
    EXPECT_FLOAT_EQ(tempos[1], 120);
    EXPECT_FLOAT_EQ(tempos[2], 80);
}

TEST(Tempo, OnsetsTooCloseFormNoCluster) {
    EXPECT_TRUE(Tempo::cluster({0, 2205}, 44100).empty());
    const auto clusters = Tempo::cluster({0, 22050, 44100, 66150}, 44100);
    ASSERT_EQ(clusters.size(), 3u);
    EXPECT_DOUBLE_EQ(clusters[0].interval, 1.5);
    EXPECT_EQ(clusters[2].size, 3u);
}
