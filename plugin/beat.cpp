#include "plugin/beat.h"

#include <stdexcept>

namespace ZEZuvu {

namespace {

struct Fraction {
    std::uint8_t num, den;
    std::string_view names[3];
};

constexpr Fraction fractions[15] = {
    {16, 1, {"16/1.", "16/1", "16/1T"}},     {8, 1, {"8/1.", "8/1", "8/1T"}},
    {4, 1, {"4/1.", "4/1", "4/1T"}},         {2, 1, {"2/1.", "2/1", "2/1T"}},
    {1, 1, {"1/1.", "1/1", "1/1T"}},         {3, 4, {"3/4.", "3/4", "3/4T"}},
    {2, 3, {"2/3.", "2/3", "2/3T"}},         {1, 2, {"1/2.", "1/2", "1/2T"}},
    {1, 3, {"1/3.", "1/3", "1/3T"}},         {1, 4, {"1/4.", "1/4", "1/4T"}},
    {1, 8, {"1/8.", "1/8", "1/8T"}},         {1, 16, {"1/16.", "1/16", "1/16T"}},
    {1, 32, {"1/32.", "1/32", "1/32T"}},     {1, 64, {"1/64.", "1/64", "1/64T"}},
    {1, 128, {"1/128.", "1/128", "1/128T"}},
};

} // namespace

std::array<BeatTraits::Info, BeatTraits::Count> const& BeatTraits::table() {
    static const auto t = [] {
        std::array<Info, Count> a{};
        std::uint8_t i = 0;
        for (Fraction const& f : fractions) {
            for (int type = 0; type < 3; ++type, ++i) {
                double factor = double(f.den) / (double(f.num) * 240.0);
                if (type == Dotted) factor *= 2.0 / 3.0;
                if (type == Triplet) factor *= 3.0 / 2.0;
                a[i] = Info{float(factor), f.num, f.den, i, Type(type), f.names[type]};
            }
        }
        a[Unsynced] = Info{0.0f, 0, 0, Unsynced, Straight, "--"};
        return a;
    }();
    return t;
}

std::uint8_t detail::find_beat(unsigned numerator, unsigned denominator, BeatTraits::Type type,
                               std::uint8_t const* order, std::size_t count) {
    auto const& t = BeatTraits::table();
    for (std::size_t i = 0; i < count; ++i) {
        auto const& e = t[order[i]];
        if (e.numerator == numerator && e.denominator == denominator && e.type == type) return e.length;
    }
    throw std::invalid_argument("Invalid beat modifiers");
}

} // namespace ZEZuvu
