// Modulation and velocity curves: the computed tables, user steps, rotation,
// text, look-up and the sharing of curves between holders.
#include "plugin/dsp/curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ZEZuvu::Modulation::Curve;

TEST(CurveTables, ComputedShapesHaveTheirPoints) {
    struct Case {
        bool bipolar;
        int shape;
        std::size_t index;
        int want;
    };
    // Linear spreads the 255 values from -127 to 127 over 256 points, so 0 occurs twice: point i
    // holds i - 127 in the lower half and i - 128 in the upper, which makes point 254 read 126.
    const Case cases[] = {
        {true, Linear, 0, -127},   {true, Linear, 1, -126},  {true, Linear, 127, 0},   {true, Linear, 128, 0},
        {true, Linear, 254, 126},  {true, Linear, 255, 127}, {true, Exponential2, 64, -31},
        {true, Exponential2, 191, 31}, {true, Logarithmic3, 127, -1}, {true, Logarithmic3, 128, 1},
        {true, InverseExponential1, 64, 47}, {true, InverseExponential1, 191, -47},
        {false, Inverse, 0, 127},  {false, Inverse, 127, 0}, {false, InverseExponential2, 96, 7},
        {false, InverseExponential2, 126, 0},
    };
    for (auto const& c : cases) {
        // Going through int makes a failure print a number; a signed char would print as a
        // character.
        int got = c.bipolar ? ModMapping(c.shape).table.points[c.index] : VelMapping(c.shape).table.points[c.index];
        EXPECT_EQ(got, c.want) << (c.bipolar ? "bipolar " : "unipolar ") << c.shape << " point " << c.index;
    }
    VelMapping linear(Linear);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(linear.table.points[i], i);
    // The guard sits past the last point as the neighbour to interpolate towards. It is 127 for
    // Inverse too, although that curve ends at 0.
    EXPECT_EQ(ModMapping(Linear).table.guard, 127);
    EXPECT_EQ(VelMapping(Inverse).table.guard, 127);
}

TEST(CurveTables, BipolarInverseShapesAreNegations) {
    for (int shape = Linear; shape <= Logarithmic3; ++shape) {
        // Adding Inverse to a plain shape's number must give its inverted counterpart, so this
        // loop depends on the order of the Shape values.
        ModMapping plain(shape), inverse(shape + Inverse);
        for (std::size_t i = 0; i < 256; ++i)
            ASSERT_EQ(inverse.table.points[i], -plain.table.points[i]) << shape << " " << i;
    }
}

TEST(CurveTables, UserAndOutOfRangeShapes) {
    // curve() turns numbers outside the known shapes into a blank User curve, while the
    // constructor throws for them, as checked at the end.
    for (int shape : {int(User), 15, 99, -1}) {
        auto ref = ModMapping::curve(shape);
        EXPECT_EQ(ref->shape, User);
        EXPECT_TRUE(ref->table.smooth);
        EXPECT_EQ(ref->table.step, 1u);
        EXPECT_EQ(ref->table.guard, 0);
        for (auto p : ref->table.points) ASSERT_EQ(p, 0);
    }
    EXPECT_THROW(ModMapping(15), std::out_of_range);
    EXPECT_THROW(ModMapping(-1), std::out_of_range);
}

TEST(CurveSteps, LoadingStepValuesFillsTheSteps) {
    const std::vector<signed char> steps{10, -10};
    ModMapping hard(User);
    hard.table.smooth = false;
    hard.load_steps(steps);
    // Two steps over 256 points are 128 points wide each. Without smoothing a step holds its value
    // over its whole width, and steps() reads the same list back.
    EXPECT_EQ(hard.table.step, 128u);
    for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(hard.table.points[i], i < 128 ? 10 : -10) << i;
    EXPECT_EQ(hard.steps(), steps);

    ModMapping soft(User);
    soft.load_steps(steps);
    // With smoothing, a step slides towards the next one: from 10 at point 0 to -10 at point 128,
    // so halfway, at point 64, it reads 0.
    EXPECT_EQ(soft.table.points[64], 0);
    // The last step ramps towards the previous last point (0 here).
    EXPECT_EQ(soft.table.points[128], -10);
    // Halfway from -10 to 0.
    EXPECT_EQ(soft.table.points[192], -5);
    EXPECT_EQ(soft.shape, User);

    ModMapping m(User);
    // A list needs at least one step and at most one per point, so 257 is one too many.
    EXPECT_THROW(m.load_steps({}), std::invalid_argument);
    std::vector<signed char> tooMany(257, 1);
    EXPECT_THROW(m.load_steps(tooMany), std::invalid_argument);
}

TEST(CurveSteps, RotationMovesWholeSteps) {
    ModMapping m(Linear);
    // Linear has steps one point wide, so everything moves down by one point and the first value,
    // -127, wraps round to the end.
    m.table.rotate_left(1);
    EXPECT_EQ(m.table.points[0], -126);
    EXPECT_EQ(m.table.points[255], -127);
    m.table.rotate_right(1);
    EXPECT_EQ(ModMapping(Linear), m);

    ModMapping halves(User);
    halves.load_steps(std::vector<signed char>{1, 2});
    ModMapping before = halves;
    // Two steps of 128 points are a full turn, which must change nothing.
    halves.table.rotate_left(2);
    EXPECT_EQ(halves, before);
}

TEST(CurveText, ShapesReadAndWriteTheirNames) {
    struct Case {
        Shape shape;
        std::string text;
    };
    const Case cases[] = {{Inherit, "Inherit"}, {Linear, "Linear"}, {Exponential3, "Exponential 3"},
                          {InverseLogarithmic2, "Inverse Logarithmic 2"}, {User, "User"}};
    for (auto const& c : cases) {
        std::ostringstream out;
        out << c.shape;
        EXPECT_EQ(out.str(), c.text);
        // Names contain spaces, so reading has to take the rest of the line and stop at the line
        // break.
        std::istringstream in(c.text + "\nnext");
        Shape read = Linear;
        in >> read;
        EXPECT_EQ(read, c.shape) << c.text;
    }
    // Names must match exactly, including case and trailing spaces. The exception carries the
    // refused text, and the target keeps its old value.
    for (std::string bad : {"linear", "Linear ", "Exponential", ""}) {
        std::istringstream in(bad);
        Shape s = Exponential1;
        try {
            in >> s;
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (std::invalid_argument const& e) {
            EXPECT_EQ(std::string(e.what()), bad);
        }
        EXPECT_EQ(s, Exponential1);
    }
    std::ostringstream out;
    EXPECT_THROW(out << Shape(20), std::out_of_range);
}

TEST(CurveLookup, InterpolatesBetweenPointsWithinTheRange) {
    ModMapping linear(Linear);
    struct Case {
        float source, want;
    };
    // Sources beyond -1 and 1 are held at the ends. Source 0 lands on position 127.5, between the
    // two middle points, which are both 0.
    const Case bipolar[] = {{-1, -1}, {0, 0}, {1, 1}, {2, 1}, {-3, -1}};
    for (auto const& c : bipolar) EXPECT_NEAR(linear.bipolar_value(c.source), c.want, 1e-6) << c.source;
    // Halfway between points 0 and 1.
    EXPECT_NEAR(linear.map(0.5 / 255), (-127 - 126) / 2.0 / 127, 1e-6);
    // A velocity from 0 to 127 has a point of its own, so 64 reads point 64, scaled by 127.
    VelMapping velocity(Linear);
    EXPECT_FLOAT_EQ(velocity.velocity(127), 1);
    EXPECT_FLOAT_EQ(velocity.velocity(64), 64.f / 127);
    EXPECT_FLOAT_EQ(velocity.velocity(0), 0);
    EXPECT_FLOAT_EQ(VelMapping(Inverse).velocity(127), 0);
}

namespace {

// A bipolar source through a curve as the plain formula reads: the source
// normalised to 0..1, placed on the points, interpolated, scaled back to
// -1..1, all in double.
template <class M>
float bipolarByTheFormula(M const& m, float s) {
    constexpr std::size_t n = M::Table::size;
    const double u = (double(s) + 1) / 2;
    // NaN fails the comparison and so lands on the last point. The max keeps sources below -1 at
    // position 0, so the conversion to an index never sees a negative number.
    const double p = u < 1 ? std::max(u, 0.0) * double(n - 1) : double(n - 1);
    const auto i = static_cast<std::size_t>(p);
    const double f = p - double(i);
    // The guard is only reached at position n - 1, where f is 0, so it keeps the read inside the
    // table without affecting the result.
    const double next = i + 1 < n ? m.table.points[i + 1] : m.table.guard;
    const double y = m.table.points[i] * (1 - f) + next * f;
    if constexpr (M::bipolar) {
        // A point of -128 gives q = -1/254, which is raised to 0 and so reads as -1.
        const double q = (y + 127) / 254;
        return float(q < 1 ? 2 * std::max(q, 0.0) - 1 : 1.0);
    } else {
        // One-sided curves cut negative points off at 0.
        return float(std::clamp(y / 127, 0.0, 1.0));
    }
}

// Sources on both sides of every point position, a stride through all
// floats up to magnitude 1 and a little beyond, and the edges.
std::vector<float> denseSources(std::size_t points) {
    std::vector<float> v;
    for (std::size_t i = 0; i < points; ++i) {
        float s = float(2 * double(i) / double(points - 1) - 1);
        // Steps 24 floats down, then collects 48 on the way up, so the list holds the position
        // itself and its closest neighbours on both sides. Rounding differences between two ways
        // of computing show up there first.
        for (int k = 0; k < 24; ++k) s = std::nextafter(s, -2.f);
        for (int k = 0; k < 48; ++k) v.push_back(s = std::nextafter(s, 2.f));
    }
    // Walks the bit patterns of the positive floats up to 1.125. The odd stride keeps changing the
    // low mantissa bits, and each value is also taken negated.
    for (std::uint32_t b = 0; b <= 0x3F900000u; b += 8191) {
        v.push_back(std::bit_cast<float>(b));
        v.push_back(-std::bit_cast<float>(b));
    }
    const float inf = std::numeric_limits<float>::infinity();
    for (float s : {0.f, -0.f, 1.f, -1.f, std::nextafter(1.f, 2.f), std::nextafter(-1.f, -2.f),
                    std::nextafter(1.f, 0.f), std::nextafter(-1.f, 0.f), std::numeric_limits<float>::denorm_min(),
                    -std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(), 1.5f, -1.5f, inf,
                    -inf, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), std::nanf("")})
        v.push_back(s);
    return v;
}

template <class M>
std::vector<M> curvesToCheck(unsigned seed) {
    std::vector<M> curves;
    for (int shape = Linear; shape < User; ++shape) curves.emplace_back(shape);
    // A fixed seed yields the same curves on every run, so a failure can be repeated.
    std::mt19937 random(seed);
    for (int k = 0; k < 4; ++k) {
        // The reference is only good until the next emplace_back, which may move the vector's
        // contents.
        M& user = curves.emplace_back(User);
        // Covers the full signed char range, including -128, which lies below the -127 that scales
        // to the bottom of the range.
        for (auto& p : user.table.points) p = static_cast<signed char>(int(random() % 256) - 128);
        user.table.guard = static_cast<signed char>(int(random() % 256) - 128);
    }
    // Flat curves hold the result at the limits for every source: 127 gives exactly the top, -128
    // has to be clamped.
    for (int extreme : {127, -128}) {
        M& flat = curves.emplace_back(User);
        for (auto& p : flat.table.points) p = static_cast<signed char>(extreme);
        flat.table.guard = static_cast<signed char>(extreme);
    }
    return curves;
}

template <class M>
void expectBipolarValuesOfTheFormula(unsigned seed) {
    const auto sources = denseSources(M::Table::size);
    for (M const& curve : curvesToCheck<M>(seed)) {
        std::size_t wrong = 0;
        for (float s : sources) {
            const float got = curve.bipolar_value(s), want = bipolarByTheFormula(curve, s);
            // Comparing bits tells -0 from 0 and lets a NaN equal itself. The counter only moves
            // on a mismatch, so all of them are counted while just the first five are printed.
            if (std::bit_cast<std::uint32_t>(got) != std::bit_cast<std::uint32_t>(want) && wrong++ < 5)
                ADD_FAILURE() << "shape " << curve.shape << " source " << std::hexfloat << s << ": " << got
                              << " instead of " << want;
        }
        EXPECT_EQ(wrong, 0u) << "shape " << curve.shape;
    }
}

} // namespace

// Rows map their sources every sub-block, by a shorter road than the
// formula; every bit of the result must be the formula's.
TEST(CurveLookup, BipolarValuesAreThoseOfTheFormulaToTheBit) {
    // The two types take different branches of the formula: ModMapping is bipolar, VelMapping is
    // not.
    expectBipolarValuesOfTheFormula<ModMapping>(11);
    expectBipolarValuesOfTheFormula<VelMapping>(12);
}

TEST(CurveSharing, CurvesAreSharedUntilEdited) {
    ModCurveRef user(ModMapping::curve(User));
    ModCurveRef copy = user;
    EXPECT_EQ(copy.get(), user.get());
    // Two refs hold this curve, so writable() first gives copy one of its own; user keeps its 0 at
    // point 3.
    writable(copy).table.points[3] = 42;
    EXPECT_NE(copy.get(), user.get());
    EXPECT_EQ(user->table.points[3], 0);
    EXPECT_EQ(copy->table.points[3], 42);
    for (int shape = Linear; shape < User; ++shape) {
        EXPECT_EQ(ModMapping::computed(shape)->shape, shape);
        EXPECT_TRUE(*ModMapping::computed(shape) == ModMapping(shape)) << shape;
    }
    // User has no computed table, so the request falls back to the linear curve.
    EXPECT_EQ(ModMapping::computed(User), ModMapping::linear());

    ModCurveRef linear(ModMapping::curve(Linear));
    ModCurveRef shared = linear;
    EXPECT_EQ(shared.get(), linear.get());
    // The two refs here are its only holders.
    EXPECT_EQ(linear->refcount(), 2);
    EXPECT_TRUE(same_curve(linear, shared));
    // A Linear curve fetched separately counts as the same, but an empty ref does not.
    EXPECT_TRUE(same_curve(linear, ModCurveRef(ModMapping::curve(Linear))));
    EXPECT_FALSE(same_curve(linear, ModCurveRef()));
}

TEST(CurveSharing, EditingASharedComputedCurveLeavesTheOtherHoldersAlone) {
    ModCurveRef a(ModMapping::linear());
    ModCurveRef b = a;
    // linear() hands out one curve to everyone who asks, so writing without a copy would bend it
    // for all of them.
    ModMapping& mine = writable(b);
    mine.table.points[0] = 5;
    mine.shape = User;
    EXPECT_EQ(ModMapping::linear()->table.points[0], -127);
    EXPECT_EQ(a.get(), ModMapping::linear());
    EXPECT_NE(b.get(), a.get());
    // A curve held once is edited in place.
    ModMapping* before = b.get();
    writable(b).table.points[1] = 6;
    EXPECT_EQ(b.get(), before);
    ModCurveRef empty;
    // An empty ref is given a Linear curve to edit, so writable() can always return a reference.
    EXPECT_EQ(writable(empty).shape, Linear);
}

TEST(CurveEquality, ComparesShapeStepsSmoothingAndPointsButNotTheGuard) {
    ModMapping a(Linear), b(Linear);
    // The guard never carries weight in a look-up, so curves that differ only there map alike.
    b.table.guard = 3;
    EXPECT_EQ(a, b);
    b.table.smooth = false;
    EXPECT_FALSE(a == b);
    ModMapping c(Linear);
    // Point 200 of Linear is 72, so setting it to 0 is a real change. c is fresh because b already
    // differs in smoothing.
    c.table.points[200] = 0;
    EXPECT_FALSE(a == c);
}
