#pragma once
// A send-effect slot of a performance: the selected effect, its bypass, mute
// and output bus, and an identity that copies and type changes keep.
#include <cstdint>

#include "foundation/uuid.h"
#include "plugin/enumnames.h"
#include "sampler/fxwrapper.h"

namespace QX {

class Effect : public FXWrapper {
public:
    // "Reverb" and "DVerb" stand for the units "Reverb2" and "Reverb3".
    enum class Type : std::int32_t {
        None = 0, AlienWah = 1, AutoPan = 2, Bitcrusher = 3, Chorus = 4, Compressor = 5, Delay = 6,
        Distortion = 7, Equalizer = 8, Flanger = 9, Gloubi = 10, Reverb = 11, DVerb = 12, Phaser = 13,
        Saturation = 14, Shine = 15, StereoEnhancer = 16, Tremolo = 17,
    };
    static constexpr int TypeCount = 18;
    static const ZEZuvu::EnumTable& types();
    static ZEZuvu::FX::Unit::Type unit_type(Type type);

    // A fresh unit of the type with its dry level at 0; std::invalid_argument
    // "Bad fx type" for a value outside the list.
    Effect() : Effect(Type::None) {}
    explicit Effect(Type type);
    Effect(const Effect& o);
    Effect(Effect&& o) noexcept;
    Effect& operator=(const Effect& o);
    Effect& operator=(Effect&& o) noexcept;
    // A fresh unit of a new type (the same type changes nothing); bypass,
    // mute, output and identity stay.
    Effect& operator=(Type type);

    bool operator==(const Effect& o) const;

    Type type() const noexcept { return type_; }

    bool bypass = false;
    bool mute = false;
    int output = 0;
    KRLib::UUID uuid;

private:
    Type type_;
};

} // namespace QX
