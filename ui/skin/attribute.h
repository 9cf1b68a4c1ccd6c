#pragma once
// The typed values of declarations. Every declaration of a rule becomes
// attributes of a type; each type belongs to a property group, and an
// inherit marker takes a group from the parent component's style.
#include "ui/skin/skin.h"
#include "ui/skin/styleflags.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KRUi {

class Skin::Attribute {
public:
    enum class Type : std::uint8_t {
        FontName = 0, FontSize, FontColor, FontBrush, FontFace,
        Color, ColorBrush, FillColor, FillBrush, LineWidth, LineStyle,
        Background, Outline, Layer, BackgroundSize,
        Alignment, Spacing, Inset, Offset, Weight, BorderRadius, StyleFlags,
        Inherit,
    };
    enum class Klass : std::uint8_t { Font = 0, Frame, Fill, Background, Position, Behaviour };

    template <class V>
    class Impl;
    class CoordAttribute;

    explicit Attribute(Type type) : type_(type) {}
    virtual ~Attribute() = default;
    Type type() const noexcept { return type_; }

    // std::invalid_argument "type" for Inherit and beyond.
    static Klass klass(Type type);

    // Appends the attributes of one declaration; a name that is no
    // property appends nothing, tokens no reading accepts are skipped.
    static void parse(Context& context, std::string const& name, std::vector<std::string> const& tokens,
                      std::vector<std::unique_ptr<Attribute>>& out);

private:
    Type type_;
};

template <class V>
class Skin::Attribute::Impl : public Attribute {
public:
    Impl(Type type, V v) : Attribute(type), value(std::move(v)) {}
    V value;
};

// A number written with a sign is relative: it adds to what the parent or
// the default gives.
class Skin::Attribute::CoordAttribute : public Impl<double> {
public:
    CoordAttribute(Type type, double v, bool rel) : Impl<double>(type, v), relative(rel) {}
    bool relative;
};

} // namespace KRUi
