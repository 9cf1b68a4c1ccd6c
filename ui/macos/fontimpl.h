#pragma once
// The platform half of a font: one Core Text font with its metrics read
// once, and the two measurements of the portable font.
#include "foundation/ref.h"
#include "platform/coretext/CoreText.h"
#include "ui/font.h"
#include "ui/macos/measurecache.h"

#include <memory>

namespace KRUi {

class Font::Impl {
public:
    using FontRef = KRLib::Ref<__CTFont const, KRLib::CFRelease>;

    // "Could not create font" when the platform gives none.
    Impl(std::string const& family, double size, unsigned face);
    Impl(KRLib::IO::InStream& in, double size, unsigned face);
    Impl(FontRef font, unsigned face);
    explicit Impl(FontRef font);

    std::string name() const;
    double size() const;
    double ascent() const noexcept { return ascent_; }
    double descent() const noexcept { return descent_; }
    double leading() const noexcept { return leading_; }
    double lineHeight() const noexcept { return lineHeight_; }
    double capHeight() const noexcept { return capHeight_; }
    CTFontRef font() const noexcept { return font_.get(); }

    // One line; 0 when the text cannot be converted.
    double calculateWidth(std::string_view utf8, bool flag) const;
    // Laid out without limits; (0, 0) when it cannot be converted.
    Point calculateBounds(std::string_view utf8, bool flag) const;

    // A text laid out as one paragraph of an alignment in a box of a
    // height: the box's size and the frame of its lines (none when the text
    // cannot be converted). Kept, as a label paints the same text again.
    struct Paragraph {
        Point size;
        std::shared_ptr<__CTFrame const> frame; // shared by the copies the cache hands out
    };
    Paragraph paragraph(std::string_view utf8, int alignment, double width, double height) const;

private:
    void applyFace(unsigned face);
    void readMetrics();
    Point layoutBounds(std::string_view utf8) const;
    Paragraph layoutParagraph(std::string_view utf8, int alignment, double width, double height) const;

    double ascent_ = 0, descent_ = 0, leading_ = 0, lineHeight_ = 0, capHeight_ = 0;
    FontRef font_;
    mutable MeasureCache bounds_;
    mutable TextCache<Paragraph> paragraphs_;
};

// An attributed string of the whole text in the font (and, when given, the
// paragraph alignment); empty when the text is not UTF-8.
KRLib::Ref<__CFAttributedString const, KRLib::CFRelease> makeAttributedString(std::string_view utf8, CTFontRef font,
                                                                              int alignment = -1);

} // namespace KRUi
