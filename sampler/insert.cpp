/*
 * Builds a sound's insert effect from its type and gives access to the one or two parameters that
 * each type exposes, along with a modulation pin for them. The type's number is the row in a set
 * of parallel tables holding names, units, parameter names and pins, so these must stay in the
 * same order. Type and unit change together: type None goes with the placeholder unit, and a
 * moved-from insert returns to both. Requests past the exposed parameters end at the shared
 * read-only parameter instead of failing.
 */
#include "sampler/insert.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "plugin/dsp/alienwah.h"
#include "plugin/dsp/bitcrusher.h"
#include "plugin/dsp/chorus.h"
#include "plugin/dsp/compressor.h"
#include "plugin/dsp/distortion.h"
#include "plugin/dsp/filterbase.h"
#include "plugin/dsp/lfo.h"
#include "plugin/dsp/phaser.h"
#include "plugin/dsp/saturation.h"
#include "plugin/dsp/shine.h"
#include "plugin/dsp/stereoenhancer.h"
#include "plugin/dsp/tremolo.h"

namespace QX {

namespace insert_detail {

using U = ZEZuvu::FX::Unit;
namespace FX = ZEZuvu::FX;

// Each value equals its position, which is what lets a type's number index the other tables
// directly.
constexpr std::array<int, Insert::TypeCount> values{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
constexpr std::array<std::string_view, Insert::TypeCount> names{
    "<none>",  "AlienWah", "AutoPan", "Bassline",   "Bitcrusher", "Chorus", "Compressor",     "Distortion",
    "Flanger", "Gloubi",   "Phaser",  "Saturation", "Shine",      "StereoEnhancer", "Tremolo"};
constexpr std::array<U::Type, Insert::TypeCount> units{
    U::None,    U::AlienWah, U::AutoPan, U::Bassline,   U::Bitcrusher, U::Chorus, U::Compressor,     U::Distortion,
    U::Flanger, U::Gloubi,   U::Phaser,  U::Saturation, U::Shine,      U::StereoEnhancer, U::Tremolo};

using Names = std::array<std::string_view, Insert::MaxParams>;
// An empty second name marks a type with a single parameter; `num_params` relies on that. The
// other names must be ones the unit itself knows, since `param` looks them up there.
constexpr std::array<Names, Insert::TypeCount> insert_params{{
    {},
    {"rate", "feedback"},
    {"rate", "width"},
    {"cutoff", "resonance"},
    {"bits", "rate"},
    {"rate", "width"},
    {"threshold", "slope"},
    {"threshold", "feedback"},
    {"rate", "feedback"},
    {"gain", ""},
    {"rate", "feedback"},
    {"threshold", "gain"},
    {"level", ""},
    {"width", "delay"},
    {"rate", "depth"},
}};

// The amount type of a parameter type P: same value type and unit, from
// min - max up to max - min(min, 0) in whole numbers, a dB level becoming
// a gain offset, 0 by default.
template <class P>
struct Amount {
    using T = typename P::value_type;
    using B = typename P::bounds;
    // A range of 0 to 100 gives -100 to 100, and -60 to 0 gives -60 to 60. With a positive
    // minimum, 20 to 100 gives -80 to 100, as min(20, 0) is 0. Fractions are cut off: 0.5 to 10
    // gives a lower limit of -9.
    static constexpr T lo = T(static_cast<long long>(double(B::min) - double(B::max)));
    static constexpr T hi = T(static_cast<long long>(double(B::max) - std::min(double(B::min), 0.0)));
    using traits = std::conditional_t<std::is_same_v<typename P::traits, ZEZuvu::db_type>,
                                      ZEZuvu::Modulation::relative_db, typename P::traits>;
    using type = ZEZuvu::Param<T, traits, ZEZuvu::simple_bounds<T, lo, hi, T(0)>>;
};

// A pin has no name of its own and starts at 0, the value that adds nothing.
template <class P>
class InputVParam final : public ZEZuvu::_VParamImpl<typename Amount<P>::type> {
    using A = typename Amount<P>::type;

public:
    InputVParam() : ZEZuvu::_VParamImpl<A>(A(0), std::string()) {}
    ~InputVParam() override = default;
};

using Pin = std::unique_ptr<ZEZuvu::VParam>;
using Pins = std::array<Pin, Insert::MaxParams>;

// With a single parameter type the second pin stays null, and `pin` has to allow for that.
template <class P1, class P2 = void>
Pins pins() {
    Pins p;
    p[0] = std::make_unique<InputVParam<P1>>();
    if constexpr (!std::is_void_v<P2>) p[1] = std::make_unique<InputVParam<P2>>();
    return p;
}

// Built once, never changed, shared by every insert; "Tremolo" and
// "<none>" have none.
const std::array<Pins, Insert::TypeCount>& insert_pins() {
    // Filled by type number on the first call. Rows 0 and 14 keep the null pointers they start
    // with.
    static const std::array<Pins, Insert::TypeCount> table = [] {
        std::array<Pins, Insert::TypeCount> t;
        t[1] = pins<decltype(FX::AlienWah::rate), decltype(FX::AlienWah::feedback)>();
        t[2] = pins<decltype(FX::AutoPan::rate), decltype(FX::AutoPan::width)>();
        t[3] = pins<ZEZuvu::Filters::ParamsBase::Cutoff, ZEZuvu::Filters::ParamsBase::Resonance>();
        t[4] = pins<decltype(FX::Bitcrusher::bits), decltype(FX::Bitcrusher::rate)>();
        t[5] = pins<decltype(FX::Chorus::rate), decltype(FX::Chorus::width)>();
        t[6] = pins<decltype(FX::Compressor::threshold), decltype(FX::Compressor::slope)>();
        t[7] = pins<decltype(FX::Distortion::threshold), decltype(FX::Distortion::feedback)>();
        t[8] = pins<decltype(FX::Flanger::rate), decltype(FX::Flanger::feedback)>();
        t[9] = pins<decltype(FX::Gloubi::gain)>();
        t[10] = pins<decltype(FX::Phaser::rate), decltype(FX::Phaser::feedback)>();
        t[11] = pins<decltype(FX::Saturation::threshold), decltype(FX::Saturation::gain)>();
        t[12] = pins<decltype(FX::Shine::level)>();
        t[13] = pins<decltype(FX::StereoEnhancer::width), decltype(FX::StereoEnhancer::delay)>();
        return t;
    }();
    return table;
}

// None maps to the placeholder so that `empty` holds. A Gloubi insert gets a unit of its own,
// which differs from the placeholder in address and so does not count as empty.
FXWrapper::UnitPtr makeUnit(Insert::Type type) {
    const U::Type unit = Insert::unit_type(type);
    return unit == U::None ? FXWrapper::dummy() : U::create(unit);
}

// Does no range check, so the type must have passed `unit_type` already.
std::size_t row(Insert::Type type) { return std::size_t(static_cast<std::int32_t>(type)); }

} // namespace insert_detail

const ZEZuvu::EnumTable& Insert::types() {
    static const ZEZuvu::EnumTable table{insert_detail::values, insert_detail::names};
    return table;
}

// The gate for type numbers: 14 yields the Tremolo unit, while 15 or a negative number throws.
ZEZuvu::FX::Unit::Type Insert::unit_type(Type type) {
    const auto i = static_cast<std::int32_t>(type);
    if (i < 0 || i >= TypeCount) throw std::invalid_argument("Bad fx type");
    return insert_detail::units[std::size_t(i)];
}

const std::array<std::string_view, Insert::MaxParams>& Insert::param_names(Type type) {
    // Called only for its range check, which throws before the table is indexed.
    unit_type(type);
    return insert_detail::insert_params[insert_detail::row(type)];
}

// A bad type throws while the base is being built, so no insert with an invalid type comes to
// exist.
Insert::Insert(Type type) : FXWrapper(insert_detail::makeUnit(type)), type_(type) {
    if (type == Type::Tremolo) dryOff();
}

Insert::Insert(const Insert& o) : FXWrapper(o), type_(o.type_) {}

// The base takes only the unit, so the source's type is still there to exchange. Setting it to
// None keeps it in step with the placeholder the source now holds.
Insert::Insert(Insert&& o) noexcept : FXWrapper(std::move(o)), type_(std::exchange(o.type_, Type::None)) {}

Insert& Insert::operator=(const Insert& o) {
    if (this == &o) return *this;
    FXWrapper::operator=(o);
    type_ = o.type_;
    return *this;
}

Insert& Insert::operator=(Insert&& o) noexcept {
    if (this == &o) return *this;
    FXWrapper::operator=(std::move(o));
    type_ = std::exchange(o.type_, Type::None);
    return *this;
}

// Choosing the current type again keeps the parameter values. Another type starts from a new unit,
// and since that is built first, a bad type throws with this insert unchanged.
Insert& Insert::operator=(Type type) {
    if (type == type_) return *this;
    Insert fresh(type);
    return *this = std::move(fresh);
}

// Counts the exposed parameters, not all those of the unit: 0 when empty, 1 for Shine, whose
// second name is empty, and 2 for Phaser.
std::uint64_t Insert::num_params() const {
    if (empty()) return 0;
    return insert_detail::insert_params[insert_detail::row(type_)][1].empty() ? 1 : 2;
}

ZEZuvu::VParam& Insert::param(std::uint64_t n) {
    // This also keeps the table index in range and an empty name from being looked up: for Shine,
    // n = 1 stops here.
    if (n >= num_params()) return dummy_param();
    return unit().param(std::string(insert_detail::insert_params[insert_detail::row(type_)][n]));
}

ZEZuvu::VParam& Insert::pin(std::uint64_t n) const {
    if (n >= num_params()) return dummy_param();
    const insert_detail::Pin& p = insert_detail::insert_pins()[insert_detail::row(type_)][n];
    // Tremolo has two parameters but no pins, so it passes the check above and falls back here.
    return p ? *p : dummy_param();
}

} // namespace QX
