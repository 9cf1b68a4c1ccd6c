#pragma once
// A font handle: the platform font (Font::Impl, ui/macos) with the family
// name and point size the platform reports, the face bits it was made with,
// its vertical metrics and text measurement. The standard fonts are made
// once, on first use.
#include "ui/baseobject.h"
#include "ui/geometry.h"

#include <memory>
#include <string>
#include <string_view>

namespace KRLib::IO {
class InStream;
}

namespace KRUi {

class Font : public BaseObject {
public:
    class Impl;
    // Bits 2 and 4 make the platform font bold and italic; the others travel
    // with the font to widget text drawing.
    enum Face : unsigned {
        Plain = 0,
        Bold = 2,
        Italic = 4,
        Strikethrough = 0x10,
        SmallCaps = 0x20,
        AllCaps = 0x40,
        NoCaps = 0x80,
    };
    enum StdFont : int { System = 0, Large = 1, Medium = 2, Normal12 = 3, Small = 4, Smaller = 5, VerySmall = 6, Symbol = 7 };

    Font(std::string const& family, double size, unsigned face);
    // From font-file data; "Could not create font" when it is none.
    Font(KRLib::IO::InStream& in, double size, unsigned face);
    Font(std::unique_ptr<Impl> impl, unsigned face);
    ~Font() override;

    std::string const& name() const noexcept { return name_; }
    double size() const noexcept { return size_; }
    unsigned face() const noexcept { return face_; }
    double ascent() const;
    double descent() const;
    double leading() const;
    double lineHeight() const;

    // The box the text takes laid out without limits (line feeds break lines).
    Point textSize(std::string_view utf8, bool flag = true) const;
    // The box of `count` capital "A"s; for 0 the height of one.
    Point textSize(int count, bool flag = true) const;
    // The single-line width of `count` capital "A"s.
    double textWidth(int count, bool flag = true) const;

    Impl const& impl() const { return *impl_; }

    // A value outside 0 to 7 throws std::out_of_range.
    static KRLib::Ref<Font> stdfont(StdFont which);
    static KRLib::Ref<Font> system() { return stdfont(System); }
    static KRLib::Ref<Font> normal() { return stdfont(System); }
    static KRLib::Ref<Font> normalSmall() { return stdfont(Small); }
    static KRLib::Ref<Font> normalSmaller() { return stdfont(Smaller); }
    static KRLib::Ref<Font> normalVerySmall() { return stdfont(VerySmall); }

private:
    std::unique_ptr<Impl> impl_;
    std::string name_;
    double size_ = 0;
    unsigned face_ = 0;
};

} // namespace KRUi
