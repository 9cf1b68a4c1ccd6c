/*
 * Keeps one effect slot: the base class holds the unit, this class the slot's own settings and the
 * type. The type's number indexes the tables below, and unit_type checks it before makeUnit builds
 * anything. Copying, moving and comparing list the slot's fields one by one, so a new field has to
 * be added to each of them.
 */
#include "sampler/effect.h"

#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace QX {

namespace effect_detail {

using U = ZEZuvu::FX::Unit;

// Entry i of values, names and units describes the same type, so a new type goes in at the same
// place in all three.
constexpr std::array<int, Effect::TypeCount> values{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
constexpr std::array<std::string_view, Effect::TypeCount> names{
    "<none>",   "AlienWah", "AutoPan", "Bitcrusher", "Chorus",     "Compressor", "Delay", "Distortion",     "Equalizer",
    "Flanger",  "Gloubi",   "Reverb",  "DVerb",      "Phaser",     "Saturation", "Shine", "StereoEnhancer", "Tremolo"};
constexpr std::array<U::Type, Effect::TypeCount> units{
    U::None,    U::AlienWah, U::AutoPan, U::Bitcrusher, U::Chorus,     U::Compressor, U::Delay, U::Distortion,     U::Equalizer,
    U::Flanger, U::Gloubi,   U::Reverb2, U::Reverb3,    U::Phaser,     U::Saturation, U::Shine, U::StereoEnhancer, U::Tremolo};

FXWrapper::UnitPtr makeUnit(Effect::Type type) {
    const U::Type unit = Effect::unit_type(type);
    return unit == U::None ? FXWrapper::dummy() : U::create(unit);
}

} // namespace effect_detail

const ZEZuvu::EnumTable& Effect::types() {
    static const ZEZuvu::EnumTable table{effect_detail::values, effect_detail::names};
    return table;
}

ZEZuvu::FX::Unit::Type Effect::unit_type(Type type) {
    const auto i = static_cast<std::int32_t>(type);
    if (i < 0 || i >= TypeCount) throw std::invalid_argument("Bad fx type");
    return effect_detail::units[std::size_t(i)];
}

Effect::Effect(Type type) : FXWrapper(effect_detail::makeUnit(type)), type_(type) { dryOff(); }

Effect::Effect(const Effect& o)
    : FXWrapper(o), bypass(o.bypass), mute(o.mute), output(o.output), uuid(o.uuid), type_(o.type_) {}

// Only the base part of o has been moved when its fields are read. o ends as None, so choosing its
// former effect again builds a new unit instead of stopping at the same-type check.
Effect::Effect(Effect&& o) noexcept
    : FXWrapper(std::move(o)), bypass(o.bypass), mute(o.mute), output(o.output), uuid(o.uuid),
      type_(std::exchange(o.type_, Type::None)) {}

Effect& Effect::operator=(const Effect& o) {
    if (this == &o) return *this;
    FXWrapper::operator=(o);
    bypass = o.bypass;
    mute = o.mute;
    output = o.output;
    uuid = o.uuid;
    type_ = o.type_;
    return *this;
}

Effect& Effect::operator=(Effect&& o) noexcept {
    FXWrapper::operator=(std::move(o));
    if (this == &o) return *this;
    bypass = o.bypass;
    mute = o.mute;
    output = o.output;
    uuid = o.uuid;
    type_ = std::exchange(o.type_, Type::None);
    return *this;
}

Effect& Effect::operator=(Type type) {
    // Choosing the type the slot already has must not throw its settings away.
    if (type == type_) return *this;
    // A bad type throws here, before the slot has changed. Assigning only the base part afterwards
    // is what leaves the slot's own fields alone.
    Effect fresh(type);
    FXWrapper::operator=(std::move(fresh));
    type_ = type;
    return *this;
}

bool Effect::operator==(const Effect& o) const {
    return sameUnit(o) && mute == o.mute && bypass == o.bypass && output == o.output && uuid == o.uuid;
}

} // namespace QX
