// Lines, runs and frames. A paragraph is analysed once: bidirectional levels
// and line-break opportunities from ICU, advances per UTF-16 unit from
// HarfBuzz; lines are then cut to the width and shaped again run by run in
// visual order, so positions, string indices and caret offsets all come from
// the same shaping.
#include "platform/coretext/breakiterator.h"
#include "platform/coretext/ct_impl.h"
#include "platform/coretext/textsizes.h"

#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace ct {

// Glyphs of one attribute set, level and font. The three vectors run in parallel, one entry per
// glyph in visual order, so in a right-to-left run the indices fall as the positions rise. The run
// retains its attributes, so the code that creates it may release its own reference.
struct Run : __CTRun, cg::Identity<Run> {
    static constexpr const char* kClassName = "__CTRun";
    std::vector<CGGlyph> glyphs;
    std::vector<CGPoint> positions;
    std::vector<CFIndex> indices;
    CFDictionaryRef attributes;
    CFRange range{0, 0};
    bool rtl = false;
    explicit Run(CFDictionaryRef a) : attributes(a) { CFRetain(a); }
    ~Run() { CFRelease(attributes); }
};

// A grapheme cluster of a line: where its glyphs sit along the line.
struct LineCluster {
    // start and length are string indices; left and right are distances from the line's start, so
    // left <= right whichever way the text reads.
    CFIndex start, length;
    double left, right;
    bool rtl;
};

// Owns its runs array. The width includes the trailing white space; ltVisible takes it off for
// alignment and for suggested sizes.
struct Line : __CTLine, cg::Identity<Line> {
    static constexpr const char* kClassName = "__CTLine";
    CFRange range{0, 0};
    double width = 0, ascent = 0, descent = 0, leading = 0;
    double trailingWhitespace = 0;
    // UTF-16 units of line break at the end, so CR LF counts 2. Hit testing uses it to keep the
    // caret in front of the break.
    CFIndex trailingBreaks = 0;
    bool rtlParagraph = false;
    CFArrayRef runs = nullptr;
    std::vector<LineCluster> clusters; // in logical order
    ~Line() {
        if (runs) CFRelease(runs);
    }
    CFIndex end() const { return range.location + range.length; }
};

// Takes over the reference it is given and does not retain: the caller hands in a string it has
// just created.
struct Framesetter : __CTFramesetter, cg::Identity<Framesetter> {
    static constexpr const char* kClassName = "__CTFramesetter";
    // A copy: the caller may go on editing its string.
    AttributedString* string;
    explicit Framesetter(AttributedString* s) : string(s) {}
    ~Framesetter() { CFRelease(string); }
};

// origins[i] belongs to the line at index i of lines, so both must be filled in step.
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

// A width from here up means no limit, and the paragraph stays on one line.
constexpr double kLtUnlimited = 1e300;
// Sums of advances carry rounding errors; without this slack a text measured at exactly the limit
// could wrap.
constexpr double kLtFitTolerance = 1e-9;
// A tab moves on to the next stop of the line: the text system's default
// stops lie every 28 points from the line's start.
constexpr double kLtTabInterval = 28;

bool ltIsTab(UniChar c) { return c == 0x09; }

// Where a tab that starts at x ends: the first stop past x.
double ltNextTabStop(double x) {
    // From 0 the tab ends at 28, and from exactly 28 it ends at 56, so a tab has a width even when
    // it starts on a stop. The tolerance treats 27.99999999999 as 28, which avoids a tab of almost
    // no width.
    return (std::floor(x / kLtTabInterval + kLtFitTolerance) + 1) * kLtTabInterval;
}

CTFontRef ltDefaultFont() {
    // Made once and kept for good, so each call returns the same pointer and ltAttributesIn can
    // compare fonts by address.
    static CTFontRef font = CTFontCreateWithName(CFSTR("Helvetica"), 12, nullptr);
    return font;
}

CTFontRef ltFontOf(CFDictionaryRef attributes) {
    auto font = static_cast<CTFontRef>(CFDictionaryGetValue(attributes, kCTFontAttributeName));
    // A missing font attribute, or a value that is not a font, gives the default font.
    return cf::as<Font>(font) ? font : ltDefaultFont();
}

// A run's attributes, retained: a fallback run's name the font that draws
// it, as the platform's do.
CFDictionaryRef ltAttributesIn(CFDictionaryRef attributes, CTFontRef font) {
    // Both ways out hand the caller one reference to release. The dictionary is copied only when
    // the font that draws differs from the one the attributes name.
    if (font == ltFontOf(attributes)) return static_cast<CFDictionaryRef>(CFRetain(attributes));
    CFMutableDictionaryRef copy = CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, attributes);
    CFDictionarySetValue(copy, kCTFontAttributeName, font);
    return copy;
}

bool ltIsBreak(UniChar c) { return c == 0x0A || c == 0x0D || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029; }
// The white space property includes the no-break space, so that also counts as trailing space
// here. One unit is enough to test, since no white space character needs a surrogate pair.
bool ltIsSpace(UniChar c) { return ltIsBreak(c) || u_isUWhiteSpace(c); }

ParagraphStyle const* ltStyleOf(CFDictionaryRef attributes) {
    return cf::as<ParagraphStyle>(CFDictionaryGetValue(attributes, kCTParagraphStyleAttributeName));
}

// Distances are already multiplied by the font's scale. dx and dy move the drawn glyph only; the
// pen moves by advance alone.
struct LtGlyph {
    CGGlyph glyph;
    double advance, dx, dy;
    CFIndex cluster; // index into the shaped text
};

// Glyphs of [start, start + length) of the text in visual order, with the
// rest of the text as shaping context.
std::vector<LtGlyph> ltShape(CTFontRef fontRef, std::vector<UniChar> const& text, CFIndex start, CFIndex length, bool rtl) {
    std::vector<LtGlyph> out;
    auto const* font = cf::as<Font>(fontRef);
    if (!font || length <= 0) return out;
    hb_buffer_t* buffer = hb_buffer_create();
    // The whole text is passed with an item offset and length, so letters join correctly across
    // the run's edges. Cluster values are then indices into the whole text, not offsets from
    // start, and callers rely on that.
    hb_buffer_add_utf16(buffer, reinterpret_cast<uint16_t const*>(text.data()), int(text.size()), unsigned(start),
                        int(length));
    // The direction comes from the bidi level and must be set before the guess, which fills in
    // only what is still unset, here script and language.
    hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font->hb, buffer, nullptr, 0);
    unsigned n = 0;
    hb_glyph_info_t const* info = hb_buffer_get_glyph_infos(buffer, &n);
    hb_glyph_position_t const* pos = hb_buffer_get_glyph_positions(buffer, &n);
    double const scale = font->scale();
    out.reserve(n);
    for (unsigned i = 0; i < n; ++i)
        out.push_back({CGGlyph(info[i].codepoint), pos[i].x_advance * scale, pos[i].x_offset * scale,
                       pos[i].y_offset * scale, CFIndex(info[i].cluster)});
    // The info and position arrays belong to the buffer, so they are copied out before it goes.
    hb_buffer_destroy(buffer);
    return out;
}

// One paragraph: [start, end) of the string, its terminator included.
struct LtParagraph {
    // The string and the shaped text are held by reference and must outlive the paragraph.
    AttributedString const& s;
    CFIndex start, end;
    std::vector<UniChar> const& shaped; // the whole string, controls as spaces
    std::vector<UBiDiLevel> levels; // per unit of the paragraph
    UBiDiLevel base = 0;
    // One entry more than the paragraph has units: prefix[i] is the sum of the advances before
    // unit i.
    std::vector<double> prefix; // advance sums from the paragraph start, tabs counting nothing
    std::vector<CFIndex> tabs; // where the paragraph's tabs are, in order
    // Ascending string positions, not offsets into the paragraph. The last one is the paragraph's
    // end.
    std::vector<std::pair<CFIndex, bool>> breaks; // opportunities, and whether mandatory

    LtParagraph(AttributedString const& str, std::vector<UniChar> const& shapedText, CFIndex a, CFIndex b)
        : s(str), start(a), end(b), shaped(shapedText) {
        // Levels come first, because measure cuts the text by them before shaping.
        analyseLevels();
        measure();
        findBreaks();
    }

    UniChar at(CFIndex i) const { return s.chars[std::size_t(i)]; }

    void analyseLevels() {
        auto const n = std::size_t(end - start);
        // If ICU fails, these zeros stay and the paragraph is laid out left to right.
        levels.assign(n, 0);
        UErrorCode status = U_ZERO_ERROR;
        UBiDi* bidi = ubidi_openSized(int32_t(n), 0, &status);
        // The base level follows the first strongly directional character, and is left to right if
        // there is none.
        if (U_SUCCESS(status))
            ubidi_setPara(bidi, reinterpret_cast<UChar const*>(s.chars.data() + start), int32_t(n), UBIDI_DEFAULT_LTR,
                          nullptr, &status);
        if (U_SUCCESS(status)) {
            base = ubidi_getParaLevel(bidi);
            UBiDiLevel const* l = ubidi_getLevels(bidi, &status);
            // The level array belongs to the bidi object, so it is copied before the close below.
            if (U_SUCCESS(status) && l) std::copy(l, l + n, levels.begin());
        }
        if (bidi) ubidi_close(bidi);
    }

    // Segments of equal attributes, level and font inside [a, b).
    template <class F>
    void segments(CFIndex a, CFIndex b, std::vector<UBiDiLevel> const& lv, CFIndex lvStart, F&& f) const {
        // The range is cut first where attributes end, then where the level changes, then by font
        // in fontRuns. With an attribute change at 4 and a level change at 7, [0, 10) gives [0,
        // 4), [4, 7) and [7, 10) before the font cuts. lv is indexed from lvStart because measure
        // passes the paragraph's levels and ltMakeLine a line's own copy.
        CFIndex i = a;
        while (i < b) {
            CFIndex const runEnd = std::min(b, s.runEnd(i));
            CFIndex j = i + 1;
            while (j < runEnd && lv[std::size_t(j - lvStart)] == lv[std::size_t(i - lvStart)]) ++j;
            UBiDiLevel const level = lv[std::size_t(i - lvStart)];
            fontRuns(i, j, ltFontOf(s.at(i)), [&](CFIndex x, CFIndex y, CTFontRef font) { f(x, y, level, font); });
            i = j;
        }
    }

    // The code point at i of the shaped text, and its length in units.
    std::pair<char32_t, CFIndex> codePoint(CFIndex i, CFIndex limit) const {
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, length
        // 2. A lone surrogate, or one whose partner lies at or past the limit, comes back as it is
        // with length 1, so callers always move forward.
        char32_t const c = shaped[std::size_t(i)];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < limit) {
            char32_t const low = shaped[std::size_t(i + 1)];
            if (low >= 0xDC00 && low < 0xE000) return {0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), 2};
        }
        return {c, 1};
    }

    // [a, b) in the font, cut where a grapheme cluster needs characters the
    // font lacks: such a cluster takes the first fallback that has them all.
    template <class F>
    void fontRuns(CFIndex a, CFIndex b, CTFontRef font, F&& f) const {
        auto const* primary = cf::as<Font>(font);
        CFIndex i = a;
        // The usual case first: if the font has every character, the range goes out whole and no
        // break iterator is opened.
        while (primary && i < b) {
            auto const [c, n] = codePoint(i, b);
            if (!hasGlyph(*primary, c)) break;
            i += n;
        }
        if (!primary || i == b) return f(a, b, font);
        // Clusters are found in the original characters, but glyphs are looked up in the shaped
        // text, where controls are spaces; a line feed therefore never asks for a fallback. The
        // iterator's offsets count from a.
        BreakIterator const clusters(UBRK_CHARACTER, reinterpret_cast<UChar const*>(s.chars.data() + a), int32_t(b - a));
        if (!clusters) return f(a, b, font);
        UBreakIterator* it = clusters.get();
        CTFontRef current = font;
        CFIndex from = a;
        std::vector<char32_t> cluster;
        for (int32_t cs = 0, ce = ubrk_next(it); ce != UBRK_DONE; cs = ce, ce = ubrk_next(it)) {
            CFIndex const x = a + cs, y = a + ce;
            cluster.clear();
            bool missing = false;
            for (CFIndex k = x; k < y;) {
                auto const [c, n] = codePoint(k, y);
                cluster.push_back(c);
                missing = missing || !hasGlyph(*primary, c);
                k += n;
            }
            // Without a fallback that covers the whole cluster, the primary font keeps it.
            CTFontRef use = font;
            if (missing)
                if (CTFontRef other = fallbackFont(*primary, cluster.data(), cluster.size())) use = other;
            // Neighbouring clusters in the same font stay in one run, so they are shaped together.
            if (use == current) continue;
            // Nothing precedes a fallback cluster at the very start, so no empty run goes out.
            // With a lacking cluster at [2, 4) of [0, 5), the calls are [0, 2) primary, [2, 4)
            // fallback and [4, 5) primary.
            if (x > from) f(from, x, current);
            from = x;
            current = use;
        }
        f(from, b, current);
    }

    void measure() {
        // A cluster's whole advance lands on its first unit and its other units stay 0. Breaks and
        // tabs stay 0 too: a break has no width, and a tab's width depends on where its line
        // starts.
        std::vector<double> advance(std::size_t(end - start), 0.0);
        segments(start, end, levels, start, [&](CFIndex a, CFIndex b, UBiDiLevel level, CTFontRef font) {
            for (auto const& g : ltShape(font, shaped, a, b - a, level & 1))
                if (g.cluster >= start && g.cluster < end && !ltIsBreak(at(g.cluster)) && !ltIsTab(at(g.cluster)))
                    advance[std::size_t(g.cluster - start)] += g.advance;
        });
        for (CFIndex i = start; i < end; ++i)
            if (ltIsTab(at(i))) tabs.push_back(i);
        // Advances 5, 0, 7 give the sums 0, 5, 5, 12, so any range is one subtraction: units 1 to
        // 3 measure 12 - 5 = 7.
        prefix.assign(advance.size() + 1, 0.0);
        std::partial_sum(advance.begin(), advance.end(), prefix.begin() + 1);
    }

    void findBreaks() {
        BreakIterator const lineBreaks(UBRK_LINE, reinterpret_cast<UChar const*>(s.chars.data() + start),
                                       int32_t(end - start));
        // The iterator counts from the paragraph's start, so start is added back. A rule status in
        // the hard range or above marks a break that must be taken.
        if (UBreakIterator* it = lineBreaks.get())
            for (int32_t b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it))
                breaks.emplace_back(start + b, ubrk_getRuleStatus(it) >= UBRK_LINE_HARD);
        // lines() needs the paragraph's end among the breaks to finish its last line; this also
        // covers an iterator that could not be opened.
        if (breaks.empty() || breaks.back().first != end) breaks.emplace_back(end, true);
    }

    double advances(CFIndex a, CFIndex b) const { return prefix[std::size_t(b - start)] - prefix[std::size_t(a - start)]; }
    // The width of [a, b) on a line that starts at a: each tab reaches
    // the next stop.
    double width(CFIndex a, CFIndex b) const {
        // With 10 points of text, a tab and 20 more points, x goes 10, then 28 at the stop, then
        // 48. The result depends on a, so a width with tabs cannot be read from the prefix sums
        // alone.
        double x = 0;
        CFIndex from = a;
        for (auto it = std::lower_bound(tabs.begin(), tabs.end(), a); it != tabs.end() && *it < b; ++it) {
            x = ltNextTabStop(x + advances(from, *it));
            from = *it + 1;
        }
        return x + advances(from, b);
    }
    // Trailing white space does not count against the limit: a word of 48 and a space of 4 still
    // fit in 50, and the space stays on that line.
    double visibleWidth(CFIndex a, CFIndex b) const {
        while (b > a && ltIsSpace(at(b - 1))) --b;
        return width(a, b);
    }

    // Lines of the paragraph within the width; a word wider than the width
    // is cut between grapheme clusters.
    std::vector<CFRange> lines(double limit, bool wrap) const {
        if (!wrap || limit >= kLtUnlimited) return {CFRangeMake(start, end - start)};
        std::vector<CFRange> out;
        CFIndex ls = start;
        while (ls < end) {
            // Takes the last opportunity that fits. With breaks at 5, 10 and 15 whose visible
            // widths are 20, 45 and 60 and a limit of 50, the line ends at 10 and the next starts
            // there. A mandatory break that fits ends the line at once.
            CFIndex best = -1;
            for (auto const& [b, hard] : breaks) {
                if (b <= ls) continue;
                if (visibleWidth(ls, b) > limit + kLtFitTolerance) break;
                best = b;
                if (hard) break;
            }
            // Not even the first opportunity fits, so the word itself is cut. cut returns a
            // position past ls, which is what makes the outer loop end.
            if (best < 0) best = cut(ls, limit);
            out.push_back(CFRangeMake(ls, best - ls));
            ls = best;
        }
        return out;
    }

    // The first cluster is taken even when it is wider than the limit, so a width of 0 still gives
    // one cluster per line. Each later cluster is added only while the whole piece fits.
    CFIndex cut(CFIndex ls, double limit) const {
        CFIndex c = ls;
        while (c < end) {
            CFRange const r = composedRange(s.chars.data(), s.length(), c);
            CFIndex const next = std::max(r.location + r.length, c + 1);
            if (c > ls && width(ls, next) > limit + kLtFitTolerance) break;
            c = next;
        }
        return c;
    }
};

std::vector<UniChar> ltShapingText(AttributedString const& s) {
    // Replaces unit for unit and never changes the length, so an index means the same place here
    // and in the string. Tabs become spaces too, which is why tab and break tests read the
    // original characters.
    std::vector<UniChar> t = s.chars;
    for (UniChar& c : t)
        if (c < 0x20 || c == 0x85 || c == 0x2028 || c == 0x2029) c = ' ';
    return t;
}

// Paragraph ends within [a, b): after a line break, CR LF counting as one.
std::vector<CFRange> ltParagraphs(AttributedString const& s, CFIndex a, CFIndex b) {
    // "a", CR, LF, "b" gives [0, 3) and [3, 4). A break at the very end opens no further
    // paragraph, and an empty range gives none.
    std::vector<CFRange> out;
    CFIndex start = a;
    for (CFIndex i = a; i < b; ++i) {
        UniChar const c = s.chars[std::size_t(i)];
        if (!ltIsBreak(c)) continue;
        if (c == 0x0D && i + 1 < b && s.chars[std::size_t(i + 1)] == 0x0A) ++i;
        out.push_back(CFRangeMake(start, i + 1 - start));
        start = i + 1;
    }
    if (start < b) out.push_back(CFRangeMake(start, b - start));
    return out;
}

// Builds the line for r, which must lie within the paragraph: it settles the levels, cuts
// segments, puts them in visual order, then shapes each while one pen moves left to right. The
// caller owns the returned reference.
Line* ltMakeLine(LtParagraph const& p, CFRange r) {
    auto* line = cf::create<Line>();
    line->range = r;
    line->rtlParagraph = p.base & 1;
    CFIndex const a = r.location, b = r.location + r.length;
    // A copy, because the reset below applies to this line's end only, while the paragraph's
    // levels serve all its lines.
    std::vector<UBiDiLevel> levels(p.levels.begin() + (a - p.start), p.levels.begin() + (b - p.start));
    // Trailing white space takes the paragraph's level, so it sits at the line's end.
    for (CFIndex i = b; i > a && ltIsSpace(p.at(i - 1)); --i) levels[std::size_t(i - 1 - a)] = p.base;
    for (CFIndex i = b; i > a && ltIsBreak(p.at(i - 1)); --i) ++line->trailingBreaks;

    struct Segment {
        CFIndex a, b;
        UBiDiLevel level;
        CTFontRef font;
    };
    std::vector<Segment> segs;
    p.segments(a, b, levels, a, [&](CFIndex x, CFIndex y, UBiDiLevel l, CTFontRef f) { segs.push_back({x, y, l, f}); });
    std::vector<UBiDiLevel> segLevels;
    for (auto const& sg : segs) segLevels.push_back(sg.level);
    // Each segment has a single level, so reordering segments is enough. The map gives the logical
    // segment for each visual place: levels 0, 1, 1, 0 give 0, 2, 1, 3.
    std::vector<int32_t> visual(segs.size());
    if (!segs.empty()) ubidi_reorderVisual(segLevels.data(), int32_t(segs.size()), visual.data());

    CFMutableArrayRef runs = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    // An empty range has no segments to take a height from, so the font at its start supplies the
    // metrics.
    CTFontRef firstFont = segs.empty() ? ltFontOf(p.s.at(a)) : nullptr;
    if (firstFont) {
        line->ascent = CTFontGetAscent(firstFont);
        line->descent = CTFontGetDescent(firstFont);
        line->leading = CTFontGetLeading(firstFont);
    }
    // The pen is not reset between runs, so glyph positions and cluster edges all count from the
    // line's start.
    double x = 0;
    for (int32_t v : visual) {
        Segment const& sg = segs[std::size_t(v)];
        CFDictionaryRef const attrs = p.s.at(sg.a);
        CTFontRef const font = sg.font;
        line->ascent = std::max(line->ascent, double(CTFontGetAscent(font)));
        line->descent = std::max(line->descent, double(CTFontGetDescent(font)));
        line->leading = std::max(line->leading, double(CTFontGetLeading(font)));
        // The run retains the dictionary itself, so this reference is released right after.
        CFDictionaryRef const runAttributes = ltAttributesIn(attrs, font);
        auto* run = cf::create<Run>(runAttributes);
        CFRelease(runAttributes);
        run->range = CFRangeMake(sg.a, sg.b - sg.a);
        run->rtl = sg.level & 1;
        std::vector<LineCluster> clusters;
        for (auto g : ltShape(font, p.shaped, sg.a, sg.b - sg.a, run->rtl)) {
            // Breaks were shaped as spaces and would otherwise get a space's width. A tab is
            // stretched here because only now is its real x known: at x = 10 it advances 18.
            if (ltIsBreak(p.at(g.cluster))) g.advance = 0;
            if (ltIsTab(p.at(g.cluster))) g.advance = ltNextTabStop(x) - x;
            run->glyphs.push_back(g.glyph);
            run->positions.push_back(CGPointMake(x + g.dx, g.dy));
            run->indices.push_back(g.cluster);
            // The glyphs of one cluster come together (monotone clusters).
            if (clusters.empty() || clusters.back().start != g.cluster)
                clusters.push_back({g.cluster, 0, x, x + g.advance, run->rtl});
            else {
                // Several glyphs of one cluster, such as a base and its mark, widen a single
                // entry.
                clusters.back().left = std::min(clusters.back().left, x);
                clusters.back().right = std::max(clusters.back().right, x + g.advance);
            }
            x += g.advance;
        }
        // Right-to-left shaping delivers clusters in falling order; the lengths below need them
        // rising.
        std::sort(clusters.begin(), clusters.end(), [](auto const& l, auto const& r) { return l.start < r.start; });
        // A cluster reaches to the next one's start or to the segment's end, so a ligature covers
        // all its units. Starts 4, 5 and 8 in [4, 9) get lengths 1, 3 and 1.
        for (std::size_t i = 0; i < clusters.size(); ++i)
            clusters[i].length = (i + 1 < clusters.size() ? clusters[i + 1].start : sg.b) - clusters[i].start;
        line->clusters.insert(line->clusters.end(), clusters.begin(), clusters.end());
        CFArrayAppendValue(runs, run);
        CFRelease(run);
    }
    // Runs were added in visual order. The binary search in ltClusterAt and the walk over trailing
    // space both need logical order across the whole line.
    std::sort(line->clusters.begin(), line->clusters.end(), [](auto const& l, auto const& r) { return l.start < r.start; });
    line->width = x;
    for (auto it = line->clusters.rbegin(); it != line->clusters.rend() && ltIsSpace(p.at(it->start)); ++it)
        line->trailingWhitespace += it->right - it->left;
    // The line takes over the creation reference and releases it in its destructor.
    line->runs = runs;
    return line;
}

// A length of 0 means the rest of the string, and anything outside is clamped. In a string of 10,
// {4, 0} gives {4, 6}, {8, 5} gives {8, 2} and {12, 3} gives {10, 0}.
CFRange ltWhole(AttributedString const& s, CFRange r) {
    CFIndex const n = s.length();
    if (r.length == 0) return CFRangeMake(std::clamp<CFIndex>(r.location, 0, n), n - std::clamp<CFIndex>(r.location, 0, n));
    CFIndex const start = std::clamp<CFIndex>(r.location, 0, n);
    return CFRangeMake(start, std::clamp<CFIndex>(r.length, 0, n - start));
}

struct LtLaidLine {
    Line* line; // owned by the caller
    CTTextAlignment alignment;
};

// Lays out the range paragraph by paragraph and returns the lines in logical order. The caller
// must release each one, as both framesetter functions do.
std::vector<LtLaidLine> ltLayout(AttributedString const& s, CFRange range, double width) {
    std::vector<LtLaidLine> out;
    CFRange const whole = ltWhole(s, range);
    auto const shaped = ltShapingText(s);
    for (CFRange const& pr : ltParagraphs(s, whole.location, whole.location + whole.length)) {
        LtParagraph const p(s, shaped, pr.location, pr.location + pr.length);
        // The style at the paragraph's first character decides for all of it; styles set further
        // on are not consulted.
        ParagraphStyle const* style = ltStyleOf(s.at(pr.location));
        // Every line break mode other than clipping wraps.
        bool const wrap = !style || style->lineBreak != kCTLineBreakByClipping;
        CTTextAlignment const alignment = style ? style->alignment : CTTextAlignment(kCTTextAlignmentNatural);
        for (CFRange const& lr : p.lines(width, wrap)) out.push_back({ltMakeLine(p, lr), alignment});
    }
    return out;
}

double ltVisible(Line const& l) { return l.width - l.trailingWhitespace; }

LineCluster const* ltClusterAt(Line const& l, CFIndex index) {
    // Finds the first cluster that starts past the index and steps back one. With starts 0, 3 and
    // 5, index 4 lands on the cluster at 3. The length check turns away an index beyond the last
    // cluster.
    auto it = std::upper_bound(l.clusters.begin(), l.clusters.end(), index,
                               [](CFIndex i, LineCluster const& c) { return i < c.start; });
    if (it == l.clusters.begin()) return nullptr;
    --it;
    return index < it->start + it->length ? &*it : nullptr;
}

// The edge where reading enters the cluster: the right one for right-to-left text. ltTrailing is
// the opposite edge.
double ltLeading(LineCluster const& c) { return c.rtl ? c.right : c.left; }
double ltTrailing(LineCluster const& c) { return c.rtl ? c.left : c.right; }

} // namespace
} // namespace ct

extern "C" {

CTParagraphStyleRef CTParagraphStyleCreate(const CTParagraphStyleSetting* settings, std::size_t count) {
    auto* p = cf::create<ct::ParagraphStyle>();
    // Settings with another specifier or an unexpected size are skipped, and when one specifier
    // appears twice the later value wins.
    for (std::size_t i = 0; settings && i < count; ++i) {
        if (settings[i].spec == kCTParagraphStyleSpecifierAlignment && settings[i].valueSize == sizeof(CTTextAlignment))
            p->alignment = *static_cast<CTTextAlignment const*>(settings[i].value);
        if (settings[i].spec == kCTParagraphStyleSpecifierLineBreakMode && settings[i].valueSize == sizeof(CTLineBreakMode))
            p->lineBreak = *static_cast<CTLineBreakMode const*>(settings[i].value);
    }
    return p;
}

bool CTParagraphStyleGetValueForSpecifier(CTParagraphStyleRef style, CTParagraphStyleSpecifier spec,
                                          std::size_t valueBufferSize, void* valueBuffer) {
    ct::ParagraphStyle const defaults;
    auto const* p = cf::as<ct::ParagraphStyle>(style);
    // Something that is not a paragraph style answers with the default values.
    if (!p) p = &defaults;
    if (!valueBuffer) return false;
    // The buffer size must match the type exactly; otherwise the result is false and the buffer is
    // left alone.
    if (spec == kCTParagraphStyleSpecifierAlignment && valueBufferSize == sizeof(CTTextAlignment)) {
        *static_cast<CTTextAlignment*>(valueBuffer) = p->alignment;
        return true;
    }
    if (spec == kCTParagraphStyleSpecifierLineBreakMode && valueBufferSize == sizeof(CTLineBreakMode)) {
        *static_cast<CTLineBreakMode*>(valueBuffer) = p->lineBreak;
        return true;
    }
    return false;
}

CTLineRef CTLineCreateWithAttributedString(CFAttributedStringRef str) {
    auto const* s = cf::as<ct::AttributedString>(str);
    if (!s) return nullptr;
    auto const shaped = ct::ltShapingText(*s);
    // The whole string is treated as one paragraph and one line. Breaks inside it do not split it;
    // they only take no width.
    ct::LtParagraph const p(*s, shaped, 0, s->length());
    return ct::ltMakeLine(p, CFRangeMake(0, s->length()));
}

double CTLineGetTypographicBounds(CTLineRef line, CGFloat* ascent, CGFloat* descent, CGFloat* leading) {
    auto const* l = cf::as<ct::Line>(line);
    // Without a line the result is 0 and the output values are not written.
    if (!l) return 0;
    if (ascent) *ascent = l->ascent;
    if (descent) *descent = l->descent;
    if (leading) *leading = l->leading;
    return l->width;
}

double CTLineGetTrailingWhitespaceWidth(CTLineRef line) {
    auto const* l = cf::as<ct::Line>(line);
    return l ? l->trailingWhitespace : 0;
}

// The array still belongs to the line; the caller gets no reference of its own.
CFArrayRef CTLineGetGlyphRuns(CTLineRef line) {
    auto const* l = cf::as<ct::Line>(line);
    return l ? l->runs : nullptr;
}

CFRange CTLineGetStringRange(CTLineRef line) {
    auto const* l = cf::as<ct::Line>(line);
    return l ? l->range : CFRangeMake(kCFNotFound, 0);
}

// The primary offset is the leading edge of the character at the index, the secondary the trailing
// edge of the one before. They part where direction changes: with a left-to-right cluster over 0
// to 10 and a right-to-left one over 10 to 20, index 1 gives primary 20 and secondary 10.
CGFloat CTLineGetOffsetForStringIndex(CTLineRef line, CFIndex index, CGFloat* secondary) {
    auto const* l = cf::as<ct::Line>(line);
    double primary = 0, other = 0;
    if (l && !l->clusters.empty()) {
        // Indices outside the line move to its nearest end, and an index inside a cluster gets
        // that cluster's leading edge.
        index = std::clamp(index, l->range.location, l->end());
        ct::LineCluster const* before = index > l->range.location ? ct::ltClusterAt(*l, index - 1) : nullptr;
        if (index < l->end()) {
            ct::LineCluster const* at = ct::ltClusterAt(*l, index);
            primary = at ? ct::ltLeading(*at) : 0;
            other = before ? ct::ltTrailing(*before) : primary;
        } else {
            // Nothing follows at the line's end, so both offsets are the trailing edge of the last
            // cluster.
            primary = other = before ? ct::ltTrailing(*before) : 0;
        }
    }
    if (secondary) *secondary = other;
    return primary;
}

CFIndex CTLineGetStringIndexForPosition(CTLineRef line, CGPoint position) {
    auto const* l = cf::as<ct::Line>(line);
    if (!l) return kCFNotFound;
    // A point beyond the text must not place the caret behind the line break, so every result from
    // a cluster is capped here.
    CFIndex const last = l->end() - l->trailingBreaks;
    std::vector<ct::LineCluster> visual;
    // Clusters without width, such as line breaks, cannot be hit. The rest are sorted by left
    // edge, since logical order is not visual order in mixed text.
    for (auto const& c : l->clusters)
        if (c.right > c.left) visual.push_back(c);
    if (visual.empty()) return l->range.location;
    std::sort(visual.begin(), visual.end(), [](auto const& a, auto const& b) { return a.left < b.left; });
    double const x = position.x;
    for (auto const& c : visual)
        if (x < c.right) {
            // The nearer edge wins, and direction decides which index that edge stands for. For
            // units [4, 6) over 10 to 20, x = 12 gives 4 left to right and 6 right to left; x = 17
            // gives the reverse.
            bool const leftHalf = x < (c.left + c.right) / 2;
            return std::min(last, leftHalf != c.rtl ? c.start : c.start + c.length);
        }
    // Right of everything: the index at the right edge of the rightmost cluster.
    auto const& c = visual.back();
    return std::min(last, c.rtl ? c.start : c.start + c.length);
}

CFIndex CTRunGetGlyphCount(CTRunRef run) {
    auto const* r = cf::as<ct::Run>(run);
    return r ? CFIndex(r->glyphs.size()) : 0;
}

// Points into the run's own storage, with as many entries as CTRunGetGlyphCount reports, and holds
// only while the run lives. The positions and string indices work the same way.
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

CFRange CTRunGetStringRange(CTRunRef run) {
    auto const* r = cf::as<ct::Run>(run);
    return r ? r->range : CFRangeMake(kCFNotFound, 0);
}

CTRunStatus CTRunGetStatus(CTRunRef run) {
    auto const* r = cf::as<ct::Run>(run);
    return r && r->rtl ? kCTRunStatusRightToLeft : kCTRunStatusNoStatus;
}

CTFramesetterRef CTFramesetterCreateWithAttributedString(CFAttributedStringRef str) {
    if (!cf::as<ct::AttributedString>(str)) return nullptr;
    // The mutable copy comes with one reference, which the framesetter takes over.
    return cf::create<ct::Framesetter>(
        static_cast<ct::AttributedString*>(CFAttributedStringCreateMutableCopy(kCFAllocatorDefault, 0, str)));
}

CGSize CTFramesetterSuggestFrameSizeWithConstraints(CTFramesetterRef fs, CFRange range, CFDictionaryRef, CGSize constraints,
                                                    CFRange* fitRange) {
    auto const* f = cf::as<ct::Framesetter>(fs);
    if (!f || f->string->chars.empty()) return CGSizeMake(0, 0);
    auto const& s = *f->string;
    // Texts that cannot be described by a key are measured afresh on each call.
    auto key = ct::TextSizes::keyOf(s, range, constraints.width);
    std::optional<ct::TextSize> known = key ? ct::TextSizes::find(*key) : std::nullopt;
    if (!known) {
        double width = 0, height = 0;
        for (auto const& laid : ct::ltLayout(s, range, constraints.width)) {
            // Trailing white space is left out of the width, while the height adds every line's
            // leading, the last one included.
            width = std::max(width, ct::ltVisible(*laid.line));
            height += laid.line->ascent + laid.line->descent + laid.line->leading;
            CFRelease(laid.line);
        }
        // The width is rounded up to a millionth, so 100.0000003 becomes 100.000001 and using it
        // as the next constraint does not wrap the text again. The constraint's height plays no
        // part: the fit is the whole clamped range.
        known = ct::TextSize{CGSizeMake(std::ceil(width * 1e6) / 1e6, height), ct::ltWhole(s, range)};
        if (key) ct::TextSizes::keep(std::move(*key), *known);
    }
    if (fitRange) *fitRange = known->fit;
    return known->size;
}

CTFrameRef CTFramesetterCreateFrame(CTFramesetterRef fs, CFRange range, CGPathRef path, CFDictionaryRef) {
    auto const* f = cf::as<ct::Framesetter>(fs);
    if (!f || !path) return nullptr;
    CGRect const box = CGPathGetBoundingBox(path);
    auto* frame = cf::create<ct::Frame>();
    frame->path = CGPathCreateCopy(path);
    CFMutableArrayRef lines = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    // Baselines are measured from the bottom of the box, so y starts at the top and falls. With a
    // height of 100 and lines of ascent 10, descent 3 and leading 1, they lie at 90 and 76.
    double y = box.size.height;
    bool first = true;
    double previousDrop = 0;
    for (auto const& laid : ct::ltLayout(*f->string, range, box.size.width)) {
        ct::Line const& line = *laid.line;
        y -= (first ? 0 : previousDrop) + line.ascent;
        first = false;
        previousDrop = line.descent + line.leading;
        // Alignment goes by the visible width, so trailing spaces do not push centred or
        // right-aligned text aside.
        double const room = box.size.width - ct::ltVisible(line);
        CTTextAlignment align = laid.alignment;
        // Natural and justified text both start at the side where the paragraph's direction
        // begins.
        if (align == kCTTextAlignmentNatural || align == kCTTextAlignmentJustified)
            align = line.rtlParagraph ? kCTTextAlignmentRight : kCTTextAlignmentLeft;
        double x = align == kCTTextAlignmentCenter ? room / 2 : align == kCTTextAlignmentRight ? room : 0;
        // Right to left, the trailing white space lies at the left end.
        if (line.rtlParagraph) x -= line.trailingWhitespace;
        // In a box of 100, a right-to-left line of width 60 with 5 of trailing space has 45 of
        // room and starts at 40, so its visible part spans 45 to 100.
        frame->origins.push_back(CGPointMake(x, y));
        CFArrayAppendValue(lines, laid.line);
        // The array holds its own reference, so the one from ltLayout is given up.
        CFRelease(laid.line);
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
    // A length of 0 asks for all origins from start on. Of 5 origins, {3, 0} and {3, 9} both copy
    // 2; the caller's buffer must have room for them.
    CFIndex const count = range.length == 0 ? n - start : std::min(range.length, n - start);
    std::copy(f->origins.begin() + start, f->origins.begin() + start + count, origins);
}

CGPathRef CTFrameGetPath(CTFrameRef frame) {
    auto const* f = cf::as<ct::Frame>(frame);
    return f ? f->path : nullptr;
}

} // extern "C"
