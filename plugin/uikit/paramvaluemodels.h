#pragma once
// Number models over plug-in parameters, so that sliders, knobs, menus and
// labelled widgets edit typed parameters (numbers with units, enumerations,
// tempo-synced lengths, times) and variant parameters directly. A model
// maps the parameter's value to integer positions (a fixed number of steps
// per range for floating-point values) and its value to a Value holding the
// parameter type itself, whose text is the parameter's text with its units.
// Editors wrap them in polling models so that changes made elsewhere (host
// automation, undo) reach the widget at the next poll. Main thread only.
#include "plugin/beat.h"
#include "plugin/enumnames.h"
#include "plugin/param.h"
#include "plugin/vparam.h"
#include "ui/menu.h"
#include "ui/valuemodel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <istream>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace ZEZuvu {

// Text and equality of enumeration values and tempo-synced lengths, so that
// a Value holding one prints its name and compares by value.
template <EnumTable const& (*Table)()>
bool operator==(EnumParam<Table> const& a, EnumParam<Table> const& b) {
    return a.value() == b.value();
}
template <EnumTable const& (*Table)()>
std::ostream& operator<<(std::ostream& out, EnumParam<Table> const& p) {
    return out << p.name();
}
template <EnumTable const& (*Table)()>
std::istream& operator>>(std::istream& in, EnumParam<Table>& p) {
    std::string text, word;
    while (in >> word) text += (text.empty() ? "" : " ") + word;
    try {
        p.parse(text);
        in.clear(in.rdstate() & ~std::ios::failbit);
    } catch (std::exception const&) {
        in.setstate(std::ios::failbit);
    }
    return in;
}
template <typename Index>
std::ostream& operator<<(std::ostream& out, _Beat<Index> const& b) {
    return out << b.beat().name;
}
template <typename Index>
std::istream& operator>>(std::istream& in, _Beat<Index>& b) {
    std::string text;
    if (!(in >> text)) return in;
    for (std::size_t i = 0; i < Index::size; ++i)
        if (_Beat<Index>::name(i) == text) {
            b = _Beat<Index>(Index::at(i));
            return in;
        }
    in.setstate(std::ios::failbit);
    return in;
}

namespace Uix {

namespace detail {

template <typename P>
struct is_enum_param : std::false_type {};
template <EnumTable const& (*Table)()>
struct is_enum_param<EnumParam<Table>> : std::true_type {};
template <typename P>
struct is_beat : std::false_type {};
template <typename Index>
struct is_beat<_Beat<Index>> : std::true_type {};

// Positions per unit of a floating-point parameter, by its traits.
template <typename P>
double float_factor() {
    using B = typename P::bounds;
    using Tr = typename P::traits;
    if constexpr (std::is_same_v<Tr, freq_type> || std::is_same_v<Tr, time_traits> || !B::bounded) {
        return 100;
    } else {
        double const span = double(B::max) - double(B::min);
        if (span == 0) return 1;
        if constexpr (std::is_same_v<Tr, db_type>) return 100000 / span;
        else return 10000 / span;
    }
}

// A floating-point value near `v` that reads back as `pos`. Reading
// truncates, and the division that made `v` lands a hair under the
// position's value often enough (1 / 5000 reads as 0.99999997 positions),
// so the value moves by the fewest steps of its type toward the position;
// where none reads back (a bound, a position the type cannot tell apart),
// `v` stays.
template <typename T, typename Read>
T nearest_reading_back(long long pos, T v, Read read) {
    long long const first = read(v);
    if (first == pos) return v;
    bool const up = first < pos;
    T const towards = up ? std::numeric_limits<T>::infinity() : -std::numeric_limits<T>::infinity();
    T at = v;
    for (int i = 0; i < 4; ++i) {
        at = std::nextafter(at, towards);
        long long const back = read(at);
        if (back == pos) return at;
        if (up ? back > pos : back < pos) break;
    }
    return v;
}

// How a parameter type maps to positions: `plain` is its plain value type.
template <typename P, typename = void>
struct positions;

// Param<T, Traits, Bounds> (Time included).
template <typename P>
struct positions<P, std::void_t<typename P::bounds, typename P::traits>> {
    using T = typename P::value_type;
    using B = typename P::bounds;
    using plain = T;
    static P make_default() { return P(); }
    // Unbounded parameters span their type (integers) or a wide range.
    static long long lo() {
        if constexpr (std::is_same_v<T, bool>) return 0;
        else if constexpr (!B::bounded) {
            if constexpr (std::is_integral_v<T>) return (long long)(std::numeric_limits<T>::lowest());
            else return std::numeric_limits<long long>::min() / 2;
        } else if constexpr (std::is_integral_v<T>) return (long long)(B::min);
        else return (long long)(std::trunc(double(B::min) * float_factor<P>()));
    }
    static long long hi() {
        if constexpr (std::is_same_v<T, bool>) return 1;
        else if constexpr (!B::bounded) {
            if constexpr (std::is_integral_v<T>) {
                if (std::cmp_greater(std::numeric_limits<T>::max(), std::numeric_limits<long long>::max()))
                    return std::numeric_limits<long long>::max();
                return (long long)(std::numeric_limits<T>::max());
            } else return std::numeric_limits<long long>::max() / 2;
        } else if constexpr (std::is_integral_v<T>) return (long long)(B::max);
        else return (long long)(std::trunc(double(B::max) * float_factor<P>()));
    }
    static long long of(P const& p) {
        T const v = p.value();
        if constexpr (std::is_same_v<T, bool>) return v ? 1 : 0;
        else if constexpr (std::is_integral_v<T>) return (long long)(v);
        else return (long long)(std::trunc(double(v) * float_factor<P>()));
    }
    static P at(long long pos) {
        if constexpr (std::is_same_v<T, bool>) return P(pos != 0);
        else if constexpr (std::is_integral_v<T>) {
            long long const l = lo(), h = hi();
            if constexpr (std::is_unsigned_v<T>) {
                if (pos < 0) return P(T(l));
                if (std::cmp_greater(pos, h)) return P(T(h));
            } else {
                if (pos < l) return P(T(l));
                if (pos > h) return P(T(h));
            }
            return P(T(pos));
        } else {
            return P(nearest_reading_back(pos, T(double(pos) / float_factor<P>()), [](T v) { return of(P(v)); }));
        }
    }
    static P plain_value(plain v) { return P(v); }
    static long long default_position() {
        if constexpr (std::is_floating_point_v<T>) return of(P(B::def));
        else return of(P());
    }
};

template <EnumTable const& (*Table)()>
struct positions<EnumParam<Table>> {
    using P = EnumParam<Table>;
    using plain = int;
    static std::size_t count() { return Table().values.size(); }
    static P make_default() { return Table().listed(0) ? P(0) : P(); }
    static long long lo() { return 0; }
    static long long hi() { return (long long)(count()) - 1; }
    static long long of(P const& p) {
        auto const& values = Table().values;
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i] == p.value()) return (long long)(i);
        return (long long)(values.size());
    }
    static P at(long long pos) {
        if (pos < 0 || std::size_t(pos) >= count()) throw std::out_of_range("array::at");
        return P(Table().values[std::size_t(pos)]);
    }
    static P plain_value(int v) { return P(v); }
    static long long default_position() { return of(make_default()); }
};

template <typename Index>
struct positions<_Beat<Index>> {
    using P = _Beat<Index>;
    using plain = typename P::Length;
    static P make_default() { return P(); }
    static long long lo() { return 0; }
    static long long hi() { return (long long)(Index::size) - 1; }
    static long long of(P const& p) {
        for (std::size_t i = 0; i < Index::size; ++i)
            if (Index::at(i) == p.length()) return (long long)(i);
        return (long long)(Index::size);
    }
    static P at(long long pos) {
        if (pos < 0 || std::size_t(pos) >= Index::size) throw std::out_of_range("array::at");
        return P(Index::at(std::size_t(pos)));
    }
    // A length outside the table becomes the list's first entry.
    static P plain_value(plain v) {
        for (std::size_t i = 0; i < Index::size; ++i)
            if (Index::at(i) == v) return P(v);
        return P();
    }
    static long long default_position() { return of(make_default()); }
};

// A parameter whose value is a signed or unsigned byte (not a flag).
template <class P, class = void>
struct byte_valued : std::false_type {};
template <class P>
struct byte_valued<P, std::void_t<typename P::value_type>>
    : std::bool_constant<std::is_integral_v<typename P::value_type> && sizeof(typename P::value_type) == 1 &&
                         !std::is_same_v<typename P::value_type, bool>> {};
} // namespace detail

// The parameter reached through an access: a reference, a reference
// wrapper, a call wrapper returning a reference, a getter and setter pair,
// or the parameter itself held by value.
template <typename A>
class ParamModelBase : public KRUi::NumberModel {
public:
    using access = KRUi::detail::accessor<A>;
    using param_type = typename access::value_type;
    using map = detail::positions<param_type>;

    template <typename U>
    explicit ParamModelBase(U&& a) : access_(std::forward<U>(a)) {}

    using KRUi::NumberModel::value;
    KRUi::Value value() const override { return KRUi::Value(param()); }
    KRUi::Value defaultValue() const override { return KRUi::Value(map::make_default()); }
    // Text that does not read as the parameter is ignored.
    void value0(KRUi::Value const& v) override {
        try {
            if (auto const* p = v.get<param_type>()) return store(*p);
            if (auto const* plain = v.get<typename map::plain>()) return store(map::plain_value(*plain));
            std::string const text = v.text();
            // A whole number typed past a byte takes the nearer end of the
            // range: the stream reads bytes as documents keep them, where
            // "300" wraps to 44, and "8" typed after "127" would wrap to 0.
            if constexpr (detail::byte_valued<param_type>::value) {
                using V = typename param_type::value_type;
                long long typed = 0;
                if (text::wholeDecimal(std::string_view(text), typed)) {
                    using Limits = std::numeric_limits<V>;
                    return store(param_type(V(std::clamp<long long>(typed, Limits::lowest(), Limits::max()))));
                }
            }
            param_type p = param();
            std::istringstream in(text);
            in >> p;
            if (in.fail()) return;
            store(p);
        } catch (std::exception const&) {
        }
    }

    param_type param() const { return access::read(access_); }

protected:
    void store(param_type const& p) { access::write(access_, p); }

private:
    A access_;
};

// The second argument only tells instances apart.
template <typename A, typename Tag = void>
class ParamModel : public ParamModelBase<A> {
public:
    using Base = ParamModelBase<A>;
    using map = typename Base::map;
    using Base::Base;

    using KRUi::NumberModel::typeValue;
    long long minValue() const override { return map::lo(); }
    long long maxValue() const override { return map::hi(); }
    long long defaultTypeValue() const override { return map::default_position(); }
    long long typeValue() const override { return map::of(this->param()); }
    void typeValue0(long long pos) override { this->store(map::at(pos)); }
};

template <typename P>
auto param_model(P& p) {
    return std::make_shared<ParamModel<P&>>(p);
}

// A variant parameter as a Value: equal when it is the same parameter; its
// text is the parameter's text.
struct VParamRef {
    VParam const* param = nullptr;
    bool operator==(VParamRef const& o) const { return param == o.param; }
    friend std::ostream& operator<<(std::ostream& out, VParamRef const& r) {
        if (r.param) r.param->print(out);
        return out;
    }
};

class VParamModel : public KRUi::NumberModel {
public:
    // Polling compares positions: the value names the parameter and never differs.
    static constexpr bool polled_by_position = true;

    using KRUi::NumberModel::value;
    using KRUi::NumberModel::typeValue;
    KRUi::Value value() const override { return KRUi::Value(VParamRef{&param()}); }
    // The default as the value variant; it has no text form.
    KRUi::Value defaultValue() const override { return KRUi::Value(param().default_value()); }
    void value0(KRUi::Value const& v) override;
    long long minValue() const override { return position(param().info().min); }
    long long maxValue() const override { return position(param().info().max); }
    long long defaultTypeValue() const override { return position(param().info().def); }
    long long typeValue() const override { return position(param().value()); }
    void typeValue0(long long pos) override;

    virtual VParam const& param() const = 0;
    virtual VParam& param() = 0;

    // A value variant as a position: integers as they are, floating point
    // times the parameter's steps per unit, truncated.
    long long position(ValueVariant const& v) const;
};

// Over a reference to a variant parameter (P = VParam&, or any VParam
// subclass reference), or a variant parameter held by value.
template <typename P>
class VParamModelImpl : public VParamModel {
public:
    template <typename U>
    explicit VParamModelImpl(U&& p) : param_(std::forward<U>(p)) {}
    VParam const& param() const override { return param_; }
    VParam& param() override { return param_; }

private:
    P param_;
};

inline auto vparam_model(VParam& p) { return std::make_shared<VParamModelImpl<VParam&>>(p); }

// A menu of an enumeration's values, or of tempo-synced lengths laid out
// column by column (dotted, plain, triplet).
class EnumMenu : public KRUi::Menu {
public:
    template <typename P>
    EnumMenu(std::shared_ptr<KRUi::ValueModel> model, P const& type, unsigned chars, KRUi::StyleFlags flags)
        : EnumMenu(std::move(model), KRLib::Ref<KRUi::Component>(), type, chars, flags) {}
    template <typename P>
    EnumMenu(std::shared_ptr<KRUi::ValueModel> model, KRLib::Ref<KRUi::Component> content, P const&, unsigned chars,
             KRUi::StyleFlags flags)
        : KRUi::Menu(std::move(model), {}, std::move(content), chars, flags) {
        addItems<P>();
    }

    // Entries per column of the length menus.
    static constexpr std::size_t BeatColumn = 15;

private:
    template <typename P>
    void addItems() {
        using map = detail::positions<P>;
        if constexpr (detail::is_beat<P>::value) {
            std::size_t const n = std::size_t(map::hi() + 1);
            bool const unsynced = n > 0 && map::at(0).length() == BeatTraits::Unsynced;
            std::size_t const first = unsynced ? 1 : 0;
            for (std::size_t c = 0; c < 3; ++c) {
                if (unsynced) addEntry(map::at(0));
                for (std::size_t i = first + c; i < n; i += 3) addEntry(map::at((long long)(i)));
            }
        } else {
            for (long long i = map::lo(); i <= map::hi(); ++i) addEntry(map::at(i));
        }
    }
    template <typename P>
    void addEntry(P const& p) {
        int raw = 0;
        if constexpr (detail::is_beat<P>::value) raw = p.length();
        else raw = p.value();
        add(KRUi::Menu::Item(KRUi::Value(p), KRUi::Tag(raw)));
    }
};

// The level meter's scale: a gain parameter's positions (50000 per unit)
// as meter positions 0..100000 over -60 dB to `max_db`.
template <int N>
struct VURemap {
    static constexpr int max_db = N == 2 ? 6 : 0;
    static long long from(long long position) {
        double const gain = double(position) / 50000;
        double const level = gain < 0.000001 ? 0 : std::max(20 * std::log10(gain), -60.0) + 60;
        return (long long)(std::trunc(level / (max_db + 60) * 100000));
    }
    static long long from(KRUi::NumberModel const&, long long position) { return from(position); }
    static long long to(long long meter) {
        double const gain = std::pow(10.0, ((max_db + 60) * double(meter) / 100000 - 60) / 20);
        return (long long)(std::trunc(gain * 50000));
    }
    // As the toolkit's remapped number model calls it: reading passes
    // through `inverse`, writing through `forward`.
    long long inverse(long long position, long long, long long) const { return from(position); }
    long long forward(long long meter, long long, long long) const { return to(meter); }
};

} // namespace Uix
} // namespace ZEZuvu
