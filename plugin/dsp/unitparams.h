#pragma once
// The parameters of an effect unit: VParam views bound to the fields of the
// unit's effect, so that a change made through a unit is what every processor
// of that effect reads at its next call.
#include "plugin/beat.h"
#include "plugin/enumnames.h"
#include "plugin/param.h"
#include "plugin/vparam.h"

#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ZEZuvu::FX {

namespace unitparam {

// A typed parameter held as H (the field itself, or a detached copy by
// value); it reports its declared default moved into its bounds.
template <class P, class H>
class Held : public _VParamImpl<P, H> {
    using Base = _VParamImpl<P, H>;

public:
    using Base::Base;
    using Base::normalized;
    using Base::value;
    ValueVariant default_value() const override {
        return typename Base::Stored(P::clamp(P::bounds::def));
    }
    // Not-a-number never reaches a setting: processors would spread it.
    void value(ValueVariant const& v) override {
        if (ZEZuvu::detail::from_variant<double>(v) != ZEZuvu::detail::from_variant<double>(v)) return;
        Base::value(v);
    }
    void normalized(double x) override {
        if (x == x) Base::normalized(x);
    }
    void read(std::istream& in) override {
        auto before = value_of();
        Base::read(in);
        auto after = value_of();
        if (after != after) const_cast<Held*>(this)->param() = P(before);
    }
    double normalized_default() const override {
        double lo = double(P::bounds::min), hi = double(P::bounds::max);
        return hi == lo ? 0 : (double(P::clamp(P::bounds::def)) - lo) / (hi - lo);
    }
    std::unique_ptr<VParam> copy() const override {
        return std::make_unique<Held<P, P>>(P(typename Base::T(value_of())), std::string(this->name()));
    }

protected:
    typename Base::T value_of() const { return typename Base::T(const_cast<Held*>(this)->param()); }
};

// The frequency itself of a remapped frequency parameter.
struct HzAccess {
    virtual int hz() const = 0;
    virtual void hz(int value) = 0;

protected:
    ~HzAccess() = default;
};

// A frequency on the cube-law scale: its variant and normalized values are
// remapped, its text and its stored value stay in hertz.
template <class P, class H>
class Freq : public RemappedParam<Held<P, H>, RemapExp<3>>, public HzAccess {
    using Base = RemappedParam<Held<P, H>, RemapExp<3>>;

public:
    using Base::Base;
    std::unique_ptr<VParam> copy() const override {
        return std::make_unique<Freq<P, P>>(P(this->value_of()), std::string(this->name()));
    }
    int hz() const override { return this->value_of(); }
    void hz(int value) override { this->param() = P(value); }
};

[[noreturn]] void throw_position();
[[noreturn]] void throw_no_match(std::string const& text);
std::string read_line(std::istream& in);

// One value of an enumeration, seen as its position in the enumeration's list.
template <EnumTable const& (*Table)(), class H>
class Enum : public VParam {
public:
    using P = EnumParam<Table>;
    Enum(H p, std::string name) : p_(p), name_(std::move(name)) {}

    std::unique_ptr<VParam> copy() const override { return std::make_unique<Enum<Table, P>>(P(p_), name_); }
    std::string_view name() const override { return name_; }
    ValueVariant value() const override { return std::uint8_t(Table().position(p_.value())); }
    ValueVariant default_value() const override { return std::uint8_t(0); }
    void value(ValueVariant const& v) override { set(ZEZuvu::detail::from_variant<std::int64_t>(v)); }
    Info info() const override {
        return {std::uint8_t(0), std::uint8_t(last()), std::uint8_t(0), int(last()), Enumeration};
    }
    double normalized() const override { return last() ? double(Table().position(p_.value())) / last() : 0; }
    void normalized(double x) override { set(std::int64_t(std::clamp(x, 0.0, 1.0) * double(last()))); }
    double normalized_default() const override { return 0; }
    void print(std::ostream& out) const override { out << p_.name(); }
    void read(std::istream& in) override {
        std::string text = read_line(in);
        auto const& t = Table();
        for (std::size_t i = 0; i < t.names.size(); ++i)
            if (t.names[i] == text) {
                p_.value(t.values[i]);
                return;
            }
        throw_no_match(text);
    }

private:
    static std::size_t last() { return Table().values.size() - 1; }
    void set(std::int64_t position) {
        if (position < 0 || std::size_t(position) > last()) throw_position();
        p_.value(Table().values[std::size_t(position)]);
    }
    H p_;
    std::string name_;
};

// A tempo-synchronised note length, seen as its position in the list of
// lengths of its use.
template <class Index, class H>
class Beat : public VParam {
public:
    using P = _Beat<Index>;
    Beat(H p, std::string name) : p_(p), name_(std::move(name)) {}

    std::unique_ptr<VParam> copy() const override { return std::make_unique<Beat<Index, P>>(P(p_), name_); }
    std::string_view name() const override { return name_; }
    ValueVariant value() const override { return std::uint8_t(position()); }
    ValueVariant default_value() const override { return std::uint8_t(0); }
    void value(ValueVariant const& v) override { set(ZEZuvu::detail::from_variant<std::int64_t>(v)); }
    Info info() const override {
        return {std::uint8_t(0), std::uint8_t(last()), std::uint8_t(0), int(last()), Enumeration};
    }
    double normalized() const override { return double(position()) / double(last()); }
    void normalized(double x) override { set(std::int64_t(std::clamp(x, 0.0, 1.0) * double(last()))); }
    double normalized_default() const override { return 0; }
    void print(std::ostream& out) const override { out << p_.beat().name; }
    void read(std::istream& in) override {
        std::string text = read_line(in);
        for (std::size_t i = 0; i < Index::size; ++i)
            if (P::name(i) == text) {
                p_ = P(Index::at(i));
                return;
            }
        throw_no_match(text);
    }

private:
    static std::size_t last() { return Index::size - 1; }
    std::size_t position() const {
        for (std::size_t i = 0; i < Index::size; ++i)
            if (Index::at(i) == p_.length()) return i;
        return 0;
    }
    void set(std::int64_t position) {
        if (position < 0 || std::size_t(position) > last()) throw_position();
        p_ = P(Index::at(std::size_t(position)));
    }
    H p_;
    std::string name_;
};

} // namespace unitparam

// One parameter of a unit. `hz` reaches the frequency of a remapped
// parameter: clones and presets copy the frequency itself, which the
// remapped integer would round.
struct ParamEntry {
    std::unique_ptr<VParam> vp;
    std::string tooltip;
    unitparam::HzAccess* hz = nullptr;
};

// Builds a unit's parameter list in order from the fields of its effect.
class ParamList {
public:
    template <class T, class Tr, class B>
    void add(Param<T, Tr, B>& p, std::string name, std::string tooltip = {}) {
        push(std::make_unique<unitparam::Held<Param<T, Tr, B>, Param<T, Tr, B>&>>(p, std::move(name)),
             std::move(tooltip));
    }
    template <EnumTable const& (*Table)()>
    void add(EnumParam<Table>& p, std::string name, std::string tooltip = {}) {
        push(std::make_unique<unitparam::Enum<Table, EnumParam<Table>&>>(p, std::move(name)), std::move(tooltip));
    }
    template <class Index>
    void add(_Beat<Index>& p, std::string name, std::string tooltip = {}) {
        push(std::make_unique<unitparam::Beat<Index, _Beat<Index>&>>(p, std::move(name)), std::move(tooltip));
    }
    template <class Tr, class B>
    void freq(Param<int, Tr, B>& p, std::string name, std::string tooltip = {}) {
        auto vp = std::make_unique<unitparam::Freq<Param<int, Tr, B>, Param<int, Tr, B>&>>(p, std::move(name));
        unitparam::HzAccess* hz = vp.get();
        push(std::move(vp), std::move(tooltip));
        entries.back().hz = hz;
    }

    std::vector<ParamEntry> entries;

private:
    void push(std::unique_ptr<VParam> vp, std::string tooltip) {
        entries.push_back(ParamEntry{std::move(vp), std::move(tooltip), nullptr});
    }
};

} // namespace ZEZuvu::FX
