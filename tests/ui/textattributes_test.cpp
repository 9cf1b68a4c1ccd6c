// Styled strings from UTF-8 text and from text attributes: their text,
// measures and drawing with the attributes' insets, alignment, hiding and
// squeezing.
#include "tests/support/widgetwindow.h"
#include "tests/ui/drawing.h"
#include "ui/attributedstring.h"
#include "ui/brush.h"
#include "ui/macos/platformedit.h"
#include "ui/textattributes.h"

#include <gtest/gtest.h>

using namespace KRUi;

namespace {

// The columns that hold ink, first and last; -1 when none.
std::pair<int, int> taInkColumns(TestImage const& img) {
    // Columns run left to right, so the first inked one fixes first and each later one moves last;
    // a blank image leaves both at -1.
    int first = -1, last = -1;
    for (int x = 0; x < img.width; ++x)
        for (int y = 0; y < img.height; ++y)
            if (isInk(img.at(x, y))) {
                if (first < 0) first = x;
                last = x;
                // One inked pixel settles the column. This leaves only the row loop, and the scan
                // goes on with the next column.
                break;
            }
    return {first, last};
}

// Lays an opaque white ground over the whole image before the text is drawn, so that the ink found
// afterwards comes from the text alone.
void taWhite(Graphics& g, int w, int h) {
    g.clearRect(Rect(0, 0, w, h), Color(255, 255, 255, 255));
}

} // namespace

TEST(AttributedString, UTF8TextRoundTripsAndCountsUTF16Units) {
    // The units are UTF-16 code units, not bytes or characters. The clef takes four bytes in UTF-8
    // and a surrogate pair in UTF-16, so with the five characters after it the count is 2 + 5 = 7.
    // The literal before it is split because a hex escape would otherwise swallow the letter e.
    struct Case {
        char const* text;
        std::size_t units;
    } const cases[] = {{"", 0}, {"Saw", 3}, {"Gr\xc3\xb6\xc3\x9f" "e", 5}, {"\xf0\x9d\x84\x9e clef", 7}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        AttributedString const s(CaretFormat(), std::string_view(c.text));
        EXPECT_EQ(s.length(), c.units);
        EXPECT_EQ(s.empty(), c.units == 0);
        EXPECT_EQ(s.utf8(), c.text);
    }
    // Assigns over a string that already holds text, so the old contents have to give way
    // completely to the new ones.
    AttributedString moved(CaretFormat(), std::string_view("one"));
    moved = AttributedString(CaretFormat(), std::string_view("three"));
    EXPECT_EQ(moved.utf8(), "three");
}

// The number of replacement characters depends on how the bytes fail. C0 can never begin a
// sequence, so C0 AF gives two, while F0 9F 8E is the valid start of a longer sequence cut short
// and gives one for all three bytes.
TEST(AttributedString, BytesThatAreNoUtf8BecomeReplacementCharactersAndTheRestIsKept) {
    struct Case {
        std::string text, kept;
    } const cases[] = {
        {"Caf\xE9 au lait", "Caf\xEF\xBF\xBD au lait"},
        {"\xFF\xFEok", "\xEF\xBF\xBD\xEF\xBF\xBDok"},
        {"a\xC0\xAF" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
        {"\xF0\x9F\x8E" "x", "\xEF\xBF\xBDx"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.kept);
        EXPECT_EQ(AttributedString(CaretFormat(), std::string_view(c.text)).utf8(), c.kept);
    }
}

TEST(AttributedString, KeepsTheAttributesAlignmentAndMeasuresLikeTheirFont) {
    TextAttributes a;
    a.align = AlignRight;
    a.valign = AlignBottom;
    AttributedString const s(a, "Square");
    EXPECT_EQ(s.impl().vertTxtAlign(), std::uint32_t(AlignBottom));
    Point const size = s.minimalSize();
    Point const plain = a.fontOrNormal()->textSize(std::string_view("Square"));
    // The layout and the font measure the same word by different routes, so a difference of up to
    // two units on each axis is accepted.
    EXPECT_NEAR(size.x, plain.x, 2);
    EXPECT_NEAR(size.y, plain.y, 2);
}

TEST(TextAttributes, MinimalSizesOfStyledStrings) {
    TextAttributes a;
    a.insets = Point(3, 2);
    AttributedString const text(a, "Sine wave");
    AttributedString const none(a, "");
    // This is the size of the bare text. The insets count on both sides, so insets of (3, 2) add 6
    // to the width and 4 to the height in the expected sizes below.
    Point const measured = text.minimalSize();
    auto const bg = KRLib::make_ref<SolidColor>(Color(0, 0, 0, 255));
    struct Case {
        char const* name;
        AttributedString const* s;
        unsigned chars;
        StyleFlags flags;
        // Rounding up comes after the insets are added. For vertical text the padded sides change
        // places: the height plus 4 becomes the width, and the width plus 6 the height.
        Point expected;
    } const cases[] = {
        {"the string plus the insets", &text, 0, 0, Point(measured.x + 6, measured.y + 4).ceil()},
        {"turned for vertical text", &text, 0, TextFlag::Vertical, Point(measured.y + 4, measured.x + 6).ceil()},
        {"a width in characters wins", &text, 4, 0, a.minimalTextSize(std::string_view(), 4, 0)},
        {"an empty string measures an empty text", &none, 0, 0, a.minimalTextSize(std::string_view(), 0, 0)},
        {"hidden text has no size", &text, 0, TextFlag::Hidden, Point()},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is measured without a background and then with a solid one, and both must give
        // the same size.
        EXPECT_EQ(a.minimalTextSize(nullptr, *c.s, c.chars, c.flags), c.expected);
        EXPECT_EQ(a.minimalTextSize(bg.get(), *c.s, c.chars, c.flags), c.expected) << "a solid background adds nothing";
    }
}

// An empty text is as tall as a line of text, so that an empty field or an
// empty-faced drop-down keeps the room to show what it will hold.
TEST(TextAttributes, AnEmptyTextIsOneLineTall) {
    TextAttributes a;
    a.insets = Point(3, 2);
    // The letters A and g reach above and below the baseline, but the height must match that of
    // the empty text whatever the letters are.
    Point const line = a.minimalTextSize(std::string_view("Ag"), 0, 0);
    Point const empty = a.minimalTextSize(std::string_view(), 0, 0);
    EXPECT_EQ(empty.y, line.y);
    // With no text, only the left and right insets are left: 2 * 3 = 6.
    EXPECT_EQ(empty.x, 6);
    // Hiding wins over the one-line minimum, so not even the insets remain.
    EXPECT_EQ(a.minimalTextSize(std::string_view(), 0, TextFlag::Hidden), Point());
}

TEST(TextAttributes, DrawsStyledStringsWithTheirAlignment) {
    struct Case {
        char const* name;
        HoriTxtAlign align;
        StyleFlags flags;
        // The ranges leave room for side bearings and soft glyph edges. On the left the inset of 4
        // puts the ink near column 4; on the right the short word must begin beyond column 60.
        int firstMin, firstMax; // where the first inked column may lie
        bool ink;
    } const cases[] = {
        {"left", AlignLeft, 0, 3, 8, true},
        {"right", AlignRight, 0, 60, 150, true},
        {"hidden", AlignLeft, TextFlag::Hidden, -1, -1, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TextAttributes a;
        a.insets = Point(4, 2);
        a.align = c.align;
        a.brush = KRLib::make_ref<SolidColor>(Color(0, 0, 0, 255));
        AttributedString const s(a, "Saw");
        TestImage const img = drawn(
            160, 24,
            [&](Graphics& g) {
                taWhite(g, 160, 24);
                a.drawText(g, s, Rect(0, 0, 160, 24), c.flags);
            },
            std::string("attributed-") + c.name);
        auto const [first, last] = taInkColumns(img);
        // A hidden text has no columns to compare, so the case ends once the image has proved
        // blank.
        if (!c.ink) {
            EXPECT_EQ(first, -1);
            continue;
        }
        EXPECT_GE(first, c.firstMin);
        EXPECT_LE(first, c.firstMax);
        // The image is 160 wide and the inset is 4, so ink may reach up to 156.
        EXPECT_LE(last, 156) << "the right inset stays free";
    }
}

TEST(TextAttributes, SqueezesStyledStringsIntoNarrowRectangles) {
    TextAttributes a;
    a.insets = Point(2, 2);
    a.brush = KRLib::make_ref<SolidColor>(Color(0, 0, 0, 255));
    AttributedString const s(a, "A long oscillator name");
    // The text rectangle is 60 wide inside an image of 80, so that any ink running over its right
    // edge would still land on the image and be noticed. The right inset of 2 puts the limit at
    // 58.
    auto paint = [&](StyleFlags flags, char const* name) {
        return drawn(
            80, 20,
            [&](Graphics& g) {
                taWhite(g, 80, 20);
                a.drawText(g, s, Rect(0, 0, 60, 20), flags);
            },
            name);
    };
    auto const [clippedFirst, clippedLast] = taInkColumns(paint(0, "attributed-clipped"));
    auto const [squeezedFirst, squeezedLast] = taInkColumns(paint(TextFlag::ShrinkToFit, "attributed-squeezed"));
    EXPECT_LE(clippedLast, 58) << "clipped at the inset";
    EXPECT_LE(squeezedLast, 58);
    // Without this lower bound, a text cut short or shrunk far too much would pass as well.
    EXPECT_GE(squeezedLast, 50) << "the squeezed text still fills the width";
    EXPECT_GE(squeezedFirst, 2);
    EXPECT_GE(clippedFirst, 2);
}
