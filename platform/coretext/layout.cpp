// Attributed strings, lines, runs and frames: one attribute set per string,
// shaped by HarfBuzz in font units and scaled to points.
#include "platform/coretext/ct_impl.h"

#include <algorithm>
#include <limits>

namespace ct {

struct ParagraphStyle : __CTParagraphStyle, cg::Identity<ParagraphStyle> {
    static constexpr const char* kClassName = "__CTParagraphStyle";
    CTTextAlignment alignment = kCTTextAlignmentNatural;
};

struct AttributedString : __CFAttributedString, cg::Identity<AttributedString> {
    static constexpr const char* kClassName = "__NSCFAttributedString";
    CFStringRef string;
    CFDictionaryRef attributes;
    std::vector<UniChar> chars;
    AttributedString(CFStringRef s, CFDictionaryRef a) : string(s), attributes(a) {
        CFRetain(s);
        CFRetain(a);
        chars.resize(std::size_t(CFStringGetLength(s)));
        if (!chars.empty()) CFStringGetCharacters(s, CFRangeMake(0, CFIndex(chars.size())), chars.data());
    }
    ~AttributedString() {
        CFRelease(string);
        CFRelease(attributes);
    }
    CTFontRef font() const { return static_cast<CTFontRef>(CFDictionaryGetValue(attributes, kCTFontAttributeName)); }
    CTTextAlignment alignment() const {
        auto const* p = cf::as<ParagraphStyle>(CFDictionaryGetValue(attributes, kCTParagraphStyleAttributeName));
        return p ? p->alignment : CTTextAlignment(kCTTextAlignmentNatural);
    }
};

struct Run : __CTRun, cg::Identity<Run> {
    static constexpr const char* kClassName = "__CTRun";
    std::vector<CGGlyph> glyphs;
    std::vector<CGPoint> positions;
    std::vector<CFIndex> indices;
    CFDictionaryRef attributes;
    explicit Run(CFDictionaryRef a) : attributes(a) { CFRetain(a); }
    ~Run() { CFRelease(attributes); }
};

struct Line : __CTLine, cg::Identity<Line> {
    static constexpr const char* kClassName = "__CTLine";
    CFRange range{0, 0};
    double width = 0, ascent = 0, descent = 0, leading = 0;
    CFArrayRef runs = nullptr;
    ~Line() {
        if (runs) CFRelease(runs);
    }
};

struct Framesetter : __CTFramesetter, cg::Identity<Framesetter> {
    static constexpr const char* kClassName = "__CTFramesetter";
    AttributedString const* string;
    explicit Framesetter(AttributedString const* s) : string(s) { CFRetain(s); }
    ~Framesetter() { CFRelease(string); }
};

struct Frame : __CTFrame, cg::Identity<Frame> {
    static constexpr const char* kClassName = "__CTFrame";
    CFArrayRef lines = nullptr;
    std::vector<CGPoint> origins;
    CGPathRef path = nullptr;
    ~Frame() {
        if (lines) CFRelease(lines);
        if (path) CFRelease(path);
    }
};

namespace {

CTFontRef ctDefaultFont() {
    static CTFontRef font = CTFontCreateWithName(CFSTR("Helvetica"), 12, nullptr);
    return font;
}

// One line of [start, start + length) of the string.
Line* ctShape(AttributedString const& s, CFIndex start, CFIndex length) {
    auto* line = cf::create<Line>();
    line->range = CFRangeMake(start, length);
    CTFontRef fontRef = s.font() ? s.font() : ctDefaultFont();
    auto const* font = cf::as<Font>(fontRef);
    auto* run = cf::create<Run>(s.attributes);
    if (font) {
        line->ascent = CTFontGetAscent(fontRef);
        line->descent = CTFontGetDescent(fontRef);
        line->leading = CTFontGetLeading(fontRef);
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf16(buffer, reinterpret_cast<uint16_t const*>(s.chars.data()), int(s.chars.size()),
                            unsigned(start), int(length));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font->hb, buffer, nullptr, 0);
        unsigned n = 0;
        hb_glyph_info_t const* info = hb_buffer_get_glyph_infos(buffer, &n);
        hb_glyph_position_t const* pos = hb_buffer_get_glyph_positions(buffer, &n);
        double const scale = font->scale();
        double x = 0;
        for (unsigned i = 0; i < n; ++i) {
            run->glyphs.push_back(CGGlyph(info[i].codepoint));
            run->positions.push_back(CGPointMake(x + pos[i].x_offset * scale, pos[i].y_offset * scale));
            run->indices.push_back(CFIndex(info[i].cluster));
            x += pos[i].x_advance * scale;
        }
        line->width = x;
        hb_buffer_destroy(buffer);
    }
    void const* runs[] = {run};
    line->runs = CFArrayCreate(kCFAllocatorDefault, runs, 1, &kCFTypeArrayCallBacks);
    CFRelease(run);
    return line;
}

double ctWidthOf(AttributedString const& s, CFIndex start, CFIndex length) {
    Line* line = ctShape(s, start, length);
    double const w = line->width;
    CFRelease(line);
    return w;
}

// Line feeds end lines; within the width, lines break after spaces (a word
// longer than the width keeps its own line).
std::vector<CFRange> ctBreak(AttributedString const& s, CFRange range, double width) {
    std::vector<CFRange> lines;
    CFIndex const end = range.location + range.length;
    CFIndex start = range.location;
    while (true) {
        CFIndex stop = start;
        while (stop < end && s.chars[std::size_t(stop)] != '\n') ++stop;
        // The paragraph [start, stop).
        CFIndex lineStart = start;
        while (width < std::numeric_limits<double>::max() && lineStart < stop &&
               ctWidthOf(s, lineStart, stop - lineStart) > width) {
            CFIndex cut = -1;
            for (CFIndex i = lineStart; i < stop; ++i)
                if (s.chars[std::size_t(i)] == ' ') {
                    if (cut >= 0 && ctWidthOf(s, lineStart, i - lineStart) > width) break;
                    cut = i;
                }
            if (cut < 0 || cut == lineStart) break;
            lines.push_back(CFRangeMake(lineStart, cut + 1 - lineStart));
            lineStart = cut + 1;
        }
        lines.push_back(CFRangeMake(lineStart, stop - lineStart + (stop < end ? 1 : 0)));
        // A final line feed ends the last line; it starts none.
        if (stop + 1 >= end) break;
        start = stop + 1;
    }
    return lines;
}

// The width of a line without its trailing line feed and spaces.
double ctVisibleWidth(AttributedString const& s, CFRange r) {
    CFIndex n = r.length;
    while (n > 0 && (s.chars[std::size_t(r.location + n - 1)] == '\n' || s.chars[std::size_t(r.location + n - 1)] == ' '))
        --n;
    return n ? ctWidthOf(s, r.location, n) : 0;
}

CFRange ctWhole(AttributedString const& s, CFRange r) {
    CFIndex const n = CFIndex(s.chars.size());
    if (r.length == 0) return CFRangeMake(0, n);
    CFIndex const start = std::clamp<CFIndex>(r.location, 0, n);
    return CFRangeMake(start, std::clamp<CFIndex>(r.length, 0, n - start));
}

} // namespace
} // namespace ct

extern "C" {

CTParagraphStyleRef CTParagraphStyleCreate(const CTParagraphStyleSetting* settings, std::size_t count) {
    auto* p = cf::create<ct::ParagraphStyle>();
    for (std::size_t i = 0; settings && i < count; ++i)
        if (settings[i].spec == kCTParagraphStyleSpecifierAlignment && settings[i].valueSize == sizeof(CTTextAlignment))
            p->alignment = *static_cast<CTTextAlignment const*>(settings[i].value);
    return p;
}

CFAttributedStringRef CFAttributedStringCreate(CFAllocatorRef, CFStringRef str, CFDictionaryRef attributes) {
    if (!str) return nullptr;
    CFDictionaryRef attrs = attributes ? attributes
                                       : CFDictionaryCreate(kCFAllocatorDefault, nullptr, nullptr, 0,
                                                            &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    auto* s = cf::create<ct::AttributedString>(str, attrs);
    if (!attributes) CFRelease(attrs);
    return s;
}

CFStringRef CFAttributedStringGetString(CFAttributedStringRef str) {
    auto const* s = cf::as<ct::AttributedString>(str);
    return s ? s->string : nullptr;
}

CFIndex CFAttributedStringGetLength(CFAttributedStringRef str) {
    auto const* s = cf::as<ct::AttributedString>(str);
    return s ? CFIndex(s->chars.size()) : 0;
}

CFDictionaryRef CFAttributedStringGetAttributes(CFAttributedStringRef str, CFIndex, CFRange* effective) {
    auto const* s = cf::as<ct::AttributedString>(str);
    if (!s) return nullptr;
    if (effective) *effective = CFRangeMake(0, CFIndex(s->chars.size()));
    return s->attributes;
}

CTLineRef CTLineCreateWithAttributedString(CFAttributedStringRef str) {
    auto const* s = cf::as<ct::AttributedString>(str);
    return s ? ct::ctShape(*s, 0, CFIndex(s->chars.size())) : nullptr;
}

double CTLineGetTypographicBounds(CTLineRef line, CGFloat* ascent, CGFloat* descent, CGFloat* leading) {
    auto const* l = cf::as<ct::Line>(line);
    if (!l) return 0;
    if (ascent) *ascent = l->ascent;
    if (descent) *descent = l->descent;
    if (leading) *leading = l->leading;
    return l->width;
}

CFArrayRef CTLineGetGlyphRuns(CTLineRef line) {
    auto const* l = cf::as<ct::Line>(line);
    return l ? l->runs : nullptr;
}

CFRange CTLineGetStringRange(CTLineRef line) {
    auto const* l = cf::as<ct::Line>(line);
    return l ? l->range : CFRangeMake(kCFNotFound, 0);
}

CFIndex CTRunGetGlyphCount(CTRunRef run) {
    auto const* r = cf::as<ct::Run>(run);
    return r ? CFIndex(r->glyphs.size()) : 0;
}

const CGGlyph* CTRunGetGlyphsPtr(CTRunRef run) {
    auto const* r = cf::as<ct::Run>(run);
    return r ? r->glyphs.data() : nullptr;
}

const CGPoint* CTRunGetPositionsPtr(CTRunRef run) {
    auto const* r = cf::as<ct::Run>(run);
    return r ? r->positions.data() : nullptr;
}

const CFIndex* CTRunGetStringIndicesPtr(CTRunRef run) {
    auto const* r = cf::as<ct::Run>(run);
    return r ? r->indices.data() : nullptr;
}

CFDictionaryRef CTRunGetAttributes(CTRunRef run) {
    auto const* r = cf::as<ct::Run>(run);
    return r ? r->attributes : nullptr;
}

CTFramesetterRef CTFramesetterCreateWithAttributedString(CFAttributedStringRef str) {
    auto const* s = cf::as<ct::AttributedString>(str);
    return s ? cf::create<ct::Framesetter>(s) : nullptr;
}

CGSize CTFramesetterSuggestFrameSizeWithConstraints(CTFramesetterRef fs, CFRange range, CFDictionaryRef, CGSize constraints,
                                                    CFRange* fitRange) {
    auto const* f = cf::as<ct::Framesetter>(fs);
    if (!f || f->string->chars.empty()) return CGSizeMake(0, 0);
    auto const& s = *f->string;
    CFRange const whole = ct::ctWhole(s, range);
    auto const lines = ct::ctBreak(s, whole, constraints.width);
    double width = 0;
    for (auto const& r : lines) width = std::max(width, ct::ctVisibleWidth(s, r));
    CTFontRef font = s.font() ? s.font() : ct::ctDefaultFont();
    double const lineHeight = CTFontGetAscent(font) + CTFontGetDescent(font) + CTFontGetLeading(font);
    if (fitRange) *fitRange = whole;
    return CGSizeMake(std::ceil(width * 1e6) / 1e6, lineHeight * double(lines.size()));
}

CTFrameRef CTFramesetterCreateFrame(CTFramesetterRef fs, CFRange range, CGPathRef path, CFDictionaryRef) {
    auto const* f = cf::as<ct::Framesetter>(fs);
    if (!f || !path) return nullptr;
    auto const& s = *f->string;
    CGRect const box = CGPathGetBoundingBox(path);
    CFRange const whole = ct::ctWhole(s, range);
    auto const ranges = ct::ctBreak(s, whole, box.size.width);
    auto* frame = cf::create<ct::Frame>();
    frame->path = CGPathCreateCopy(path);
    CFMutableArrayRef lines = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    CTFontRef font = s.font() ? s.font() : ct::ctDefaultFont();
    double const ascent = CTFontGetAscent(font), lineHeight = ascent + CTFontGetDescent(font) + CTFontGetLeading(font);
    CTTextAlignment const align = s.alignment();
    double y = box.size.height - ascent;
    for (auto const& r : ranges) {
        ct::Line* line = ct::ctShape(s, r.location, r.length);
        double const visible = ct::ctVisibleWidth(s, r), room = box.size.width - visible;
        double x = 0;
        if (align == kCTTextAlignmentCenter) x = room / 2;
        if (align == kCTTextAlignmentRight) x = room;
        frame->origins.push_back(CGPointMake(x, y));
        CFArrayAppendValue(lines, line);
        CFRelease(line);
        y -= lineHeight;
    }
    frame->lines = lines;
    return frame;
}

CFArrayRef CTFrameGetLines(CTFrameRef frame) {
    auto const* f = cf::as<ct::Frame>(frame);
    return f ? f->lines : nullptr;
}

void CTFrameGetLineOrigins(CTFrameRef frame, CFRange range, CGPoint* origins) {
    auto const* f = cf::as<ct::Frame>(frame);
    if (!f || !origins) return;
    CFIndex const n = CFIndex(f->origins.size());
    CFIndex const start = std::clamp<CFIndex>(range.location, 0, n);
    CFIndex const count = range.length == 0 ? n - start : std::min(range.length, n - start);
    std::copy(f->origins.begin() + start, f->origins.begin() + start + count, origins);
}

CGPathRef CTFrameGetPath(CTFrameRef frame) {
    auto const* f = cf::as<ct::Frame>(frame);
    return f ? f->path : nullptr;
}

} // extern "C"
