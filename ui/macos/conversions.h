#pragma once
// Conversions between the toolkit's values and Core Graphics', and the one
// colour space of all drawing. No conversion flips the vertical axis.
#include "foundation/ref.h"
#include "platform/coregraphics/CoreGraphics.h"
#include "ui/color.h"
#include "ui/geometry.h"

#include <string>
#include <string_view>

namespace KRUi {

inline CGPoint toCGPoint(Point p) { return CGPointMake(p.x, p.y); }
inline CGSize toCGSize(Point p) { return CGSizeMake(p.x, p.y); }
inline Point toPoint(CGPoint p) { return {p.x, p.y}; }
inline Point toPoint(CGSize s) { return {s.width, s.height}; }
inline CGRect toCGRect(Rect const& r) { return CGRectMake(r.left, r.top, r.right - r.left, r.bottom - r.top); }
inline Rect toRect(CGRect r) {
    return Rect(r.origin.x, r.origin.y, r.origin.x + r.size.width, r.origin.y + r.size.height);
}
inline CGAffineTransform toCGAffineTransform(Transform const& t) { return {t.m11, t.m12, t.m21, t.m22, t.dx, t.dy}; }

// One Core Graphics colour made from a toolkit colour.
class CGColor {
public:
    explicit CGColor(Color const& c)
        : color_(CGColorCreateGenericRGB(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f)) {}
    CGColorRef get() const noexcept { return color_.get(); }

private:
    KRLib::Ref<::CGColor, KRLib::CFRelease> color_;
};

// The named sRGB space, made when the library loads.
CGColorSpaceRef genericMacColorSpace();

// UTF-16 of text meant to be UTF-8 as it is shown and edited: each part of
// it that is no well-formed UTF-8 (a name in Latin-1 from an older file or
// another program) becomes U+FFFD, one for each of its longest prefixes of
// a sequence, and the text after it is kept.
std::u16string shownUtf16(std::string_view utf8);

} // namespace KRUi
