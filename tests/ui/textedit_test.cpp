// Editing a text view as a text-field user does: typing, moving the caret
// by clusters, words and lines, selecting, deleting and clicking, with the
// view's own key and text handlers.
#include "ui/macos/platformedit.h"
#include "ui/textview.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace KRUi;
using Mode = TextView::SetSelectionMode;

namespace {

// One action and the state expected right after it. The selection is given in UTF-16 offsets with
// the lower end first, whichever way it was made, and equal ends stand for a bare caret.
struct TeStep {
    char const* what;
    std::function<void(TextView&)> act;
    std::u16string text;
    TextSelectionRange selection;
};

// All steps act on the same view, so each starts from the text, caret and anchor the one before it
// left. A failed expectation does not stop the run, so later steps may fail as a consequence; the
// first one reported is the one to look at.
void teRun(TextView& view, std::vector<TeStep> const& steps) {
    for (auto const& s : steps) {
        SCOPED_TRACE(s.what);
        s.act(view);
        EXPECT_EQ(view.text16(), s.text);
        EXPECT_EQ(view.selectionRange(), s.selection);
    }
}

// Sends the text as one input event, past any window or keyboard. Each UTF-16 unit is widened on
// its own, so the texts typed in these tests stay within characters of a single unit.
void teTypeInto(TextView& v, std::u16string const& t) {
    InputEvent e{&v, Event::InputText, false, {}};
    for (char16_t c : t) e.text += char32_t(c);
    v.input(e);
}
// The text is captured by value, because the step runs long after this call has returned.
auto teType(std::u16string t) {
    return [t](TextView& v) { teTypeInto(v, t); };
}
void teKeyInto(TextView& v, std::uint32_t key, std::uint32_t mods = 0, char32_t ch = 0) {
    KeyEvent e{&v, Event::KeyDown, false, KeyCode{key, ch, mods}};
    v.keyDown(e);
    // A key the view handles counts as consumed even when it changes nothing, such as Backspace at
    // the start of the text.
    EXPECT_TRUE(e.consumed);
}
auto teKey(std::uint32_t key, std::uint32_t mods = 0, int times = 1) {
    return [=](TextView& v) {
        for (int i = 0; i < times; ++i) teKeyInto(v, key, mods);
    };
}
// The shortcut is recognised by its character and the Command modifier, so the key code is left at
// 0.
auto teSelectAll() {
    return [](TextView& v) { teKeyInto(v, 0, ModCommand, U'A'); };
}

// The caller's reference owns the view and must outlive the returned one. Zero insets let
// rectangles from the layout serve directly as points in the view.
TextView& teView(KRLib::Ref<TextView>& keep, std::u16string const& text) {
    keep = KRLib::make_ref<TextView>(toUtf8(text));
    keep->insets = Point(0, 0);
    return *keep;
}

} // namespace

TEST(TextEdit, TypingMovingSelectingAndDeleting) {
    KRLib::Ref<TextView> keep;
    TextView& view = teView(keep, u"");
    // An arrow without Shift moves on from the caret and does not jump to an edge of the
    // selection. With 2 to 4 selected and the caret at 2, Right gives 3; after selecting all the
    // caret is at 4, and Left gives 3.
    teRun(view, {
                    {"type", teType(u"Hello"), u"Hello", {5, 5}},
                    {"left twice", teKey(VKLeft, 0, 2), u"Hello", {3, 3}},
                    {"type inside", teType(u"X"), u"HelXlo", {4, 4}},
                    {"shift left twice", teKey(VKLeft, ModShift, 2), u"HelXlo", {2, 4}},
                    {"right moves the caret and collapses", teKey(VKRight), u"HelXlo", {3, 3}},
                    {"backspace", teKey(VKBackspace), u"HeXlo", {2, 2}},
                    {"forward delete", teKey(VKDelete), u"Helo", {2, 2}},
                    {"shift end", teKey(VKEnd, ModShift), u"Helo", {2, 4}},
                    {"typing replaces the selection", teType(u"p!"), u"Hep!", {4, 4}},
                    {"home", teKey(VKHome), u"Hep!", {0, 0}},
                    {"backspace at the start", teKey(VKBackspace), u"Hep!", {0, 0}},
                    {"select all", teSelectAll(), u"Hep!", {0, 4}},
                    {"left from the caret at the end", teKey(VKLeft), u"Hep!", {3, 3}},
                    {"text end", teKey(VKEnd, ModCommand), u"Hep!", {4, 4}},
                    {"forward delete at the end", teKey(VKDelete), u"Hep!", {4, 4}},
                    {"return", teKey(VKReturn), u"Hep!\n", {5, 5}},
                    {"select all and type", [](TextView& v) { teKeyInto(v, 0, ModCommand, U'A'); teTypeInto(v, u"ok"); }, u"ok", {2, 2}},
                });
}

TEST(TextEdit, ClustersMoveWholeAndBackspaceTakesOneCodePoint) {
    KRLib::Ref<TextView> keep;
    // In UTF-16 units a is at 0, e at 1, its accent at 2, the surrogate pair at 3 and 4, and z at
    // 5. The caret may therefore rest at 1, 3 and 5, but never between e and its accent or inside
    // the pair.
    TextView& view = teView(keep, u"ae\u0301\U0001D400z");
    // The two deleting keys differ on purpose. Backspace after the accented letter removes the
    // accent and leaves the e, while Delete before it removes both units at once.
    teRun(view, {
                    {"over a letter", teKey(VKRight), u"ae\u0301\U0001D400z", {1, 1}},
                    {"over a combined letter", teKey(VKRight), u"ae\u0301\U0001D400z", {3, 3}},
                    {"over a surrogate pair", teKey(VKRight), u"ae\u0301\U0001D400z", {5, 5}},
                    {"backspace the pair", teKey(VKBackspace), u"ae\u0301z", {3, 3}},
                    {"backspace the accent alone", teKey(VKBackspace), u"aez", {2, 2}},
                    {"a typed accent joins its letter", teType(u"\u0301"), u"ae\u0301z", {3, 3}},
                    {"delete takes the whole cluster", [](TextView& v) { v.select(Mode::Start); teKeyInto(v, VKRight); teKeyInto(v, VKDelete); }, u"az", {1, 1}},
                });
}

TEST(TextEdit, WordStepsStopAtEveryBoundary) {
    KRLib::Ref<TextView> keep;
    // The boundaries are 0, 3, 4, 7, 8, 9 and 14, so spaces and the comma count as stops of their
    // own. From 8, four steps to the left pass 7, 4 and 3 and end at 0.
    TextView& view = teView(keep, u"one two, three");
    teRun(view, {
                    {"word right to the end of one", teKey(VKRight, ModCommand), u"one two, three", {3, 3}},
                    {"past the space", teKey(VKRight, ModCommand), u"one two, three", {4, 4}},
                    {"to the comma", teKey(VKRight, ModCommand), u"one two, three", {7, 7}},
                    {"past it", teKey(VKRight, ModCommand, 2), u"one two, three", {9, 9}},
                    {"to the end", teKey(VKRight, ModCommand), u"one two, three", {14, 14}},
                    {"word left", teKey(VKLeft, ModCommand), u"one two, three", {9, 9}},
                    {"selecting a word left", teKey(VKLeft, ModCommand | ModShift), u"one two, three", {8, 9}},
                    {"to the start", teKey(VKLeft, ModCommand, 4), u"one two, three", {0, 0}},
                });
}

TEST(TextEdit, LeftAndRightStepOverLineFeeds) {
    KRLib::Ref<TextView> keep;
    TextView& view = teView(keep, u"ab\ncd");
    // The line feed is at 2, so 3 is the start of the second line. Left goes from there to 1 and
    // Right returns to 3, both passing over position 2, which End reaches from the start of the
    // line.
    view.select(Mode::Set, 3);
    teKeyInto(view, VKLeft);
    EXPECT_EQ(view.selectionRange(), (TextSelectionRange{1, 1})) << "between a and b";
    teKeyInto(view, VKRight);
    EXPECT_EQ(view.selectionRange(), (TextSelectionRange{3, 3})) << "back at the start of cd";
    view.select(Mode::Start);
    teKeyInto(view, VKEnd);
    EXPECT_EQ(view.caret().end(), 2u) << "after b";
}

TEST(TextEdit, LinesMoveUpDownAndToTheirEdges) {
    KRLib::Ref<TextView> keep;
    // The lines begin at 0, 9 and 18. A caret two characters into the first line therefore goes
    // down to 11 and then to 20, keeping its column because the three lines start with the same
    // letters.
    TextView& view = teView(keep, u"line one\nline two\nline six");
    view.select(Mode::Set, 2);
    teKeyInto(view, VKDown);
    EXPECT_EQ(view.caret().end(), 11u);
    teKeyInto(view, VKDown);
    EXPECT_EQ(view.caret().end(), 20u);
    // The result tells whether the caret moved, which a caller can use to notice the edge of the
    // text.
    EXPECT_FALSE(view.select(Mode::Down)) << "no line below the last";
    teKeyInto(view, VKUp, ModShift);
    // Shift leaves the anchor at 20 while the caret goes up to 11; the next plain End collapses
    // the selection and works on the caret's line.
    EXPECT_EQ(view.selectionRange(), (TextSelectionRange{11, 20}));
    teKeyInto(view, VKEnd);
    EXPECT_EQ(view.caret().end(), 17u); // before the line feed
    teKeyInto(view, VKHome);
    EXPECT_EQ(view.caret().end(), 9u);
    teKeyInto(view, VKUp);
    EXPECT_EQ(view.caret().end(), 0u);
    EXPECT_FALSE(view.select(Mode::Up)) << "no line above the first";

    // A wrapped line ends on the trailing edge of its last cluster, so the
    // caret stays on that line.
    KRLib::Ref<TextView> keep2;
    TextView& wrapped = teView(keep2, u"alpha beta");
    // The width holds the first word and one unit more, which forces the second word onto a line
    // of its own.
    wrapped.impl().size(Point(Font::normal()->textSize("alpha").x + 1, 0));
    wrapped.select(Mode::Set, 1);
    teKeyInto(wrapped, VKEnd);
    // Position 6 is both the end of the first line and the start of the second. The offset of 1
    // tells them apart: the caret belongs to the space at 5, on its trailing edge, so it is drawn
    // on the first line with its top at 0.
    EXPECT_EQ(wrapped.caret().end(), 6u);
    EXPECT_EQ(wrapped.caret().offset, 1u);
    EXPECT_NEAR(wrapped.caretRect().top, 0, 1e-9);
}

TEST(TextEdit, SelectionRangesKeepTheirDirection) {
    KRLib::Ref<TextView> keep;
    TextView& view = teView(keep, u"abcdef");
    // The first number is the anchor and the second the caret, so this selects backwards. Reading
    // the range gives the ends in ascending order, and only the anchor and the caret show the
    // direction.
    view.selectionRange(TextSelectionRange{5, 2});
    EXPECT_EQ(view.anchor(), 5u);
    EXPECT_EQ(view.caret().end(), 2u);
    EXPECT_EQ(view.selectionRange(), (TextSelectionRange{2, 5}));
    EXPECT_EQ(view.selection(), "cde");
    // The caret is already at 2, so extending the selection to 2 reports no movement.
    EXPECT_FALSE(view.select(Mode::Set, 2, true)) << "nothing moved";
}

TEST(TextEdit, ClicksPlaceAndExtendTheCaret) {
    KRLib::Ref<TextView> keep;
    TextView& view = teView(keep, u"abcdef");
    // Half the ascent lies safely within the first line, so only the horizontal position decides
    // where a click lands.
    double const y = Font::normal()->ascent() / 2;
    auto const c = view.impl().hitTest(2, false);
    // Just inside the left edge of c is its leading half, which puts the caret before it, at 2.
    view.select(Point(c.rect.left + 0.5, y), false);
    EXPECT_EQ(view.selectionRange(), (TextSelectionRange{2, 2}));
    auto const e = view.impl().hitTest(4, false);
    // Just inside the right edge of e is its trailing half, so the caret goes behind it, to 5. The
    // last argument extends from the anchor at 2 instead of starting afresh.
    view.select(Point(e.rect.right - 0.5, y), true);
    EXPECT_EQ(view.selectionRange(), (TextSelectionRange{2, 5}));
    EXPECT_EQ(view.selection(), "cde");
    // A selection within one line gives a single rectangle, from the left edge of c to the right
    // edge of e.
    ASSERT_EQ(view.selectionRects().size(), 1u);
    EXPECT_NEAR(view.selectionRects()[0].rect.left, c.rect.left, 1e-9);
    EXPECT_NEAR(view.selectionRects()[0].rect.right, e.rect.right, 1e-9);
}

TEST(TextEdit, FormatsFollowTheirNeighbours) {
    KRLib::Ref<Font> const bold = KRLib::make_ref<Font>("Lucida Grande", 12, Font::Bold);
    KRLib::Ref<Brush> const red = KRLib::make_ref<SolidColor>(Color(255, 0, 0, 255));
    CaretFormat const strong(TextAttributes(bold, red));
    AttributedString::Impl s(CaretFormat().impl(), u"xy");
    s.format(strong.impl(), TextSelectionRange{0, 1});
    // Nothing stands before position 0, so the inserted letter takes the bold red format of the x
    // that follows it.
    s.insert(0, u"a");
    EXPECT_EQ(s.format(0)->font(), bold.get());
    EXPECT_EQ(s.format(0)->brush(), red.get());
    // The text is now axy, and b goes in at its end after the plain y, so it must not pick up the
    // bold font from further left.
    s.insert(3, u"b");
    EXPECT_NE(s.format(3)->font(), bold.get());
    EXPECT_EQ(s.text(), u"axyb");

    // (0, 0) on an empty text sets the typing format; on text, everything.
    AttributedString::Impl empty(CaretFormat().impl(), u"");
    empty.format(strong.impl(), TextSelectionRange{0, 0});
    EXPECT_EQ(empty.format(0)->font(), bold.get());
    // The address is compared, so this checks that formatting a text that is not empty leaves the
    // very same default format object in place while every character turns bold.
    auto const before = &s.defaultFormat();
    s.format(strong.impl(), TextSelectionRange{0, 0});
    EXPECT_EQ(&s.defaultFormat(), before);
    EXPECT_EQ(s.format(3)->font(), bold.get());

    // Typing takes the format before the caret.
    KRLib::Ref<TextView> keep;
    TextView& view = teView(keep, u"");
    // The view is still empty, so the range (0, 0) sets the format that the first typed letters
    // will take.
    view.impl().format(strong.impl(), TextSelectionRange{0, 0});
    teTypeInto(view, u"hi");
    EXPECT_EQ(view.impl().contents().format(1)->font(), bold.get());
}

TEST(TextEdit, AnEmptyCentredFieldStaysCentredWhenTyped) {
    KRLib::Ref<TextView> keep;
    TextView& view = teView(keep, u"");
    view.impl().horiTxtAlign(AlignCenter);
    // The alignment is set while there is no text, so the layout is rebuilt and sized first; the
    // typing that follows must lay itself out centred without further help.
    view.impl().rebuild();
    view.impl().size(Point(200, 30));
    teTypeInto(view, u"ab");
    auto const m = view.impl().hitTest(0, false);
    double const w = Font::normal()->textSize("ab").x;
    // What the word leaves free of the width of 200 is split evenly, so its first letter begins at
    // half the remainder.
    EXPECT_NEAR(m.rect.left, (200 - w) / 2, 1e-6);
}
