/*
 * Measures and paints a widget's text from one font, paint, insets and alignment, which applyStyle
 * takes from a style. Measuring adds the insets on both sides; the overloads given a background
 * also turn the size for vertical text and make room for that background. Drawing takes the same
 * insets off, clips to what is left, squeezes if asked and draws the text level or turned. With no
 * font set, both fall back to the normal font.
 */
#include "ui/textattributes.h"

#include "ui/attributedstring.h"

#include "ui/background.h"
#include "ui/component.h"
#include "ui/macos/graphicsimpl.h"
#include "ui/skin/style.h"

#include <algorithm>
#include <cmath>

namespace KRUi {

namespace {

Point taRounded(Point p) { return p.ceil(); }

bool taVertical(StyleFlags flags) { return flags & TextFlag::Vertical; }

} // namespace

Font* TextAttributes::fontOrNormal() const { return font ? font.get() : Font::normal().get(); }

void TextAttributes::applyStyle(Style const& style) {
    font = style.font(Font::normal(), PsuedoNone);
    brush = style.fontBrush(SolidColor::Black, PsuedoNone);
    // Reads the font set above, so the order matters. A size of 12 gives 4 by 4; a size of 3 gives
    // 1, raised to 2 by 1.
    double const s = std::ceil(fontOrNormal()->size() / 3);
    insets = style.inset(Point(std::max(s, 2.0), std::max(s, 1.0)), PsuedoNone);
    auto const a = style.textAlign({AlignLeft, AlignTop}, PsuedoNone);
    align = a.first;
    valign = a.second;
}

Point TextAttributes::minimalTextSize(std::string_view utf8, unsigned chars, StyleFlags flags) const {
    // Hidden text with a character count still keeps its room.
    if (chars == 0 && (flags & TextFlag::Hidden)) return {};
    Font const* f = fontOrNormal();
    Point s = chars > 0 ? f->textSize(int(chars)) : f->textSize(utf8);
    // An empty text is one line tall, as it stands once typed into: a field
    // measured by its empty text keeps the room to show what it will hold.
    if (chars == 0 && utf8.empty()) s = f->textSize(0);
    return taRounded(Point(s.x + 2 * insets.x, s.y + 2 * insets.y));
}

Point TextAttributes::minimalTextSize(Background const* bg, std::string_view utf8, unsigned chars,
                                      StyleFlags flags) const {
    Point s = minimalTextSize(utf8, chars, flags);
    // The swap comes after the insets and before the background, whose minimum is taken unturned:
    // 49 by 22 turns into 22 by 49 and is then united with it.
    if (taVertical(flags)) s = Point(s.y, s.x);
    if (bg) s.unite(bg->minimalSize());
    return taRounded(s);
}

Point TextAttributes::minimalTextSize(Background const* bg, Point measured, unsigned chars, StyleFlags flags) const {
    if (chars == 0 && (flags & TextFlag::Hidden)) return {};
    // With a count the measured size is ignored. The overload without a background is called, so
    // the swap and the background below are applied once.
    Point s = chars > 0 ? minimalTextSize(std::string_view(), chars, flags)
                        : Point(measured.x + 2 * insets.x, measured.y + 2 * insets.y);
    if (taVertical(flags)) s = Point(s.y, s.x);
    if (bg) s.unite(bg->minimalSize());
    return taRounded(s);
}

Point TextAttributes::minimalTextSize(Background const* bg, AttributedString const& text, unsigned chars,
                                      StyleFlags flags) const {
    if (chars > 0) return minimalTextSize(bg, Point(), chars, flags);
    if (text.empty()) return minimalTextSize(bg, std::string_view(), 0, flags);
    return minimalTextSize(bg, text.minimalSize(), 0, flags);
}

Resize TextAttributes::resizeFlags(Component const* c, unsigned chars, StyleFlags flags) const {
    unsigned r = c ? unsigned(c->resizeFlags()) : 0u;
    if ((flags & TextFlag::Resizable) || (chars == 0 && !(flags & TextFlag::Hidden))) r |= ResizeHorizontal;
    return Resize(r);
}

// The platform half lays the string out.
void drawAttributedString(Graphics& g, AttributedString const& s, Rect const& box);

namespace {

// Shrinks to fit about the box's top-left corner; the box grows by the
// inverse so that the text is laid out at its full size.
Rect taSqueeze(Graphics& g, std::optional<PushTransform>& squeeze, Rect const& box, Point size, bool vertical) {
    // The text was measured unturned while the box is as seen on screen, so the sides are
    // exchanged before comparing.
    if (vertical) size = Point(size.y, size.x);
    double const sx = size.x > 0 ? std::min(1.0, box.width() / size.x) : 1;
    double const sy = size.y > 0 ? std::min(1.0, box.height() / size.y) : 1;
    if (sx >= 1 && sy >= 1) return box;
    // The offset keeps the corner in place: with left 10 and sx 0.5 it is 5, and 10 * 0.5 + 5 is
    // 10 again. The caller owns the optional, so the transform stays in force while it draws.
    squeeze.emplace(g.impl(), Transform{sx, 0, 0, sy, box.left - box.left * sx, box.top - box.top * sy});
    return Rect(box.left, box.top, box.left + box.width() / sx, box.top + box.height() / sy);
}

} // namespace

void TextAttributes::drawText(Graphics& g, AttributedString const& text, Rect const& r, StyleFlags flags) const {
    if ((flags & TextFlag::Hidden) || text.empty()) return;
    Rect const box(r.left + insets.x, r.top + insets.y, r.right - insets.x, r.bottom - insets.y);
    if (box.empty()) return;
    PushClip clip(g.impl(), box);
    g.font(fontOrNormal());
    if (brush) g.fontColor(brush);
    else g.fontColor(Color(0, 0, 0, 255));
    bool const vertical = taVertical(flags);
    // Declared after the clip and outside the branch, so the transform lasts through the drawing
    // and is undone before the clip.
    std::optional<PushTransform> squeeze;
    Rect target = box;
    if (flags & TextFlag::ShrinkToFit) target = taSqueeze(g, squeeze, box, text.minimalSize(), vertical);
    if (!vertical) {
        drawAttributedString(g, text, target);
        return;
    }
    // The turn is about the target's top-right corner, so the flipped box is moved over by the
    // target's width to start from there.
    PushTransform turned(g.impl(), Transform::rotation(90, target.right, target.top));
    drawAttributedString(g, text, target.flip().offset(Point(target.width(), 0)));
}

void TextAttributes::drawText(Graphics& g, std::string_view utf8, Rect const& r, StyleFlags flags) const {
    if ((flags & TextFlag::Hidden) || utf8.empty()) return;
    Rect const box(r.left + insets.x, r.top + insets.y, r.right - insets.x, r.bottom - insets.y);
    if (box.empty()) return;
    PushClip clip(g.impl(), box);
    Font* f = fontOrNormal();
    g.font(f);
    if (brush) g.fontColor(brush);
    else g.fontColor(Color(0, 0, 0, 255));
    bool const vertical = taVertical(flags);
    Rect target = box;
    std::optional<PushTransform> squeeze;
    if (flags & TextFlag::ShrinkToFit) {
        Point size = f->textSize(utf8);
        if (vertical) size = Point(size.y, size.x);
        double const sx = size.x > 0 ? std::min(1.0, box.width() / size.x) : 1;
        double const sy = size.y > 0 ? std::min(1.0, box.height() / size.y) : 1;
        if (sx < 1 || sy < 1) {
            // Scaled about the top-left corner; the box grows by the inverse
            // so that the text is laid out at its full size.
            squeeze.emplace(g.impl(), Transform{sx, 0, 0, sy, box.left - box.left * sx, box.top - box.top * sy});
            // A box 60 wide and a text 80 wide give sx 0.75: the text is laid out 80 wide and
            // shows 60 wide.
            target = Rect(box.left, box.top, box.left + box.width() / sx, box.top + box.height() / sy);
        }
    }
    if (vertical) g.drawStringVertical(utf8, target, align);
    else g.drawString(utf8, target, align);
}

} // namespace KRUi
