#pragma once
// What a widget's text is drawn with, and the small records that text
// editing passes between the portable text view and its platform half.
#include "ui/brush.h"
#include "ui/font.h"
#include "ui/graphics.h"
#include "ui/skin/styleflags.h" // VertTxtAlign

#include <cstdint>
#include <string_view>

namespace KRUi {

class AttributedString;
class Background;
class Component;
class Style;

// The style flags text drawing reads.
namespace TextFlag {
constexpr StyleFlags Vertical = 0x2;         // drawn turned by 90 degrees, measured turned
constexpr StyleFlags Hidden = 0x1000;
constexpr StyleFlags Resizable = 0x400000;   // may grow horizontally
constexpr StyleFlags ShrinkToFit = 0x1000000; // squeezed into its rectangle
} // namespace TextFlag

struct TextAttributes {
    KRLib::Ref<Font> font;
    KRLib::Ref<Brush> brush; // the text paint; may be empty
    Point insets{3, 3};
    HoriTxtAlign align = AlignLeft;
    VertTxtAlign valign = AlignTop;

    TextAttributes() = default;
    TextAttributes(KRLib::Ref<Font> f, KRLib::Ref<Brush> b, Point i = {})
        : font(std::move(f)), brush(std::move(b)), insets(i) {}

    // Font, text paint, insets (a third of the font size, at least 2 by 1)
    // and alignment from the style.
    void applyStyle(Style const& style);

    // Sizes rounded up to whole units. `chars` > 0 measures that many
    // capital A instead of the text.
    Point minimalTextSize(std::string_view utf8, unsigned chars, StyleFlags flags) const;
    Point minimalTextSize(Background const* bg, std::string_view utf8, unsigned chars, StyleFlags flags) const;
    Point minimalTextSize(Background const* bg, Point measured, unsigned chars, StyleFlags flags) const;
    Point minimalTextSize(Background const* bg, AttributedString const& text, unsigned chars, StyleFlags flags) const;
    // The component's own flags, plus horizontal growth for resizable text
    // and for text sized by its content.
    Resize resizeFlags(Component const* c, unsigned chars, StyleFlags flags) const;

    void drawText(Graphics& g, std::string_view utf8, Rect const& r, StyleFlags flags) const;
    // A styled string keeps the alignment it was built with.
    void drawText(Graphics& g, AttributedString const& text, Rect const& r, StyleFlags flags) const;

    Font* fontOrNormal() const;
};

// Text positions in UTF-16 units.
struct TextSelectionRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool operator==(TextSelectionRange const&) const = default;
};

// One character format: a font and a text paint, shared by reference.
class CaretFormat {
public:
    class Impl;
    // The normal font in black.
    CaretFormat();
    explicit CaretFormat(TextAttributes const& attributes);
    explicit CaretFormat(KRLib::Ref<Impl> impl);
    ~CaretFormat();
    CaretFormat(CaretFormat const&);
    CaretFormat& operator=(CaretFormat const&);

    Font* font() const;
    Impl& impl() const { return *impl_; }

private:
    KRLib::Ref<Impl> impl_;
};

} // namespace KRUi
