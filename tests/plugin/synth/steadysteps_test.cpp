#include "plugin/synth/steadysteps.h"
#include "plugin/synth/ramrenderloop.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace ZEZuvu;
using namespace ZEZuvu::Synth;

namespace {

bool sameDouble(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The sums p, p + s, p + 2s, ... as the render loops form them: one add
// after the other.
std::vector<double> serialSums(double p, double s, int n) {
    std::vector<double> sums{p};
    for (int k = 0; k < n; ++k) sums.push_back(sums.back() + s);
    return sums;
}

} // namespace

// Where exact() admits a run, every serial sum is p + k s formed in one
// go; where it refuses, one of the sums rounds (checked against the sums in
// the long double's 64 bits where they hold them), but for a run that ends
// on 2^53 g exactly, which it refuses to stay simple. Positions near powers
// of two, with low bits set, across a binade, at the top of the doubles'
// integers, and steps that are floats.
TEST(SteadySteps, ExactRunsAreTheClosedFormAndRefusedOnesRound) {
    static_assert(std::numeric_limits<long double>::digits >= 64);
    enum Refusal { Admitted, Rounds, Unchecked };
    struct Case {
        double p;
        float s;
        int n;
        Refusal refusal;
    };
    const Case cases[] = {
        {0.0, 1.0f, 64, Admitted},
        {0.0, 1.06f, 64, Admitted},
        {1199.5, 1.06f, 64, Admitted},
        {1023.75, 0.5f, 64, Admitted},          // crosses 1024 on multiples of 1/4
        {1024.0 - 0x1p-42, 1.06f, 64, Admitted}, // low bits, but one bit to spare past 1024
        {1024.0 - 0x1p-43, 1.06f, 64, Rounds},   // the last bit of the binade: past 1024 it rounds
        {0x1p31 - 3.25, 0.75f, 64, Admitted},
        {0x1p52 - 8.0, 1.0f, 64, Admitted},      // integers up to 2^53 are doubles
        {0x1p53 - 8.0, 1.0f, 64, Rounds},        // 2^53 + 1 is not
        {0x1p54 - 128.0, 2.0f, 64, Unchecked},   // ends on 2^53 g: refused, though every sum is exact
        {3.0, 0x1p-60f, 64, Rounds},             // a step far below the position's last bit
        {5e-324, 1.0f, 4, Unchecked},            // a position of one subnormal bit
        {0.0, 0x1p-149f, 64, Admitted},          // the smallest float step
        {-3.5, 1.25f, 64, Admitted},             // a run from below zero through it
        {1e300, 1.0f, 64, Unchecked},
        {std::numeric_limits<double>::infinity(), 1.0f, 8, Unchecked},
        {std::nan(""), 1.0f, 8, Unchecked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << "p " << c.p << " s " << c.s << " n " << c.n);
        ASSERT_EQ(SteadySteps::exact(c.p, double(c.s), c.n), c.refusal == Admitted);
        const auto sums = serialSums(c.p, double(c.s), c.n);
        if (c.refusal == Admitted) {
            for (int k = 0; k <= c.n; ++k)
                ASSERT_TRUE(sameDouble(sums[std::size_t(k)], c.p + double(k) * double(c.s))) << "sum " << k;
        } else if (c.refusal == Rounds) {
            bool rounded = false;
            for (int k = 0; k <= c.n; ++k)
                rounded = rounded || (long double)sums[std::size_t(k)] !=
                                         (long double)c.p + (long double)k * (long double)c.s;
            EXPECT_TRUE(rounded);
        }
    }
    // Steps that are not above zero, or not numbers, are never taken as steady.
    for (float s : {0.0f, -1.0f, std::nanf(""), std::numeric_limits<float>::infinity()})
        EXPECT_FALSE(SteadySteps::exact(10.0, double(s), 8)) << s;
}

// The grid of a step takes only what exact() takes, with the same end, and
// takes the positions a held note reaches from a whole frame by that step
// (multiples of its lowest bit) as long as exact() does; positions off the
// grid, below zero or not numbers and steps refused are left to exact().
TEST(SteadySteps, GridTakesOnlyWhatExactTakes) {
    struct Case {
        double p;
        float s;
        int n;
        bool taken;
    };
    const Case cases[] = {
        {0.0, 1.0f, 64, true},
        {1199.0 + 3.0 * double(1.06f), 1.06f, 64, true},
        {1199.0 + 3.0 * 1.06, 1.06f, 64, false}, // a step of another precision: off the grid
        {1023.75, 0.5f, 64, true},           // finer than the step's bit, on the grid of its binade
        {1023.0 + 0x1p-23, 1.0f, 64, true},  // the step 1 has the grid of a float of its binade
        {1024.0 - 0x1p-42, 1.06f, 64, false}, // exact, but below the step's lowest bit
        {1024.0 - 0x1p-43, 1.06f, 64, false},
        {0x1p52 - 8.0, 1.0f, 64, false},     // exact, but past the grid's reach: left to exact()
        {0x1p53 - 8.0, 1.0f, 64, false},     // rounds past 2^53
        {0x1p53 - 64.0, 1.0f, 64, false},    // ends on 2^53 g
        {0x1p54 - 128.0, 2.0f, 64, false},
        {0x1p52 + 1.0, 1.0f, 64, false},     // far past the grid's reach
        {3.0, 0x1p-60f, 64, false},          // a step far below the position's last bit: rounds
        {0x1p-40, 0x1p-60f, 64, true},       // a fine step near its position
        {0.0, 0x1p-149f, 64, true},
        {-3.5, 1.25f, 64, false},            // below zero
        {10.0, 1.0f, 0, false},
        {10.0, 1.0f, SteadySteps::MaxSteps + 1, false},
        {1e300, 1.0f, 64, false},
        {std::numeric_limits<double>::infinity(), 1.0f, 8, false},
        {std::nan(""), 1.0f, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << "p " << c.p << " s " << c.s << " n " << c.n);
        const SteadySteps::Grid grid(c.s);
        double last = -1;
        const bool taken = grid.exact(c.p, double(c.s), c.n, last);
        EXPECT_EQ(taken, c.taken);
        if (taken) {
            EXPECT_TRUE(SteadySteps::exact(c.p, double(c.s), c.n));
            EXPECT_TRUE(sameDouble(last, c.p + double(c.n) * double(c.s)));
        }
    }
    for (float s : {0.0f, -1.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        double last;
        EXPECT_FALSE(SteadySteps::Grid(s).exact(10.0, double(s), 8, last)) << s;
    }
    // Positions a note reaches block by block from whole and half frames,
    // at steps around 1 and after a change of step: whatever the grid takes
    // exact() takes, and at one step all that exact() takes.
    for (float s : {1.0f, 1.0594631f, 0.943874f, 2.0f, 0.25f, 1.0000001f, 3.7e-3f})
        for (double start : {0.0, 17.0, 1234.5, 262144.0})
            for (float before : {1.0f, 1.0594631f}) {
                const SteadySteps::Grid grid(s);
                double p = start + 37 * double(before);
                for (int block = 0; block < 64; ++block) {
                    SCOPED_TRACE(testing::Message() << std::hexfloat << "p " << p << " s " << s);
                    double last = -1;
                    const bool exact = SteadySteps::exact(p, double(s), 64);
                    const bool taken = grid.exact(p, double(s), 64, last);
                    ASSERT_TRUE(!taken || exact);
                    if (before == s) ASSERT_EQ(taken, exact);
                    if (taken) ASSERT_TRUE(sameDouble(last, p + 64.0 * double(s)));
                    p = serialSums(p, double(s), 64).back();
                }
            }
}

namespace {

// Steps from a table, handed out in chunks as ChunkedPitch hands them out,
// and said to be even or not: the same steps reach straight_positions
// through its closed form or through its serial loop.
struct TableSteps {
    static constexpr bool Steady = false;
    std::vector<float> steps;
    int chunk;
    bool even;
    int at = 0;

    int ready() noexcept { return chunk - at % chunk; }
    const float* ahead() const noexcept { return steps.data() + at; }
    bool evenAhead() const noexcept { return even; }
    void skip(int n) noexcept { at += n; }
};

struct SteppedRun {
    std::vector<double> ps;
    std::vector<int> counts;
    std::vector<float> took;
    double pos;
    int at;
};

// straight_positions called as straight_frames calls it: batches of up to
// `limit` frames until a bound stops it or `frames` are taken.
// `held`: a batch that is one closed-form run may come back as its start
// and step instead of a list, as the blocked kernels take it.
SteppedRun stepPositions(TableSteps pitch, double pos, double until, double high, int limit, int frames,
                         bool held = false) {
    SteppedRun r;
    bool stopped = false;
    int done = 0;
    while (done < frames && !stopped) {
        double ps[StraightBatch];
        const int want = std::min(limit, frames - done);
        SteadyBatch steady;
        const int m = straight_positions(
            pitch, pos, until, high, want, ps, stopped, [&](int, float step) { r.took.push_back(step); },
            held ? &steady : nullptr);
        if (steady.s != 0)
            for (int k = 0; k < m; ++k) ps[k] = Kernels::Stepped{steady.p, steady.s}[k];
        r.ps.insert(r.ps.end(), ps, ps + m);
        r.counts.push_back(m);
        done += m;
    }
    r.pos = pos;
    r.at = pitch.at;
    return r;
}

} // namespace

// The closed form takes the frames the serial loop takes, at the very same
// positions, and stops at the same frame with the same position left over:
// bounds hit inside a run, on a position exactly, before the first frame
// and never; positions near powers of two and with low bits set; runs the
// check refuses, which go the serial way.
TEST(SteadySteps, ClosedFormStopsWhereTheSerialLoopStops) {
    const double positions[] = {0.0, 0.5, 1199.5, 1023.75, 1024.0 - 0x1p-43, 4095.999, 0x1p31 - 100.125, 0x1p53 - 40.0};
    const float steps[] = {1.0f, 1.06f, 0.5f, 2.0f, 3.9f, 0x1.0f5f2p0f, 0x1p-20f, float(std::exp2(-7.0 / 12.0))};
    int closed = 0, total = 0;
    for (const double p0 : positions)
        for (const float s : steps) {
            const double ds = double(s);
            // Bounds: inside a run, on the 37th position exactly (the serial
            // sum, which is what the loop compares), at the start, not at all.
            const double on = serialSums(p0, ds, 37).back();
            const double bounds[] = {p0 + 10.3 * ds, on, p0 + 200.7 * ds, p0, HUGE_VAL};
            for (const double until : bounds)
                for (const double high : bounds)
                    for (const int chunk : {64, 7})
                        for (const int limit : {64, 13}) {
                            if (!(p0 < until)) continue; // the loops only enter below `until`
                            SCOPED_TRACE(testing::Message() << std::hexfloat << "p " << p0 << " s " << s << " until "
                                                            << until << " high " << high << std::dec << " chunk "
                                                            << chunk << " limit " << limit);
                            const std::vector<float> table(400, s);
                            const SteppedRun slow = stepPositions({table, chunk, false}, p0, until, high, limit, 300);
                            for (const bool held : {false, true}) {
                                const SteppedRun fast =
                                    stepPositions({table, chunk, true}, p0, until, high, limit, 300, held);
                                ASSERT_EQ(fast.counts, slow.counts) << "held " << held;
                                ASSERT_EQ(fast.ps.size(), slow.ps.size());
                                for (std::size_t k = 0; k < fast.ps.size(); ++k)
                                    ASSERT_TRUE(sameDouble(fast.ps[k], slow.ps[k])) << "frame " << k << " held " << held;
                                EXPECT_TRUE(sameDouble(fast.pos, slow.pos));
                                EXPECT_EQ(fast.at, slow.at);
                                EXPECT_EQ(fast.took, slow.took);
                            }
                            ++total;
                            closed += SteadySteps::exact(p0, ds, 64);
                        }
        }
    // Most of the table goes the closed way, or the comparison proves little.
    EXPECT_GT(closed, total / 2);
}

// below() counts the positions under a bound as the serial loop's compares
// count them: bounds between positions, on one exactly (where the quotient
// is a whole number), on the first and the last, before the run, past it,
// and a bound that is not a number, with runs cut short of the crossing.
TEST(SteadySteps, BelowCountsWhatTheSerialComparesCount) {
    const double positions[] = {0.0, 1199.5, 1024.0 - 0x1p-43, 0x1p31 - 100.125};
    const float steps[] = {1.0f, 1.06f, 0.5f, 3.9f, float(std::exp2(-7.0 / 12.0))};
    for (const double p0 : positions)
        for (const float s : steps) {
            const double ds = double(s);
            const std::vector<double> sums = serialSums(p0, ds, 64);
            const double bounds[] = {p0 + 10.3 * ds, sums[37], sums[1], sums[63], sums[64], p0,
                                     p0 - ds,        HUGE_VAL, std::nan("")};
            for (const double bound : bounds)
                for (const int n : {64, 37, 38, 1}) {
                    if (!SteadySteps::exact(p0, ds, n)) continue;
                    int serial = 0;
                    while (serial < n && sums[std::size_t(serial)] < bound) ++serial;
                    EXPECT_EQ(SteadySteps::below(p0, ds, bound, n), serial)
                        << std::hexfloat << "p " << p0 << " s " << s << " bound " << bound << std::dec << " n " << n;
                }
        }
}

// A chunk of pitches read ahead gives every frame the step the per-frame
// pitch gives it, whether the pitch holds over the chunk (one exponential
// at most) or moves; it says a chunk is even only when the steps are one.
TEST(ChunkedPitch, HeldAndMovingPitchesGiveThePerFrameSteps) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        std::vector<float> input;
    };
    std::vector<Case> cases = {
        {"held", std::vector<float>(200, 0.25f)},
        {"held at the reference", std::vector<float>(130, 0.5f)},
        {"zeros of both signs", {}},
        {"a step in the second chunk", std::vector<float>(150, -0.3f)},
        {"moving", {}},
        {"not a number held", std::vector<float>(70, nan)},
        {"short", {0.1f, 0.1f, 0.1f}},
    };
    for (int k = 0; k < 100; ++k) cases[2].input.push_back(k % 3 ? 0.0f : -0.0f);
    for (int k = 90; k < 150; ++k) cases[3].input[std::size_t(k)] = 0.7f;
    for (int k = 0; k < 140; ++k) cases[4].input.push_back(float(std::sin(0.1 * k)));
    for (const Case& c : cases)
        for (const float reference : {0.0f, 0.5f}) {
            SCOPED_TRACE(testing::Message() << c.what << ", reference " << reference);
            const int frames = int(c.input.size());
            ChunkedPitch chunked(c.input.data(), frames, 1.125f, reference);
            BufferPitch<const float*> plain{c.input.data(), 1.125f, reference};
            for (int i = 0; i < frames;) {
                const int n = chunked.ready();
                const float* ahead = chunked.ahead();
                bool one = true;
                for (int k = 0; k < n; ++k) {
                    const float want = plain.next();
                    plain.advance();
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(ahead[k]), std::bit_cast<std::uint32_t>(want))
                        << "frame " << i + k;
                    one = one && std::bit_cast<std::uint32_t>(ahead[k]) == std::bit_cast<std::uint32_t>(ahead[0]);
                }
                if (chunked.evenAhead()) {
                    EXPECT_TRUE(one) << "chunk at " << i;
                }
                chunked.skip(n);
                i += n;
            }
        }
    // The chunks of a held pitch are even; a chunk with a step in it is not.
    const std::vector<float> stepped = cases[3].input;
    ChunkedPitch chunked(stepped.data(), int(stepped.size()), 1.0f, 0.0f);
    chunked.ready();
    EXPECT_TRUE(chunked.evenAhead());
    chunked.skip(ChunkedPitch::Chunk);
    chunked.ready();
    EXPECT_FALSE(chunked.evenAhead());
}

// The sums of moving steps: where sums() admits a run its positions are the
// serial loop's, bit for bit, and the one after the last too; where it
// refuses, a serial sum rounds, a step is not a positive normal float or
// the position lies below zero, but for runs it leaves to the serial loop
// by its bound on the steps' lowest bits (whole steps far above their
// lowest possible bit). Runs of every length up to a chunk, so the four at
// a time and the frames after them both count.
TEST(SteadySteps, MovingStepsSumAsTheSerialLoopSums) {
    enum Outcome { Admitted, Rounds, NoStep, Cautious };
    struct Case {
        const char* what;
        double p;
        float (*step)(int k);
        Outcome outcome;
    };
    const Case cases[] = {
        {"vibrato", 1199.5, [](int k) { return float(1.06 * std::exp2(0.02 * std::sin(0.3 * k))); }, Admitted},
        {"vibrato from zero", 0.0, [](int k) { return float(0.9 + 0.1 * std::sin(0.7 * k)); }, Admitted},
        {"glide", 1023.75, [](int k) { return float(0.5 + k / 40.0); }, Admitted},
        {"low bits across a binade", 1024.0 - 0x1p-30, [](int k) { return 1.0f + float(k) * 0x1p-20f; }, Admitted},
        {"tiny steps", 0x1p-80, [](int k) { return 0x1p-100f * float(k + 1); }, Admitted},
        {"steps below the position's last bit", 3.0, [](int k) { return 0x1p-60f * float(k + 1); }, Rounds},
        {"far up", 0x1p52 - 8.0, [](int k) { return 1.25f + float(k % 3) * 0.25f; }, Rounds},
        {"whole steps far up", 0x1p40, [](int) { return 1.0f; }, Cautious},
        {"a zero step", 10.0, [](int k) { return k == 5 ? 0.0f : 1.5f; }, NoStep},
        {"a negative step", 10.0, [](int k) { return k == 2 ? -1.0f : 1.5f; }, NoStep},
        {"not a number", 10.0, [](int k) { return k == 6 ? std::nanf("") : 1.5f; }, NoStep},
        {"infinity", 10.0, [](int k) { return k == 0 ? std::numeric_limits<float>::infinity() : 1.5f; }, NoStep},
        {"a subnormal step", 10.0, [](int k) { return k == 3 ? 0x1p-140f : 1.5f; }, NoStep},
        {"below zero", -2.5, [](int) { return 1.25f; }, NoStep},
        {"negative zero", -0.0, [](int) { return 1.25f; }, NoStep},
        {"not a number from", std::nan(""), [](int) { return 1.25f; }, NoStep},
    };
    for (const Case& c : cases)
        for (int n = 1; n <= 64; ++n) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << n << " steps");
            std::vector<float> steps;
            for (int k = 0; k < n; ++k) steps.push_back(c.step(k));
            // The serial loop's sums, and whether one of them rounds.
            std::vector<double> serial{c.p};
            bool rounded = false, positive = c.p >= 0 && !std::signbit(c.p);
            long double exact = c.p;
            for (float s : steps) {
                positive = positive && std::isnormal(s) && s > 0;
                exact += (long double)s;
                serial.push_back(serial.back() + double(s));
                rounded = rounded || (long double)serial.back() != exact;
            }
            std::vector<double> ps(std::size_t(n), -1.0);
            double end = -1.0;
            const bool admitted = SteadySteps::sums(c.p, steps.data(), n, ps.data(), end);
            if (admitted) {
                for (int k = 0; k < n; ++k)
                    ASSERT_TRUE(sameDouble(ps[std::size_t(k)], serial[std::size_t(k)])) << "position " << k;
                EXPECT_TRUE(sameDouble(end, serial.back()));
                EXPECT_FALSE(rounded);
            }
            // Where a case can first refuse depends on its steps; a run that
            // is admitted must be one that needs it, and a refusal must have
            // its reason.
            switch (c.outcome) {
            case Admitted: EXPECT_TRUE(admitted); break;
            case Rounds: EXPECT_TRUE(admitted || rounded); break;
            case NoStep: EXPECT_EQ(admitted, positive && !rounded); break;
            case Cautious: EXPECT_FALSE(admitted); break;
            }
        }
    // The runs that round do so within the table, or the case proves nothing.
    std::vector<float> low(64);
    for (int k = 0; k < 64; ++k) low[std::size_t(k)] = 0x1p-60f * float(k + 1);
    std::vector<double> ps(64);
    double end;
    EXPECT_FALSE(SteadySteps::sums(3.0, low.data(), 64, ps.data(), end));
}

namespace {

// What straight_positions does frame by frame: each frame taken while its
// position lies below `until` and its step leads on to below `high`, in
// calls of up to `limit` frames.
SteppedRun serialPositions(const std::vector<float>& steps, double pos, double until, double high, int limit,
                           int frames) {
    SteppedRun r;
    bool stopped = false;
    int done = 0, at = 0;
    while (done < frames && !stopped) {
        const int want = std::min(limit, frames - done);
        int m = 0;
        while (m < want) {
            const float step = steps[std::size_t(at)];
            const double next = pos + double(step);
            if (!(pos < until) || !(next < high && next >= pos)) {
                stopped = true;
                break;
            }
            r.ps.push_back(pos);
            r.took.push_back(step);
            pos = next;
            ++at;
            ++m;
        }
        r.counts.push_back(m);
        done += m;
    }
    r.pos = pos;
    r.at = at;
    return r;
}

} // namespace

// Moving steps (a vibrato, a glide, a pitch that moves within a chunk, steps
// that are not positive) take the frames the frame-by-frame loop takes, at
// its positions, and stop where it stops: bounds inside a chunk, on a
// position exactly, at the start and never; chunks that end inside a call.
TEST(SteadySteps, MovingStepsStopWhereTheSerialLoopStops) {
    struct Steps {
        const char* what;
        float (*step)(int k);
    };
    const Steps tables[] = {
        {"vibrato", [](int k) { return float(1.06 * std::exp2(0.03 * std::sin(0.2 * k))); }},
        {"glide", [](int k) { return float(0.5 + k / 200.0); }},
        {"held, then moving", [](int k) { return k < 40 ? 1.25f : float(1.25 + 0.01 * (k - 40)); }},
        {"a zero step", [](int k) { return k == 77 ? 0.0f : float(0.75 + 0.001 * k); }},
        {"not a number", [](int k) { return k == 100 ? std::nanf("") : float(1.5 - 0.001 * k); }},
        {"steps below the position's last bit", [](int k) { return 0x1p-50f * float(k + 1); }},
    };
    const double positions[] = {0.0, 1199.5, 1024.0 - 0x1p-43, 0x1p31 - 100.125};
    int summed = 0, total = 0;
    for (const Steps& t : tables)
        for (const double p0 : positions) {
            std::vector<float> table;
            for (int k = 0; k < 400; ++k) table.push_back(t.step(k));
            const std::vector<double> serial = serialPositions(table, p0, HUGE_VAL, HUGE_VAL, 300, 300).ps;
            // A zero step or one that is not a number ends the free run early.
            auto at = [&](std::size_t k) { return serial[std::min(k, serial.size() - 1)]; };
            const double bounds[] = {at(10) + 0.3, at(37), at(200) + 0.7, p0, HUGE_VAL};
            for (const double until : bounds)
                for (const double high : bounds)
                    for (const int chunk : {64, 7})
                        for (const int limit : {64, 13}) {
                            if (!(p0 < until)) continue;
                            SCOPED_TRACE(testing::Message() << t.what << std::hexfloat << ", p " << p0 << " until "
                                                            << until << " high " << high << std::dec << " chunk "
                                                            << chunk << " limit " << limit);
                            const SteppedRun slow = serialPositions(table, p0, until, high, limit, 300);
                            const SteppedRun fast = stepPositions({table, chunk, false}, p0, until, high, limit, 300);
                            ASSERT_EQ(fast.counts, slow.counts);
                            ASSERT_EQ(fast.ps.size(), slow.ps.size());
                            for (std::size_t k = 0; k < fast.ps.size(); ++k)
                                ASSERT_TRUE(sameDouble(fast.ps[k], slow.ps[k])) << "frame " << k;
                            EXPECT_TRUE(sameDouble(fast.pos, slow.pos));
                            EXPECT_EQ(fast.at, slow.at);
                            EXPECT_EQ(fast.took.size(), slow.took.size());
                            for (std::size_t k = 0; k < std::min(fast.took.size(), slow.took.size()); ++k)
                                ASSERT_EQ(std::bit_cast<std::uint32_t>(fast.took[k]),
                                          std::bit_cast<std::uint32_t>(slow.took[k]));
                            ++total;
                            double ps[64], end;
                            summed += SteadySteps::sums(p0, table.data(), 64, ps, end);
                        }
        }
    // A third of the table or more goes the summed way (the rest rounds or
    // meets a step that is not above zero), or the comparison proves little.
    EXPECT_GT(summed, total / 3);
}
