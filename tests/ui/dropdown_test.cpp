// Dropdowns driven as a user drives them: clicks on the field, the arrow
// and the rows of the pop-up, keys and the wheel, typed values in the
// in-place field; where the pop-up opens and how many rows it shows; the
// edit events a pick sends; the view state; and pictures of the closed
// field and the open pop-up.
#include "tests/support/widgetwindow.h"
#include "ui/dropdown.h"
#include "ui/graphics.h"
#include "ui/macos/bitmapimpl.h"
#include "ui/modeladaptors.h"
#include "ui/skin/lookandfeel.h"
#include "ui/transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace KRUi;

namespace {

using Names = ListModelAdaptor<std::vector<std::string>>;

std::vector<std::string> names(std::size_t n) {
    static char const* const all[] = {"Piano", "Organ", "Strings", "Choir", "Brass", "Flute",
                                      "Harp",  "Bass",  "Guitar",  "Drums", "Bells", "Pad"};
    return {all, all + n};
}

struct DdSetup {
    WidgetWindow win{Point(200, 80)};
    std::shared_ptr<Names> model;
    KRLib::Ref<Dropdown> dropdown;
    Rect area{10, 10, 150, 32};

    explicit DdSetup(std::size_t rows = 4, StyleFlags flags = Dropdown::SelectOnly,
                     std::optional<double> screenBottom = std::nullopt)
        : DdSetup(names(rows), flags, screenBottom) {}
    // The window's right edge rightGap from the screen's, when given.
    DdSetup(std::vector<std::string> rows, StyleFlags flags, std::optional<double> screenBottom,
            std::optional<double> rightGap = std::nullopt)
        : model(std::make_shared<Names>(std::move(rows))),
          dropdown(KRLib::make_ref<Dropdown>(model, nullptr, nullptr, 10, flags)) {
        win.put(dropdown, area);
        if (rightGap && !screenBottom) screenBottom = 300;
        if (screenBottom) {
            // The window's bottom edge this far above the screen's.
            LookAndFeel::apply(*win.frame);
            double const left = rightGap ? win.frame->screenSize().x - win.size.x - *rightGap : 100;
            win.frame->open(Rect(Point(left, *screenBottom), win.size), nullptr, OpenMode::Titled, CenterRelative::None);
            win.window = objc::msg<id>(static_cast<id>(win.frame->windowHandle()), "window");
            win.driver.flush();
        } else {
            win.open();
        }
        win.run();
    }
    Point field() const { return Point(area.left + 30, area.center().y); }
    Point arrow() const {
        Rect const a = dropdown->arrow().area();
        return a.center() + area.topLeft();
    }
    id popupWindow() const { return objc::msg<id>(static_cast<id>(dropdown->popup().windowHandle()), "window"); }
    // A point on a row of the open pop-up, in the pop-up's content.
    Point row(Row r) const {
        List const& list = dropdown->list();
        Rect const rr = list.rowRect(r);
        return list.localToFrame(Point(rr.left + 20, rr.center().y) + list.area().topLeft());
    }
    // The driver does not hold the windows it sends to: after a row closed
    // the pop-up, a test moves the pointer no more.
    void clickRow(Row r) {
        Point const p = row(r);
        id const popup = popupWindow();
        win.driver.moveTo(popup, NSMakePoint(p.x, p.y));
        win.run();
        win.driver.press(popup, NSMakePoint(p.x, p.y));
        win.run();
        win.driver.release(popup, NSMakePoint(p.x, p.y));
        win.run();
    }
    void key(char16_t ch, unsigned short code) {
        win.key(ch, code);
        win.run();
    }
    Row selected() const { return dropdown->selection()->lastSelected(); }
    // The open pop-up as painted now; also written as a picture.
    TestImage popupShot(std::string const& name) {
        win.run();
        Frame& popup = dropdown->popup();
        Point const size = popup.area().size();
        OffscreenGraphics off(size);
        {
            BeginDraw pass(off.graphics());
            popup.paint(off.graphics(), Rect(Point(), size));
        }
        TestImage const image = pixelsOf(off.bitmap()->impl()->image());
        writeFile(WidgetWindow::pictureFolder() + "/" + name + ".png", writePng(image));
        return image;
    }
};

} // namespace

TEST(Dropdown, ThePopUpShowsAtMostSixRowsBelowTheField) {
    struct Case {
        std::size_t rows;
        std::size_t shown;
    } const cases[] = {{10, 6}, {3, 3}, {6, 6}, {1, 1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.rows);
        DdSetup s(c.rows);
        s.win.click(s.field());
        s.win.run();
        ASSERT_TRUE(s.dropdown->open());
        ASSERT_TRUE(s.dropdown->popup().isOpen());
        EXPECT_EQ(s.dropdown->list().minimumRows, c.shown);
        Rect const rowBox = s.dropdown->list().rowRect(0);
        double const height = s.dropdown->popup().area().height();
        EXPECT_GE(height, double(c.shown) * rowBox.height() - 1);
        EXPECT_LT(height, double(c.shown + 1) * rowBox.height());
        // Left edge and top at the field's bottom-left, on the screen.
        Point const at = s.dropdown->popup().location();
        Point const origin = s.win.frame->location();
        EXPECT_DOUBLE_EQ(at.x, origin.x + s.area.left);
        EXPECT_DOUBLE_EQ(at.y, origin.y + s.area.bottom);
        EXPECT_GE(s.dropdown->popup().area().width(), s.area.width());
    }
}

TEST(Dropdown, NearTheBottomOfTheScreenThePopUpOpensAbove) {
    DdSetup s(8, Dropdown::SelectOnly, 10);
    double const screenBottom = s.win.frame->screenSize().y;
    s.win.click(s.field());
    s.win.run();
    ASSERT_TRUE(s.dropdown->popup().isOpen());
    Point const at = s.dropdown->popup().location();
    double const height = s.dropdown->popup().area().height();
    Point const origin = s.win.frame->location();
    EXPECT_DOUBLE_EQ(at.y + height, origin.y + s.area.top);
    EXPECT_LT(at.y + height, screenBottom);
}

TEST(Dropdown, APopUpIsAsWideAsItsWidestRowAndStaysOnTheScreen) {
    std::string const longPlace = "/Volumes/Sample Library/Orchestral Strings/Violins Sustain/Ensemble 14 players";
    std::string const huge(2000, 'w');
    struct Case {
        char const* name;
        std::vector<std::string> rows;
        std::optional<double> rightGap;
        bool fieldWidth; // rows no wider than the field: the pop-up is as wide as the field
    } const cases[] = {
        {"short rows", names(4), std::nullopt, true},
        {"a long row", {"Piano", longPlace, "Pad"}, std::nullopt, false},
        {"a long row near the right edge", {"Piano", longPlace, "Pad"}, 20.0, false},
        {"a row wider than the screen", {"Piano", huge}, std::nullopt, false},
        {"many rows, one long", {"Piano", "Organ", "Strings", "Choir", "Brass", "Flute", longPlace, "Bass"},
         std::nullopt, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        DdSetup s(c.rows, Dropdown::SelectOnly, std::nullopt, c.rightGap);
        s.win.click(s.field());
        s.win.run();
        ASSERT_TRUE(s.dropdown->popup().isOpen());
        Frame const& popup = s.dropdown->popup();
        List const& list = s.dropdown->list();
        double const screen = s.win.frame->screenSize().x;
        double const width = popup.area().width();
        double const left = popup.location().x;
        EXPECT_GE(left, 0);
        EXPECT_LE(left + width, screen);
        if (c.fieldWidth) {
            EXPECT_DOUBLE_EQ(width, s.area.width());
            continue;
        }
        double widest = 0;
        for (auto const& row : c.rows) widest = std::max(widest, list.fontOrNormal()->textSize(row).x);
        // Every row is read whole where the screen has room for it.
        EXPECT_GE(list.rowRect(0).width(), std::min(widest, screen - 40));
        EXPECT_GT(width, s.area.width());
        // Below the field where the screen has room, else moved left.
        double const fieldLeft = s.win.frame->location().x + s.area.left;
        if (fieldLeft + width <= screen) EXPECT_DOUBLE_EQ(left, fieldLeft);
        else EXPECT_DOUBLE_EQ(left + width, screen);
    }
}

TEST(Dropdown, SelectOnlyClickOpensAndAPickedRowSelectsClosesAndReportsOneBracket) {
    DdSetup s(5);
    EditLog log(*s.dropdown);
    TestImage const closed = s.win.shot("dropdown_closed_empty");
    EXPECT_EQ(countPixels(closed, Rect(14, 12, 100, 30), isInk), 0) << "no row is selected yet";

    // A second click on the field closes the pop-up again, a third opens it.
    for (bool const expected : {true, false, true}) {
        s.win.click(s.field());
        s.win.run();
        ASSERT_EQ(s.dropdown->open(), expected);
        EXPECT_EQ(s.dropdown->popup().isOpen(), expected);
    }
    EXPECT_TRUE(s.dropdown->arrow().state());
    TestImage const open = s.popupShot("dropdown_popup");
    EXPECT_GT(countPixels(open, Rect(2, s.dropdown->list().rowRect(2).top, 60, s.dropdown->list().rowRect(2).bottom),
                          isInk),
              0);

    s.clickRow(2);
    EXPECT_EQ(s.selected(), 2u);
    EXPECT_EQ(log.take(), "BCE");
    EXPECT_FALSE(s.dropdown->open());
    EXPECT_FALSE(s.dropdown->popup().isOpen());
    EXPECT_EQ(s.dropdown->text(), "Strings");

    TestImage const shown = s.win.shot("dropdown_closed_strings");
    EXPECT_GT(countPixels(shown, Rect(14, 12, 100, 30), isInk), 20) << "the row's text is drawn";
    // The arrow button carries its icon.
    Rect const a = s.dropdown->arrow().area().offset(s.area.topLeft());
    EXPECT_GT(countPixels(shown, a, isInk), 0);

}

TEST(Dropdown, KeysAndTheWheelStepTheSelectionOfAClosedField) {
    struct Case {
        char const* gesture;
        Row from;
        Row expected;
    } const cases[] = {
        {"down", 1, 2}, {"up", 1, 0}, {"wheel-1", 1, 2}, {"wheel+1", 1, 0}, {"wheel-0.5", 1, 1}, {"up", 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.gesture);
        DdSetup s(4);
        s.dropdown->selection()->select(c.from, ListSelectionModel::Replace);
        ASSERT_TRUE(s.dropdown->takeFocus());
        std::string const g = c.gesture;
        if (g == "down") s.key(NSDownArrowFunctionKey, 125);
        else if (g == "up") s.key(NSUpArrowFunctionKey, 126);
        else {
            s.win.wheel(s.field(), std::stod(g.substr(5)));
            s.win.run();
        }
        EXPECT_EQ(s.selected(), c.expected);
        EXPECT_FALSE(s.dropdown->open());
    }
}

// Return and Escape both close the list on the row the keys moved to, and
// the keys go back to the field.
TEST(Dropdown, KeysInTheOpenPopUpMoveTheSelectionAndReturnOrEscapeCloseIt) {
    struct Case {
        char const* key;
        char16_t character;
        unsigned short code;
    } const cases[] = {{"Return", u'\r', 36}, {"Escape", 0x1b, 53}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.key);
        DdSetup s(4);
        s.dropdown->selection()->select(0, ListSelectionModel::Replace);
        s.win.click(s.arrow());
        s.win.run();
        ASSERT_TRUE(s.dropdown->open());
        id const popup = s.popupWindow();
        std::u16string const down(1, NSDownArrowFunctionKey);
        s.win.driver.keyDown(popup, down, down, 125);
        s.win.driver.keyUp(popup, down, down, 125);
        s.win.run();
        EXPECT_EQ(s.selected(), 1u);
        std::u16string const key(1, c.character);
        s.win.driver.keyDown(popup, key, key, c.code);
        s.win.driver.keyUp(popup, key, key, c.code);
        s.win.run();
        EXPECT_FALSE(s.dropdown->open());
        EXPECT_FALSE(s.dropdown->popup().isOpen());
        EXPECT_EQ(s.selected(), 1u);
        EXPECT_TRUE(s.dropdown->hasFocus());
    }
}

TEST(Dropdown, DeactivatingThePopUpClosesIt) {
    DdSetup s(4);
    s.win.click(s.field());
    s.win.run();
    ASSERT_TRUE(s.dropdown->popup().isOpen());
    s.dropdown->popup().activate(false);
    s.win.run();
    EXPECT_FALSE(s.dropdown->open());
    EXPECT_FALSE(s.dropdown->popup().isOpen());
}

// The pop-up does not outlive the window it opened from; a closed field
// hears nothing of that window, so a window of many of them pays nothing
// for them on each of its events.
TEST(Dropdown, ClosingTheWindowClosesTheOpenPopUpAndOnlyAnOpenOneListensToIt) {
    DdSetup s(4);
    std::size_t const closed = s.win.frame->events().size();
    s.win.click(s.field());
    s.win.run();
    ASSERT_TRUE(s.dropdown->popup().isOpen());
    EXPECT_EQ(s.win.frame->events().size(), closed + 1);
    s.dropdown->popup().activate(false);
    s.win.run();
    ASSERT_FALSE(s.dropdown->popup().isOpen());
    EXPECT_EQ(s.win.frame->events().size(), closed);

    s.win.click(s.field());
    s.win.run();
    ASSERT_TRUE(s.dropdown->popup().isOpen());
    s.win.frame->close();
    s.win.run();
    EXPECT_FALSE(s.dropdown->open());
    EXPECT_FALSE(s.dropdown->popup().isOpen());
}

TEST(Dropdown, EditableFieldTypesIntoTheSelectedRow) {
    DdSetup s(4, 0);
    s.dropdown->selection()->select(1, ListSelectionModel::Replace);
    EditLog log(*s.dropdown);
    s.win.click(s.field());
    s.win.run();
    auto* field = dynamic_cast<TextField*>(s.dropdown->editor());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "Organ");
    EXPECT_TRUE(field->hasFocus());
    // The editor leaves the arrow free.
    EXPECT_LE(field->area().right, s.dropdown->arrow().area().left);
    s.win.shot("dropdown_editing");

    s.win.driver.type(s.win.window, "Celesta");
    s.key(13, 36);
    EXPECT_EQ(s.model->value(1).text(), "Celesta");
    EXPECT_EQ(log.take(), "BCE");
    EXPECT_EQ(s.dropdown->editor(), nullptr);
    EXPECT_EQ(s.dropdown->text(), "Celesta");
    TestImage const shot = s.win.shot("dropdown_edited");
    EXPECT_GT(countPixels(shot, Rect(14, 12, 100, 30), isInk), 20);
}

TEST(Dropdown, EditableFieldTakesTheRowPickedInThePopUp) {
    DdSetup s(4, 0);
    s.dropdown->selection()->select(0, ListSelectionModel::Replace);
    s.win.click(s.field());
    s.win.click(s.arrow());
    s.win.run();
    ASSERT_TRUE(s.dropdown->open());
    s.clickRow(3);
    auto* field = dynamic_cast<TextField*>(s.dropdown->editor());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "Choir");
    EXPECT_EQ(s.selected(), 3u);
    EXPECT_EQ(s.model->value(0).text(), "Piano") << "picking a row writes nothing";
}

TEST(Dropdown, ViewStateIsTheSelectedRow) {
    DdSetup s(4);
    s.dropdown->selection()->select(2, ListSelectionModel::Replace);
    EXPECT_EQ(s.dropdown->save_state(), (std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0, 0}));
    s.dropdown->selection()->clear();
    EXPECT_EQ(s.dropdown->save_state(), std::vector<std::uint8_t>(8, 0xff));

    struct Case {
        std::vector<std::uint8_t> blob;
        Row expected;
    } const cases[] = {
        {{2, 0, 0, 0, 0, 0, 0, 0}, 2},
        {{3, 0, 0}, 1},
        {{}, 1},
        {std::vector<std::uint8_t>(8, 0xff), NoRow},
    };
    for (Case const& c : cases) {
        s.dropdown->selection()->select(0, ListSelectionModel::Replace);
        s.dropdown->selection()->select(1, ListSelectionModel::Add);
        s.dropdown->restore_state(c.blob);
        EXPECT_EQ(s.selected(), c.expected);
        if (c.expected != NoRow && c.blob.size() == 8) {
            EXPECT_FALSE(s.dropdown->selection()->isSelected(0)) << "the restored row is the only one";
        }
    }
}

TEST(Dropdown, AViewStateOfARowTheListLostSinceSelectsNothing) {
    // Saved when the list was longer: the keys step from no row, not from
    // one past the end, where neither Up nor Down could leave it.
    DdSetup s(4);
    s.dropdown->selection()->select(1, ListSelectionModel::Replace);
    s.dropdown->restore_state({9, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(s.dropdown->selection()->empty());
    EXPECT_EQ(s.dropdown->save_state(), std::vector<std::uint8_t>(8, 0xff));
    ASSERT_TRUE(s.dropdown->takeFocus());
    s.key(NSDownArrowFunctionKey, 125);
    EXPECT_EQ(s.selected(), 0u);
}

TEST(Dropdown, MadeFromValuesShowsTheDefaultUntilARowIsSelected) {
    auto d = KRLib::make_ref<Dropdown>(std::vector<Value>{Value(std::string("Low")), Value(std::string("Mid")),
                                                          Value(std::string("High"))},
                                       6, Dropdown::SelectOnly);
    EXPECT_TRUE(d->value().empty());
    EXPECT_EQ(d->text(), "");
    d->selection()->select(0, ListSelectionModel::Replace);
    EXPECT_EQ(d->text(), "Low");
    EXPECT_NE(d->value().get<std::string>(), nullptr);
    // An override stands until the shown row changes in the model.
    d->value(Value(std::string("Custom")));
    EXPECT_EQ(d->text(), "Custom");
    d->model()->value(Value(std::string("Lower")), 0);
    EXPECT_EQ(d->text(), "Lower");
}

TEST(Dropdown, DroppedTextGoesIntoTheEditorOfAnEditableFieldOnly) {
    auto textDrag = [](std::string const& s) {
        Bytes const b = DataFlavour::text().pack(s);
        return std::vector<std::pair<std::string, std::string>>{{"public.utf8-plain-text", std::string(b.begin(), b.end())}};
    };
    struct Case {
        StyleFlags flags;
        bool accepted;
    } const cases[] = {{0, true}, {Dropdown::SelectOnly, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.flags);
        DdSetup s(4, c.flags);
        s.dropdown->selection()->select(0, ListSelectionModel::Replace);
        s.win.driver.beginDrag(textDrag("Viola"));
        NSPoint const at = NSMakePoint(s.field().x, s.field().y);
        NSUInteger const over = s.win.driver.dragOver(s.win.window, at);
        NSUInteger const dropped = s.win.driver.dragDrop();
        s.win.run();
        EXPECT_EQ(over != 0, c.accepted);
        EXPECT_EQ(dropped != 0, c.accepted);
        auto* field = dynamic_cast<TextField*>(s.dropdown->editor());
        if (c.accepted) {
            ASSERT_NE(field, nullptr);
            EXPECT_TRUE(field->hasFocus());
            EXPECT_EQ(field->shownText(), "Viola") << "the drop replaces the field's text";
        } else {
            EXPECT_EQ(field, nullptr);
        }
    }
}
