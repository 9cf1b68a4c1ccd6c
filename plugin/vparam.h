/*
 * Gives parameters of different types one interface and converts between their values, variants
 * and normalized positions. _VParamImpl supplies it for a bounded parameter: its value setter
 * narrows the variant with from_variant and then applies P::clamp, while its normalized setter
 * interpolates between the bounds first. RemappedParam sits on top and bends both views through a
 * curve, so what is stored in the base differs from what value() reports.
 */
#pragma once
// The type-free view of a typed parameter, through which the host, the editor
// and the automation map see every tunable value: a value variant, a range
// description, a normalized 0..1 position and the text form.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace ZEZuvu {

using ValueVariant = std::variant<std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t, std::uint32_t,
                                  std::int64_t, std::uint64_t, float, double>;

class VParam {
public:
    enum Kind : int { Continuous = 0, Integer = 1, Enumeration = 2, Boolean = 3 };
    struct Info {
        ValueVariant min, max, def;
        int steps = 100;
        int kind = Continuous;
    };

    virtual ~VParam() = default;
    virtual std::unique_ptr<VParam> copy() const = 0;
    virtual std::string_view name() const = 0;
    virtual ValueVariant value() const = 0;
    virtual ValueVariant default_value() const = 0;
    virtual void value(ValueVariant const& v) = 0;
    virtual Info info() const = 0;
    virtual double normalized() const = 0;
    virtual void normalized(double x) = 0;
    virtual double normalized_default() const = 0;
    virtual void print(std::ostream& out) const;
    virtual void read(std::istream& in);

    operator ValueVariant() const { return value(); }
    VParam& operator=(ValueVariant const& v) {
        value(v);
        return *this;
    }
    // Variants compare by alternative first, so an int32 5 and a float 5 are unequal.
    bool operator==(VParam const& o) const { return this == &o || value() == o.value(); }

    friend std::ostream& operator<<(std::ostream& out, VParam const& p) {
        p.print(out);
        return out;
    }
    friend std::istream& operator>>(std::istream& in, VParam& p) {
        p.read(in);
        return in;
    }
};

namespace detail {

// Converts any alternative to T; the caller clamps.
template <typename T>
T from_variant(ValueVariant const& v) {
    // Saturates instead of wrapping when T is an integer type: for uint8, an int32 300 becomes 255
    // and -5 becomes 0.
    return std::visit(
        [](auto x) -> T {
            if constexpr (std::is_integral_v<T> && std::is_floating_point_v<decltype(x)>) {
                double d = std::trunc(double(x));
                // The negated comparison also catches NaN, which fails every ordered test and so
                // yields the lowest value.
                if (!(d >= double(std::numeric_limits<T>::lowest()))) return std::numeric_limits<T>::lowest();
                if (!(d <= double(std::numeric_limits<T>::max()))) return std::numeric_limits<T>::max();
                return T(d);
            } else if constexpr (std::is_integral_v<T> && std::is_integral_v<decltype(x)>) {
                using Wide = std::conditional_t<std::is_signed_v<decltype(x)>, long long, unsigned long long>;
                Wide w = Wide(x);
                // These comparisons go by mathematical value; a plain < would convert -1 to a huge
                // unsigned number and miss the lower limit.
                if (std::cmp_less(w, std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
                if (std::cmp_greater(w, std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
                return T(w);
            } else {
                return T(x);
            }
        },
        v);
}

template <typename T>
constexpr int kind_of() {
    // This test has to come first, since bool counts as an integral type too.
    if constexpr (std::is_same_v<T, bool>) return VParam::Boolean;
    else if constexpr (std::is_integral_v<T>) return VParam::Integer;
    else return VParam::Continuous;
}

} // namespace detail

// Curve that maps a position p to the linear position p to the power N.
template <int N>
struct RemapExp {
    static double to_linear(double p) { return std::pow(p, N); }
    // Undoes to_linear for positions in 0..1: with N = 2, 0.5 maps to 0.25 and back to 0.5.
    static double from_linear(double l) { return std::pow(l, 1.0 / N); }
};

// The VParam of a bounded typed parameter P held as H (P or P&).
template <typename P, typename H = P>
class _VParamImpl : public VParam {
public:
    using T = typename P::value_type;
    using B = typename P::bounds;
    // Variants have no bool alternative: booleans travel as uint8.
    using Stored = std::conditional_t<std::is_same_v<T, bool>, std::uint8_t, T>;

    // With H = P& only a reference is held, so the caller's parameter must outlive this object.
    _VParamImpl(H param, std::string name) : param_(param), name_(std::move(name)) {}

    // With H = P& the copy refers to the same parameter, and setting one changes both; with H = P
    // it holds a value of its own.
    std::unique_ptr<VParam> copy() const override { return std::make_unique<_VParamImpl>(param_, name_); }
    std::string_view name() const override { return name_; }
    ValueVariant value() const override { return Stored(T(param_)); }
    ValueVariant default_value() const override { return Stored(B::def); }
    // Not-a-number never reaches a setting: processors would spread it.
    void value(ValueVariant const& v) override {
        // Only NaN differs from itself. Without this return, from_variant would turn it into the
        // lowest value of an integer type.
        if (std::visit([](auto x) { return x != x; }, v)) return;
        param_ = P::clamp(T(detail::from_variant<Stored>(v)));
    }
    Info info() const override {
        int kind = detail::kind_of<T>();
        // An integer range counts its intervals, not its values: 0..127 gives 127.
        int steps = kind == Boolean ? 2 : kind == Integer ? int(B::max - B::min) : 100;
        return {Stored(B::min), Stored(B::max), Stored(B::def), steps, kind};
    }
    double normalized() const override { return position(T(param_)); }
    void normalized(double x) override {
        if (std::isnan(x)) return; // a host's NaN leaves the value as it was
        x = std::clamp(x, 0.0, 1.0);
        double v = double(B::min) + x * (double(B::max) - double(B::min));
        // The top position takes the maximum directly, so that rounding in the sum cannot leave an
        // integer type one below it. Between the ends, 0.55 on 0..10 gives 5.5 and is stored as 5.
        T t = x >= 1 ? B::max : T(v); // integer types truncate toward zero
        param_ = P::clamp(t);
    }
    double normalized_default() const override { return position(B::def); }
    void print(std::ostream& out) const override { out << P(T(param_)); }
    void read(std::istream& in) override {
        // Parsing goes into a temporary that starts at the current value, so failed input never
        // touches the held parameter.
        P p{T(param_)};
        in >> p;
        if (!in.fail()) param_ = P::clamp(T(p));
    }

    H& param() { return param_; }

private:
    static double position(T v) {
        double span = double(B::max) - double(B::min);
        // Equal bounds would otherwise divide zero by zero.
        if (span == 0) return 0;
        return std::clamp((double(v) - double(B::min)) / span, 0.0, 1.0);
    }
    H param_;
    std::string name_;
};

// A VParam whose normalized and value views pass through the curve R.
template <typename VP, typename R>
class RemappedParam : public VP {
public:
    using VP::VP;
    // Without this override a copy would be a plain VP and lose the curve.
    std::unique_ptr<VParam> copy() const override { return std::make_unique<RemappedParam>(*this); }
    // The base holds the linear position. With N = 2 and bounds 0..100, normalized(0.5) stores 25,
    // this returns 0.5 again and value() reports 50, while print, which is not overridden here,
    // still writes 25.
    double normalized() const override { return R::from_linear(VP::normalized()); }
    void normalized(double p) override { VP::normalized(R::to_linear(std::clamp(p, 0.0, 1.0))); }
    double normalized_default() const override { return R::from_linear(VP::normalized_default()); }
    ValueVariant value() const override { return remap(VP::normalized()); }
    ValueVariant default_value() const override { return remap(VP::normalized_default()); }
    // Inverse of value(): in the same example, setting 50 gives p = 0.5, linear 0.25 and a stored
    // 25.
    void value(ValueVariant const& v) override {
        auto i = VP::info();
        double lo = detail::from_variant<double>(i.min), hi = detail::from_variant<double>(i.max);
        double x = detail::from_variant<double>(v);
        // Values outside the bounds land on the nearer end, and equal bounds give position 0
        // instead of a division by zero.
        double p = hi == lo ? 0 : std::clamp((x - lo) / (hi - lo), 0.0, 1.0);
        VP::normalized(R::to_linear(p));
    }

private:
    ValueVariant remap(double linear) const {
        auto i = VP::info();
        double lo = detail::from_variant<double>(i.min), hi = detail::from_variant<double>(i.max);
        // Starting from def fixes the alternative; the visit below overwrites the number but keeps
        // the type, so callers get the same alternative as in info().
        ValueVariant r = i.def;
        double x = lo + (hi - lo) * R::from_linear(linear);
        std::visit([&](auto& alt) { alt = detail::from_variant<std::decay_t<decltype(alt)>>(x); }, r);
        return r;
    }
};

} // namespace ZEZuvu
