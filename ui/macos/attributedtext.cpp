// Styled strings made from UTF-8 text and from a widget's text attributes,
// and their drawing into a rectangle through a laid-out frame.
#include "foundation/ustring.h"
#include "ui/attributedstring.h"
#include "ui/macos/conversions.h"
#include "ui/macos/graphicsimpl.h"
#include "ui/macos/platformedit.h"

#include <algorithm>

namespace KRUi {

namespace {

// Bytes that are no UTF-8 show as replacement characters, and what follows
// them is kept.
std::u16string atUtf16(std::string_view utf8) { return shownUtf16(utf8); }

} // namespace

AttributedString::AttributedString(CaretFormat const& format, std::string_view utf8)
    : AttributedString(format, std::u16string_view(atUtf16(utf8))) {}

AttributedString::AttributedString(TextAttributes const& attributes, std::string_view utf8)
    : AttributedString(CaretFormat(attributes), utf8) {
    impl_->horiTxtAlign(attributes.align);
    impl_->vertTxtAlign(std::uint32_t(attributes.valign));
}

std::string AttributedString::utf8() const {
    std::u16string const units = text();
    std::string out;
    KRLib::_Cvt<char, char16_t>::cvt(out, units.data(), units.data() + units.size());
    return out;
}

Point AttributedString::minimalSize() const { return impl_->minimalSize(); }

// Laid out in a frame of the box's size at the box's corner; the string's
// own vertical alignment places it in the box.
void drawAttributedString(Graphics& g, AttributedString const& s, Rect const& box) {
    if (s.empty() || box.empty()) return;
    Point const need = s.minimalSize();
    double top = box.top;
    switch (s.impl().vertTxtAlign()) {
    case AlignMiddle: top += std::max(0.0, (box.height() - need.y) / 2); break;
    case AlignBottom: top += std::max(0.0, box.height() - need.y); break;
    default: break;
    }
    double const height = std::max(need.y, box.bottom - top);
    auto setter = adoptCF(CTFramesetterCreateWithAttributedString(s.impl().get()));
    if (!setter) return;
    KRLib::Ref<CGPath, KRLib::CFRelease> path(CGPathCreateMutable());
    CGPathAddRect(path.get(), nullptr, CGRectMake(0, 0, std::max(box.width(), need.x), height));
    CTFrameWrapper const frame(adoptCF(CTFramesetterCreateFrame(setter.get(), CFRangeMake(0, 0), path.get(), nullptr)));
    g.drawTextLayout(TextLayout{&frame, Point(box.width(), height), s.impl().vertTxtAlign()}, Point(box.left, top));
}

} // namespace KRUi
