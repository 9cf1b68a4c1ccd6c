/*
 * Checks how a value is mapped from one range onto another, first in a straight line and then
 * along a power curve. The two small wrappers fix the template arguments, so that the literals in
 * the linear tests convert to the narrow source type.
 */
#include "foundation/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

using KRLib::Math::remap;
using KRLib::Math::remap_exp;

float remap8f(std::uint8_t v, std::uint8_t lo, std::uint8_t hi, float a, float b) {
    return remap<float, std::uint8_t>(v, lo, hi, a, b);
}
double remap16d(std::int16_t v, std::int16_t lo, std::int16_t hi, double a, double b) {
    return remap<double, std::int16_t>(v, lo, hi, a, b);
}

TEST(Remap, LinearAndClamped) {
    EXPECT_FLOAT_EQ(remap8f(64, 0, 127, 0.f, 1.f), 64.f / 127.f);
    EXPECT_DOUBLE_EQ(remap16d(200, 0, 127, 0.0, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(remap16d(-5, 0, 127, 0.0, 1.0), 0.0);
    // 64 is halfway through 0 to 128, and halfway from -1 to 1 is 0.
    EXPECT_DOUBLE_EQ(remap16d(64, 0, 128, -1.0, 1.0), 0.0);
    // Same range: the value itself, unclamped.
    EXPECT_DOUBLE_EQ(remap16d(200, 0, 127, 0.0, 127.0), 200.0);
}

TEST(Remap, EmptySourceRangeGivesTheLowTarget) {
    EXPECT_DOUBLE_EQ(remap16d(5, 5, 5, 2.0, 9.0), 2.0);
    EXPECT_FLOAT_EQ(remap8f(0, 7, 7, -1.f, 1.f), -1.f);
}

TEST(RemapExp, ShapesThePosition) {
    // The position in the source range is raised to the exponent before scaling: 0.5 squared is
    // 0.25, and 0.25 of 100 is 25.
    EXPECT_DOUBLE_EQ((remap_exp<double>)(2, 0.5, 0, 1, 0, 100), 25.0);
    EXPECT_EQ((remap_exp<int>)(2, 5, 0, 10, 0, 100), 25);
    EXPECT_EQ((remap_exp<std::int64_t>)(0.5, 3, 0, 4, 0, 10), 8); // 8.66 truncated
    EXPECT_FLOAT_EQ((remap_exp<float>)(1, 20.f, 0.f, 10.f, 0.f, 1.f), 1.f);
}

TEST(RemapExp, NeverNaNAndEmptySourceGivesLowTarget) {
    // The position is -0.25, and a negative base with a fractional exponent gives NaN in std::pow.
    const double below = (remap_exp<double>)(0.5, -0.25, 0, 1, 10, 20);
    EXPECT_FALSE(std::isnan(below));
    EXPECT_DOUBLE_EQ(below, 10.0);
    EXPECT_DOUBLE_EQ((remap_exp<double>)(0.5, -3.0, -1, 1, 0, 1), 0.0);
    EXPECT_DOUBLE_EQ((remap_exp<double>)(-1, 0.0, 0, 1, 0, 1), 1.0); // 0^-1 clamps to 1
    EXPECT_DOUBLE_EQ((remap_exp<double>)(2, 3.0, 3, 3, 4, 8), 4.0);
    EXPECT_EQ((remap_exp<int>)(2, 3, 3, 3, 4, 8), 4);
}

} // namespace
