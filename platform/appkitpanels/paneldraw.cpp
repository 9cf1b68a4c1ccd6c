// The panels' drawing helpers over Core Graphics and Core Text.
#include "platform/appkitpanels/paneldraw.h"

#include "platform/coretext/CoreText.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace qxpanels {

namespace {

// The toolkit's family; our font configuration maps it onto DejaVu Sans.
constexpr char const* pdFamily = "Lucida Grande";

// The table is indexed by the role's number, so its entries must stay in the order of FontRole.
// The fonts belong to the table for good: callers must not release what they get, and it is null
// if the font could not be made.
CTFontRef pdFont(FontRole role) {
    static CTFontRef const fonts[] = {
        [] {
            CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, pdFamily, kCFStringEncodingUTF8);
            CTFontRef f = CTFontCreateWithName(name, 12, nullptr);
            CFRelease(name);
            return f;
        }(),
        [] {
            CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, pdFamily, kCFStringEncodingUTF8);
            CTFontRef plain = CTFontCreateWithName(name, 13, nullptr);
            CFRelease(name);
            CTFontRef bold = plain ? CTFontCreateCopyWithSymbolicTraits(plain, 13, nullptr, kCTFontBoldTrait, kCTFontBoldTrait)
                                   : nullptr;
            // Without a bold face the plain one stands in, and its reference passes to the table;
            // only when a bold copy exists is the plain font released.
            if (!bold) return plain;
            CFRelease(plain);
            return bold;
        }(),
        [] {
            CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, pdFamily, kCFStringEncodingUTF8);
            CTFontRef f = CTFontCreateWithName(name, 11, nullptr);
            CFRelease(name);
            return f;
        }(),
    }; // made once, for the process
    return fonts[static_cast<int>(role)];
}

// A CF object released with the holder.
template <class T>
class PdHold {
public:
    // Takes over the caller's reference without retaining, so it may be given only objects from
    // Create or Copy functions. Null is allowed and tests false.
    explicit PdHold(T object) : object_(object) {}
    ~PdHold() {
        if (object_) CFRelease(object_);
    }
    // A copy would release the same reference twice.
    PdHold(PdHold const&) = delete;
    PdHold& operator=(PdHold const&) = delete;
    // Lends the object; the holder still releases it, so the result must not outlive the holder
    // unless it is retained.
    T get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    T object_;
};

// The length of the well-formed UTF-8 sequence at `i`; 0 when the bytes
// there are none (a stray or missing continuation byte, an overlong form, a
// surrogate, beyond U+10FFFF).
std::size_t pdSequence(std::string_view s, std::size_t i) {
    // Past the end this reads as 0, which is below the range of a continuation byte, so a sequence
    // cut off by the end of the text fails like any malformed one.
    auto const at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    auto const follows = [&](std::size_t k, unsigned lo, unsigned hi) { return at(k) >= lo && at(k) <= hi; };
    unsigned const c = at(0);
    if (c < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII. C3 A9
    // gives 2; C3 followed by a letter gives 0.
    if (c >= 0xC2 && c <= 0xDF) return follows(1, 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // The second byte carries the special cases: after E0 it starts at A0 to bar overlong
        // forms, after ED it ends at 9F to bar surrogates. So E0 80 80 gives 0.
        unsigned const lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return follows(1, lo, hi) && follows(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // Likewise for four bytes: F0 needs at least 90, and F4 at most 8F, which is where
        // U+10FFFF ends.
        unsigned const lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return follows(1, lo, hi) && follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

} // namespace

// What the panels show is text: a file's name on Linux may hold bytes that
// are none (a name in Latin-1), and each such byte shows as U+FFFD rather
// than the whole name showing as nothing.
std::string readableText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t const n = pdSequence(utf8, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so the text after a bad byte is read afresh. The bytes 63
            // 61 66 E9 2E become "caf", U+FFFD and "."; the full stop is not lost.
            ++i;
        } else {
            out.append(utf8, i, n);
            i += n;
        }
    }
    return out;
}

namespace {

// Returns an object the caller must release, or null. The bytes are tried as they are, and the
// repaired copy is made only when Core Foundation refuses them, so well-formed text costs no
// second pass.
CFAttributedStringRef pdAttributed(std::string_view utf8, FontRole role) {
    auto const make = [](std::string_view t) {
        return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<UInt8 const*>(t.data()), CFIndex(t.size()),
                                       kCFStringEncodingUTF8, false);
    };
    CFStringRef text = make(utf8);
    if (!text) text = make(readableText(utf8));
    // From here the holder releases the string on each way out; the attributed string keeps its
    // own reference.
    PdHold<CFStringRef> const s(text);
    if (!s) return nullptr;
    void const* keys[] = {kCTFontAttributeName};
    void const* values[] = {pdFont(role)};
    PdHold<CFDictionaryRef> const attributes(
        CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    return CFAttributedStringCreate(kCFAllocatorDefault, s.get(), attributes.get());
}

// The caller owns the line and must release it. Null means that no string could be made of the
// text.
CTLineRef pdLine(std::string_view utf8, FontRole role) {
    PdHold<CFAttributedStringRef> const a(pdAttributed(utf8, role));
    return a ? CTLineCreateWithAttributedString(a.get()) : nullptr;
}

void pdEllipse(CGContextRef c, CGRect r) {
    CGContextBeginPath(c);
    CGContextAddEllipseInRect(c, r);
    CGContextFillPath(c);
}

void pdSetFill(CGContextRef c, Rgb colour) { CGContextSetRGBFillColor(c, colour.r, colour.g, colour.b, colour.a); }
void pdSetStroke(CGContextRef c, Rgb colour) { CGContextSetRGBStrokeColor(c, colour.r, colour.g, colour.b, colour.a); }

// The glyphs of a line with its baseline origin at (x, y) of the flipped
// view: the text matrix turns the glyphs upright.
void pdDrawLine(CGContextRef c, CTLineRef line, CGFloat x, CGFloat y, Rgb colour) {
    CGContextSaveGState(c);
    CGContextSetTextMatrix(c, CGAffineTransformMakeScale(1, -1));
    CGContextSetTextDrawingMode(c, kCGTextFill);
    pdSetFill(c, colour);
    CFArrayRef runs = CTLineGetGlyphRuns(line);
    // Draws run by run, since a run may carry a substitute font for characters the first font
    // lacks; each is drawn with the font in its own attributes.
    for (CFIndex k = 0; runs && k < CFArrayGetCount(runs); ++k) {
        auto run = static_cast<CTRunRef>(CFArrayGetValueAtIndex(runs, k));
        auto font = static_cast<CTFontRef>(CFDictionaryGetValue(CTRunGetAttributes(run), kCTFontAttributeName));
        // Set again for each run: the glyph positions count from the start of the line and not of
        // the run, and drawing may move the text position.
        CGContextSetTextPosition(c, x, y);
        CTFontDrawGlyphs(font, CTRunGetGlyphsPtr(run), CTRunGetPositionsPtr(run), std::size_t(CTRunGetGlyphCount(run)), c);
    }
    CGContextRestoreGState(c);
}

// The byte offset of the first character that equals `key` ignoring case,
// and the one after it; none when absent.
std::pair<std::size_t, std::size_t> pdMnemonicRange(std::string_view title, char32_t key) {
    // Only ASCII keys are looked for. Bytes of longer UTF-8 sequences are all 0x80 or above, so a
    // match cannot fall inside a character. "Don't Save" with the key 's' gives {6, 7}.
    if (!key || key > 0x7F) return {std::string_view::npos, 0};
    auto const lower = [](unsigned char ch) { return ch >= 'A' && ch <= 'Z' ? ch + ('a' - 'A') : ch; };
    for (std::size_t i = 0; i < title.size(); ++i)
        if (char32_t(lower(static_cast<unsigned char>(title[i]))) == char32_t(lower(static_cast<unsigned char>(key))))
            return {i, i + 1};
    return {std::string_view::npos, 0};
}

} // namespace

FontMetrics metrics(FontRole role) {
    CTFontRef f = pdFont(role);
    if (!f) return {};
    return {CTFontGetAscent(f), CTFontGetDescent(f), CTFontGetLeading(f)};
}

// The typographic width, that is how far the line advances, not the extent of its ink. It is not
// rounded, and is 0 for text that is empty or cannot be laid out.
CGFloat textWidth(std::string_view utf8, FontRole role) {
    if (utf8.empty()) return 0;
    PdHold<CTLineRef> const line(pdLine(utf8, role));
    return line ? CGFloat(CTLineGetTypographicBounds(line.get(), nullptr, nullptr, nullptr)) : 0;
}

// ---- paragraphs

Paragraph::Paragraph(std::string_view utf8, FontRole role, CGFloat width) : role_(role), width_(std::max<CGFloat>(width, 1)) {
    if (utf8.empty()) return;
    PdHold<CFAttributedStringRef> const a(pdAttributed(utf8, role));
    if (!a) return;
    PdHold<CTFramesetterRef> const setter(CTFramesetterCreateWithAttributedString(a.get()));
    if (!setter) return;
    // The height of 1e6 stands for "no limit", so the text wraps at the width alone and the answer
    // is the height it needs.
    CGSize const size = CTFramesetterSuggestFrameSizeWithConstraints(setter.get(), CFRangeMake(0, 0), nullptr,
                                                                     CGSizeMake(width_, 1e6), nullptr);
    // Rounded up, because a frame even slightly too low would drop the last line.
    height_ = std::ceil(size.height);
    CGMutablePathRef path = CGPathCreateMutable();
    CGPathAddRect(path, nullptr, CGRectMake(0, 0, width_, height_));
    frame_ = CTFramesetterCreateFrame(setter.get(), CFRangeMake(0, 0), path, nullptr);
    CGPathRelease(path);
    if (CFArrayRef lines = frame_ ? CTFrameGetLines(static_cast<CTFrameRef>(frame_)) : nullptr)
        lines_ = std::size_t(CFArrayGetCount(lines));
}

Paragraph::~Paragraph() {
    if (frame_) CFRelease(frame_);
}

// Takes the frame and leaves null behind, so that just one of the two destructors releases it.
Paragraph::Paragraph(Paragraph&& other) noexcept
    : frame_(std::exchange(other.frame_, nullptr)), role_(other.role_), width_(other.width_), height_(other.height_),
      lines_(other.lines_) {}

// ---- the painter

void Painter::fill(CGRect r, Rgb colour) {
    pdSetFill(c_, colour);
    CGContextFillRect(c_, r);
}

// A stroke lies half on each side of its path, so the path moves in by half the width and the edge
// stays inside `r`. A width of 1 round 100 by 20 strokes 99 by 19 from (0.5, 0.5), filling whole
// pixels.
void Painter::frame(CGRect r, Rgb colour, CGFloat width) {
    CGFloat const h = width / 2;
    pdSetStroke(c_, colour);
    CGContextSetLineWidth(c_, width);
    CGContextStrokeRect(c_, CGRectMake(r.origin.x + h, r.origin.y + h, std::max<CGFloat>(0, r.size.width - width),
                                       std::max<CGFloat>(0, r.size.height - width)));
}

void Painter::line(CGPoint from, CGPoint to, Rgb colour, CGFloat width) {
    pdSetStroke(c_, colour);
    CGContextSetLineWidth(c_, width);
    CGContextBeginPath(c_);
    CGContextMoveToPoint(c_, from.x, from.y);
    CGContextAddLineToPoint(c_, to.x, to.y);
    CGContextStrokePath(c_);
}

// Returns the line's advance, so a caller can place more text after it. Unlike the version with a
// box, it neither clips nor rounds.
CGFloat Painter::text(std::string_view utf8, CGPoint baseline, FontRole role, Rgb colour) {
    if (utf8.empty()) return 0;
    PdHold<CTLineRef> const line(pdLine(utf8, role));
    if (!line) return 0;
    pdDrawLine(c_, line.get(), baseline.x, baseline.y, colour);
    return CGFloat(CTLineGetTypographicBounds(line.get(), nullptr, nullptr, nullptr));
}

void Painter::text(std::string_view utf8, CGRect box, FontRole role, Rgb colour, Align align) {
    if (utf8.empty()) return;
    PdHold<CTLineRef> const line(pdLine(utf8, role));
    if (!line) return;
    CGFloat ascent = 0, descent = 0;
    CGFloat const width = CGFloat(CTLineGetTypographicBounds(line.get(), &ascent, &descent, nullptr));
    CGFloat x = box.origin.x;
    // Text wider than its box gets an x left of the box: centred it loses both ends to the clip,
    // right-aligned its beginning.
    if (align == Align::Center) x += (box.size.width - width) / 2;
    else if (align == Align::Right) x += box.size.width - width;
    // Centres ascent and descent together and rounds to a whole point. In a box at y 10 and 20
    // high, with ascent 11 and descent 3, the baseline is 10 + 3 + 11 = 24.
    CGFloat const baseline = std::round(box.origin.y + (box.size.height - (ascent + descent)) / 2 + ascent);
    CGContextSaveGState(c_);
    CGContextClipToRect(c_, box);
    pdDrawLine(c_, line.get(), std::round(x), baseline, colour);
    CGContextRestoreGState(c_);
}

void Painter::paragraph(Paragraph const& p, CGPoint topLeft, Rgb colour) {
    auto frame = static_cast<CTFrameRef>(p.frame_);
    CFArrayRef lines = frame ? CTFrameGetLines(frame) : nullptr;
    CFIndex const n = lines ? CFArrayGetCount(lines) : 0;
    if (!n) return;
    std::vector<CGPoint> origins(static_cast<std::size_t>(n));
    CTFrameGetLineOrigins(frame, CFRangeMake(0, 0), origins.data());
    for (CFIndex i = 0; i < n; ++i) {
        auto line = static_cast<CTLineRef>(CFArrayGetValueAtIndex(lines, i));
        CGPoint const o = origins[std::size_t(i)];
        // Core Text counts line origins upwards from the frame's bottom, the view counts
        // downwards. In a paragraph 30 high, an origin at 18 puts the baseline 12 below the top.
        pdDrawLine(c_, line, topLeft.x + o.x, topLeft.y + p.height_ - o.y, colour);
    }
}

// ---- controls

namespace {
constexpr CGFloat pdButtonHeight = 24;
constexpr CGFloat pdButtonPadding = 14;
constexpr CGFloat pdButtonMinWidth = 76;
constexpr CGFloat pdBoxSize = 14;
constexpr CGFloat pdBoxGap = 6;
} // namespace

CGSize Painter::buttonSize(std::string_view title) {
    // A title 60 wide gives 60 + 28 = 88; one 40 wide would give 68 and is raised to the minimum
    // of 76.
    return CGSizeMake(std::max(pdButtonMinWidth, std::ceil(textWidth(title, FontRole::Regular)) + 2 * pdButtonPadding),
                      pdButtonHeight);
}

void Painter::button(CGRect r, std::string_view title, ButtonLook const& look) {
    fill(r, look.pressed ? Palette::controlPressed : Palette::control);
    // A light top half over the face, as raised buttons have.
    if (!look.pressed)
        fill(CGRectMake(r.origin.x, r.origin.y + r.size.height / 2, r.size.width, r.size.height / 2),
             Rgb{0.93, 0.93, 0.93});
    frame(r, look.isDefault && look.enabled ? Palette::highlight : Palette::controlEdge, look.isDefault ? 2 : 1);
    // The ring lies 2 points outside the button, so the caller has to leave that much room round
    // it.
    if (look.focused) focusRing(inset(r, -2, -2));
    Rgb const ink = look.enabled ? Palette::text : Palette::disabledText;
    text(title, r, FontRole::Regular, ink, Align::Center);
    // The mnemonic: a line under its letter.
    auto const [from, to] = pdMnemonicRange(title, look.mnemonic);
    if (from == std::string_view::npos) return;
    CGFloat const width = textWidth(title, FontRole::Regular);
    // Repeats the rounded start that text() uses for a centred title, then adds the width of the
    // title before the letter, so the line stays under it. The baseline below follows the same
    // formula for the same reason.
    CGFloat const x0 = std::round(r.origin.x + (r.size.width - width) / 2) + textWidth(title.substr(0, from), FontRole::Regular);
    CGFloat const x1 = std::round(r.origin.x + (r.size.width - width) / 2) + textWidth(title.substr(0, to), FontRole::Regular);
    FontMetrics const m = metrics(FontRole::Regular);
    CGFloat const baseline = std::round(r.origin.y + (r.size.height - (m.ascent + m.descent)) / 2 + m.ascent);
    line(CGPointMake(x0, baseline + 2.5), CGPointMake(x1, baseline + 2.5), ink);
}

CGSize Painter::checkBoxSize(std::string_view label) {
    FontMetrics const m = metrics(FontRole::Regular);
    // With a label 50 wide this is 14 + 6 + 50 = 70; without one the gap goes too and the box
    // alone counts.
    return CGSizeMake(pdBoxSize + (label.empty() ? 0 : pdBoxGap + std::ceil(textWidth(label, FontRole::Regular))),
                      std::max(pdBoxSize, std::ceil(m.lineHeight())));
}

// Draws the box and its label and returns the area of both, without the focus ring, which reaches
// 2 points beyond the box.
CGRect Painter::checkBox(CGPoint topLeft, std::string_view label, bool on, bool mixed, bool enabled, bool focused) {
    CGSize const size = checkBoxSize(label);
    CGRect const box = CGRectMake(topLeft.x, topLeft.y + std::round((size.height - pdBoxSize) / 2), pdBoxSize, pdBoxSize);
    fill(box, Palette::field);
    frame(box, enabled ? Palette::controlEdge : Palette::separator);
    Rgb const ink = enabled ? Palette::text : Palette::disabledText;
    // Mixed wins over `on`, so a caller may pass both.
    if (mixed) mixedMark(box, ink);
    else if (on) checkMark(box, ink);
    if (focused) focusRing(inset(box, -2, -2));
    if (!label.empty())
        text(label, CGRectMake(box.origin.x + pdBoxSize + pdBoxGap, topLeft.y, size.width - pdBoxSize - pdBoxGap, size.height),
             FontRole::Regular, ink);
    return CGRectMake(topLeft.x, topLeft.y, size.width, size.height);
}

void Painter::highlight(CGRect r) { fill(r, Palette::highlight); }

void Painter::separator(CGRect r, Rgb colour) {
    CGFloat const y = std::floor(r.origin.y + r.size.height / 2) + 0.5;
    line(CGPointMake(r.origin.x, y), CGPointMake(r.origin.x + r.size.width, y), colour);
}

void Painter::checkMark(CGRect cell, Rgb colour) {
    // Sized by the shorter side and centred, so a wide cell does not stretch the mark. A cell of
    // 10 gives a mark of 6.2.
    CGFloat const s = std::min(cell.size.width, cell.size.height) * 0.62;
    CGFloat const x = cell.origin.x + (cell.size.width - s) / 2, y = cell.origin.y + (cell.size.height - s) / 2;
    pdSetStroke(c_, colour);
    // The stroke grows with the mark but keeps at least 1.6, so that it stays visible in small
    // cells; the minimum holds up to a mark of 9.6.
    CGContextSetLineWidth(c_, std::max<CGFloat>(1.6, s / 6));
    CGContextSetLineCap(c_, kCGLineCapRound);
    CGContextSetLineJoin(c_, kCGLineJoinRound);
    CGContextBeginPath(c_);
    CGContextMoveToPoint(c_, x, y + s * 0.55);
    CGContextAddLineToPoint(c_, x + s * 0.38, y + s * 0.92);
    CGContextAddLineToPoint(c_, x + s, y + s * 0.08);
    CGContextStrokePath(c_);
}

void Painter::mixedMark(CGRect cell, Rgb colour) {
    CGFloat const s = std::min(cell.size.width, cell.size.height) * 0.56;
    CGFloat const x = cell.origin.x + (cell.size.width - s) / 2, y = cell.origin.y + cell.size.height / 2;
    pdSetStroke(c_, colour);
    CGContextSetLineWidth(c_, 2);
    CGContextSetLineCap(c_, kCGLineCapRound);
    CGContextBeginPath(c_);
    CGContextMoveToPoint(c_, x, y);
    CGContextAddLineToPoint(c_, x + s, y);
    CGContextStrokePath(c_);
}

void Painter::submenuArrow(CGRect cell, Rgb colour) {
    // At most 9 high and half the cell's height in lower rows. A cell of 18 by 20 gives a triangle
    // 9 high and 5.4 wide, its tip to the right.
    CGFloat const h = std::min<CGFloat>(9, cell.size.height * 0.5), w = h * 0.6;
    CGFloat const x = cell.origin.x + (cell.size.width - w) / 2, y = cell.origin.y + (cell.size.height - h) / 2;
    pdSetFill(c_, colour);
    CGContextBeginPath(c_);
    CGContextMoveToPoint(c_, x, y);
    CGContextAddLineToPoint(c_, x + w, y + h / 2);
    CGContextAddLineToPoint(c_, x, y + h);
    CGContextClosePath(c_);
    CGContextFillPath(c_);
}

void Painter::scrollArrow(CGRect strip, bool up, bool enabled, Rgb ink, Rgb dim) {
    CGFloat const w = 10, h = 6;
    CGFloat const x = strip.origin.x + (strip.size.width - w) / 2, y = strip.origin.y + (strip.size.height - h) / 2;
    pdSetFill(c_, enabled ? ink : dim);
    CGContextBeginPath(c_);
    // The view's y runs down, so the upward arrow has its tip at `y` and its base at `y + h`.
    if (up) {
        CGContextMoveToPoint(c_, x, y + h);
        CGContextAddLineToPoint(c_, x + w / 2, y);
        CGContextAddLineToPoint(c_, x + w, y + h);
    } else {
        CGContextMoveToPoint(c_, x, y);
        CGContextAddLineToPoint(c_, x + w / 2, y + h);
        CGContextAddLineToPoint(c_, x + w, y);
    }
    CGContextClosePath(c_);
    CGContextFillPath(c_);
}

void Painter::focusRing(CGRect r) { frame(r, Palette::focus, 2); }

void Painter::progressBar(CGRect r, double fraction) {
    fill(r, Palette::field);
    frame(r, Palette::controlEdge);
    // Fractions outside 0 to 1 show as an empty or a full bar.
    double const f = std::clamp(fraction, 0.0, 1.0);
    CGRect const inner = inset(r, 2, 2);
    // Rounded to whole points: an inner width of 196 at 0.5 fills 98. The inset of 2 keeps the
    // frame visible round a full bar.
    if (f > 0) fill(CGRectMake(inner.origin.x, inner.origin.y, std::round(inner.size.width * f), inner.size.height), Palette::highlight);
}

void Painter::scrollBar(CGRect track, CGFloat start, CGFloat length) {
    fill(track, Rgb{0.94, 0.94, 0.94});
    line(CGPointMake(track.origin.x + 0.5, track.origin.y), CGPointMake(track.origin.x + 0.5, CGRectGetMaxY(track)),
         Palette::separator);
    // Start and length are shares of the whole content. The length is limited first, and the start
    // then to what it leaves, so the thumb cannot run off the track.
    CGFloat const l = std::clamp<CGFloat>(length, 0, 1), s = std::clamp<CGFloat>(start, 0, 1 - l);
    CGFloat const h = std::max<CGFloat>(18, track.size.height * l);
    // Spreads the start over the way the thumb can still travel, so it reaches the end even when
    // held to its least height. On a track of 200 with start 0.5 and length 0.25, it is 50 high
    // and begins at 150 * 0.5 / 0.75 = 100. A length of 1 would divide by zero and stays at the
    // top.
    CGFloat const y = track.origin.y + (track.size.height - h) * (l < 1 ? s / (1 - l) : 0);
    CGRect const thumb = CGRectMake(track.origin.x + 3, y + 2, track.size.width - 6, h - 4);
    fill(thumb, Rgb{0.66, 0.66, 0.66});
}

void Painter::folderIcon(CGRect r) {
    // Drawn in the largest centred square that fits, so other shapes of `r` leave margins instead
    // of stretching the icon.
    CGFloat const s = std::min(r.size.width, r.size.height);
    CGFloat const x = std::round(r.origin.x + (r.size.width - s) / 2), y = std::round(r.origin.y + (r.size.height - s) / 2);
    Rgb const body{0.40, 0.62, 0.90}, tab{0.30, 0.52, 0.82};
    fill(CGRectMake(x, y + s * 0.12, s * 0.45, s * 0.2), tab);
    fill(CGRectMake(x, y + s * 0.25, s, s * 0.65), body);
}

void Painter::documentIcon(CGRect r, bool enabled) {
    CGFloat const s = std::min(r.size.width, r.size.height);
    CGFloat const w = std::round(s * 0.75);
    CGFloat const x = std::round(r.origin.x + (r.size.width - w) / 2), y = std::round(r.origin.y + (r.size.height - s) / 2);
    CGRect const page = CGRectMake(x, y, w, s);
    fill(page, Palette::field);
    frame(page, enabled ? Palette::controlEdge : Palette::separator);
    Rgb const ink = enabled ? Rgb{0.6, 0.6, 0.6} : Palette::separator;
    for (int i = 1; i <= 3; ++i) {
        // The three lines lie at 0.4, 0.6 and 0.8 of the height, moved onto pixel rows: a page 16
        // high at y 0 has them at 6.5, 10.5 and 13.5.
        CGFloat const ly = std::round(y + s * (0.2 + 0.2 * i)) + 0.5;
        line(CGPointMake(x + 3, ly), CGPointMake(x + w - 3, ly), ink);
    }
}

void Painter::sortArrow(CGRect cell, bool up) { scrollArrow(cell, up, true); }

void Painter::image(CGImageRef image, CGRect r) {
    if (!image) return;
    CGContextSaveGState(c_);
    // Images are drawn with y upwards: flipped back for the view.
    CGContextTranslateCTM(c_, r.origin.x, r.origin.y + r.size.height);
    // After the move to the lower left corner y runs upwards from there. For `r` at y 50 and 16
    // high the image fills 66 up to 50. It is scaled to `r` as given, so the caller keeps its
    // proportions.
    CGContextScaleCTM(c_, 1, -1);
    CGContextDrawImage(c_, CGRectMake(0, 0, r.size.width, r.size.height), image);
    CGContextRestoreGState(c_);
}

void Painter::icon(Icon kind, CGRect r) {
    CGFloat const s = std::min(r.size.width, r.size.height);
    CGFloat const x = r.origin.x + (r.size.width - s) / 2, y = r.origin.y + (r.size.height - s) / 2;
    // Each icon sets several fill colours; the save keeps them from reaching what the caller draws
    // next.
    CGContextSaveGState(c_);
    switch (kind) {
    case Icon::Information: {
        pdSetFill(c_, Rgb{0.20, 0.45, 0.85});
        pdEllipse(c_, CGRectMake(x, y, s, s));
        pdSetFill(c_, Rgb{1, 1, 1});
        CGFloat const d = s * 0.14;
        // The dot of the "i" lies above its stem because y runs down: the dot starts at 0.2 of the
        // size, the stem covers 0.4 to 0.78.
        pdEllipse(c_, CGRectMake(x + (s - d) / 2, y + s * 0.2, d, d));
        CGContextFillRect(c_, CGRectMake(x + (s - d) / 2, y + s * 0.4, d, s * 0.38));
        break;
    }
    case Icon::Warning: {
        pdSetFill(c_, Rgb{0.96, 0.72, 0.10});
        CGContextBeginPath(c_);
        CGContextMoveToPoint(c_, x + s / 2, y + s * 0.04);
        CGContextAddLineToPoint(c_, x + s * 0.98, y + s * 0.92);
        CGContextAddLineToPoint(c_, x + s * 0.02, y + s * 0.92);
        CGContextClosePath(c_);
        CGContextFillPath(c_);
        pdSetFill(c_, Palette::text);
        CGFloat const d = s * 0.11;
        CGContextFillRect(c_, CGRectMake(x + (s - d) / 2, y + s * 0.32, d, s * 0.32));
        // The dot of the exclamation mark ends at 0.82 of the size, clear of the triangle's base
        // at 0.92.
        pdEllipse(c_, CGRectMake(x + (s - d) / 2, y + s * 0.71, d, d));
        break;
    }
    case Icon::Critical: {
        pdSetFill(c_, Rgb{0.82, 0.16, 0.14});
        // An octagon, as a stop sign.
        CGContextBeginPath(c_);
        for (int i = 0; i < 8; ++i) {
            // Starting an eighth of a half turn in, at 22.5 degrees, and going on by 45 gives the
            // octagon flat sides at the top and bottom instead of corners.
            double const a = (M_PI / 8) + i * (M_PI / 4);
            CGFloat const px = x + s / 2 + CGFloat(std::cos(a)) * s / 2, py = y + s / 2 + CGFloat(std::sin(a)) * s / 2;
            if (i == 0) CGContextMoveToPoint(c_, px, py);
            else CGContextAddLineToPoint(c_, px, py);
        }
        CGContextClosePath(c_);
        CGContextFillPath(c_);
        pdSetFill(c_, Rgb{1, 1, 1});
        CGFloat const d = s * 0.12;
        CGContextFillRect(c_, CGRectMake(x + (s - d) / 2, y + s * 0.2, d, s * 0.4));
        pdEllipse(c_, CGRectMake(x + (s - d) / 2, y + s * 0.68, d, d));
        break;
    }
    }
    CGContextRestoreGState(c_);
}

} // namespace qxpanels
