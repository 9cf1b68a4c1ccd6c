// Text drawn through Core Text into the drawing back end's context.
#include "ui/macos/fontimpl.h"
#include "ui/macos/graphicsimpl.h"
#include "ui/macos/platformedit.h"

#include <algorithm>
#include <limits>

namespace KRUi {

namespace {

CTTextAlignment textAlignmentOf(HoriTxtAlign a) {
    switch (a) {
    case AlignCenter: return kCTTextAlignmentCenter;
    case AlignRight: return kCTTextAlignmentRight;
    case AlignJustified: return kCTTextAlignmentJustified;
    default: return kCTTextAlignmentLeft;
    }
}

// The lines of a laid-out frame into the box `r`, upright.
void textDrawFrame(Graphics::Impl& impl, CTFrameRef frame, Rect const& r) {
    CGContextRef c = impl.context();
    CGContextSaveGState state(c);
    // Puts the origin at the box's top left. Core Text's glyphs rise with y while y here runs
    // down, so the text matrix flips them; without it they would stand on their heads.
    CGContextTranslateCTM(c, r.left, r.top);
    CGContextSetTextMatrix(c, CGAffineTransformMakeScale(1, -1));
    CFArrayRef lines = CTFrameGetLines(frame);
    CFIndex const n = lines ? CFArrayGetCount(lines) : 0;
    std::vector<CGPoint> origins(static_cast<std::size_t>(n));
    if (n) CTFrameGetLineOrigins(frame, CFRangeMake(0, 0), origins.data());
    for (CFIndex i = 0; i < n; ++i) {
        auto line = static_cast<CTLineRef>(CFArrayGetValueAtIndex(lines, i));
        CFRange const range = CTLineGetStringRange(line);
        // Skips a line with no usable string range: a negative start, such as kCFNotFound, or the
        // largest index.
        if (range.location < 0 || range.location == std::numeric_limits<CFIndex>::max()) continue;
        if (range.location == 0 && range.length == 0) continue;
        CFArrayRef runs = CTLineGetGlyphRuns(line);
        for (CFIndex k = 0; runs && k < CFArrayGetCount(runs); ++k) {
            auto run = static_cast<CTRunRef>(CFArrayGetValueAtIndex(runs, k));
            // Line origins count up from the bottom of the frame: in a box 100 high, an origin at
            // 88 puts the baseline 12 below the top. Glyph positions count from the line's start,
            // so each run of a line starts from the same point.
            CGContextSetTextPosition(c, origins[std::size_t(i)].x, r.height() - origins[std::size_t(i)].y);
            CFDictionaryRef const attributes = CTRunGetAttributes(run);
            auto font = static_cast<CTFontRef>(CFDictionaryGetValue(attributes, kCTFontAttributeName));
            // A run's own brush must be set before drawGlyphs, which looks at text_ to choose how
            // to paint.
            if (Brush* brush = caretInfoBrush(attributes)) impl.fontColor(KRLib::Ref<Brush>(brush));
            impl.drawGlyphs(font, CTRunGetGlyphsPtr(run), CTRunGetPositionsPtr(run), std::size_t(CTRunGetGlyphCount(run)));
        }
    }
}

} // namespace

void Graphics::Impl::drawGlyphs(void const* ctFont, CGGlyph const* glyphs, CGPoint const* positions, std::size_t count) {
    auto font = static_cast<CTFontRef>(ctFont);
    CGContextRef c = context_.get();
    if (!text_.brush) {
        Color const& t = text_.color;
        CGContextSetTextDrawingMode(c, kCGTextFill);
        CGContextSetRGBFillColor(c, t.r / 255.0, t.g / 255.0, t.b / 255.0, t.a / 255.0);
        CTFontDrawGlyphs(font, glyphs, positions, count, c);
        return;
    }
    // A brush paints through the glyph outlines.
    CGContextSaveGState state(c);
    // Clip mode adds the glyph shapes to the clip and paints nothing; render then fills through
    // them. The saved state lifts that clip on return, or later drawing would stay confined to
    // these glyphs.
    CGContextSetTextDrawingMode(c, kCGTextClip);
    CTFontDrawGlyphs(font, glyphs, positions, count, c);
    CGContextBeginPath(c);
    text_.render(c, clip, Filled, FillWinding);
}

void Graphics::Impl::drawTextLayout(TextLayout const& layout, Point at) {
    if (!layout.frame || !layout.frame->get()) return;
    CGRect const box = CGPathGetBoundingBox(CTFrameGetPath(layout.frame->get()));
    // The frame's own box, moved by `at`, is both the drawing box and the clip, so ink outside it
    // is cut.
    Rect const r = Rect(Point(box.origin.x, box.origin.y), Point(box.size.width, box.size.height)).offset(at);
    PushClip clip(*this, r);
    textDrawFrame(*this, layout.frame->get(), r);
}

void Graphics::Impl::drawString(std::string_view utf8, Rect const& r, HoriTxtAlign align) {
    if (utf8.empty()) return;
    KRLib::Ref<Font> const font = GraphicsState::font ? GraphicsState::font : Font::system();
    Font::Impl::Paragraph const p = font->impl().paragraph(utf8, textAlignmentOf(align), r.width(), r.height());
    if (!p.frame) return;
    // Vertically centred, or at the top when the rectangle is lower.
    double const top = r.height() >= p.size.y ? r.top + (r.height() - p.size.y) / 2 : r.top;
    // Text 16 high in a rectangle from 10 to 50 gets top 22 and bottom 38. textDrawFrame reads
    // only the left, top and height; no clip is set here, so longer text can run past the
    // rectangle.
    Rect const box(r.left, top, std::max(r.left + p.size.x, r.right), top + p.size.y);
    textDrawFrame(*this, p.frame.get(), box);
}

} // namespace KRUi
