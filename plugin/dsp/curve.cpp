/*
 * Computes the curve shapes' formulas and converts shapes to and from text. Names come from the
 * shared curve_shape table, except Inherit, which both stream operators handle themselves before
 * consulting it.
 */
#include "plugin/dsp/curve.h"

#include "plugin/enumnames.h"

#include <istream>
#include <ostream>
#include <string>

namespace ZEZuvu::Modulation::Curve {

namespace curve_detail {
constexpr double InvEMinus1 = 0.5819767068693265;
constexpr std::string_view InheritName = "Inherit";
} // namespace curve_detail

// Rejects instead of limiting, and Inherit (-1) is rejected too.
Shape clamp(int shape) {
    if (shape < Linear || shape > User) throw std::out_of_range("Invalid curve shape: " + std::to_string(shape));
    return Shape(shape);
}

double shape_value(int shape, double a) {
    using curve_detail::InvEMinus1;
    // Inverse shapes use the plain formula here (8 becomes 1); Stepped reverses the finished
    // points. Each formula maps 0 to 0 and 1 to 1: at 0.5, Exponential2 gives 0.25 and
    // Logarithmic2 0.75.
    switch (shape >= Inverse ? shape - Inverse : shape) {
    case Exponential1: return (std::exp(a) - 1) * InvEMinus1;
    case Exponential2: return a * a;
    case Exponential3: return a * a * a;
    case Logarithmic1: return 1 - (std::exp(1 - a) - 1) * InvEMinus1;
    case Logarithmic2: return 1 - (1 - a) * (1 - a);
    case Logarithmic3: return 1 - (1 - a) * (1 - a) * (1 - a);
    default: return a;
    }
}

std::ostream& operator<<(std::ostream& out, Shape shape) {
    if (shape == Inherit) return out << curve_detail::InheritName;
    return out << tables::curve_shape().name(std::size_t(clamp(shape)));
}

std::istream& operator>>(std::istream& in, Shape& shape) {
    std::string text;
    std::getline(in, text);
    if (text == curve_detail::InheritName) {
        shape = Inherit;
        return in;
    }
    auto const& t = tables::curve_shape();
    for (std::size_t i = 0; i < t.names.size(); ++i)
        if (t.names[i] == text) {
            shape = Shape(t.values[i]);
            return in;
        }
    // A mismatch is reported by this exception, not by the stream's fail bit.
    throw std::invalid_argument(text);
}

} // namespace ZEZuvu::Modulation::Curve
