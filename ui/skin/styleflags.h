#pragma once
// Option words that style sheets set: the widgets' style flags and the
// layout alignment bits, and the vertical text alignment they convert to.
#include <cstdint>

namespace KRUi {

using StyleFlags = std::uint32_t;

namespace StyleFlag {
constexpr StyleFlags Horizontal = 0x1; // the selector part carries :horizontal
constexpr StyleFlags Vertical = 0x2;   // the selector part carries :vertical
constexpr StyleFlags DoubleClick = 0x4000;
constexpr StyleFlags Shift = 0x8000;
constexpr StyleFlags Lowercase = 0x20000;
constexpr StyleFlags Uppercase = 0x40000;
// The bits a style sheet may set on a widget.
constexpr StyleFlags FromStyle = DoubleClick | Shift | Lowercase;
} // namespace StyleFlag

// Widgets that take style flags keep them in this base, first.
struct UseStyleFlags {
    StyleFlags styleFlags = 0;
    explicit UseStyleFlags(StyleFlags f = 0) : styleFlags(f) {}
    virtual ~UseStyleFlags() = default;
};

using Align = std::uint32_t;

namespace AlignBits {
constexpr Align Left = 0x1;
constexpr Align Center = 0x2;
constexpr Align Right = 0x4;
constexpr Align Horizontal = 0x7;
constexpr Align Top = 0x8;
constexpr Align Middle = 0x10;
constexpr Align Bottom = 0x20;
constexpr Align Vertical = 0x38;
constexpr Align Pack = 0x40;
constexpr Align Fixed = 0x80;
constexpr Align Minimal = 0x100;
constexpr Align Column = 0x200; // also "justified" text
constexpr Align Row = 0x400;
} // namespace AlignBits

// Horizontal text alignment is the graphics facade's HoriTxtAlign.
enum VertTxtAlign : int { AlignTop = 0, AlignMiddle = 1, AlignBottom = 2 };

} // namespace KRUi
