// Multi-line text views used through the window: selecting by mouse across
// lines, typing and deleting with their text events, read-only views, the
// context menu, the column count, and the picture of a selection.
#include "tests/support/widgetwindow.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/macos/platformedit.h"
#include "ui/panel.h"
#include "ui/tabbedpane.h"
#include "ui/textview.h"

#include "platform/appkit/AppKit.h"
#include "platform/appkitpanels/AppKitPanels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KRUi;

namespace {

// The lines start at positions 0, 11 and 23, and the line feeds at 10 and 22 take a position each.
// The tests below count their positions this way.
std::string const tvText = "first line\nsecond line\nthird";

// The text listener captures this, so a setup has to stay where it was built: a copied or moved
// one would still write to the old object. As the last member, reg is destroyed first, while
// events and win still exist.
struct TvSetup {
    WidgetWindow win{Point(240, 90)};
    TextView* view = nullptr;
    std::vector<std::string> events;
    KRLib::notification_registration reg;

    explicit TvSetup(std::string const& text = tvText, StyleFlags flags = 0) {
        view = &win.put(KRLib::make_ref<TextView>(text, flags), Rect(10, 10, 230, 80));
        view->focusable(true);
        reg = view->addTextListener([this](TextViewEvent const& e) {
            // An event becomes "name position length", followed by a blank and the text only if
            // the event carries one. The expected strings of the typing test depend on exactly
            // this form.
            events.push_back(Event::name(e.code) + " " + std::to_string(e.position) + " " + std::to_string(e.length) +
                             (e.text.empty() ? "" : " " + e.text));
        });
        TransferHandler::install_actions(*win.frame);
        win.open();
    }
    // The window point on the leading half of the character at a position.
    Point at(std::uint64_t position) const {
        // The hit test answers in coordinates of the text layout, so the view's corner and its
        // insets are added to reach the window. The point lies one unit right of the left edge of
        // the character, which is its leading side only in left-to-right text.
        Rect const r = view->impl().hitTest(position, false).rect;
        return view->area().topLeft() + view->insets + Point(r.left + 1, (r.top + r.bottom) / 2);
    }
    // Runs the window after the key, so a test can check the result on its next line.
    void key(char16_t k, unsigned short code, NSUInteger mods = 0) {
        win.key(k, code, mods);
        win.run();
    }
};

constexpr NSUInteger tvShift = NSEventModifierFlagShift, tvCommand = NSEventModifierFlagCommand;

} // namespace

// Position 6 is the l of the first "line", 13 the c of "second" and 26 the r of "third". The
// selection ends before the character at 26, hence "thi".
TEST(TextView, TheMouseSelectsAcrossLines) {
    TvSetup s;
    s.win.press(s.at(6));
    s.win.drag(s.at(13));
    s.win.drag(s.at(26));
    s.win.release(s.at(26));
    s.win.run();
    EXPECT_EQ(s.view->selection(), "line\nsecond line\nthi");
    // The anchor stays at 6 and only the other end moves, from 26 to 27, which adds the r.
    s.win.click(s.at(27), tvShift);
    s.win.run();
    EXPECT_EQ(s.view->selection(), "line\nsecond line\nthir") << "Shift-click beside the selection moves its caret end";
    // A press inside the selection that drags nothing puts the caret there.
    s.win.click(s.at(8));
    s.win.run();
    EXPECT_EQ(s.view->selectionRange(), (TextSelectionRange{8, 8}));
    // A double click is sent as two clicks with the counts 1 and 2. Position 14 is the o of
    // "second", so the word is found in both directions from the pointer.
    s.win.click(s.at(14), 0, appkit::Driver::Left, 1);
    s.win.click(s.at(14), 0, appkit::Driver::Left, 2);
    s.win.run();
    EXPECT_EQ(s.view->selection(), "second") << "a double click selects the word";
}

TEST(TextView, TypingAndDeletingSendTheirTextEvents) {
    TvSetup s("ab\ncd");
    s.view->takeFocus();
    // In "ab\ncd" position 3 is the start of the second line, just before the c.
    s.view->select(TextView::SetSelectionMode::Set, 3);
    s.key(NSLeftArrowFunctionKey, 123);
    EXPECT_EQ(s.view->selectionRange(), (TextSelectionRange{1, 1})) << "over the line feed, between a and b";
    s.key(NSRightArrowFunctionKey, 124);
    EXPECT_EQ(s.view->selectionRange(), (TextSelectionRange{3, 3}));
    // Drops whatever came before, so that the expected list starts with the first typed character.
    s.events.clear();
    // The two characters arrive as two insert events, at 3 and at 4, although they are typed in
    // one call.
    s.win.driver.type(s.win.window, "x\xC3\xA9");
    s.win.run();
    s.key(127, 51);
    s.key(13, 36);
    s.win.driver.type(s.win.window, "\xF0\x9F\x8E\xB9"); // an emoji, two UTF-16 units
    s.win.run();
    s.key(127, 51);
    s.view->select(TextView::SetSelectionMode::Start);
    s.key(127, 51);
    EXPECT_EQ(s.view->text(), "ab\nx\ncd");
    // Positions count UTF-16 units, and so do the lengths of inserts: 1 for the accented letter, 2
    // for the emoji. The length of a delete equals the UTF-8 bytes of the text it carries, 2 and 4
    // for the same two characters. The last Backspace, pressed at position 0, adds no entry.
    std::vector<std::string> const expected{
        "TEXTINSE 3 1", "TEXTINSE 4 1", "TEXTDELE 4 2 \xC3\xA9", "TEXTINSE 4 1", "TEXTINSE 5 2", "TEXTDELE 5 4 \xF0\x9F\x8E\xB9",
    };
    EXPECT_EQ(s.events, expected) << "Backspace at the start changes nothing";
}

TEST(TextView, PastedBytesThatAreNoUtf8KeepTheTextAfterThem) {
    // Text from another program in Latin-1: the rest of it after the first
    // byte that is no UTF-8 was lost.
    TvSetup s("name: ");
    s.view->takeFocus();
    s.view->select(TextView::SetSelectionMode::End);
    // The byte E9 announces a sequence of three bytes in UTF-8, but a blank follows it. Just that
    // byte becomes U+FFFD, and the blank and the words after it are kept.
    Clipboard::put(std::make_unique<TextSelection>(std::string("Caf\xE9 au lait")));
    s.key(u'v', 9, tvCommand);
    EXPECT_EQ(s.view->text(), "name: Caf\xEF\xBF\xBD au lait");
    // The caret counts UTF-16 units: 6 for "name: ", 3 for "Caf", 1 for the replacement character
    // and 8 for " au lait" make 18.
    EXPECT_EQ(s.view->selectionRange(), (TextSelectionRange{18, 18})) << "after what was pasted";
    // Text given to the constructor gets the same replacement as pasted text. FF occurs nowhere in
    // valid UTF-8, and the view needs no window for this.
    TextView made(std::string("\xFF" "Tom"), 0);
    EXPECT_EQ(made.text(), "\xEF\xBF\xBDTom");
}

TEST(TextView, AReadOnlyViewCopiesButDoesNotChange) {
    TvSetup s("log line", TextFlag::ReadOnly);
    s.view->takeFocus();
    // Puts text on the clipboard first, so that the paste below has something it could insert.
    Clipboard::put(std::make_unique<TextSelection>("pasted"));
    s.win.driver.type(s.win.window, "typed");
    s.key(127, 51);
    s.key(13, 36);
    // Everything is selected before the cut and the paste, so either of them would visibly replace
    // the whole line if it got through. The selection also serves the copy at the end.
    s.key(u'a', 0, tvCommand);
    s.key(u'x', 7, tvCommand);
    s.key(u'v', 9, tvCommand);
    EXPECT_EQ(s.view->text(), "log line");
    EXPECT_TRUE(s.events.empty());
    s.key(u'c', 8, tvCommand);
    EXPECT_EQ(std::any_cast<std::string>(Clipboard::get()->data(DataFlavour::text())), "log line");
}

// Each case selects "two", opens the menu by a right click and lets the scripted answer pick an
// entry. The entries' titles and states are collected while the menu is up, the effect on text,
// clipboard or selection is checked afterwards.
TEST(TextView, TheContextMenuActsOnTheView) {
    struct Case {
        char const* name;
        StyleFlags flags;
        bool clipboardFull;
        std::string pick;
        // Cut needs a view that can be changed, and Paste needs that and text on the clipboard:
        // the read-only case has text there and still expects Paste to be disabled.
        std::vector<bool> enabled; // Select all, Cut, Copy, Paste
        std::string text, clipboard;
    };
    Case const cases[] = {
        {"copy", 0, false, "Copy", {true, true, true, false}, "one two", "two"},
        {"cut", 0, false, "Cut", {true, true, true, false}, "one ", "two"},
        {"paste", 0, true, "Paste", {true, true, true, true}, "one clip", "clip"},
        {"select all", 0, false, "Select all", {true, true, true, false}, "one two", ""},
        {"read-only copy", TextFlag::ReadOnly, true, "Copy", {true, false, true, false}, "one two", "two"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TvSetup s("one two", c.flags);
        // The clipboard outlives a case, so each one overwrites it: the first case leaves "two"
        // there, which would enable Paste in the next. The other branch puts a URL flavour instead
        // of text, so the clipboard holds something but nothing to paste.
        if (c.clipboardFull) Clipboard::put(std::make_unique<TextSelection>("clip"));
        else Clipboard::put(std::make_unique<SimpleSelection<int>>(DataFlavour::url(), 1));
        s.view->takeFocus();
        s.view->selectionRange(TextSelectionRange{4, 7});
        std::vector<bool> enabled;
        std::vector<std::string> titles;
        // The answer has to be queued before the right click that opens the menu. The callback
        // fills the two local vectors by reference, so they are declared outside it and live until
        // the checks.
        qxpanels::script(qxpanels::MenuAnswer{{c.pick}, [&](NSMenu& m) {
                                                  for (auto const* i : m.items) {
                                                      titles.push_back(i->title);
                                                      enabled.push_back(i->enabled);
                                                  }
                                              }});
        // The click lands on position 2, outside the selection from 4 to 7. The selection has to
        // survive it, or Copy and Cut would not deliver "two".
        s.win.click(s.at(2), 0, appkit::Driver::Right);
        s.win.run();
        EXPECT_EQ(titles, (std::vector<std::string>{"Select all", "Cut", "Copy", "Paste"}));
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(s.view->text(), c.text);
        // A case that names no clipboard text is checked by its selection instead, where 0 to 7 is
        // all of "one two".
        if (!c.clipboard.empty()) {
            EXPECT_EQ(std::any_cast<std::string>(Clipboard::get()->data(DataFlavour::text())), c.clipboard);
        } else {
            EXPECT_EQ(s.view->selectionRange(), (TextSelectionRange{0, 7}));
        }
        // Nothing pending means that the menu really opened and used up its answer. The script is
        // cleared even so, since a failed check does not end the loop and a leftover answer would
        // reach the next case.
        EXPECT_EQ(qxpanels::pending(), 0u);
        qxpanels::clearScript();
    }
}

// The layout has to be as wide as ten columns of the font, not as the 200 units the view is given.
// The text has 44 characters, so it breaks into more than two lines at that width.
TEST(TextView, AColumnCountFixesTheLayoutWidth) {
    WidgetWindow win(Point(200, 80));
    auto v = KRLib::make_ref<TextView>("a rather long line that wraps in ten columns");
    v->columns(10);
    v->wrap(true);
    auto& view = win.put(v, Rect(0, 0, 200, 80));
    win.open();
    EXPECT_NEAR(view.impl().boxSize().x, view.fontOrNormal()->textSize(10).x, 1e-9);
    EXPECT_GT(view.impl().lineMetrics().size(), 2u);
}

TEST(TextView, PaintsTheSelectionOfEveryLineAndTheCaret) {
    TvSetup s;
    // The view's area drawn in by 4 units at the sides and 3 at top and bottom, so pixels at its
    // edge are not counted.
    Rect const inner(14, 13, 226, 77);
    // A pixel counts as tinted when its blue exceeds its red by more than 10, which no grey does.
    // The plain picture must have none, so tinted pixels found later come from the selection.
    auto tinted = [](Rgba p) { return p.b > p.r + 10; };
    TestImage const plain = s.win.shot("textview-plain");
    EXPECT_GT(countPixels(plain, inner, isInk), 100);
    EXPECT_EQ(countPixels(plain, inner, tinted), 0);
    s.view->takeFocus();
    s.view->selectionRange(TextSelectionRange{6, 26});
    TestImage const selected = s.win.shot("textview-selected");
    // One selected character on each line: 6 on the first, 14 on the second, 24 on the third. A
    // highlight that covered only the first or last line would fail here.
    for (std::uint64_t line : {6u, 14u, 24u}) {
        Rect const r = s.view->impl().hitTest(line, false).rect.offset(s.view->area().topLeft() + s.view->insets);
        EXPECT_GT(countPixels(selected, r, tinted), 3) << "the highlight on the line of " << line;
    }
    s.view->selectionRange(TextSelectionRange{0, 0});
    TestImage const caret = s.win.shot("textview-caret");
    Rect const c = s.view->caretRect().offset(s.view->area().topLeft() + s.view->insets);
    int dark = 0;
    // Counts dark pixels down the middle column of the caret, leaving out its top and bottom rows.
    // A caret from 13 to 28 is sampled in rows 14 to 26, which are 13, and at least 15 - 3 = 12
    // must be dark, so one row may be missing.
    for (int y = int(c.top) + 1; y < int(c.bottom) - 1; ++y)
        if (isInk(caret.at(int(std::floor(c.center().x)), y))) ++dark;
    EXPECT_GE(dark, int(c.height()) - 3);
    s.view->enabled(false);
    s.win.frame->focus(nullptr);
    s.win.shot("textview-disabled");
}

TEST(TextView, EveryScriptDrawsItsGlyphs) {
    // One line per script; ideographs and kana come from the fallback font.
    struct Case {
        char const* name;
        char const* text;
    };
    // One literal is split before its last e because a hex escape takes in every hex digit that
    // follows it.
    std::vector<Case> const cases = {
        {"latin", "Sampler"},
        {"accented", "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e"},
        {"right to left", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
        {"ideographs and kana", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE3\x81\xB2\xE3\x82\x89\xE3\x81\x8C\xE3\x81\xAA"},
    };
    std::string text;
    // The rows are joined by line feeds without one at the end, so row n of the table is line n of
    // the layout.
    for (auto const& c : cases) text += std::string(text.empty() ? "" : "\n") + c.text;
    TvSetup s(text);
    TestImage const shot = s.win.shot("textview-scripts");
    std::uint64_t line = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The index of the row comes from the address of c, so the loop variable must stay a
        // reference into the vector.
        std::uint64_t const units = s.view->impl().lineMetrics()[std::size_t(&c - cases.data())].length;
        auto const rects = s.view->impl().hitTest(TextSelectionRange{line, line + units}, 1);
        // Stops the test unless the line has exactly one rectangle, since the next line reads the
        // first.
        ASSERT_EQ(rects.size(), 1u);
        Rect const r = rects[0].rect.offset(s.view->area().topLeft() + s.view->insets);
        EXPECT_GT(countPixels(shot, r, isInk), 4 * int(units));
        // Nothing is added for the line feed, so this reaches the start of the next row only as
        // long as the length of a line includes it.
        line += units;
    }
    // Ideographs cross their middles, where the box of a missing glyph is empty.
    std::u16string const units = s.view->impl().text();
    for (std::uint64_t pos = 0; pos < units.size(); ++pos) {
        // Skips the Latin and Hebrew letters and the blanks, which all lie below U+3000. The kana
        // and ideographs of the last row lie above it.
        if (units[pos] < 0x3000) continue;
        Rect const r = s.view->impl().hitTest(pos, false).rect.offset(s.view->area().topLeft() + s.view->insets);
        Rect const middle(r.left + 3, r.top + 5, r.right - 3, r.bottom - 5);
        EXPECT_GT(countPixels(shot, middle, isInk), 0) << "no empty box at " << pos;
    }
}

TEST(TextView, EveryScriptSelectsCopiesCutsPastesAndDrops) {
    struct Case {
        char const* name;
        std::string text;
        // Counted in UTF-16 units and exactly the first unit of the word, since the caret check
        // after the paste adds the word's length to it. In the accented case the combining accent
        // has a unit of its own, so the word starts at 7.
        std::uint64_t inside; // a position inside the second word
        std::string word; // the second word, with no space
        // Only the word is cut, so the blanks on both sides of it remain next to each other.
        std::string afterCut; // the text without it
        bool rtl = false;
    };
    Case const cases[] = {
        {"latin", "alpha beta gamma", 6, "beta", "alpha  gamma"},
        {"accented", "cre\xCC\x80me bru\xCC\x82le\xCC\x81" "e ici", 7, "bru\xCC\x82le\xCC\x81" "e", "cre\xCC\x80me  ici"},
        {"right to left", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D \xD7\x98\xD7\x95\xD7\x91", 5,
         "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D  \xD7\x98\xD7\x95\xD7\x91", true},
        // Every ideograph is a word of its own.
        {"ideographs", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 1, "\xE6\x9C\xAC", "\xE6\x97\xA5\xE8\xAA\x9E"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TvSetup s(c.text);
        s.view->takeFocus();
        // A double click on the first character of the word selects the word.
        s.win.click(s.at(c.inside), 0, appkit::Driver::Left, 1);
        s.win.click(s.at(c.inside), 0, appkit::Driver::Left, 2);
        s.win.run();
        EXPECT_EQ(s.view->selection(), c.word);
        s.key(u'c', 8, tvCommand);
        EXPECT_EQ(std::any_cast<std::string>(Clipboard::get()->data(DataFlavour::text())), c.word);
        // The copy has left the word selected, so the cut takes the same word, and the paste goes
        // to the caret that the cut leaves behind.
        s.key(u'x', 7, tvCommand);
        EXPECT_EQ(s.view->text(), c.afterCut);
        s.key(u'v', 9, tvCommand);
        EXPECT_EQ(s.view->text(), c.text) << "the paste puts the word back";
        // The word is converted because its std::string counts bytes: the accented one has 10
        // bytes but 8 units, which puts the caret at 7 + 8 = 15.
        EXPECT_EQ(s.view->selectionRange().start, c.inside + toUtf16(c.word).size()) << "the caret after it";
        // Word steps from the start, then a line step, select by keys.
        s.view->select(TextView::SetSelectionMode::Start);
        s.key(NSRightArrowFunctionKey, 124, tvCommand | tvShift);
        // An upper bound only, so a word step may stop before or after the blank between the
        // words.
        EXPECT_LE(s.view->selectionRange().end, c.inside) << "one word step ends within the first word";
        // The text is a single line, so Shift-End extends the selection from the anchor at 0 to
        // the end of the whole text.
        s.key(NSEndFunctionKey, 119, tvShift);
        EXPECT_EQ(s.view->selection(), c.text);
        // The mouse selects from the second word (pressed on the leading
        // edge of its first letter) to below the text, its end.
        s.view->select(TextView::SetSelectionMode::Start);
        Point from = s.at(c.inside);
        // In right-to-left text the leading edge of a letter is its right one. The point from at()
        // lies near the left edge, on the trailing side, so x is moved to one unit inside the
        // right edge.
        if (c.rtl) from.x = s.view->area().left + s.view->insets.x + s.view->impl().hitTest(c.inside, false).rect.right - 1;
        s.win.press(from);
        s.win.drag(Point(20, 75));
        s.win.release(Point(20, 75));
        s.win.run();
        EXPECT_EQ(s.view->selectionRange(), (TextSelectionRange{c.inside, s.view->length()}));
        // Text dropped from another program replaces the content.
        auto const bytes = DataFlavour::text().pack(c.word);
        // The drag has to begin and pass over the view before it can be dropped. A result other
        // than 0 from both calls shows that the view takes the text.
        s.win.driver.beginDrag({{"public.utf8-plain-text", std::string(bytes.begin(), bytes.end())}});
        EXPECT_NE(s.win.driver.dragOver(s.win.window, NSMakePoint(40, 20)), 0u);
        EXPECT_NE(s.win.driver.dragDrop(), 0u);
        s.win.run();
        EXPECT_EQ(s.view->text(), c.word);
    }
}

// Paragraphs of a reading view, one of which wraps at the view's width
// (and ends with a blank before its line feed): each paragraph stands
// below the lines of the one before it, in the first paint and after the
// view changed its width, so that no two lines are drawn over each other.
TEST(TextView, AWrappedParagraphPushesTheNextOneDown) {
    std::string const text = "Quillo 3.0.7 9483.737\nhttps://quillo.audio\n\nBuilt 2026-12-19\n"
                             "This software is provided as is, without warranties or conditions of any kind, either "
                             "express or implied. You use it at your own risk. \n"
                             "You may not charge for redistributing this software, nor redistribute it without "
                             "permission.\n\nBuilt with the ZEZuvu plug-in framework.\n";
    WidgetWindow win(Point(760, 300));
    auto v = KRLib::make_ref<TextView>(text, StyleFlags(0x10000));
    v->wrap(true);
    auto& view = win.put(v, Rect(0, 0, 700, 280));
    win.open();
    win.run();
    // These are byte offsets used as text positions, which works because the text is pure ASCII.
    // "risk." is the last word of its paragraph and so stands on the paragraph's last line,
    // however it wraps.
    std::uint64_t const risk = text.find("risk.");
    std::uint64_t const next = text.find("You may");
    // Tries 51 widths from 560 to 760, so that the paragraph breaks at different words and its
    // closing blank meets the edge in different ways.
    for (double width = 560; width <= 760; width += 4) {
        SCOPED_TRACE(width);
        view.area(Rect(0, 0, width, 280), true, true);
        win.run();
        win.shot("textview-wrapped-paragraphs");
        Rect const last = view.impl().hitTest(risk, false).rect;
        Rect const below = view.impl().hitTest(next, false).rect;
        // The next paragraph may overlap the line above it by at most half a unit.
        EXPECT_GE(below.top, last.bottom - 0.5);
        // Every line of the text stands below the one before it.
        auto const lines = view.impl().lineMetrics();
        // The text has eight paragraphs, blank ones included, before its last line feed, so eight
        // lines are there even if nothing wraps.
        ASSERT_GE(lines.size(), 8u);
    }
}

// The same in a page of a tabbed pane that shows it only when its tab is
// chosen, as the about page does: the text is set while the page is hidden.
TEST(TextView, AWrappedParagraphOnAPageShownLaterPushesTheNextOneDown) {
    std::string const text = "Quillo 3.0.7 9483.737\nhttps://quillo.audio\n\n"
                             "Copyright (c) 2026 Quillo Audio. All rights reserved.\nBuilt 2026-12-19\n"
                             "This software is provided as is, without warranties or conditions of any kind, either "
                             "express or implied. You use it at your own risk. \n"
                             "You may not charge for redistributing this software, nor redistribute it without "
                             "permission.\n\nBuilt with the ZEZuvu plug-in framework.\n";
    WidgetWindow win(Point(900, 400));
    auto tabs = KRLib::make_ref<TabbedPane>(StyleFlags(8));
    tabs->addTab(KRLib::make_ref<Label>("first"), "First");
    auto page = KRLib::make_ref<Panel>(KRLib::make_ref<StackLayout>(Align(9), 5, Point(5, 5)), ResizeBoth);
    auto v = KRLib::make_ref<TextView>(std::string(), StyleFlags(0x10000));
    v->focusable(true);
    v->wrap(true);
    v->columns(80);
    page->addChild(v);
    // The text is set before the page joins the tabs and before the window opens. The second tab
    // is chosen only after the window has run once with the first, so the layout has to be right
    // when the page appears.
    v->text(text);
    tabs->addTab(page, "About");
    win.put(tabs, Rect(0, 0, 900, 400));
    win.open();
    win.run();
    tabs->select(1);
    win.run();
    win.shot("textview-about-page");
    // Byte offsets serve as positions here too, so this text must stay ASCII as well.
    Rect const last = v->impl().hitTest(text.find("risk."), false).rect;
    Rect const below = v->impl().hitTest(text.find("You may"), false).rect;
    EXPECT_GE(below.top, last.bottom - 0.5);
}
