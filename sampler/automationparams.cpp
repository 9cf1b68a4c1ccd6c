/*
 * Turns numbered automation targets into parameter objects that read and write fields of a sound,
 * a program slot or an effect. The factories choose a field and a Behaviour, which holds the
 * kind's range, curve and conversions, and pair it with an Access that reaches the field. A host
 * value passes through Behaviour::convert or denormalized, where it is brought into range, and
 * then through Access::set into the model; reads go the other way through wrap or normalized.
 * Insert and effect targets skip this and forward to the unit's own parameter. Parameters of sound
 * and slot fields hold a reference to their owner, while effect parameters hold a plain pointer
 * that retarget can change.
 */
#include "sampler/automationparams.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <variant>

#include "plugin/beat.h"
#include "sampler/automationtargets.h"
#include "sampler/effect.h"
#include "sampler/programslot.h"
#include "sampler/soundparams.h"

namespace QX {

namespace automationparams_detail {

using ZEZuvu::ValueVariant;
using ZEZuvu::VParam;
using Arp = ZEZuvu::FX::Arpeggiator;

// What a kind's value travels as in the value variant.
enum class Alt : std::uint8_t { F32, I8, U8, I32 };
enum class Text : std::uint8_t { Decibel, Percent, Time, Frequency, Number, Flag, Name };

// min, max and def are in the field's own unit. For an enumeration the row's max and steps are
// placeholders: Behaviour::max() and steps() take them from the length of the name list instead.
struct KindInfo {
    double min, max, def;
    int steps, code;
    // normalized() takes this root of the linear position and denormalized() raises to the same
    // power, so the two must change together.
    int exponent; // 1 linear; 5 times; 3 frequencies
    Alt alt;
    Text text;
    // Float kinds whose normalized view is the stored value itself, even
    // outside 0..1.
    bool raw;
};

// The exponents of the normalized curves, as single-precision constants.
const double FifthRoot = double(0.2f);
// Widened from float, this is about 0.33333334 rather than the closest double to a third, so
// results differ in the last digits from those of a true cube root.
const double CubeRoot = double(1.0f / 3.0f);

// The kind's numeric value is the row index and is not checked, so the rows must stay in the order
// of TargetKind, and a new kind needs its row at the matching place.
const KindInfo& info(TargetKind k) {
    static const KindInfo table[] = {
        {0, 2, 1, 100, 0, 1, Alt::F32, Text::Decibel, false},         // Gain2
        {0, 1, 1, 100, 0, 1, Alt::F32, Text::Decibel, true},          // Gain1
        {-1, 1, 0, 100, 0, 1, Alt::F32, Text::Percent, false},        // Bipolar
        {0, 1, 0, 100, 0, 1, Alt::F32, Text::Percent, true},          // Unit0
        {0, 1, 1, 100, 0, 1, Alt::F32, Text::Percent, true},          // Unit1
        {0, 100000, 0, 1000000, 0, 5, Alt::F32, Text::Time, false},   // Time
        {20, 20000, 20000, 19980, 1, 3, Alt::I32, Text::Frequency, false}, // Cutoff
        {0, 500, 500, 5000, 0, 3, Alt::F32, Text::Frequency, false},  // Rate
        {0, 127, 0, 127, 1, 1, Alt::I8, Text::Number, false},         // Int0To127
        {-127, 127, 0, 254, 1, 1, Alt::I8, Text::Number, false},      // IntPm127
        {-50, 50, 0, 100, 1, 1, Alt::I8, Text::Number, false},        // IntPm50
        {0, 7, 0, 7, 1, 1, Alt::U8, Text::Number, false},             // Byte0To7
        {1, 32, 1, 31, 1, 1, Alt::U8, Text::Number, false},           // Byte1To32
        {0, 4, 0, 4, 1, 1, Alt::I32, Text::Number, false},            // Int0To4
        {0, 1, 0, 2, 3, 1, Alt::U8, Text::Flag, false},               // Switch
        {0, 0, 0, 0, 2, 1, Alt::U8, Text::Name, false},               // Enumeration: from its list
    };
    return table[std::size_t(k)];
}

// The names of an enumeration kind, in position order.
struct Names {
    // Null selects the beat names. Plain kinds also leave it null, which does no harm because
    // names are consulted for enumerations alone.
    const ZEZuvu::EnumTable* table = nullptr; // else the beat lengths
    std::size_t count() const { return table ? table->names.size() : ZEZuvu::Beat::size(); }
    std::string_view name(std::size_t p) const { return table ? table->names[p] : ZEZuvu::Beat::name(p); }
};

// Reading and writing one model field as a number in its own unit; an
// enumeration reads and writes its position.
inline double read(const float& f) { return f; }
inline double read(const std::int8_t& f) { return f; }
inline double read(const std::uint8_t& f) { return f; }
inline double read(const bool& f) { return f ? 1 : 0; }
template <class T, class Tr, class B>
double read(const ZEZuvu::Param<T, Tr, B>& f) {
    return double(f.value());
}
template <const ZEZuvu::EnumTable& (*T)()>
double read(const ZEZuvu::EnumParam<T>& f) {
    // The stored value and its position in the list may differ; automation deals in positions, so
    // the value is looked up here and mapped back through values[] in write().
    return double(T().position(f.value()));
}
inline double read(const ZEZuvu::Beat& f) { return f.length(); }
inline double read(const Sync& f) { return double(std::uint8_t(f)); }

inline void write(float& f, double v) { f = float(v); }
// The write overloads convert without checking. A double outside the integer's range would be
// undefined behaviour in this cast, so callers pass numbers that convert() or denormalized() has
// already limited.
inline void write(std::int8_t& f, double v) { f = std::int8_t(v); }
inline void write(std::uint8_t& f, double v) { f = std::uint8_t(v); }
inline void write(bool& f, double v) { f = v != 0; }
template <class T, class Tr, class B>
void write(ZEZuvu::Param<T, Tr, B>& f, double v) {
    f = ZEZuvu::Param<T, Tr, B>(T(v));
}
inline void write(ZEZuvu::Modulation::Env::Shape& f, double v) { f = ZEZuvu::Modulation::Env::Shape(float(v)); }
template <const ZEZuvu::EnumTable& (*T)()>
void write(ZEZuvu::EnumParam<T>& f, double v) {
    // The index is unchecked. It stays inside the list because convert() throws for a position
    // past the end and denormalized() yields at most count - 1.
    f.value(T().values[std::size_t(v)]);
}
inline void write(ZEZuvu::Beat& f, double v) { f = ZEZuvu::Beat(ZEZuvu::BeatAscending::at(std::size_t(v))); }
inline void write(Sync& f, double v) { f = Sync(std::uint8_t(v)); }

// The field behind a parameter.
struct Access {
    virtual ~Access() = default;
    virtual double get() const noexcept = 0;
    virtual void set(double v) noexcept = 0;
};

// The field's type picks the read and write overloads at compile time, so a field of a new type
// needs a matching pair above. The pointer does not keep the model alive; the owner held by
// TargetParameter does that.
template <class F>
struct FieldAccess final : Access {
    explicit FieldAccess(F& f) : field(&f) {}
    double get() const noexcept override { return read(*field); }
    void set(double v) noexcept override { write(*field, v); }
    F* field;
};

// A field of the slot's selected arpeggiator pattern, found anew on every
// access so the parameter follows the selection.
template <class F>
struct PatternAccess final : Access {
    PatternAccess(ProgramSlot& s, F Arp::Params::*m) : slot(&s), member(m) {}
    F& field() const noexcept {
        // The selection is limited to the last pattern, so an index beyond the array reaches that
        // pattern instead of reading past the end.
        const std::size_t p = std::min<std::size_t>(slot->arps.pattern, ProgramSlot::Arps::Patterns - 1);
        return slot->arps.patterns[p].*member;
    }
    double get() const noexcept override { return read(field()); }
    void set(double v) noexcept override { write(field(), v); }
    ProgramSlot* slot;
    F Arp::Params::*member;
};

// The number a value variant holds, integers kept exact.
double number(const ValueVariant& v) { return ZEZuvu::detail::from_variant<double>(v); }

// A host may send a NaN; like every other parameter of the plug-in, a
// target keeps its value rather than fall to its minimum or default.
bool notANumber(const ValueVariant& v) {
    // NaN is the one value that differs from itself, so integer alternatives always give false
    // here and need no case of their own.
    return std::visit([](auto x) { return x != x; }, v);
}

// Integers are cut to the type's width keeping the low bits, then clamped.
template <class T>
double cut(const ValueVariant& v) {
    // For example, 300 cut to eight unsigned bits is 44, and -1 is 255. A fraction is dropped
    // first, so 2.9 becomes 2. The result is still unclamped; convert() applies the kind's range
    // afterwards, which turns that 44 into 7 for a 0 to 7 kind.
    const long long wide = std::visit(
        [](auto x) -> long long {
            if constexpr (std::is_floating_point_v<decltype(x)>) {
                const double t = std::trunc(double(x));
                // Converting a double that does not fit long long is undefined, so such values
                // become 0. The condition is written in the negative so that NaN, which fails both
                // comparisons, ends here too.
                if (!(t > -9.2e18 && t < 9.2e18)) return 0;
                return (long long)t;
            } else {
                return (long long)x;
            }
        },
        v);
    // Going through the unsigned type keeps the low bits, and the outer cast gives them back their
    // sign: 200 as a signed byte becomes -56.
    return double(T(std::make_unsigned_t<T>((unsigned long long)wide)));
}

// The alternative stored is part of what the host sees, so each return names its type explicitly.
// The integer casts drop any fraction and expect v to fit the type.
ValueVariant as(Alt alt, double v) {
    switch (alt) {
    case Alt::F32: return float(v);
    case Alt::I8: return std::int8_t(v);
    case Alt::U8: return std::uint8_t(v);
    case Alt::I32: break;
    }
    return std::int32_t(v);
}

void writeRaw(std::ostream& out, const ValueVariant& v) {
    std::visit(
        [&out](auto x) {
            // The shortest form that reads back to the same number takes at most 24 characters for
            // a double, and a long long takes at most 20, so the conversion cannot run out of room
            // and its error code needs no test.
            char buf[40];
            std::to_chars_result r;
            // The float alternative is formatted as float, not widened to double, so 0.1f prints
            // as 0.1 instead of a long tail of digits.
            if constexpr (std::is_floating_point_v<decltype(x)>) r = std::to_chars(buf, buf + sizeof buf, x);
            else r = std::to_chars(buf, buf + sizeof buf, (long long)x);
            out.write(buf, r.ptr - buf);
        },
        v);
}

// The kind's own text of a value.
void writeText(std::ostream& out, TargetKind kind, const Names& names, double v) {
    switch (info(kind).text) {
    case Text::Decibel: ZEZuvu::db_type::write(out, float(v)); return;
    case Text::Percent: ZEZuvu::level_type::write(out, float(v)); return;
    case Text::Time: ZEZuvu::time_traits::write(out, float(v)); return;
    case Text::Frequency: ZEZuvu::freq_type::write(out, v); return;
    case Text::Number: out << (long long)v; return;
    case Text::Flag: ZEZuvu::bool_traits::write(out, v != 0); return;
    case Text::Name: out << names.name(std::size_t(v)); return;
    }
}

// Reads the kind's text; false when it is not one.
bool readText(std::istream& in, TargetKind kind, const Names& names, double& v) {
    // On failure v may already have been overwritten, so callers must use it only when the result
    // is true. The float cases start from the current v because the readers work on a float in
    // place.
    switch (info(kind).text) {
    case Text::Decibel: {
        float f = float(v);
        ZEZuvu::db_type::read(in, f);
        v = f;
        break;
    }
    case Text::Percent: {
        float f = float(v);
        ZEZuvu::level_type::read(in, f);
        v = f;
        break;
    }
    case Text::Time: {
        float f = float(v);
        ZEZuvu::time_traits::read(in, f);
        v = f;
        break;
    }
    case Text::Frequency: ZEZuvu::freq_type::read(in, v); break;
    case Text::Number: {
        long long i = 0;
        if (in >> i) v = double(i);
        break;
    }
    case Text::Flag: {
        bool b = false;
        ZEZuvu::bool_traits::read(in, b);
        v = b ? 1 : 0;
        break;
    }
    case Text::Name: {
        std::string word;
        // The rest of the line is taken, so names containing spaces can match. The comparison is
        // exact: a different case or a trailing space makes the read fail.
        std::getline(in >> std::ws, word);
        for (std::size_t p = 0; p < names.count(); ++p)
            if (names.name(p) == word) {
                v = double(p);
                return true;
            }
        in.setstate(std::ios::failbit);
        return false;
    }
    }
    return !in.fail();
}

// The behaviour of one kind over a number in the field's unit: ranges,
// normalized curves and the setter's conversions.
struct Behaviour {
    TargetKind kind;
    Names names;
    // Changes wrap() alone, and so what value() returns; describe() and default_value() still give
    // the position as an unsigned byte.
    bool beatAsInt = false; // "ArpRate" reports its position as int

    const KindInfo& k() const { return info(kind); }
    // count() is unsigned, so an enumeration must have at least one name for the subtraction to
    // make sense. Five names give a max of 4.
    double max() const { return kind == TargetKind::Enumeration ? double(names.count() - 1) : k().max; }
    // An enumeration reports the number of its names, while the numeric integer kinds in the table
    // report the distance from min to max: eight names give 8, but the range 0 to 7 gives 7.
    int steps() const { return kind == TargetKind::Enumeration ? int(names.count()) : k().steps; }

    ValueVariant wrap(double v) const {
        if (beatAsInt) return std::int32_t(v);
        return as(k().alt, v);
    }

    // Maps a field value to the host's 0..1 position. A time of 3125 is 0.03125 of the span, and
    // its fifth root is about 0.5; a bipolar 0 also lands on 0.5.
    double normalized(double v) const {
        switch (kind) {
        case TargetKind::Gain1:
        case TargetKind::Unit0:
        case TargetKind::Unit1: return v;
        case TargetKind::Switch: return v != 0 ? 1 : 0;
        default: break;
        }
        const double span = max() - k().min;
        // A list with a single name has no span, and the test avoids dividing 0 by 0. The clamp
        // also keeps the roots below from receiving a negative base, for which pow would return
        // NaN.
        const double p = span == 0 ? 0 : std::clamp((v - k().min) / span, 0.0, 1.0);
        if (k().exponent == 5) return std::pow(p, FifthRoot);
        if (k().exponent == 3) return std::pow(p, CubeRoot);
        return p;
    }

    // The field value for a normalized position.
    double denormalized(double n) const {
        // NaN is replaced before the clamp because its comparisons are all false, so std::clamp
        // would let it through to the integer conversions.
        n = std::clamp(std::isnan(n) ? 0.0 : n, 0.0, 1.0);
        switch (kind) {
        case TargetKind::Gain2: return std::clamp(2 * n, 0.0, 2.0);
        case TargetKind::Gain1:
        case TargetKind::Unit0:
        case TargetKind::Unit1: return n;
        case TargetKind::Bipolar: return std::clamp(2 * n - 1, -1.0, 1.0);
        case TargetKind::Time: return std::clamp(100000 * n * n * n * n * n, 0.0, 100000.0);
        // Truncation keeps the cutoff a whole number: 0.5 gives 19980 * 0.125 = 2497.5, cut to
        // 2497, and so 2517. Reading that back gives slightly less than 0.5, so a position does
        // not survive a round trip exactly.
        case TargetKind::Cutoff: return std::clamp(20 + std::trunc(19980 * n * n * n), 20.0, 20000.0);
        case TargetKind::Rate: return std::clamp(500 * n * n * n, 0.0, 500.0);
        case TargetKind::Int0To127: return std::trunc(127 * n);
        // The offset is subtracted after truncating a non-negative number, so steps have equal
        // width on both sides of zero; 0.5 gives 127 - 127 = 0. Truncating the difference instead
        // would make the step at 0 twice as wide.
        case TargetKind::IntPm127: return std::trunc(254 * n) - 127;
        case TargetKind::IntPm50: return std::trunc(100 * n) - 50;
        case TargetKind::Byte0To7: return std::trunc(7 * n);
        case TargetKind::Byte1To32: return 1 + std::trunc(31 * n);
        case TargetKind::Int0To4: return std::trunc(4 * n);
        // Any position above zero switches on, not just the upper half, so 0.01 already means on.
        case TargetKind::Switch: return n != 0 ? 1 : 0;
        // The last name is reached only at exactly 1. With five names, 0.5 gives position 2 and
        // 0.99 gives 3.
        case TargetKind::Enumeration: return std::trunc(n * max());
        }
        return 0;
    }

    // The setter's conversion of a value variant to a field value; an
    // enumeration position past its list raises std::out_of_range.
    double convert(const ValueVariant& v) const {
        const double lo = k().min, hi = max();
        switch (kind) {
        case TargetKind::Switch: return number(v) != 0 ? 1 : 0;
        case TargetKind::Enumeration: {
            // Cutting to a byte comes before the range test, so 256 wraps to 0 and is accepted,
            // while -1 becomes 255 and is refused by any list of up to 255 names.
            const double p = cut<std::uint8_t>(v);
            if (p >= double(names.count())) throw std::out_of_range("Invalid enumeration position");
            return p;
        }
        default: break;
        }
        switch (k().alt) {
        case Alt::F32: {
            // Rounding to float comes first so that the number tested and clamped is the one the
            // float field will hold.
            const double x = double(float(number(v)));
            return std::isnan(x) ? k().def : std::clamp(x, lo, hi);
        }
        case Alt::I8: return std::clamp(cut<std::int8_t>(v), lo, hi);
        case Alt::U8: return std::clamp(cut<std::uint8_t>(v), lo, hi);
        case Alt::I32: return std::clamp(cut<std::int32_t>(v), lo, hi);
        }
        return lo;
    }

    // The fields run minimum, maximum, default, steps and code. A switch reports its limits as
    // 32-bit integers although wrap() hands out its value as a byte.
    VParam::Info describe() const {
        if (kind == TargetKind::Switch) return {std::int32_t(0), std::int32_t(1), std::int32_t(0), 2, 3};
        if (kind == TargetKind::Enumeration)
            return {std::uint8_t(0), std::uint8_t(max()), std::uint8_t(0), steps(), 2};
        return {as(k().alt, k().min), as(k().alt, k().max), as(k().alt, k().def), k().steps, k().code};
    }
};

// A detached value of a kind: what `copy()` gives. It prints and reads the
// kind's text and never touches the model.
class ValueCopy final : public VParam {
public:
    ValueCopy(Behaviour b, double v, std::string name) : b_(b), v_(v), name_(std::move(name)) {}
    std::unique_ptr<VParam> copy() const override { return std::make_unique<ValueCopy>(*this); }
    std::string_view name() const override { return name_; }
    ValueVariant value() const override { return b_.wrap(v_); }
    ValueVariant default_value() const override { return as(b_.k().alt, b_.k().def); }
    void value(ValueVariant const& v) override {
        // Testing for NaN before converting matters: convert() would turn a NaN into the kind's
        // default for float kinds and into 0 for integer ones, losing the current value.
        if (!notANumber(v)) v_ = b_.convert(v);
    }
    Info info() const override { return b_.describe(); }
    double normalized() const override { return b_.normalized(v_); }
    void normalized(double x) override {
        if (!std::isnan(x)) v_ = b_.denormalized(x);
    }
    double normalized_default() const override { return b_.normalized(b_.k().def); }
    void print(std::ostream& out) const override { writeText(out, b_.kind, b_.names, v_); }
    void read(std::istream& in) override {
        // Parsing works on a local, so text that cannot be read leaves v_ alone. Text that parses
        // still goes through convert(), which clamps a number outside the kind's range.
        double v = v_;
        if (readText(in, b_.kind, b_.names, v)) v_ = b_.convert(double(v));
    }

private:
    Behaviour b_;
    double v_;
    std::string name_;
};

using Keepalive = std::variant<std::monostate, KRLib::Ref<SoundParams>, KRLib::Ref<ProgramSlot>>;

// Shapes 1 to 3: a field, a remapped field or a pattern field, told apart
// only by their access and kind.
class TargetParameter final : public ZEZuvu::Parameter {
public:
    TargetParameter(std::string name, Behaviour b, std::unique_ptr<Access> access, Keepalive owner)
        : name_(std::move(name)), b_(b), access_(std::move(access)), owner_(std::move(owner)) {
        for (char c : name_)
            if (static_cast<unsigned char>(c) < 0x80 && !std::isspace(static_cast<unsigned char>(c))) short_ += c;
    }
    // The copy takes the value as it is now and no owner, so it neither follows later changes nor
    // keeps the model alive. Unlike this class, it prints the kind's formatted text, not the bare
    // number.
    std::unique_ptr<VParam> copy() const override { return std::make_unique<ValueCopy>(b_, access_->get(), name_); }
    std::string_view name() const override { return name_; }
    std::string shortName() const override { return short_; }
    ValueVariant value() const override { return b_.wrap(access_->get()); }
    ValueVariant default_value() const override { return as(b_.k().alt, b_.k().def); }
    void value(ValueVariant const& v) override {
        // convert() finishes, or throws, before set() is entered. That order keeps its
        // out_of_range exception outside the noexcept call and the field unchanged.
        if (!notANumber(v)) access_->set(b_.convert(v));
    }
    Info info() const override { return b_.describe(); }
    double normalized() const override { return b_.normalized(access_->get()); }
    void normalized(double x) override {
        if (!std::isnan(x)) access_->set(b_.denormalized(x));
    }
    double normalized_default() const override { return b_.normalized(b_.k().def); }
    // The raw value in decimal, exactly enough to read back unchanged.
    void print(std::ostream& out) const override { writeRaw(out, value()); }
    void read(std::istream& in) override {
        std::string word;
        if (!(in >> word)) return;
        double v = 0;
        const char* first = word.data();
        // std::from_chars accepts a minus sign but not a plus, so a leading plus is stepped over
        // by hand.
        if (*first == '+') ++first;
        auto [end, ec] = std::from_chars(first, word.data() + word.size(), v);
        // The whole word must be consumed, so "12dB" fails rather than being read as 12. A number
        // too large for a double is also reported here, and in both cases the field keeps its
        // value.
        if (ec != std::errc() || end != word.data() + word.size()) {
            in.setstate(std::ios::failbit);
            return;
        }
        // Going through the setter applies the same rules as a host value: clamping, the NaN test
        // and, for an enumeration, the exception for a position past its list.
        value(ValueVariant(v));
    }

private:
    std::string name_;
    std::string short_;
    Behaviour b_;
    std::unique_ptr<Access> access_;
    // Keeps alive the object that access_ points into. As the last member it is released first, so
    // the destructor of an Access must not touch the model.
    Keepalive owner_;
};

// Shape 4: forwards to a parameter of the effect unit the holder has at the
// moment of each access. It keeps no pointer from one access to the next: a
// unit the model dropped may be followed by a new one at the same address,
// so a parameter remembered by that address would belong to a freed unit.
// Finding it is a short walk over the unit's list (short names, no
// allocation).
class UnitParameter : public ZEZuvu::Parameter {
public:
    // The copy comes from the unit's own parameter, so it no longer follows the holder if the unit
    // is replaced.
    std::unique_ptr<VParam> copy() const override { return target().copy(); }
    std::string_view name() const override { return target().name(); }
    ValueVariant value() const override { return target().value(); }
    ValueVariant default_value() const override { return target().default_value(); }
    void value(ValueVariant const& v) override { target().value(v); }
    Info info() const override { return target().info(); }
    double normalized() const override { return target().normalized(); }
    void normalized(double x) override { target().normalized(x); }
    double normalized_default() const override { return target().normalized_default(); }
    void print(std::ostream& out) const override { target().print(out); }
    void read(std::istream& in) override { target().read(in); }
    void onAssigned(int index) override {
        // The unit's parameter is told of its automation index only if it supports that; otherwise
        // the call does nothing. The index goes to the unit present now, not to one that replaces
        // it later.
        if (auto* a = dynamic_cast<ZEZuvu::AssignableAutomation*>(&target())) a->assigned(index);
    }

protected:
    virtual VParam& resolve() const = 0;

private:
    VParam& target() const { return resolve(); }
};

class InsertParameter final : public UnitParameter {
public:
    InsertParameter(SoundParams& s, int n) : sound_(&s), n_(n) {}

private:
    // No bounds are tested here; make_sound_parameter creates these with n of 0 or 1 alone.
    VParam& resolve() const override { return sound_->insert.param(std::uint64_t(n_)); }
    KRLib::Ref<SoundParams> sound_;
    int n_;
};

// Effects are not reference-counted by this class: the effect must outlive the parameter or be
// exchanged through retarget() first. The pointer is public because effect_of() and retarget()
// work on it directly.
class EffectParameter final : public UnitParameter {
public:
    EffectParameter(Effect& e, int n) : effect(&e), n_(n) {}
    Effect* effect;

private:
    VParam& resolve() const override {
        // The count is read on each access, so an index the current unit does not have falls to
        // the dummy parameter and becomes live again when a unit with enough parameters takes its
        // place.
        if (n_ < 0 || std::uint64_t(n_) >= effect->num_params()) return FXWrapper::dummy_param();
        return effect->param(std::uint64_t(n_));
    }
    int n_;
};

Behaviour plain(TargetKind k) { return Behaviour{k, {}}; }
Behaviour listed(const ZEZuvu::EnumTable& t) { return Behaviour{TargetKind::Enumeration, {&t}}; }
// The null table is what makes Names use the beat lengths; the kind must be Enumeration for max()
// and the text functions to consult them.
Behaviour beat() { return Behaviour{TargetKind::Enumeration, {nullptr}}; }

template <class F>
KRLib::Ref<ZEZuvu::Parameter> field(std::uint32_t target, Behaviour b, F& f, Keepalive owner) {
    // The name comes from the target number while the field comes from the caller, so a wrong
    // pairing would compile and show one name while moving another value.
    return KRLib::Ref<ZEZuvu::Parameter>(new TargetParameter(std::string(mapped_name(target)), b,
                                                             std::make_unique<FieldAccess<F>>(f), std::move(owner)));
}

// Targets that repeat in blocks: envelope 1 and 2 (eleven each), LFO 1 and 2
// (eight), sequencers 1 to 3 (nine).
template <class Owner>
KRLib::Ref<ZEZuvu::Parameter> envelopeTarget(std::uint32_t target, std::uint32_t i,
                                             ZEZuvu::Modulation::Env::ModParams& e, Owner owner) {
    using K = TargetKind;
    // Index i runs from 0 to 10, and the default branch is the last one, 10. The order must agree
    // with the envelope rows in target_kind().
    switch (i) {
    case 0: return field(target, plain(K::Gain1), e.amplitude, owner);
    case 1: return field(target, plain(K::Bipolar), e.levels[0], owner);
    case 2: return field(target, plain(K::Bipolar), e.levels[1], owner);
    case 3: return field(target, plain(K::Time), e.times[0], owner);
    case 4: return field(target, plain(K::Bipolar), e.shapes[0], owner);
    case 5: return field(target, plain(K::Bipolar), e.levels[2], owner);
    case 6: return field(target, plain(K::Time), e.times[1], owner);
    case 7: return field(target, plain(K::Bipolar), e.shapes[1], owner);
    case 8: return field(target, plain(K::Bipolar), e.levels[3], owner);
    case 9: return field(target, plain(K::Time), e.times[2], owner);
    default: return field(target, plain(K::Bipolar), e.shapes[2], owner);
    }
}

template <class Owner, class L>
KRLib::Ref<ZEZuvu::Parameter> lfoTarget(std::uint32_t target, std::uint32_t i, L& l, bool seq, Owner owner) {
    using K = TargetKind;
    namespace M = ZEZuvu::Modulation;
    // The first six positions are common to LFOs and sequencers; they part from 6 on.
    switch (i) {
    case 0: return field(target, listed(M::LFO::mode_table()), l.mode, owner);
    case 1: return field(target, plain(K::Rate), l.rate, owner);
    case 2: return field(target, beat(), l.beat, owner);
    case 3: return field(target, plain(K::Time), l.fadeIn, owner);
    case 4: return field(target, plain(K::Unit1), l.pos, owner);
    case 5: return field(target, listed(sync_table()), l.sync, owner);
    default: break;
    }
    // The requires tests let one template serve both types: a branch naming a field that L lacks
    // is discarded at compile time. A sequencer then has sync mode, interpolation and amp at 6 to
    // 8, an LFO type and amp at 6 and 7.
    if constexpr (requires { l.syncMode; }) {
        if (seq) switch (i) {
            case 6: return field(target, listed(M::Seq::sync_mode_table()), l.syncMode, owner);
            case 7: return field(target, listed(M::Seq::interpolation_table()), l.interpolation, owner);
            default: return field(target, plain(K::Bipolar), l.amp, owner);
            }
    }
    if constexpr (requires { l.type; }) {
        if (i == 6) return field(target, listed(M::LFO::type_table()), l.type, owner);
    }
    return field(target, plain(K::Bipolar), l.amp, owner);
}

template <class Owner>
KRLib::Ref<ZEZuvu::Parameter> sendTarget(std::uint32_t target, std::uint32_t i, SendBase& s, Owner owner) {
    // Targets come in pairs, the pre-fader switch first and then the level: i = 3 gives sends[1]
    // and its level.
    Send& send = s.sends[i / 2];
    if (i % 2 == 0) return field(target, plain(TargetKind::Switch), send.preFader, owner);
    return field(target, plain(TargetKind::Gain2), send.level, owner);
}

// Some pattern fields live in the pattern's base; their member pointers
// convert to the pattern's own.
template <class F, class C>
KRLib::Ref<ZEZuvu::Parameter> pattern(std::uint32_t target, Behaviour b, ProgramSlot& slot, F C::*m) {
    // A pointer to a base member converts implicitly to one of the derived class, which gives
    // PatternAccess a single member type to work with.
    F Arp::Params::*member = m;
    return KRLib::Ref<ZEZuvu::Parameter>(new TargetParameter(std::string(mapped_name(target)), b,
                                                             std::make_unique<PatternAccess<F>>(slot, member),
                                                             KRLib::Ref<ProgramSlot>(&slot)));
}

} // namespace automationparams_detail


// Gives a target's kind without needing a model object. The factories below choose their kinds
// separately, so a change to a target must be made in both places.
TargetKind target_kind(std::uint32_t target) {
    using namespace automationparams_detail;
    using K = TargetKind;
    if (target >= MappedCount) throw std::invalid_argument("");
    // The position in this list is the target number, so an entry inserted or removed shifts all
    // later targets. Too few entries would still compile, with the remainder zero-initialized to
    // the kind whose value is 0.
    static const K kinds[MappedCount] = {
        // sound: volume to delay
        K::Gain2, K::Bipolar, K::Time, K::Bipolar, K::Int0To127, K::Time, K::Time,
        // filters
        K::Cutoff, K::Unit0, K::Bipolar, K::Enumeration, K::Enumeration,
        K::Cutoff, K::Unit0, K::Bipolar, K::Enumeration, K::Enumeration,
        // amplitude envelope
        K::Gain1, K::Time, K::Bipolar, K::Time, K::Bipolar, K::Gain1, K::Time, K::Bipolar, K::Gain1, K::Time, K::Bipolar,
        // envelopes 1 and 2
        K::Gain1, K::Bipolar, K::Bipolar, K::Time, K::Bipolar, K::Bipolar, K::Time, K::Bipolar, K::Bipolar, K::Time, K::Bipolar,
        K::Gain1, K::Bipolar, K::Bipolar, K::Time, K::Bipolar, K::Bipolar, K::Time, K::Bipolar, K::Bipolar, K::Time, K::Bipolar,
        // LFOs
        K::Enumeration, K::Rate, K::Enumeration, K::Time, K::Unit1, K::Enumeration, K::Enumeration, K::Bipolar,
        K::Enumeration, K::Rate, K::Enumeration, K::Time, K::Unit1, K::Enumeration, K::Enumeration, K::Bipolar,
        // sequencers
        K::Enumeration, K::Rate, K::Enumeration, K::Time, K::Unit1, K::Enumeration, K::Enumeration, K::Enumeration, K::Bipolar,
        K::Enumeration, K::Rate, K::Enumeration, K::Time, K::Unit1, K::Enumeration, K::Enumeration, K::Enumeration, K::Bipolar,
        K::Enumeration, K::Rate, K::Enumeration, K::Time, K::Unit1, K::Enumeration, K::Enumeration, K::Enumeration, K::Bipolar,
        // sends, insert
        K::Switch, K::Gain2, K::Switch, K::Gain2, K::Switch, K::Gain2, K::Unit0, K::Unit0,
        // slot
        K::IntPm127, K::IntPm50, K::Gain2, K::Bipolar,
        K::Switch, K::Gain2, K::Switch, K::Gain2, K::Switch, K::Gain2,
        K::Switch, K::Switch, K::Byte0To7, K::Enumeration, K::Byte1To32, K::Enumeration, K::Int0To4,
        K::Unit1, K::Unit1, K::Unit1,
    };
    return kinds[target];
}

KRLib::Ref<ZEZuvu::Parameter> make_sound_parameter(SoundParams& s, std::uint32_t target) {
    using namespace automationparams_detail;
    using K = TargetKind;
    namespace F = ZEZuvu::Filters;
    if (target >= MappedCount) throw std::invalid_argument("");
    // The number is known to exist at this point but may belong to a slot; the different exception
    // type lets a caller tell the two cases apart.
    if (!sound_target(target)) throw std::bad_variant_access();
    const Keepalive owner = KRLib::Ref<SoundParams>(&s);
    // The amplitude envelope has its own order and uses Gain1 for its levels where the other
    // envelopes use Bipolar, so it cannot share envelopeTarget(). Target 23 gives i = 6, the third
    // time.
    auto aeg = [&](std::uint32_t i) -> KRLib::Ref<ZEZuvu::Parameter> {
        auto& e = s.aeg;
        switch (i) {
        case 0: return field(target, plain(K::Gain1), e.amplitude, owner);
        case 1: return field(target, plain(K::Time), e.times[0], owner);
        case 2: return field(target, plain(K::Bipolar), e.shapes[0], owner);
        case 3: return field(target, plain(K::Time), e.times[1], owner);
        case 4: return field(target, plain(K::Bipolar), e.shapes[1], owner);
        case 5: return field(target, plain(K::Gain1), e.levels[2], owner);
        case 6: return field(target, plain(K::Time), e.times[2], owner);
        case 7: return field(target, plain(K::Bipolar), e.shapes[2], owner);
        case 8: return field(target, plain(K::Gain1), e.levels[3], owner);
        case 9: return field(target, plain(K::Time), e.times[3], owner);
        default: return field(target, plain(K::Bipolar), e.shapes[3], owner);
        }
    };
    switch (target) {
    case 0: return field(target, plain(K::Gain2), s.volume, owner);
    case 1: return field(target, plain(K::Bipolar), s.pan, owner);
    case 2: return field(target, plain(K::Time), s.glide, owner);
    case 3: return field(target, plain(K::Bipolar), s.velocity, owner);
    case 4: return field(target, plain(K::Int0To127), s.velocityOffset, owner);
    case 5: return field(target, plain(K::Time), s.start, owner);
    case 6: return field(target, plain(K::Time), s.delay, owner);
    case 7: return field(target, plain(K::Cutoff), s.filter1.cutoff, owner);
    case 8: return field(target, plain(K::Unit0), s.filter1.resonance, owner);
    case 9: return field(target, plain(K::Bipolar), s.filter1.drive, owner);
    case 10: return field(target, listed(F::Biquad::type_table()), s.filter1.type, owner);
    case 11: return field(target, listed(F::Biquad::poles_table()), s.filter1.poles, owner);
    case 12: return field(target, plain(K::Cutoff), s.filter2.cutoff, owner);
    case 13: return field(target, plain(K::Unit0), s.filter2.resonance, owner);
    case 14: return field(target, plain(K::Bipolar), s.filter2.drive, owner);
    case 15: return field(target, listed(F::SvfLTP::type_table()), s.filter2.type, owner);
    case 16: return field(target, listed(F::SvfLTP::slope_table()), s.filter2.slope, owner);
    case 99:
    // These two must be handled before the range tests below, since 99 and 100 would otherwise
    // reach sendTarget() with indexes past the sends.
    case 100: return KRLib::Ref<ZEZuvu::Parameter>(new InsertParameter(s, int(target - 99)));
    default: break;
    }
    // The tests rely on their rising order, each one assuming the blocks before it are excluded.
    // Target 45 gives 45 - 28 = 17, so 17 / 11 = 1 selects the second envelope and 17 % 11 = 6 its
    // second time.
    if (target <= 27) return aeg(target - 17);
    if (target <= 49) return envelopeTarget(target, (target - 28) % 11, s.env[(target - 28) / 11], owner);
    if (target <= 65) return lfoTarget(target, (target - 50) % 8, s.lfo[(target - 50) / 8], false, owner);
    if (target <= 92) return lfoTarget(target, (target - 66) % 9, s.seq[(target - 66) / 9], true, owner);
    // What is left is 93 to 98, three pairs of switch and level. This depends on sound_target()
    // having refused the slot's numbers.
    return sendTarget(target, target - 93, s, owner);
}

KRLib::Ref<ZEZuvu::Parameter> make_slot_parameter(ProgramSlot& slot, std::uint32_t target) {
    using namespace automationparams_detail;
    using K = TargetKind;
    if (target >= MappedCount) throw std::invalid_argument("");
    if (!slot_target(target)) throw std::bad_variant_access();
    const Keepalive owner = KRLib::Ref<ProgramSlot>(&slot);
    switch (target) {
    case 101: return field(target, plain(K::IntPm127), slot.transpose, owner);
    case 102: return field(target, plain(K::IntPm50), slot.detune, owner);
    case 103: return field(target, plain(K::Gain2), slot.volume, owner);
    case 104: return field(target, plain(K::Bipolar), slot.pan, owner);
    case 111: return field(target, plain(K::Switch), slot.arps.on, owner);
    case 112: return field(target, plain(K::Switch), slot.arps.hold, owner);
    case 113: return field(target, plain(K::Byte0To7), slot.arps.pattern, owner);
    case 114: {
        Behaviour b = beat();
        // Set on a local copy of the behaviour, so the beat targets of LFOs and sequencers keep
        // reporting bytes.
        b.beatAsInt = true;
        return pattern(target, b, slot, &Arp::Params::rate);
    }
    case 115: return pattern(target, plain(K::Byte1To32), slot, &Arp::Params::size);
    case 116: return pattern(target, listed(Arp::mode_table()), slot, &Arp::Params::mode);
    case 117: return pattern(target, plain(K::Int0To4), slot, &Arp::Params::octave);
    case 118: return pattern(target, plain(K::Unit1), slot, &Arp::Params::length);
    case 119: return pattern(target, plain(K::Unit1), slot, &Arp::Params::shuffle);
    case 120: return pattern(target, plain(K::Unit1), slot, &Arp::Params::strum);
    // The remaining slot targets are 105 to 110, so i runs from 0 to 5 as it does for a sound.
    default: return sendTarget(target, target - 105, slot, owner);
    }
}

// The index n is not checked at creation; an unsuitable one resolves to the dummy parameter on
// access.
KRLib::Ref<ZEZuvu::Parameter> make_effect_parameter(Effect& effect, int n) {
    using namespace automationparams_detail;
    return KRLib::Ref<ZEZuvu::Parameter>(new EffectParameter(effect, n));
}

// Null means the parameter was not made by make_effect_parameter(), which includes the insert
// parameters of a sound.
Effect* effect_of(const ZEZuvu::Parameter& p) {
    using namespace automationparams_detail;
    const auto* e = dynamic_cast<const EffectParameter*>(&p);
    return e ? e->effect : nullptr;
}

// Keeps the parameter object and its index while moving it to another effect; other kinds of
// parameter are left as they are. The next access already uses the new effect's parameter list.
void retarget(ZEZuvu::Parameter& p, Effect& effect) noexcept {
    using namespace automationparams_detail;
    if (auto* e = dynamic_cast<EffectParameter*>(&p)) e->effect = &effect;
}

} // namespace QX
