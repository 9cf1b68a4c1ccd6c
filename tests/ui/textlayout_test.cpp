// The text view's layout against HarfBuzz's own shaping of the same text in
// the same font files: line breaks, cluster rectangles, point hits and carets.
// Characters DejaVu Sans lacks come from the font our configuration ranks
// next that has them: ideographs and kana from Droid Sans Fallback.
#include "ui/macos/platformedit.h"
#include "ui/textview.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

using namespace KRUi;

namespace {

// Absolute paths, because HarfBuzz and FreeType open the very files the text view is expected to
// pick. A text shaped with the wrong one of the three would give edges that differ from the
// view's.
char const* const TlDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
char const* const TlDejaVuMath = "/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf";
char const* const TlDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
constexpr double TlSize = 12; // the normal font's size
// Expected edges are running sums of scaled doubles, so positions are compared within this
// tolerance rather than exactly.
constexpr double TlEps = 1e-6;

// HarfBuzz alone: advances per UTF-16 position (at the cluster's first unit)
// of one run in one direction; FreeType's line metrics of the same file.
struct TlReference {
    // Declared in the order they are built: members initialise in declaration order, and the face
    // needs the blob and the font needs the face. Moving one of these lines would pass an
    // uninitialised pointer on. The object owns all three, which is why tlRef hands it out by
    // reference.
    hb_blob_t* blob;
    hb_face_t* face;
    hb_font_t* font;
    // Both stay 0 when FreeType cannot open the file, since only a successful FT_New_Face sets
    // them.
    double ascent = 0, descent = 0;
    explicit TlReference(char const* file)
        : blob(hb_blob_create_from_file(file)), face(hb_face_create(blob, 0)), font(hb_font_create(face)) {
        // One unit of scale per font unit makes the shaped advances come out in font units.
        // advances() turns them into sizes itself, so HarfBuzz rounds nothing to whole pixels.
        hb_font_set_scale(font, int(hb_face_get_upem(face)), int(hb_face_get_upem(face)));
        FT_Library ft;
        FT_Init_FreeType(&ft);
        FT_Face f;
        if (FT_New_Face(ft, file, 0, &f) == 0) {
            ascent = f->ascender * TlSize / f->units_per_EM;
            // FreeType's descender is negative below the baseline; the sign is turned so that
            // ascent + descent is the line height. With 2048 units per em, a descender of -512
            // gives 512 * 12 / 2048 = 3.
            descent = -f->descender * TlSize / f->units_per_EM;
            FT_Done_Face(f);
        }
        FT_Done_FreeType(ft);
    }
    ~TlReference() {
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    // Returns exactly one entry per UTF-16 unit. A cluster's whole advance stands at its first
    // unit and its other units hold 0, so "e" with a combining accent gives {advance, 0}, and so
    // does a surrogate pair. Callers rely on this to index the result by text position.
    std::vector<double> advances(std::u16string const& text, bool rtl = false) const {
        hb_buffer_t* b = hb_buffer_create();
        // Adding the text from offset 0 numbers the clusters by UTF-16 index, which lets
        // info[i].cluster serve as an index into out below.
        hb_buffer_add_utf16(b, reinterpret_cast<uint16_t const*>(text.data()), int(text.size()), 0, int(text.size()));
        // The direction is set before the guess, which fills in only what is still unset: here the
        // script and the language.
        hb_buffer_set_direction(b, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(b);
        hb_shape(font, b, nullptr, 0);
        unsigned n = 0;
        auto const* info = hb_buffer_get_glyph_infos(b, &n);
        auto const* pos = hb_buffer_get_glyph_positions(b, &n);
        std::vector<double> out(text.size(), 0.0);
        double const scale = TlSize / hb_face_get_upem(face);
        // Adds rather than assigns, because one cluster may have several glyphs. Right-to-left
        // glyphs arrive in visual order; going by cluster puts their advances back in text order.
        for (unsigned i = 0; i < n; ++i) out[info[i].cluster] += pos[i].x_advance * scale;
        // info and pos point into the buffer, so it may go only after the loop has read them.
        hb_buffer_destroy(b);
        return out;
    }
    // Shapes the text as a single left-to-right run. Spaces count, also one at the end, so callers
    // leave it off when they want the width of the visible words.
    double width(std::u16string const& text) const {
        auto const a = advances(text);
        return std::accumulate(a.begin(), a.end(), 0.0);
    }
};

// Keeps one reference per file for the whole run. The map compares the path's characters, not its
// pointer, and the returned reference stays valid as more files are added, because each object
// sits behind its own unique_ptr.
TlReference const& tlRef(char const* file = TlDejaVuSans) {
    static std::map<std::string, std::unique_ptr<TlReference>> refs;
    auto& r = refs[file];
    // The lookup above has already put an empty pointer in the map for a new path, so the file is
    // loaded on the first request only.
    if (!r) r = std::make_unique<TlReference>(file);
    return *r;
}

// A piece of text and the font file that draws it.
struct TlPiece {
    std::u16string text;
    // With this default a case writes {u"ab "} for Latin text and names a font only where another
    // one draws the piece.
    char const* font = TlDejaVuSans;
};

// Joins the pieces in the order tlAdvances shapes them, so that index i means the same UTF-16 unit
// in both results.
std::u16string tlText(std::vector<TlPiece> const& pieces) {
    std::u16string out;
    for (auto const& p : pieces) out += p.text;
    return out;
}

// Each piece shaped in its own font, one after the other on a line.
std::vector<double> tlAdvances(std::vector<TlPiece> const& pieces) {
    std::vector<double> out;
    for (auto const& p : pieces) {
        // Each piece is shaped apart from its neighbours, so nothing is kerned across a change of
        // font. The entries still line up with tlText, as every piece yields one advance per unit.
        auto const a = tlRef(p.font).advances(p.text);
        out.insert(out.end(), a.begin(), a.end());
    }
    return out;
}

// Left edges of each UTF-16 position's cluster in a left-to-right line.
std::vector<double> tlEdges(std::vector<double> const& adv) {
    // One entry more than there are units: advances {5, 0, 7} become edges {0, 5, 5, 12}. A
    // cluster at pos thus runs from x[pos] to x[pos + length], and the last entry is the width of
    // the line.
    std::vector<double> x(adv.size() + 1, 0.0);
    std::partial_sum(adv.begin(), adv.end(), x.begin() + 1);
    return x;
}

// Cuts the text by the line lengths alone. These include the spaces and breaks that end a line, so
// the pieces put together give the text again; a length that left them out would shift every later
// line.
std::vector<std::u16string> tlLines(TextView::Impl const& view) {
    std::vector<std::u16string> out;
    std::uint64_t start = 0;
    for (auto const& l : view.lineMetrics()) {
        out.push_back(view.text(start, l.length));
        start += l.length;
    }
    return out;
}

} // namespace

TEST(TextLayout, LinesBreakWhereTheShapedWordsNoLongerFit) {
    struct Case {
        char const* name;
        std::u16string text;
        std::u16string fits; // the longest first line that must fit
        std::vector<std::u16string> lines;
        char const* font = TlDejaVuSans; // of the first line
    };
    // The cases differ in where a break is allowed: after a space, between two ideographs without
    // any space, inside a word that is too long for the line, and after each feed. A space at the
    // break stays on the first line though the width is measured without it, and an empty
    // paragraph is a line holding only its feed.
    std::vector<Case> const cases = {
        {"latin", u"Hello wide world", u"Hello wide", {u"Hello wide ", u"world"}},
        {"accented", u"Cre\u0300me bru\u0302le\u0301e ici", u"Cre\u0300me bru\u0302le\u0301e",
         {u"Cre\u0300me bru\u0302le\u0301e ", u"ici"}},
        {"ideographs", u"\u65E5\u672C\u8A9E\u306E\u6587\u5B57", u"\u65E5\u672C\u8A9E",
         {u"\u65E5\u672C\u8A9E", u"\u306E\u6587\u5B57"}, TlDroid},
        {"right to left", u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", u"\u05E9\u05DC\u05D5\u05DD",
         {u"\u05E9\u05DC\u05D5\u05DD ", u"\u05E2\u05D5\u05DC\u05DD"}},
        {"long word", u"Incomprehensibilities", u"Incomprehen", {u"Incomprehen", u"sibilities"}},
        {"line feeds", u"ab\ncd\n\nef", u"ab", {u"ab\n", u"cd\n", u"\n", u"ef"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TextView::Impl view(c.text);
        // Wide enough for the first line and a little more, never the next word.
        double const w = tlRef(c.font).width(c.fits) + 0.5;
        view.size(Point(w, 0));
        EXPECT_EQ(tlLines(view), c.lines);
        // The space that ends "Hello wide " is wider than the half unit of slack, so this holds
        // only if an overhanging space does not widen the reported size.
        EXPECT_LE(view.size().x, w);
    }
}

TEST(TextLayout, ClusterRectanglesAndCaretsFollowTheShapedAdvances) {
    struct Case {
        char const* name;
        std::vector<TlPiece> pieces;
    };
    // A new font starts a new piece. In the surrogates case the middle letter takes two units, so
    // the text has four units but three clusters, and the walk below goes 0, 1, 3.
    std::vector<Case> const cases = {
        {"latin", {{u"Typewriter AVA"}}},
        {"accented", {{u"Cre\u0300me bru\u0302le\u0301e"}}},
        {"surrogates", {{u"a"}, {u"\U0001D400", TlDejaVuMath}, {u"b"}}},
        {"ideographs", {{u"\u65E5\u672C\u8A9E", TlDroid}}},
        {"ideographs and kana among latin", {{u"ab "}, {u"\u65E5\u672C\u306E", TlDroid}, {u" cd"}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string const text = tlText(c.pieces);
        // No size is set, so the expected edges are those of a single unbroken line.
        TextView::Impl view(text);
        auto const x = tlEdges(tlAdvances(c.pieces));
        // The line is as high as the highest of its fonts.
        double ascent = 0, descent = 0;
        for (auto const& p : c.pieces) {
            ascent = std::max(ascent, tlRef(p.font).ascent);
            descent = std::max(descent, tlRef(p.font).descent);
        }
        std::uint64_t pos = 0;
        std::size_t clusters = 0;
        while (pos < text.size()) {
            Point caret;
            auto const m = view.hitTest(pos, false, &caret);
            // Must stop the test rather than merely record a failure: with a length of 0, pos
            // would not advance and the loop would never end.
            ASSERT_GT(m.length, 0u);
            EXPECT_EQ(m.position, pos);
            EXPECT_NEAR(m.rect.left, x[pos], TlEps);
            EXPECT_NEAR(m.rect.right, x[pos + m.length], TlEps);
            EXPECT_NEAR(m.rect.top, 0, TlEps);
            EXPECT_NEAR(m.rect.bottom, ascent + descent, TlEps);
            EXPECT_TRUE(m.coversText);
            EXPECT_NEAR(caret.x, x[pos], TlEps);
            view.caret = {pos, 0};
            // The caret rectangle is one unit wide and centred on the cluster's left edge, hence
            // the half unit to the left.
            EXPECT_NEAR(view.caretRect().left, x[pos] - 0.5, TlEps);
            EXPECT_NEAR(view.caretRect().width(), 1, TlEps);
            pos += m.length;
            ++clusters;
        }
        // The walk by position and the list of clusters must agree in number, and below in total
        // width, so a cluster that hitTest skips or the list repeats shows up here.
        EXPECT_EQ(view.clusterMetrics().size(), clusters);
        double total = 0;
        for (auto const& ci : view.clusterMetrics()) total += ci.width;
        EXPECT_NEAR(total, x.back(), TlEps);
    }
}

TEST(TextLayout, AlignedAndClippedTextIsShapedByItsRunsNotByCharacter) {
    // Paragraph settings reach every character; the text still shapes as
    // one run, kerning included.
    std::u16string const text = u"Typewriter AVA";
    // Shaped letter by letter, pairs such as "AV" would lose their kerning and every edge after
    // them would move away from these.
    auto const x = tlEdges(tlRef().advances(text));
    for (bool wrap : {true, false}) {
        SCOPED_TRACE(wrap);
        TextView::Impl view(text);
        view.horiTxtAlign(AlignLeft);
        view.wrap(wrap);
        view.rebuild();
        // Steps by one unit because each character of this text is a cluster of its own. With a
        // ligature or a combining mark, x[pos] would not be the left edge of the cluster hit.
        for (std::uint64_t pos = 0; pos < text.size(); ++pos) {
            auto const m = view.hitTest(pos, false);
            EXPECT_NEAR(m.rect.left, x[pos], TlEps) << pos;
        }
    }
}

TEST(TextLayout, ClicksHitTheNearestEdgeOfTheClusterUnderThem) {
    std::u16string const text = u"Hamburg";
    TextView::Impl view(text);
    auto const x = tlEdges(tlRef().advances(text));
    // Half the ascent lies well inside the first line, so only the horizontal place decides the
    // hits below.
    double const y = Font::normal()->ascent() / 2;
    for (std::uint64_t k = 0; k < text.size(); ++k) {
        SCOPED_TRACE(k);
        // Both start at the opposite of what the first hit should report, so a hitTest that left
        // them untouched would fail.
        bool trailing = true, inside = false;
        // Clicks at a quarter and at three quarters of the cluster. For one from 10 to 18 these
        // are 12, nearer the left edge, and 16, nearer the right; both hit the same position and
        // differ only in trailing.
        auto left = view.hitTest(Point(x[k] + (x[k + 1] - x[k]) * 0.25, y), &trailing, &inside);
        EXPECT_EQ(left.position, k);
        EXPECT_FALSE(trailing);
        EXPECT_TRUE(inside);
        auto right = view.hitTest(Point(x[k] + (x[k + 1] - x[k]) * 0.75, y), &trailing, &inside);
        EXPECT_EQ(right.position, k);
        EXPECT_TRUE(trailing);
        EXPECT_TRUE(inside);
        TextView::Caret c{right.position, 0};
        // A trailing hit still names cluster k, and this call turns it into the place after it: a
        // click on the right half of the "H" gives position 0 and a caret that ends at 1.
        view.alignToNearestCluster(c, trailing, false);
        EXPECT_EQ(c.end(), k + 1);
    }
    bool trailing = true, inside = true;
    auto below = view.hitTest(Point(1, 100), &trailing, &inside);
    // A click below the last line gives the end of the text, 7 here, and not the letter above the
    // point. The flags are again preset to the opposite of the result.
    EXPECT_EQ(below.position, text.size());
    EXPECT_FALSE(trailing);
    EXPECT_FALSE(inside);
    // A click on a descender stays on its own line.
    TextView::Impl two(u"gg\ngg");
    auto const low = two.hitTest(Point(1, Font::normal()->ascent() + Font::normal()->descent() * 0.5));
    EXPECT_EQ(low.position, 0u);
}

TEST(TextLayout, RightToLeftTextRunsFromTheRightEdge) {
    std::u16string const text = u"\u05E9\u05DC\u05D5\u05DD"; // four Hebrew letters
    TextView::Impl view(text);
    // Shaped right to left but indexed in text order, so adv[0] belongs to the first letter, the
    // rightmost one.
    auto const adv = tlRef().advances(text, true);
    double const width = std::accumulate(adv.begin(), adv.end(), 0.0);
    // Logical order runs leftwards: position k ends where the ones before it start.
    double right = width;
    // With advances 8, 5, 7 and 10 the width is 30: letter 0 spans 22 to 30, letter 1 spans 17 to
    // 22, and the last one ends at 0.
    for (std::uint64_t k = 0; k < text.size(); ++k) {
        SCOPED_TRACE(k);
        auto const m = view.hitTest(k, false);
        EXPECT_NEAR(m.rect.right, right, TlEps);
        EXPECT_NEAR(m.rect.left, right - adv[k], TlEps);
        // Clicks on the right half of a letter come before it.
        double const mid = right - adv[k] / 2;
        EXPECT_EQ(view.hitTest(Point(mid + adv[k] / 4, 5)).position, k);
        right -= adv[k];
    }
    Point caret;
    view.hitTest(0, false, &caret);
    EXPECT_NEAR(caret.x, width - adv[0], TlEps);
}

TEST(TextLayout, MixedDirectionsKeepEveryClusterOnce) {
    std::u16string const text = u"abc \u05D0\u05D1\u05D2 def";
    TextView::Impl view(text);
    // Reordering for display must neither drop nor repeat a cluster, so the lengths have to add up
    // to all eleven units.
    std::uint64_t covered = 0;
    for (auto const& c : view.clusterMetrics()) covered += c.length;
    EXPECT_EQ(covered, text.size());
    // The Hebrew word sits between the Latin ones, reversed.
    auto const alef = view.hitTest(4, false), gimel = view.hitTest(6, false);
    auto const abc = view.hitTest(2, false), def = view.hitTest(8, false);
    EXPECT_GT(alef.rect.left, gimel.rect.left);
    EXPECT_GE(gimel.rect.left, abc.rect.right);
    EXPECT_LE(alef.rect.right, def.rect.left);
}

TEST(TextLayout, LineMetricsAndPositions) {
    TextView::Impl view(u"ab\r\ncd");
    auto const lines = view.lineMetrics();
    ASSERT_EQ(lines.size(), 2u);
    // CR LF is one line break but two units: the line's length of 4 counts the two letters and the
    // two units of the break.
    EXPECT_EQ(lines[0].length, 4u);
    EXPECT_EQ(lines[0].trailingBreaks, 2u);
    EXPECT_EQ(lines[1].length, 2u);
    EXPECT_EQ(lines[1].trailingBreaks, 0u);
    // The result is the line's index and the position where it starts. Position 5 lies in the
    // second line, which starts at 4; 6, the end of the text, still belongs to that line; with no
    // lines at all the answer is (0, 0).
    EXPECT_EQ(TextView::Impl::lineFromPosition(lines, 5), (std::pair<std::size_t, std::uint64_t>(1, 4)));
    EXPECT_EQ(TextView::Impl::lineFromPosition(lines, 6), (std::pair<std::size_t, std::uint64_t>(1, 4)));
    EXPECT_EQ(TextView::Impl::lineFromPosition({}, 3), (std::pair<std::size_t, std::uint64_t>(0, 0)));

    TextView::Impl feed(u"ab\ncd");
    Point caret;
    // Position 3 is the "c" just after the feed, so its caret stands at the start of the second
    // line, one line height down.
    feed.hitTest(3, false, &caret);
    EXPECT_NEAR(caret.x, 0, TlEps);
    EXPECT_NEAR(caret.y, Font::normal()->lineHeight(), TlEps);
}

TEST(TextLayout, RangesGiveOneRectanglePerLine) {
    std::u16string const text = u"Hello wide world";
    TextView::Impl view(text);
    view.size(Point(tlRef().width(u"Hello wide") + 0.5, 0));
    // The range runs from position 3 up to but not including 14. "Hello wide " holds 11 units, so
    // it splits into 3 to 11 on the first line, length 8, and 11 to 14 on the second, length 3.
    auto const rects = view.hitTest(TextSelectionRange{3, 14}, 10);
    ASSERT_EQ(rects.size(), 2u);
    // Shaped with the space at the end, since the first rectangle covers it and its right edge is
    // x[11].
    auto const x = tlEdges(tlRef().advances(u"Hello wide "));
    EXPECT_EQ(rects[0].position, 3u);
    EXPECT_EQ(rects[0].length, 8u);
    EXPECT_NEAR(rects[0].rect.left, x[3], TlEps);
    EXPECT_NEAR(rects[0].rect.right, x[11], TlEps);
    EXPECT_EQ(rects[1].position, 11u);
    EXPECT_EQ(rects[1].length, 3u);
    EXPECT_NEAR(rects[1].rect.left, 0, TlEps);
    EXPECT_NEAR(rects[1].rect.top, Font::normal()->lineHeight(), TlEps);
    // The second argument caps the number of rectangles: the same range gives two with 10 and only
    // the first with 1.
    EXPECT_EQ(view.hitTest(TextSelectionRange{3, 14}, 1).size(), 1u);
    // An empty range is a zero-width rectangle at the cluster's right edge.
    auto const empty = view.hitTest(TextSelectionRange{2, 2}, 1);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].rect.width(), 0);
    EXPECT_NEAR(empty[0].rect.left, x[3], TlEps);
    // The last argument moves the rectangles, so the left edge found before comes back 10 further
    // right.
    auto const moved = view.hitTest(TextSelectionRange{3, 14}, 1, Point(10, 20));
    EXPECT_NEAR(moved[0].rect.left, x[3] + 10, TlEps);
    // A range that reaches past an empty text gives no rectangles, unlike the empty range in a
    // filled text above.
    EXPECT_TRUE(TextView::Impl(u"").hitTest(TextSelectionRange{0, 3}, 5).empty());
}

TEST(TextLayout, EmptyTextHasACaretButNoClusters) {
    TextView::Impl view(u"");
    // There is no cluster to take an edge from, so the caret is centred on x = 0, from -0.5 to
    // 0.5.
    Rect const caret = view.caretRect();
    EXPECT_EQ(caret.left, -0.5);
    EXPECT_EQ(caret.width(), 1);
    EXPECT_TRUE(view.lineMetrics().empty());
    auto const m = view.hitTest(0, false);
    EXPECT_FALSE(m.coversText);
    EXPECT_EQ(view.hitTest(Point(3, 3)).position, 0u);
}

TEST(TextLayout, AlignmentsPlaceLinesAndHitsTogether) {
    std::u16string const text = u"mid";
    double const w = tlRef().width(text);
    TextView::Impl view(text);
    view.horiTxtAlign(AlignCenter);
    view.wrap(false);
    view.rebuild();
    view.size(Point(100, 40));
    auto const m = view.hitTest(0, false);
    // Half of the room left over goes before the text: a width of 20 in 100 would start it at 40.
    EXPECT_NEAR(m.rect.left, (100 - w) / 2, TlEps);
    // The point lies just inside the first letter as placed on screen, so clicks must allow for
    // the same shift as the rectangles do.
    EXPECT_EQ(view.hitTest(Point(m.rect.left + 1, 5)).position, 0u);
    // Still centred after the wrap change; a long text is clipped, not wrapped.
    TextView::Impl longer(u"a rather long line that would wrap");
    longer.horiTxtAlign(AlignCenter);
    longer.wrap(false);
    longer.rebuild();
    longer.size(Point(50, 0));
    EXPECT_EQ(longer.lineMetrics().size(), 1u);

    TextView::Impl bottom(text);
    bottom.vertTxtAlign(AlignBottom);
    bottom.size(Point(100, 40));
    // The text's lower edge meets that of the 40 high box, whatever the line height is.
    EXPECT_NEAR(bottom.layoutRect().bottom, 40, TlEps);
}

namespace {

// Everything a caller can see of a layout, for comparing two of them.
void tlExpectSameLayout(TextView::Impl const& a, TextView::Impl const& b) {
    // A failed ASSERT leaves only this function, so the caller goes on to its next case. The equal
    // line counts asserted below are also what lets the loop index both lists.
    ASSERT_EQ(a.text(), b.text());
    auto const la = a.lineMetrics(), lb = b.lineMetrics();
    ASSERT_EQ(la.size(), lb.size());
    for (std::size_t i = 0; i < la.size(); ++i) {
        EXPECT_EQ(la[i].length, lb[i].length) << "line " << i;
        EXPECT_EQ(la[i].trailingBreaks, lb[i].trailingBreaks) << "line " << i;
    }
    EXPECT_NEAR(a.size().x, b.size().x, TlEps);
    EXPECT_NEAR(a.size().y, b.size().y, TlEps);
    // Goes one past the last unit, so the place after the text is compared too, and an empty text
    // still gets one comparison.
    for (std::uint64_t pos = 0; pos <= a.length(); ++pos) {
        Rect const ra = a.hitTest(pos, false).rect, rb = b.hitTest(pos, false).rect;
        EXPECT_NEAR(ra.left, rb.left, TlEps) << "at " << pos;
        EXPECT_NEAR(ra.right, rb.right, TlEps) << "at " << pos;
        EXPECT_NEAR(ra.top, rb.top, TlEps) << "at " << pos;
    }
}

} // namespace

TEST(TextLayout, EditsLayOutAsTheEditedTextDoesFromScratch) {
    struct Case {
        char const* name;
        std::u16string text;
        std::size_t pos, removed;
        std::u16string inserted;
    };
    // Most cases change where paragraphs begin or end. An LF put after the CR in "ab\rcd" makes
    // one break of the two, so there are still two lines. Replacing nine units from 2 in
    // "one\ntwo\nthree\nfour" leaves "onX\nYee\nfour", which touches three paragraphs at once.
    std::vector<Case> const cases = {
        {"type inside a line", u"ab\ncd\nef", 4, 0, u"x"},
        {"split a line", u"ab\ncd\nef", 4, 0, u"\n"},
        {"join two lines", u"ab\ncd\nef", 2, 1, u""},
        {"an LF joins the CR before it", u"ab\rcd", 3, 0, u"\n"},
        {"the LF of a CR LF goes", u"ab\r\ncd", 3, 1, u""},
        {"append after a final feed", u"ab\n", 3, 0, u"cd"},
        {"replace across paragraphs", u"one\ntwo\nthree\nfour", 2, 9, u"X\nY"},
        {"a paragraph separator", u"ab\u2029cd", 1, 0, u"\u2029"},
        {"empty the text", u"ab\ncd", 0, 5, u""},
        {"type into an empty text", u"", 0, 0, u"new\ntext"},
        {"right to left", u"\u05E9\u05DC\u05D5\u05DD\nabc", 2, 0, u"\u05D0 "},
        {"a long line wraps anew", u"short\nHello wide world", 6, 0, u"Wider "},
    };
    // Room for "Hello wide" but not for the next word, so the last case has to wrap; the width of
    // 0 sets no limit.
    double const narrow = tlRef().width(u"Hello wide") + 0.5;
    for (auto const& c : cases)
        for (double width : {0.0, narrow}) {
            SCOPED_TRACE(std::string(c.name) + (width > 0 ? ", wrapped" : ", unlimited"));
            TextView::Impl edited(c.text);
            edited.size(Point(width, 0));
            (void)edited.lineMetrics(); // every paragraph laid out before the edit
            // Removing first and inserting at the same position matches what replace does to the
            // expected string. Both calls are made in every case, so a removal of 0 units and an
            // empty insertion must change nothing.
            edited.remove(c.pos, c.removed);
            edited.insert(c.pos, c.inserted);
            std::u16string expected = c.text;
            expected.replace(c.pos, c.removed, c.inserted);
            TextView::Impl fresh(expected);
            fresh.size(Point(width, 0));
            tlExpectSameLayout(edited, fresh);
        }
}

TEST(TextLayout, ALongTextLaysOutWhatIsAskedForAndEditsOnlyWhatTheyTouch) {
    std::u16string text;
    // Each line is short enough for the width of 400 set below. If lines wrapped, the one line
    // counted for a paragraph not yet laid out would be wrong and the heights compared below would
    // differ.
    for (int i = 0; i < 4000; ++i) text += u"log line " + toUtf16(std::to_string(i)) + u": voice started\n";
    TextView::Impl lazy(text);
    lazy.size(Point(400, 0));
    // Taken before any query, as the base for the counts below: each later step may add only the
    // paragraphs it really needs.
    std::size_t const opened = lazy.laidParagraphs();
    EXPECT_LT(opened, lazy.paragraphCount() / 4) << "only the first paragraphs are laid out at once";
    // Unlaid paragraphs count one line each, as they turn out to be: the far
    // end of the text already stands where a full layout puts it.
    TextView::Impl full(text);
    full.size(Point(400, 0));
    (void)full.lineMetrics();
    // Ten units from the end lies inside the last "voice started" line, far from what is laid out
    // at first.
    std::uint64_t const late = text.size() - 10;
    EXPECT_NEAR(lazy.hitTest(late, false).rect.top, full.hitTest(late, false).rect.top, TlEps);
    EXPECT_NEAR(lazy.size().y, full.size().y, TlEps);
    // The hit far down laid out its own paragraph and none on the way there, and asking for the
    // size laid out nothing.
    EXPECT_EQ(lazy.laidParagraphs(), opened + 1);
    std::size_t const middle = text.size() / 2;
    lazy.insert(middle, u"x");
    // The insertion may lay out at most the one paragraph it falls into, on top of the late one.
    EXPECT_LE(lazy.laidParagraphs(), opened + 2);
    // Clicks find the late line too, shifted by the character typed before it.
    std::uint64_t const lineStart = text.rfind(u'\n', late) + 1 + 1;
    // late + 1 is the same character as late before the insertion. Its rectangle gives the height
    // to click at, and 0.5 falls in the first letter of that line.
    EXPECT_EQ(lazy.hitTest(Point(0.5, lazy.hitTest(late + 1, false).rect.center().y)).position, lineStart);
}
