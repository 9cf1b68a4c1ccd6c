#pragma once
// Constant window tables: N floats that a window rule gives for the indices
// 0 .. N - 1, computed by the compiler and kept as read-only data, so no
// render path ever evaluates a cosine for a window.
#include <cstddef>
#include <utility>

namespace KRLib::Math {

namespace detail {

constexpr double Pi = 3.141592653589793238462643383279502884;

// Taylor series for |x| <= pi / 4, where 14 terms are exact to the last bit
// of a double.
constexpr double sinSeries(double x) noexcept {
    double term = x, sum = x;
    for (int n = 1; n < 14; ++n) {
        term *= -x * x / double((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}
constexpr double cosSeries(double x) noexcept {
    double term = 1, sum = 1;
    for (int n = 1; n < 14; ++n) {
        term *= -x * x / double((2 * n - 1) * (2 * n));
        sum += term;
    }
    return sum;
}

// cos(2 pi i / n), reduced to an octant with exact integer arithmetic.
constexpr double cosTurn(std::size_t i, std::size_t n) noexcept {
    const std::size_t e = 8 * (i % n);
    const std::size_t octant = e / n, r = e % n;
    double c, s; // cosine and sine of the angle within the quadrant
    if (octant % 2 == 0) {
        const double a = Pi / 4 * double(r) / double(n);
        c = cosSeries(a);
        s = sinSeries(a);
    } else {
        const double b = Pi / 4 * double(n - r) / double(n); // pi/2 minus the angle
        c = sinSeries(b);
        s = cosSeries(b);
    }
    switch (octant / 2) {
    case 0: return c;
    case 1: return -s;
    case 2: return -c;
    default: return s;
    }
}

} // namespace detail

// The periodic Hann window 0.5 - 0.5 cos(2 pi i / N): 0 at i = 0, 1 at N / 2,
// and w[N - 1] = w[1].
struct HannValue {
    static constexpr double value(std::size_t i, std::size_t n) noexcept { return 0.5 - 0.5 * detail::cosTurn(i, n); }
};

template <typename T, typename Rule, typename Seq> struct WindowTable;

template <typename T, typename Rule, std::size_t... I>
struct WindowTable<T, Rule, std::index_sequence<I...>> {
    static constexpr std::size_t N = sizeof...(I);
    static constexpr T value[N] = {T(Rule::value(I, N))...};
};

} // namespace KRLib::Math
