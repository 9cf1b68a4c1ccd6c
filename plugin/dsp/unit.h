#pragma once
// An effect unit: one effect of one of the 22 types with the ordered list of
// its named, typed parameters, "Wet" first and "Dry" second. Inserts and send
// effects hold units, documents store parameters by name, the editor shows
// them by index, and presets are built for them.
#include "foundation/ini.h"
#include "foundation/ref.h"
#include "plugin/dsp/processor.h"
#include "plugin/dsp/unitparams.h"
#include "plugin/enumnames.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ZEZuvu::FX {

class Unit : public KRLib::RefCountedT<int, int>, public KRLib::ModCounted {
public:
    enum Type : std::int32_t {
        AlienWah = 0,
        AutoPan = 1,
        Bassline = 2,
        Biquad = 3,
        Bitcrusher = 4,
        Chorus = 5,
        Compressor = 6,
        Delay = 7,
        Distortion = 8,
        Equalizer = 9,
        Flanger = 10,
        Gloubi = 11,
        Reverb = 12,
        Reverb2 = 13,
        Reverb3 = 14,
        Phaser = 15,
        Saturation = 16,
        Shine = 17,
        SoftSaturation = 18,
        StereoEnhancer = 19,
        SVF = 20,
        Tremolo = 21,
        None = 22,
    };
    static constexpr int TypeCount = 22;
    // The list of types ("<none>" first, then 0 to 21) with their names.
    static EnumTable const& types();
    static std::string_view type_name(Type type);
    // A type from its name or number; an invalid-argument error otherwise.
    static Type parse_type(std::string const& text);

    class Preset;

    // A new unit whose effect holds the effect's initial values; "<none>"
    // and unknown types throw "No such effect type".
    static std::shared_ptr<Unit> create(Type type);
    std::shared_ptr<Unit> clone() const;

    virtual Effect& effect() = 0;
    virtual Effect const& effect() const = 0;

    VParam& param(std::uint64_t index);
    VParam const& param(std::uint64_t index) const;
    // The first parameter whose name matches without regard to case.
    VParam& param(std::string const& name);
    VParam const& param(std::string const& name) const;
    VParam& wet() { return param(0); }
    VParam& dry() { return param(1); }
    std::string const& tooltip(std::uint64_t index) const;

    // A parameter's value in its own unit: the variant value, except for a
    // frequency, whose variant is remapped while this is the frequency.
    ValueVariant stored(std::uint64_t index) const;
    void store(std::uint64_t index, ValueVariant const& value);
    bool remapped(std::uint64_t index) const;

    bool operator==(Unit const& other) const;

    std::string const& name() const { return name_; }
    Type type() const { return type_; }
    std::uint64_t size() const { return params_.size(); }

protected:
    Unit(Type type, std::string name) : name_(std::move(name)), type_(type) {}
    void bind(std::vector<ParamEntry> params) { params_ = std::move(params); }
    void unbind() { params_.clear(); }

private:
    ParamEntry const& entry(std::uint64_t index) const;
    std::string name_;
    Type type_;
    std::vector<ParamEntry> params_;
};

// A stored set of parameter values for one effect type, each value in its
// own unit (a frequency in hertz), so that saving and loading keep it.
class Unit::Preset {
public:
    using Values = std::unordered_map<std::string, ValueVariant>;
    using Texts = std::unordered_map<std::string, std::string>;

    Preset() = default;
    // From parameter texts: a number per parameter, a frequency written
    // with "Hz" or, in the older form, as its remapped integer. Texts that
    // do not read as a number give 0, empty texts keep the initial value,
    // and keys that name no parameter are dropped.
    Preset(Type type, Texts const& texts);
    // The current values of every parameter of a unit.
    static Preset of(Unit const& unit);

    // Sets every parameter the preset names; the unit must be of its type.
    void apply(Unit& unit) const;
    // The texts that read back into this preset.
    Texts texts() const;

    // The preset file's sections: "Global" with "Type", "Parameters" with
    // one key per parameter.
    static Preset read(KRLib::IniFile const& file);
    void write(KRLib::IniFile& file) const;

    bool operator==(Preset const& other) const = default;

    Type type = None;
    Values values;
};

namespace detail {

// The unit class of one effect class: the effect by value and its parameter
// list bound to the effect's fields.
template <class E>
class UnitImpl final : public Unit {
public:
    UnitImpl(Type type, std::string name) : Unit(type, std::move(name)) {
        ParamList list;
        list.add(effect_.wet, "Wet", "Wet mix");
        list.add(effect_.dry, "Dry", "Dry mix");
        effect_.describe(list);
        bind(std::move(list.entries));
    }
    ~UnitImpl() override { unbind(); }
    Effect& effect() override { return effect_; }
    Effect const& effect() const override { return effect_; }

private:
    E effect_;
};

// An effect class's name without namespaces or template arguments.
std::string simple_class_name(std::type_info const& type);

} // namespace detail

} // namespace ZEZuvu::FX
