#pragma once
// The base of the toolkit's shared objects: an intrusive reference count and
// the one notification entry of the tree (component events, Part of the
// event layer). Painting objects (fonts, brushes, backgrounds, bitmaps) are
// immutable once built and shared by reference.
#include "foundation/ref.h"

#include <cstdint>

namespace KRUi {

class Component;

namespace Event {
// Eight ASCII characters, the first in the most significant byte, padded
// with blanks ("COMPSIZE", "EDITEND ").
using Code = std::uint64_t;
constexpr Code code(char const (&text)[9]) {
    Code c = 0;
    for (int i = 0; i < 8; ++i) c = c << 8 | static_cast<unsigned char>(text[i]);
    return c;
}
// A component event: its code and its sender.
struct Object {
    Code code = 0;
    Component* sender = nullptr;
};
} // namespace Event

class Notified {
public:
    virtual ~Notified() = default;
    virtual void notify(Event::Object const& event) {}
};

class BaseObject : public KRLib::RefCountedT<int, int>, public Notified {};

class Style;

// Everything that takes a style: every component, and the parts (layouts,
// painters) a component hands its style on to.
class Styled {
public:
    virtual ~Styled() = default;
    virtual void applyStyle(Style const& style) = 0;
};

// Painting states and rule selectors: over and active are the states
// painted; the others only select style rules.
enum PsuedoClass : std::uint8_t {
    PsuedoNone = 0,
    PsuedoOver = 1,
    PsuedoActive = 2,
    PsuedoFirstChild = 4,
    PsuedoLastChild = 8,
    PsuedoBidirectional = 16,
    PsuedoHorizontal = 32,
    PsuedoVertical = 64,
};
constexpr PsuedoClass operator|(PsuedoClass a, PsuedoClass b) { return PsuedoClass(std::uint8_t(a) | std::uint8_t(b)); }

// How a background or component may be stretched.
enum Resize : std::uint8_t { ResizeNone = 0, ResizeHorizontal = 1, ResizeVertical = 2, ResizeBoth = 3 };
constexpr Resize operator&(Resize a, Resize b) { return Resize(std::uint8_t(a) & std::uint8_t(b)); }

} // namespace KRUi
