#pragma once
// What a widget's text is drawn with, and the small records that text
// editing passes between the portable text view and its platform half.
#include "ui/brush.h"
#include "ui/font.h"
#include "ui/graphics.h"
#include "ui/skin/styleflags.h" // VertTxtAlign

#include <cstdint>

namespace KRUi {

struct TextAttributes {
    KRLib::Ref<Font> font;
    KRLib::Ref<Brush> brush; // the text paint; may be empty
    Point insets;
    HoriTxtAlign align = AlignLeft;

    TextAttributes() = default;
    TextAttributes(KRLib::Ref<Font> f, KRLib::Ref<Brush> b, Point i = {})
        : font(std::move(f)), brush(std::move(b)), insets(i) {}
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
