// Zero searches, pitch, onsets, tempo and slices on waves made in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include <numbers>
#include <random>

#include "plugin/wave/analysis.h"
#include "foundation/filename.h"
#include "plugin/wave/tempo.h"
#include "tests/plugin/wave/wavemaker.h"
#include "tests/support/testenv.h"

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
                 {1000, 48000},    {3951, 48000},   {55, 96000},
                 // Periods of a few frames, which fall between frames: read
                 // from the parabola's dip, not octaves low.
                 {6000, 44100},    {8000, 44100},   {10000, 44100}, {12000, 44100}, {9000, 48000},
                 {11000, 48000},   {5000, 22050},   {7500, 22050}};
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

// The difference function takes its products through transforms: at high
// rates, and at a rate a file gets wrong, the window is hundreds of
// thousands of frames long, and summing every lag directly never ended.
TEST(Analysis, PitchAtHighAndWrongRatesComesBack) {
    for (const double rate : {192000.0, 384000.0, 768000.0}) {
        auto wave = makeWave(unsigned(rate / 2), 2, unsigned(rate),
                             [&](unsigned c, unsigned i) { return 0.7f * sine(110, i + c * 50, rate); });
        const RootInfo r = Analysis(*wave).pitch_detect(3);
        EXPECT_NEAR(centsOf(r), centsOf(110.0), 2) << rate;
    }
    // 90 seconds of frames said to be at 4 GHz: one window of them all,
    // a million lags.
    auto wrong = makeWave(4000000, 1, 4000000000u, [](unsigned, unsigned i) { return 0.7f * sine(440, i); });
    const RootInfo r = Analysis(*wrong).pitch_detect(0);
    EXPECT_GE(r.root, -1);
    EXPECT_LE(r.root, 127);
}

// Every tone up to the top of the keys, at common rates: a period of three
// to six frames falls so far between frames that its dip hid, and twice it
// read as the period, an octave low.
TEST(Analysis, HighSinesReadInTheirOctave) {
    for (double rate : {44100.0, 48000.0, 22050.0}) {
        for (double f = 2000; f < std::min(12600.0, rate * 0.29); f += 31) {
            auto wave = makeWave(unsigned(rate / 2), 1, unsigned(rate),
                                 [&](unsigned, unsigned i) { return 0.8f * sine(f, i, rate); });
            const RootInfo r = Analysis(*wave).pitch_detect(0);
            EXPECT_NEAR(centsOf(r), centsOf(f), 3) << f << " Hz at " << rate;
        }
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

// Even slices start at distinct frames inside the markers, so none is
// empty: more slices than frames give one per frame, and markers that meet
// give none.
TEST(Analysis, EqualSlicesAreNeverEmpty) {
    struct Case {
        std::uint32_t start, end;
        unsigned count;
        std::size_t slices;
    };
    for (const Case& c : {Case{0, 3, 5, 3}, Case{201, 201, 5, 0}, Case{100, 104, 4, 4}}) {
        auto wave = makeWave(1000, 1, 44100, [](unsigned, unsigned) { return 0.0f; });
        ZEZuvu::Wave::DataInfo info = wave->info();
        info.start = c.start;
        info.end = c.end;
        const std::vector<Loop> loops = Analysis(*wave, info).slice(c.count);
        EXPECT_EQ(loops.size(), c.slices) << c.start << "-" << c.end;
        for (const Loop& l : loops) EXPECT_LT(l.start, l.end) << l.name;
    }
}

// Snapping moves a slice's start to a zero crossing near it, never onto or
// past the slice after it, nor onto or before the slice before it: a slice
// must keep frames of its own. Each case has one slice at 1000 between two
// neighbours; the wave crosses zero at `crossing`, nearer the neighbour,
// and is silent before it where the case says so (a quiet frame found
// backwards).
TEST(Analysis, SnappedSlicesStayBetweenTheirNeighbours) {
    struct Case {
        std::uint32_t before, after, crossing;
        LoopBase::Mode neighbours;
        bool quiet;
    };
    for (const Case& c : {Case{600, 1100, 1200, LoopBase::PinnedSlice, false},
                          Case{900, 1500, 800, LoopBase::PinnedSlice, true},
                          Case{600, 1100, 1200, LoopBase::Slice, false}, Case{900, 1500, 800, LoopBase::Slice, true},
                          Case{600, 1100, 1100, LoopBase::PinnedSlice, false}}) {
        auto wave = makeWave(4000, 1, 44100, [&](unsigned, unsigned i) {
            return i < c.crossing ? (c.quiet ? 0.0f : 0.5f) : -0.5f;
        });
        Analysis a(*wave);
        std::vector<Loop> loops{Loop("Slice 7", c.before, c.before + 1, c.neighbours),
                                Loop(1000, 1001, LoopBase::Slice),
                                Loop("Slice 9", c.after, c.after + 1, c.neighbours)};
        a.fix_slices(loops, 512);
        ASSERT_EQ(loops.size(), 3u);
        for (std::size_t k = 0; k < loops.size(); ++k)
            EXPECT_LT(loops[k].start, loops[k].end) << c.crossing << " slice " << k;
        EXPECT_LT(loops[0].start, loops[1].start) << c.crossing;
        EXPECT_LT(loops[1].start, loops[2].start) << c.crossing;
        EXPECT_EQ(loops[1].end, loops[2].start) << c.crossing;
        if (c.neighbours == LoopBase::Slice) EXPECT_EQ(loops[0].end, loops[1].start) << c.crossing;
    }
}

// Drum sounds made by sox, and loops of them laid out in code with their
// hits at known frames.
class DrumLoops : public ::testing::Test {
protected:
    enum Sound { Kick, Snare, Hat, Pluck, Burst, LongBurst, QuietNoise, Sounds };
    struct Hit {
        double beat; // from the loop's start
        Sound sound;
        float gain = 1.0f;
    };
    struct DrumLoop {
        std::vector<float> frames;
        std::vector<std::uint32_t> hits;
    };

    static void SetUpTestSuite() {
        if (!qxtest::onPath("sox")) return;
        dir = new qxtest::TempDir;
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
        sounds.clear();
    }
    void SetUp() override {
        if (!dir) GTEST_SKIP() << "sox missing";
    }

    // Noise of one draw: uniform white at full scale, or pink from it
    // (three one-pole bands) at sox's level for its pink noise. The noise is ours, not sox's, so that every
    // run analyses the same draw and a sweep can try many.
    static std::vector<float> noise(std::uint32_t seed, std::size_t frames, bool pink) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        std::vector<float> out(frames);
        float b0 = 0, b1 = 0, b2 = 0;
        for (float& v : out) {
            const float white = uniform(random);
            if (!pink) {
                v = white;
                continue;
            }
            b0 = 0.99765f * b0 + white * 0.0990460f;
            b1 = 0.96300f * b1 + white * 0.2965164f;
            b2 = 0.57000f * b2 + white * 1.0526913f;
            v = 0.091f * (b0 + b1 + b2 + white * 0.1848f);
        }
        return out;
    }

    // The sound at a rate with the noise of `seed`, made once. Sounds with
    // noise in them shape a raw noise file of ours with sox.
    static const std::vector<float>& sound(Sound which, std::uint32_t rate, std::uint32_t seed = 1) {
        struct Recipe {
            const char* noise; // "white", "pink" or none
            double seconds;
            std::vector<std::string> effects;
        };
        static const Recipe recipes[] = {
            {nullptr, 0, {"synth", "0.35", "sine", "150:45", "fade", "l", "0", "0.35", "0.33", "gain", "-3"}},
            {"white", 0.22, {"synth", "0.22", "sine", "mix", "190", "fade", "q", "0", "0.22", "0.2", "gain", "-8"}},
            {"white", 0.06, {"highpass", "7000", "fade", "q", "0", "0.06", "0.055", "gain", "-9"}},
            {nullptr, 0, {"synth", "0.6", "pluck", "A3", "gain", "-4"}},
            {"white", 0.12, {"gain", "-10"}},
            {"white", 0.8, {"gain", "-10"}},
            {"pink", 6, {"gain", "-40"}},
        };
        auto& made = sounds[{rate, seed}];
        if (made.empty()) {
            for (std::size_t k = 0; k < std::size(recipes); ++k) {
                const Recipe& r = recipes[k];
                const std::string stem = std::to_string(rate) + "-" + std::to_string(seed) + "-" + std::to_string(k);
                const std::string file = (*dir / (stem + ".wav")).string();
                // -R: sox's own random draws (the pluck's excitation) repeat too.
                std::vector<std::string> argv{"sox", "-R", "-q"};
                if (r.noise) {
                    const auto frames = std::size_t(std::lround(r.seconds * rate));
                    const std::vector<float> n = noise(seed * 7919u + std::uint32_t(k), frames, r.noise[0] == 'p');
                    const std::string raw = (*dir / (stem + ".raw")).string();
                    qxtest::writeFile(raw, std::string_view(reinterpret_cast<const char*>(n.data()), n.size() * sizeof(float)));
                    argv.insert(argv.end(), {"-t", "f32", "-r", std::to_string(rate), "-c", "1", raw});
                } else {
                    argv.push_back("-n");
                }
                argv.insert(argv.end(), {"-r", std::to_string(rate), "-b", "16", "-c", "1", file});
                argv.insert(argv.end(), r.effects.begin(), r.effects.end());
                EXPECT_EQ(qxtest::runCommand(argv), 0) << k;
                const File wav{KRLib::FS::Filename(file)};
                const Data d = wav.source()->load(0, wav.info().frames);
                made.emplace_back(d.channel(0), d.channel(0) + d.frames);
            }
        }
        return made.at(std::size_t(which));
    }

    // Beats of a tempo from `lead` frames on; a floor plays under it all.
    static DrumLoop loop(double bpm, double beats, std::vector<Hit> hits, std::uint32_t rate = 44100,
                         std::uint32_t lead = 0, bool floor = false) {
        const double beat = 60.0 / bpm * rate;
        DrumLoop l;
        l.frames.assign(lead + std::size_t(std::lround(beats * beat)), 0.0f);
        if (floor) {
            const auto& noise = sound(QuietNoise, rate, draw);
            for (std::size_t i = 0; i < l.frames.size() && i < noise.size(); ++i) l.frames[i] += noise[i];
        }
        for (const Hit& h : hits) {
            const auto at = std::uint32_t(lead + std::lround(h.beat * beat));
            const auto& s = sound(h.sound, rate, draw);
            for (std::size_t i = 0; i < s.size() && at + i < l.frames.size(); ++i) l.frames[at + i] += h.gain * s[i];
            if (std::find(l.hits.begin(), l.hits.end(), at) == l.hits.end()) l.hits.push_back(at);
        }
        std::sort(l.hits.begin(), l.hits.end());
        return l;
    }

    static std::vector<Hit> every(Sound sound, double from, double step, int count, float gain = 1.0f) {
        std::vector<Hit> out;
        for (int i = 0; i < count; ++i) out.push_back({from + step * i, sound, gain});
        return out;
    }
    static std::vector<Hit> join(std::initializer_list<std::vector<Hit>> parts) {
        std::vector<Hit> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }

    struct Case {
        const char* what;
        DrumLoop loop;
        std::uint8_t channels;
        std::uint32_t rate;
        std::vector<double> tempos;
    };
    static std::vector<Case> cases();
    // Every hit gives one slice, at its transient or at most a few
    // milliseconds before it, at the default threshold and around it; and
    // the tempo is the loop's own (or its double, where eighth notes sound
    // throughout, which the interval clustering takes for the beat).
    static void expectOneSliceAtEveryHit(const Case& c);

    // The noise draw the loops are made with.
    static inline std::uint32_t draw = 1;
    static inline qxtest::TempDir* dir = nullptr;
    static inline std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::vector<float>>> sounds;
};

std::vector<DrumLoops::Case> DrumLoops::cases() {
    const auto kickSnare = join({every(Kick, 0, 2, 4), every(Snare, 1, 2, 4)});
    return {
        {"kick and snare at 120", loop(120, 8, kickSnare), 1, 44100, {120}},
        {"kick and snare at 95, after a pause", loop(95, 8, kickSnare, 44100, 777), 1, 44100, {95}},
        {"sine-sweep kicks at 120", loop(120, 8, every(Kick, 0, 1, 8)), 1, 44100, {120}},
        {"sine-sweep kicks at 95", loop(95, 8, every(Kick, 0, 1, 8), 44100, 2000), 1, 44100, {95}},
        {"plucks and noise bursts at 120", loop(120, 8, join({every(Pluck, 0, 2, 4), every(Burst, 1, 2, 4)})), 1, 44100,
         {120}},
        {"plucks and noise bursts at 95", loop(95, 8, join({every(Pluck, 0, 2, 4), every(Burst, 1, 2, 4)}), 44100, 300), 1,
         44100, {95}},
        {"noise bursts at 120", loop(120, 8, every(Burst, 0, 1, 8), 44100, 5000), 1, 44100, {120}},
        {"long noise bursts at 60", loop(60, 5, every(LongBurst, 0, 1, 5), 44100, 300), 1, 44100, {60, 120}},
        {"plucks ringing into the next at 120", loop(120, 8, every(Pluck, 0, 1, 8), 44100, 5000), 1, 44100, {120}},
        {"kick, snare and off-beat hats at 120", loop(120, 8, join({kickSnare, every(Hat, 0.5, 1, 8)})), 1, 44100,
         {120, 240}},
        {"kick, snare and off-beat hats at 95", loop(95, 8, join({kickSnare, every(Hat, 0.5, 1, 8)})), 1, 44100,
         {95, 190}},
        {"sixteenth hats over kick and snare at 120",
         loop(120, 8, join({every(Hat, 0, 0.25, 32), every(Kick, 0, 4, 2), every(Snare, 2, 4, 2)}), 44100, 100), 1,
         44100, {120, 240}},
        {"soft kicks under loud snares at 120", loop(120, 8, join({every(Kick, 0, 2, 4, 0.18f), every(Snare, 1, 2, 4)})),
         1, 44100, {120}},
        {"hats over a quiet noise floor at 120",
         loop(120, 8, join({kickSnare, every(Hat, 0.5, 1, 8)}), 44100, 3001, true), 1, 44100, {120, 240}},
        {"kick and snare at 48 kHz", loop(120, 8, kickSnare, 48000, 500), 1, 48000, {120}},
        {"plucks and noise bursts at 96 kHz", loop(95, 8, join({every(Pluck, 0, 2, 4), every(Burst, 1, 2, 4)}), 96000),
         2, 96000, {95}},
    };
}

void DrumLoops::expectOneSliceAtEveryHit(const Case& c) {
    SCOPED_TRACE(c.what);
    const auto wave = makeWave(std::uint32_t(c.loop.frames.size()), c.channels, c.rate,
                               [&](unsigned, unsigned i) { return c.loop.frames[i]; });
    const Analysis a(*wave);
    // 14 ms: the onset is placed one block early, and snapped to a quiet
    // point or a zero crossing near it.
    const auto early = std::uint32_t(0.014 * c.rate);
    for (float threshold : {1.5f, 1.0f, 2.0f}) {
        Analysis::OnsetParams params;
        params.threshold = threshold;
        const Analysis::Onsets onsets(a, params);
        std::vector<std::uint32_t> starts;
        for (const Loop& l : a.beat_detect(onsets))
            if (l.mode == LoopBase::Slice) starts.push_back(l.start);
        ASSERT_EQ(starts.size(), c.loop.hits.size()) << "threshold " << threshold;
        for (std::size_t k = 0; k < starts.size(); ++k) {
            EXPECT_LE(starts[k], c.loop.hits[k]) << "hit " << k << " threshold " << threshold;
            EXPECT_GE(starts[k] + early, c.loop.hits[k]) << "hit " << k << " threshold " << threshold;
        }
        if (threshold != 1.5f) continue;
        const std::vector<float> tempos = a.detect_tempo(onsets);
        ASSERT_FALSE(tempos.empty());
        EXPECT_TRUE(std::any_of(c.tempos.begin(), c.tempos.end(), [&](double t) { return std::fabs(tempos[0] - t) < 1.5; }))
            << tempos[0];
    }
}

TEST_F(DrumLoops, EveryHitGivesOneSliceAtOrJustBeforeItAndTheTempoFollows) {
    for (const Case& c : cases()) expectOneSliceAtEveryHit(c);
}

// The noise in the hits and the floor is one draw of many: the slices and
// the tempo must hold for noise of its kind, not for a lucky draw.
TEST_F(DrumLoops, SlicesHoldForEveryDrawOfTheNoise) {
    for (std::uint32_t seed = 2; seed <= 17; ++seed) {
        SCOPED_TRACE("noise draw " + std::to_string(seed));
        draw = seed;
        for (const Case& c : cases())
            if (c.rate == 44100) expectOneSliceAtEveryHit(c);
    }
    draw = 1;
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

