// Editing a text view as a text-field user does: typing, moving the caret
// by clusters, words and lines, selecting, deleting and clicking.
#include "ui/macos/platformedit.h"
#include "ui/textview.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace KRUi;
using Move = TextView::Move;

namespace {

struct TeStep {
    char const* what;
    std::function<void(TextView&)> act;
    std::u16string text;
    TextSelectionRange selection;
};

void teRun(TextView& view, std::vector<TeStep> const& steps) {
    for (auto const& s : steps) {
        SCOPED_TRACE(s.what);
        s.act(view);
        EXPECT_EQ(view.text(), s.text);
        EXPECT_EQ(view.selection(), s.selection);
    }
}

auto teType(std::u16string t) {
    return [t](TextView& v) { v.insertText(t); };
}
auto teMove(Move m, bool extend = false, int times = 1) {
    return [=](TextView& v) {
        for (int i = 0; i < times; ++i) v.move(m, extend);
    };
}

} // namespace

TEST(TextEdit, TypingMovingSelectingAndDeleting) {
    TextView view;
    teRun(view, {
                    {"type", teType(u"Hello"), u"Hello", {5, 5}},
                    {"left twice", teMove(Move::ClusterLeft, false, 2), u"Hello", {3, 3}},
                    {"type inside", teType(u"X"), u"HelXlo", {4, 4}},
                    {"shift left twice", teMove(Move::ClusterLeft, true, 2), u"HelXlo", {2, 4}},
                    {"right collapses to the end", teMove(Move::ClusterRight), u"HelXlo", {4, 4}},
                    {"backspace", [](TextView& v) { v.deleteBackward(); }, u"Hello", {3, 3}},
                    {"forward delete", [](TextView& v) { v.deleteForward(); }, u"Helo", {3, 3}},
                    {"shift end", teMove(Move::LineEnd, true), u"Helo", {3, 4}},
                    {"typing replaces the selection", teType(u"p!"), u"Help!", {5, 5}},
                    {"home", teMove(Move::LineStart), u"Help!", {0, 0}},
                    {"backspace at the start", [](TextView& v) { v.deleteBackward(); }, u"Help!", {0, 0}},
                    {"select all", [](TextView& v) { v.selectAll(); }, u"Help!", {0, 5}},
                    {"left collapses to the start", teMove(Move::ClusterLeft), u"Help!", {0, 0}},
                    {"text end", teMove(Move::TextEnd), u"Help!", {5, 5}},
                    {"forward delete at the end", [](TextView& v) { v.deleteForward(); }, u"Help!", {5, 5}},
                    {"select all and type", [](TextView& v) { v.selectAll(); v.insertText(u"ok"); }, u"ok", {2, 2}},
                });
}

TEST(TextEdit, ClustersMoveAndDeleteWhole) {
    TextView view(u"ae\u0301\U0001D400z");
    teRun(view, {
                    {"over a letter", teMove(Move::ClusterRight), u"ae\u0301\U0001D400z", {1, 1}},
                    {"over a combined letter", teMove(Move::ClusterRight), u"ae\u0301\U0001D400z", {3, 3}},
                    {"over a surrogate pair", teMove(Move::ClusterRight), u"ae\u0301\U0001D400z", {5, 5}},
                    {"backspace the pair", [](TextView& v) { v.deleteBackward(); }, u"ae\u0301z", {3, 3}},
                    {"backspace the combined letter", [](TextView& v) { v.deleteBackward(); }, u"az", {1, 1}},
                });
}

TEST(TextEdit, WordsStartAfterSpacesAndPunctuation) {
    TextView view(u"one two, three");
    teRun(view, {
                    {"word right", teMove(Move::WordRight), u"one two, three", {4, 4}},
                    {"to the punctuation", teMove(Move::WordRight), u"one two, three", {7, 7}},
                    {"past it", teMove(Move::WordRight), u"one two, three", {9, 9}},
                    {"to the end", teMove(Move::WordRight), u"one two, three", {14, 14}},
                    {"word left", teMove(Move::WordLeft), u"one two, three", {9, 9}},
                    {"selecting a word left", teMove(Move::WordLeft, true), u"one two, three", {7, 9}},
                    {"to the start", teMove(Move::WordLeft, false, 2), u"one two, three", {0, 0}},
                });
}

TEST(TextEdit, LinesMoveUpDownAndToTheirEdges) {
    TextView view(u"line one\nline two\nline six");
    view.caret({2, 0});
    view.move(Move::LineDown);
    EXPECT_EQ(view.caret().end(), 11u);
    view.move(Move::LineDown);
    EXPECT_EQ(view.caret().end(), 20u);
    view.move(Move::LineUp, true);
    EXPECT_EQ(view.selection(), (TextSelectionRange{11, 20}));
    view.move(Move::LineEnd);
    EXPECT_EQ(view.caret().end(), 17u); // before the line feed
    view.move(Move::LineStart);
    EXPECT_EQ(view.caret().end(), 9u);
    view.move(Move::LineUp);
    view.move(Move::LineUp);
    EXPECT_EQ(view.caret().end(), 0u);

    // A wrapped line ends on the trailing edge of its last cluster, so the
    // caret stays on that line.
    TextView wrapped(u"alpha beta");
    wrapped.size(Point(Font::normal()->textSize("alpha").x + 1, 0));
    wrapped.caret({1, 0});
    wrapped.move(Move::LineEnd);
    EXPECT_EQ(wrapped.caret().end(), 6u);
    EXPECT_EQ(wrapped.caret().offset, 1u);
    EXPECT_NEAR(wrapped.caretRect().top, 0, 1e-9);
}

TEST(TextEdit, ClicksPlaceAndExtendTheCaret) {
    TextView view(u"abcdef");
    double const y = Font::normal()->ascent() / 2;
    auto const c = view.impl().hitTest(2, false);
    view.click(Point(c.rect.left + 0.5, y));
    EXPECT_EQ(view.selection(), (TextSelectionRange{2, 2}));
    auto const e = view.impl().hitTest(4, false);
    view.click(Point(e.rect.right - 0.5, y), true);
    EXPECT_EQ(view.selection(), (TextSelectionRange{2, 5}));
    EXPECT_EQ(view.selectedText(), u"cde");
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
    s.insert(0, u"a");
    EXPECT_EQ(s.format(0)->font(), bold.get());
    EXPECT_EQ(s.format(0)->brush(), red.get());
    s.insert(3, u"b");
    EXPECT_NE(s.format(3)->font(), bold.get());
    EXPECT_EQ(s.text(), u"axyb");

    // (0, 0) on an empty text sets the typing format; on text, everything.
    AttributedString::Impl empty(CaretFormat().impl(), u"");
    empty.format(strong.impl(), TextSelectionRange{0, 0});
    EXPECT_EQ(empty.format(0)->font(), bold.get());
    auto const before = &s.defaultFormat();
    s.format(strong.impl(), TextSelectionRange{0, 0});
    EXPECT_EQ(&s.defaultFormat(), before);
    EXPECT_EQ(s.format(3)->font(), bold.get());

    // Typing takes the format before the caret.
    TextView view(u"");
    view.format(strong, TextSelectionRange{0, 0});
    view.insertText(u"hi");
    EXPECT_EQ(view.impl().contents().format(1)->font(), bold.get());
}

TEST(TextEdit, AnEmptyCentredFieldStaysCentredWhenTyped) {
    TextView view(u"");
    view.horiTxtAlign(AlignCenter);
    view.size(Point(200, 30));
    view.insertText(u"ab");
    auto const m = view.impl().hitTest(0, false);
    double const w = Font::normal()->textSize("ab").x;
    EXPECT_NEAR(m.rect.left, (200 - w) / 2, 1e-6);
}
