#pragma once
// The insert effect of a sound: every voice of the sound runs its own
// processor of it. An insert has up to two modulatable parameters, which the
// destinations "Insert Par 1" and "Insert Par 2" act on, and for each a pin:
// the amount parameter in which the editor shows and stores an amount aimed
// at that parameter.
#include <array>
#include <cstdint>
#include <string_view>

#include "plugin/enumnames.h"
#include "sampler/fxwrapper.h"

namespace QX {

class Insert : public FXWrapper {
public:
    enum class Type : std::int32_t {
        None = 0, AlienWah = 1, AutoPan = 2, Bassline = 3, Bitcrusher = 4, Chorus = 5, Compressor = 6,
        Distortion = 7, Flanger = 8, Gloubi = 9, Phaser = 10, Saturation = 11, Shine = 12, StereoEnhancer = 13,
        Tremolo = 14,
    };
    static constexpr int TypeCount = 15;
    static constexpr std::uint64_t MaxParams = 2;
    static const ZEZuvu::EnumTable& types();
    static ZEZuvu::FX::Unit::Type unit_type(Type type);
    // The names of the type's modulatable unit parameters; an empty second
    // name when it has only one.
    static const std::array<std::string_view, MaxParams>& param_names(Type type);

    // A fresh unit of the type ("Tremolo" with its dry level at 0);
    // std::invalid_argument "Bad fx type" for a value outside the list.
    Insert() : Insert(Type::None) {}
    explicit Insert(Type type);
    Insert(const Insert& o);
    Insert(Insert&& o) noexcept;
    Insert& operator=(const Insert& o);
    Insert& operator=(Insert&& o) noexcept;
    // A different type rebuilds the insert with a fresh unit; the same type
    // keeps the unit and its values.
    Insert& operator=(Type type);

    // The units only.
    bool operator==(const Insert& o) const { return sameUnit(o); }

    Type type() const noexcept { return type_; }

    // The modulatable parameters: 0 for an empty insert, else 1 or 2.
    std::uint64_t num_params() const;
    // The unit parameter that modulation n acts on, or dummy_param.
    ZEZuvu::VParam& param(std::uint64_t n);
    const ZEZuvu::VParam& param(std::uint64_t n) const { return const_cast<Insert*>(this)->param(n); }
    ZEZuvu::VParam& param1() { return param(0); }
    ZEZuvu::VParam& param2() { return param(1); }
    // The amount parameter of modulation n, shared by every insert of the
    // type, or dummy_param (always for "Tremolo").
    ZEZuvu::VParam& pin(std::uint64_t n) const;

private:
    Type type_;
};

} // namespace QX
