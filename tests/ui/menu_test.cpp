// Menus: the native pop-up built from the entry tree and answered by the
// panels' script, the selection and its model, and the field as a user
// drives it through the headless driver, with pictures of its states.
#include "platform/appkitpanels/AppKitPanels.h"
#include "tests/support/widgetwindow.h"
#include "tests/ui/stripes.h"
#include "ui/frame.h"
#include "ui/label.h"
#include "ui/menu.h"
#include "ui/scrollpane.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using namespace KRUi;
using Type = Menu::Item::Type;

namespace {

// A copy by value of one native item, with the items of its submenu nested in sub. The script's
// callback fills it while the pop-up is up, so a test can check the menu after popup() or show()
// has returned.
struct MnShown {
    std::string title;
    NSInteger tag, state, indentation;
    bool enabled, separator;
    std::vector<MnShown> sub;
};

// Copies the items in their order and calls itself for a submenu. An item without a submenu gets
// an empty sub, so an empty sub alone doesn't tell a missing submenu from one without entries.
std::vector<MnShown> mnShown(NSMenu const& m) {
    std::vector<MnShown> out;
    for (auto const* i : m.items)
        out.push_back({i->title, i->tag, i->state, i->indentationLevel, i->enabled, i->separator,
                       i->submenu ? mnShown(*i->submenu) : std::vector<MnShown>{}});
    return out;
}

// The entries stand in the order of the texts, so entries[i] belongs to the i-th text until a test
// inserts or removes one. The tests rely on this when they pick by index.
KRLib::Ref<Menu> mnMenu(std::initializer_list<char const*> texts, StyleFlags flags = 0) {
    auto m = KRLib::make_ref<Menu>(flags);
    for (char const* t : texts) m->add(t);
    return m;
}

// Every panel the test scripted was used, and no session is left open.
class MnTest : public ::testing::Test {
protected:
    // The pending count is read before the script is cleared, as clearing first would hide an
    // answer that no pop-up took. A test that leaves an answer over on purpose has to clear the
    // script itself before it ends.
    void TearDown() override {
        EXPECT_EQ(qxpanels::pending(), 0u);
        qxpanels::clearScript();
        EXPECT_EQ(QXPanelsModalDepth(), 0u);
    }
    KRLib::Ref<Frame> frame = KRLib::make_ref<Frame>();
};

// A menu field over a model of a wave name, in a window.
struct MnField {
    // The order of the members matters: they are destroyed from last to first, so the registration
    // in counting goes before modelChanges, which its listener writes, and before the model.
    WidgetWindow win{Point(140, 50)};
    std::shared_ptr<SimpleModel<std::string>> model = std::make_shared<SimpleModel<std::string>>(std::string("Saw"));
    // Doesn't own the menu: the constructor's own reference ends with the constructor, so the
    // pointer is good only while win keeps the menu.
    Menu* menu = nullptr;
    int modelChanges = 0;
    KRLib::notification_registration counting;
    // The entries get the indices Sine 0, Saw 1, separator 2, Square 3 and Noise 4, while their
    // tags run from 1 to 4 and skip the separator. The model starts as "Saw", so the second entry
    // is the selected one. The change listener captures this, so a field must stay where it was
    // built and not be copied or moved.
    explicit MnField(StyleFlags flags = 0) {
        auto m = KRLib::make_ref<Menu>(model, 8u, flags);
        m->add(Menu::Item(Value(std::string("Sine")), 1));
        m->add(Menu::Item(Value(std::string("Saw")), 2, {Type::Indented}));
        m->separator();
        m->add(Menu::Item(Value(std::string("Square")), 3));
        m->add(Menu::Item(Value(std::string("Noise")), 4, {Type::Disabled}));
        menu = &win.put(m, Rect(10, 10, 110, 34));
        counting = model->addChangeListener([this](ValueModelEvent const&) { ++modelChanges; });
        win.open();
        menu->checkComputed();
    }
    // The cast is unchecked and holds as long as the field's content is a Label. With no entry
    // selected, or with the menu disabled, the text is "--", whatever the model holds.
    std::string shown() const { return static_cast<Label*>(menu->content())->text(); }
    std::string value() const { return model->value().text(); }
    // The middle of the rectangle the menu is put in: (10 + 110) / 2 = 60 and (10 + 34) / 2 = 22.
    // Another test that places its own menu in the same rectangle uses the point too.
    static constexpr Point field{60, 22};
};

} // namespace

// ---- the native pop-up

TEST_F(MnTest, TagsRunMenuByMenuAndFindThePick) {
    // Native tags count through the whole top level before they go into a submenu: a, b, d and e
    // get 0, 1, 3 and 4, then x and y get 5 and 6. The parent "c" uses up the number 2 although
    // its item shows 0.
    auto menu = mnMenu({"a", "b", "c", "d", "e"});
    menu->entries[2]->submenu = mnMenu({"x", "y"});
    int ran = 0;
    menu->entries[2]->submenu->entries[1]->action = [&] { ++ran; };
    std::vector<MnShown> shown;
    // The answer names one title for each level, here "c" and then "y" in its submenu. The
    // callback sees the native menu before popup() returns.
    qxpanels::script(qxpanels::MenuAnswer{{"c", "y"}, [&](NSMenu& m) { shown = mnShown(m); }});
    EXPECT_TRUE(menu->popup(frame.get(), Point(3, 4)));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(menu->selected(true), menu->entries[2]->submenu->entries[1].get());
    EXPECT_TRUE(menu->entries[2]->submenu->entries[1]->is(Type::Checked));
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].tag, 0);
    EXPECT_EQ(shown[4].tag, 4);
    EXPECT_EQ(shown[2].tag, 0); // an entry with a submenu carries none
    ASSERT_EQ(shown[2].sub.size(), 2u);
    EXPECT_EQ(shown[2].sub[0].tag, 5);
    EXPECT_EQ(shown[2].sub[1].tag, 6);

    // An answer without a path dismisses the pop-up: popup() returns false.
    qxpanels::script(qxpanels::MenuAnswer{});
    EXPECT_FALSE(menu->popup(frame.get(), Point()));
    EXPECT_FALSE(menu->open()) << "a dismissed pop-up is closed";
    // No answer is scripted for this call: without a component to open from, popup() gives false.
    EXPECT_FALSE(menu->popup(nullptr, Point()));
}

TEST_F(MnTest, LongMenusSplitIntoOverflowSubmenusAndNumberTheirEntries) {
    // With a split count of 10, the 25 entries fall into pages of 10, 10 and 5. The first two
    // pages carry one more item, with an empty title, whose submenu is the next page, hence the
    // sizes 11, 11 and 5.
    auto menu = KRLib::make_ref<Menu>();
    for (int i = 0; i < 25; ++i) menu->add("e" + std::to_string(i)).types = i == 12 ? std::set<Type>{Type::Disabled} : std::set<Type>{};
    menu->splitCount = 10;
    menu->numberingWidth = 2;
    std::vector<MnShown> shown;
    // The two empty titles lead through the overflow items, and the last step names the title as
    // shown, with its number. The number is the entry's index, filled up with zeros to the
    // numbering width.
    qxpanels::script(qxpanels::MenuAnswer{{"", "", "24: e24"}, [&](NSMenu& m) { shown = mnShown(m); }});
    Menu::Item* picked = menu->show(frame.get(), Point());
    EXPECT_EQ(picked, menu->entries[24].get());
    ASSERT_EQ(shown.size(), 11u);
    EXPECT_EQ(shown[0].title, "00: e0");
    EXPECT_EQ(shown[1].title, "01: e1");
    EXPECT_EQ(shown[10].title, "");
    ASSERT_EQ(shown[10].sub.size(), 11u);
    EXPECT_EQ(shown[10].sub[0].title, "10: e10");
    // Entry 12 is the third on the second page (10, 11, 12), so its disabled state has to turn up
    // at index 2 there.
    EXPECT_FALSE(shown[10].sub[2].enabled);
    ASSERT_EQ(shown[10].sub[10].sub.size(), 5u);
    EXPECT_EQ(shown[10].sub[10].sub[4].tag, 24);
}

TEST_F(MnTest, ControllerMenusShowPagesOfThirtyTwoWithThreeDigits) {
    auto menu = KRLib::make_ref<Menu>();
    // Of the 40 entries 32 stay on the first page, which has 33 items with the overflow one, and 8
    // move to the second. CC33 is thus the second item there.
    for (int i = 0; i < 40; ++i) menu->add(Menu::Item(Value(std::string("CC") + std::to_string(i)), i));
    menu->splitCount = 32;
    menu->numberingWidth = 3;
    std::vector<MnShown> shown;
    qxpanels::script(qxpanels::MenuAnswer{{"", "033: CC33"}, [&](NSMenu& m) { shown = mnShown(m); }});
    EXPECT_TRUE(menu->popup(frame.get(), Point()));
    // The pages exist in the native menu alone: the picked entry is still a direct entry of this
    // menu, so selected() finds it without being told to look in submenus.
    EXPECT_EQ(menu->selected()->tag, 33);
    ASSERT_EQ(shown.size(), 33u);
    EXPECT_EQ(shown[0].title, "000: CC0");
    EXPECT_EQ(shown[31].title, "031: CC31");
    EXPECT_EQ(shown[32].title, "");
    ASSERT_EQ(shown[32].sub.size(), 8u);
    EXPECT_EQ(shown[32].sub[0].title, "032: CC32");
}

TEST_F(MnTest, EntryKindsBecomeItemStates) {
    auto menu = mnMenu({"plain", "indented", "checked", "sep", "disabled", "condition", "parent"});
    menu->entries[1]->types = {Type::Indented};
    menu->entries[2]->types = {Type::Checked};
    menu->entries[3]->types = {Type::Separator};
    menu->entries[4]->types = {Type::Disabled};
    // A condition that gives false disables the native item just as the Disabled type does, though
    // the entry's types stay empty.
    menu->entries[5]->enabled = [] { return false; };
    menu->entries[6]->types = {Type::Disabled};
    menu->entries[6]->submenu = mnMenu({"child"});
    menu->entries[0]->key = KeyCode{1, U'p', ModCommand};
    std::vector<MnShown> plain, checking;
    qxpanels::script(qxpanels::MenuAnswer{{"disabled"}, [&](NSMenu& m) { plain = mnShown(m); }});
    EXPECT_EQ(menu->show(frame.get(), Point()), nullptr); // a disabled entry cannot be picked
    menu->styleFlags = Menu::CheckSelected;
    menu->select(menu->entries[0].get());
    // Set again after the select, so the entry is marked whatever the selection step did to it.
    // With the style flag both the selected entry and one of type Checked show a mark.
    menu->entries[2]->types = {Type::Checked};
    qxpanels::script(qxpanels::MenuAnswer{{}, [&](NSMenu& m) { checking = mnShown(m); }});
    EXPECT_EQ(menu->show(frame.get(), Point()), nullptr);

    ASSERT_EQ(plain.size(), 7u);
    EXPECT_EQ(plain[1].indentation, 1);
    EXPECT_EQ(plain[2].state, NSControlStateValueOff); // no check marks without the style
    EXPECT_TRUE(plain[3].separator);
    EXPECT_FALSE(plain[4].enabled);
    EXPECT_FALSE(plain[5].enabled);
    EXPECT_TRUE(plain[6].enabled); // leads to its submenu
    EXPECT_EQ(checking[0].state, NSControlStateValueOn);
    EXPECT_EQ(checking[2].state, NSControlStateValueOn);
    EXPECT_EQ(checking[1].state, NSControlStateValueOff);
}

// ---- selection

TEST(MenuSelection, SingleAndMultipleSelectionSteps) {
    // One row is a run of select() calls on a fresh menu: results[i] is what the call for picks[i]
    // returns, so both lists need the same length. The return value and the events are counted
    // apart: in the row that picks 1 and then none, the second call returns false and still sends
    // an event, which makes 2.
    struct Case {
        char const* name;
        StyleFlags flags;
        std::vector<int> picks; // entry indices, -1 for none
        std::vector<bool> results;
        int selected;           // -1 for none
        std::vector<int> checked;
        int selectEvents;
    } const cases[] = {
        {"single: a pick", 0, {1}, {true}, 1, {1}, 1},
        {"single: another pick moves the mark", 0, {1, 2}, {true, true}, 2, {2}, 2},
        {"single: the selected entry again changes nothing", 0, {1, 1}, {true, false}, 1, {1}, 1},
        {"single: none clears", 0, {1, -1}, {true, false}, -1, {}, 2},
        {"multi: picks add marks", Menu::MultiSelect, {0, 2}, {true, true}, 2, {0, 2}, 2},
        {"multi: a marked entry again loses its mark", Menu::MultiSelect, {0, 2, 2}, {true, true, true}, -1, {0}, 3},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto menu = mnMenu({"a", "b", "c"}, c.flags);
        int events = 0;
        auto r = menu->addSelectListener([&](Menu::SelectEvent const&) { ++events; });
        for (std::size_t i = 0; i < c.picks.size(); ++i) {
            // An index of -1 turns into a null entry, which asks the menu to clear its selection.
            Menu::Item* item = c.picks[i] < 0 ? nullptr : menu->entries[std::size_t(c.picks[i])].get();
            EXPECT_EQ(menu->select(item), c.results[i]) << i;
        }
        EXPECT_EQ(menu->selected(), c.selected < 0 ? nullptr : menu->entries[std::size_t(c.selected)].get());
        std::vector<int> checked;
        for (std::size_t i = 0; i < 3; ++i)
            if (menu->entries[i]->is(Type::Checked)) checked.push_back(int(i));
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(events, c.selectEvents);
    }
}

TEST(MenuSelection, SeparatorsAndSubmenuParentsAreNotSelectable) {
    auto menu = mnMenu({"a", "parent"});
    menu->entries[1]->submenu = mnMenu({"x"});
    // The separator goes in at index 1 and pushes "parent" to index 2, which is why entries[2] is
    // tried below.
    auto sep = menu->separator(1);
    // Something must be selected first, or the check that the failed select cleared the selection
    // would hold from the start.
    menu->select(menu->entries[0].get());
    try {
        menu->select(sep.get());
        FAIL() << "a separator was selected";
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "Non selectable menu item");
    }
    EXPECT_THROW(menu->select(menu->entries[2].get()), std::invalid_argument);
    EXPECT_EQ(menu->selected(), nullptr) << "a single-select menu was deselected first";
    EXPECT_FALSE(menu->editing()) << "the bracket closes on the error too";
}

// The search goes through the values of the whole tree before it looks at titles. Value(7)
// therefore finds the last entry, although the submenu before it holds one titled "7", while the
// string "2" equals no value and falls back to the title of the entry holding the number 2.
TEST(MenuSelection, EntriesAreFoundByValueThenByTitleThroughSubmenus) {
    auto menu = KRLib::make_ref<Menu>();
    menu->add(Menu::Item(Value(1), 0));
    auto sub = KRLib::make_ref<Menu>();
    auto two = sub->add(Menu::Item(Value(2), 0));
    auto title = sub->add(Menu::Item(Value(std::string("7")), 0));
    menu->add(Menu::Item(Value(std::string("more")), 0, sub, KeyCode{}, {}, {}));
    auto seven = menu->add(Menu::Item(Value(7), 0));
    EXPECT_EQ(menu->entry(Value(2)), two.get());
    EXPECT_EQ(menu->entry(Value(7)), seven.get()) << "the value wins over an earlier title";
    EXPECT_EQ(menu->entry(Value(std::string("2"))), two.get()) << "no value matches: the title does";
    EXPECT_EQ(menu->entry(Value(std::string("7"))), title.get());
    EXPECT_EQ(menu->entry(Value(9)), nullptr);

    menu->select(two.get());
    EXPECT_EQ(menu->selected(true), two.get());
    // Removing through the outer menu reaches into the submenu and drops the selection with the
    // entry. The reference in two keeps the entry itself alive.
    menu->remove(two.get());
    EXPECT_EQ(menu->selected(), nullptr);
    EXPECT_EQ(sub->entries.size(), 1u);
}

TEST(MenuSelection, AddedEntriesAreCopiesOrSharedAndOldTitlesStillWork) {
    auto menu = KRLib::make_ref<Menu>();
    Menu::Item const proto(Value(std::string("x")), 5);
    auto copy = menu->add(proto);
    EXPECT_NE(copy.get(), &proto);
    EXPECT_EQ(copy->tag, 5);
    auto shared = KRLib::make_ref<Menu::Item>(Value(std::string("y")), 6);
    // Adding by reference shares the entry instead of copying it, and the index 0 puts it in front
    // of the copy made above.
    EXPECT_EQ(menu->add(shared, 0).get(), shared.get());
    EXPECT_EQ(menu->entries[0].get(), shared.get());
    Menu::Item& command = menu->add("Cut", [] {});
    EXPECT_EQ(command.text, "Cut");
    // The text is written through the reference into the menu's own entry: title() follows it, and
    // the value stays a string.
    command.text = "Copy";
    EXPECT_EQ(command.title(), "Copy");
    EXPECT_TRUE(command.value.holds<std::string>());
}

// ---- the field, driven as a user drives it

TEST_F(MnTest, ChoosingAnEntrySetsTheModelInOneBracket) {
    // The events column is the edit log of one click. A "C" appears only in the row where the
    // model changes; picking the entry already selected gives the bracket alone, and a refused or
    // cancelled pick gives nothing.
    struct Case {
        char const* name;
        std::vector<std::string> path;
        char const* value;
        char const* events;
        int modelChanges;
    } const cases[] = {
        {"another entry", {"Square"}, "Square", "BCE", 1},
        {"the selected entry", {"Saw"}, "Saw", "BE", 0},
        {"a disabled entry", {"Noise"}, "Saw", "", 0},
        {"cancelled", {}, "Saw", "", 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        MnField f;
        EXPECT_EQ(f.shown(), "Saw");
        // The log starts after the field is built, so the set-up adds no events to it.
        EditLog log(*f.menu);
        std::vector<MnShown> shown;
        qxpanels::script(qxpanels::MenuAnswer{c.path, [&](NSMenu& m) { shown = mnShown(m); }});
        f.win.click(MnField::field);
        f.win.run();
        EXPECT_EQ(f.value(), c.value);
        EXPECT_EQ(f.shown(), c.value);
        EXPECT_EQ(log.take(), c.events);
        EXPECT_EQ(f.modelChanges, c.modelChanges);
        EXPECT_TRUE(f.menu->hasFocus());
        ASSERT_EQ(shown.size(), 5u);
        EXPECT_EQ(shown[1].indentation, 1);
        EXPECT_TRUE(shown[2].separator);
        EXPECT_FALSE(shown[4].enabled);
        EXPECT_EQ(shown[1].state, NSControlStateValueOff) << "no marks without the flags";
    }
}

// Changes that come from the model move the selection and the label but leave the edit log empty,
// also when no entry holds the new value.
TEST_F(MnTest, TheFieldFollowsTheModelWithoutEditEvents) {
    MnField f;
    EditLog log(*f.menu);
    f.model->value(Value(std::string("Sine")));
    EXPECT_EQ(f.shown(), "Sine");
    EXPECT_EQ(f.menu->selected()->tag, 1);
    f.model->value(Value(std::string("Pulse")));
    EXPECT_EQ(f.menu->selected(), nullptr) << "no entry holds the value";
    EXPECT_EQ(f.shown(), "--");
    EXPECT_EQ(log.take(), "");
}

// The model holds the string "2" and the entries hold numbers, so no value matches and the title
// "2" decides. Picking "3" then writes the number 3, so the model's content changes from a string
// to a number.
TEST_F(MnTest, AModelValueMatchingOnlyATitleSelectsThatEntry) {
    WidgetWindow win(Point(140, 50));
    auto model = std::make_shared<SimpleModel<Value>>(Value(std::string("2")));
    auto menu = KRLib::make_ref<Menu>(model, 6u, Menu::CheckSelected);
    for (int i = 1; i <= 3; ++i) menu->add(Menu::Item(Value(i), i));
    win.put(menu, Rect(10, 10, 110, 34));
    win.open();
    EXPECT_EQ(menu->selected()->tag, 2);
    EXPECT_EQ(static_cast<Label*>(menu->content())->text(), "2");
    std::vector<MnShown> shown;
    qxpanels::script(qxpanels::MenuAnswer{{"3"}, [&](NSMenu& m) { shown = mnShown(m); }});
    win.click(MnField::field);
    win.run();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].state, NSControlStateValueOn) << "the selected entry is marked";
    ASSERT_TRUE(model->value().holds<Value>() || model->value().holds<int>());
    EXPECT_EQ(model->value(), Value(3)) << "the entry's own value is written";
}

// The second press comes with nothing reset in between. Had the dismissed pop-up stayed open in
// the menu's eyes, that press would be taken as the one that closes it.
TEST_F(MnTest, ADismissedPopupIsClosedAndTheNextPressOpensItAgain) {
    MnField f;
    qxpanels::script(qxpanels::MenuAnswer{});
    f.win.click(MnField::field);
    f.win.run();
    EXPECT_FALSE(f.menu->open());
    int shown = 0;
    qxpanels::script(qxpanels::MenuAnswer{{"Sine"}, [&](NSMenu&) { ++shown; }});
    f.win.click(MnField::field);
    f.win.run();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(f.value(), "Sine");
    EXPECT_FALSE(f.menu->open());
}

// The callback presses the field from within the first pop-up. The second answer is queued
// beforehand, so a pop-up opened by that press would take it and raise again; it has to wait for
// the third press.
TEST_F(MnTest, APressOnTheFieldWhileThePopupIsUpOnlyClosesIt) {
    MnField f;
    bool openWhileUp = false;
    int again = 0;
    qxpanels::script(qxpanels::MenuAnswer{{}, [&](NSMenu&) {
        openWhileUp = f.menu->open();
        f.win.click(MnField::field);
        f.win.run();
    }});
    qxpanels::script(qxpanels::MenuAnswer{{"Sine"}, [&](NSMenu&) { ++again; }});
    f.win.click(MnField::field);
    f.win.run();
    EXPECT_TRUE(openWhileUp);
    EXPECT_EQ(again, 0) << "the closing press shows no pop-up";
    EXPECT_FALSE(f.menu->open());
    EXPECT_EQ(f.value(), "Saw");
    f.win.click(MnField::field);
    f.win.run();
    EXPECT_EQ(again, 1);
    EXPECT_EQ(f.value(), "Sine");
}

TEST_F(MnTest, ButtonsKeysAndFocusOpenThePopup) {
    struct Case {
        char const* name;
        StyleFlags flags;
        char const* gesture;
        bool opens;
    } const cases[] = {
        {"left press", 0, "left", true},
        {"right press", 0, "right", false},
        {"right press on a context field", Menu::RightButton, "right", true},
        {"left press on a context field", Menu::RightButton, "left", false},
        {"Return", 0, "return", true},
        {"keypad Enter", 0, "enter", true},
        {"focus with open-on-focus", Menu::PopupOnFocus, "focus", true},
        {"focus", 0, "focus", false},
        {"press with open-on-focus opens once", Menu::PopupOnFocus, "left", true},
        {"read-only", Menu::ReadOnly, "left", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        MnField f(c.flags);
        std::string const g = c.gesture;
        // The keys go to the focused component, so these two cases take the focus before the
        // answer is scripted. For the "focus" case taking the focus is the gesture itself and
        // comes after it.
        if (g == "return" || g == "enter") f.menu->takeFocus();
        int shown = 0;
        qxpanels::script(qxpanels::MenuAnswer{{"Sine"}, [&](NSMenu&) { ++shown; }});
        if (g == "left") f.win.click(MnField::field);
        if (g == "right") f.win.click(MnField::field, 0, appkit::Driver::Right);
        if (g == "return") f.win.key(u'\r', 36);
        if (g == "enter") f.win.key(3, 76);
        if (g == "focus") f.menu->takeFocus();
        f.win.run();
        // With PopupOnFocus a press has two reasons to open the menu, the focus it brings and the
        // press itself, and still the count must be 1.
        EXPECT_EQ(shown, c.opens ? 1 : 0);
        EXPECT_EQ(f.value(), c.opens ? "Sine" : "Saw");
        // A gesture that opens nothing leaves its answer queued; it would answer the next case's
        // pop-up or fail the check in TearDown.
        qxpanels::clearScript();
    }
}

TEST_F(MnTest, ADisabledMenuIgnoresInputAndShowsNoSelection) {
    MnField f;
    EditLog log(*f.menu);
    f.menu->enabled(false);
    EXPECT_EQ(f.shown(), "--");
    qxpanels::script(qxpanels::MenuAnswer{{"Sine"}, {}});
    f.win.click(MnField::field);
    f.menu->takeFocus();
    f.win.key(u'\r', 36);
    f.win.run();
    // The one answer is still waiting, which shows that neither the press, the focus nor the
    // Return key opened a pop-up.
    EXPECT_EQ(qxpanels::pending(), 1u);
    EXPECT_EQ(f.value(), "Saw");
    EXPECT_EQ(log.take(), "");
    f.menu->enabled(true);
    // Disabling hides the selection and doesn't drop it: the model kept "Saw", and the label shows
    // it again.
    EXPECT_EQ(f.shown(), "Saw");
    qxpanels::clearScript();
}

TEST_F(MnTest, AContextMenuPopsUpWhereThePointerPressedWhateverItsOwnPlace) {
    // A box inside a panel, and a tall content scrolled down in a pane: the
    // components a context menu opens from. The menu is a field elsewhere
    // in the window, or in no tree at all.
    struct Case {
        char const* name;
        bool inScrolledPane, menuPlaced;
    } const cases[] = {
        {"a box in a panel, a menu in no tree", false, false},
        {"a box in a panel, a menu field elsewhere", false, true},
        {"a scrolled content, a menu in no tree", true, false},
        {"a scrolled content, a menu field elsewhere", true, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetWindow win(Point(300, 240));
        auto menu = mnMenu({"Cut", "Copy"});
        if (c.menuPlaced) win.put(menu, Rect(200, 10, 290, 34));
        KRLib::Ref<Component> pressed;
        if (c.inScrolledPane) {
            pressed = KRLib::make_ref<Stripes>(Point(150, 600));
            auto& pane = win.put(KRLib::make_ref<ScrollPane>(pressed, ScrollPane::VerticalFlag), Rect(30, 50, 190, 230));
            win.open();
            win.run();
            // The pane is 180 high, so bringing the content's y of 410 into view moves the content
            // up by about 410 - 180 = 230. That meets the check below, which makes sure the case
            // really runs scrolled.
            pressed->makeVisible(Rect(0, 400, 10, 410));
            win.run();
            ASSERT_LT(pressed->area().top, -200.0) << "the content is scrolled down";
            (void)pane;
        } else {
            auto panel = KRLib::make_ref<Component>();
            pressed = KRLib::make_ref<Component>();
            panel->addChild(pressed);
            win.put(panel, Rect(40, 60, 180, 200));
            // Within the panel at (40, 60) the box starts at (65, 95) in the window, so the press
            // at (100, 130) is at (35, 35) in the box. The same point has different numbers in
            // each system, so a mix-up of origins would show.
            pressed->area(Rect(25, 35, 125, 135), true, true);
            win.open();
        }
        pressed->mouseEnabled(true);
        [[maybe_unused]] auto opens = pressed->mouseEvents().add([&](MouseEvent& e) {
            if (e.code == Event::MousePressed && e.buttons.button == MouseButton::Right) menu->popup(e);
        });
        // Stays empty if the callback never runs, which tells a missing pop-up from one at the
        // origin.
        std::optional<CGPoint> shownAt;
        qxpanels::script(qxpanels::MenuAnswer{{"Copy"}, [&](NSMenu& m) { shownAt = m.location; }});
        Point const at(100, 130);
        win.click(at, 0, appkit::Driver::Right);
        win.run();
        // Reports the failure and goes on, so the remaining cases still run; the unused answer has
        // to go first, or it would add to the next case's script.
        if (!shownAt) {
            ADD_FAILURE() << "no pop-up";
            qxpanels::clearScript();
            continue;
        }
        // On the screen, where the pointer pressed.
        NSPoint const onScreen = appkit::Driver::toScreen(win.window, NSMakePoint(at.x, at.y));
        EXPECT_EQ(shownAt->x, onScreen.x);
        EXPECT_EQ(shownAt->y, onScreen.y);
        EXPECT_EQ(menu->selected(), menu->entries[1].get());
    }
}

TEST_F(MnTest, CommandMenusRunActionsOfEnabledEntries) {
    auto menu = KRLib::make_ref<Menu>();
    std::string ran;
    bool canPaste = false;
    menu->add("Copy", [&] { ran += "copy "; });
    // The condition is asked anew for each pop-up: the same entry is refused while canPaste is
    // false and runs its action once it is true, with no change to the menu.
    menu->add("Paste", [&] { ran += "paste "; }).enabled = [&] { return canPaste; };
    qxpanels::script(qxpanels::MenuAnswer{{"Paste"}, {}});
    EXPECT_FALSE(menu->popup(frame.get(), Point(5, 5)));
    canPaste = true;
    qxpanels::script(qxpanels::MenuAnswer{{"Paste"}, {}});
    EXPECT_TRUE(menu->popup(frame.get(), Point(5, 5)));
    qxpanels::script(qxpanels::MenuAnswer{{"Copy"}, {}});
    EXPECT_TRUE(menu->popup(frame.get(), Point(5, 5)));
    EXPECT_EQ(ran, "paste copy ");
}

TEST_F(MnTest, PicturesOfTheFieldInItsStates) {
    // "plain" has to come first, as the focused picture is compared with the one taken there.
    struct Case {
        char const* name;
    } const cases[] = {{"plain"}, {"hovered"}, {"pressed"}, {"focused"}, {"disabled"}};
    TestImage plain;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        MnField f;
        f.model->value(Value(std::string("Square")));
        std::string const n = c.name;
        TestImage img;
        if (n == "hovered") f.win.move(MnField::field);
        if (n == "focused") f.menu->takeFocus();
        if (n == "disabled") f.menu->enabled(false);
        if (n == "pressed") {
            // The pop-up is up while the press lasts: the picture is taken then.
            qxpanels::script(qxpanels::MenuAnswer{{}, [&](NSMenu&) { img = f.win.shot("menu-pressed"); }});
            f.win.click(MnField::field);
            f.win.run();
        } else {
            img = f.win.shot("menu-" + n);
        }
        // The picture is as wide as the window's 140 points, so the sample points below can be
        // read as window coordinates. The field ends at x = 110, which makes 109 its last column.
        ASSERT_EQ(img.width, 140);
        // The built-in look frames the text field in blue on a light ground.
        auto blue = [](Rgba p) { return p.b > p.r + 30; };
        EXPECT_TRUE(blue(img.at(10, 22))) << "left edge";
        EXPECT_TRUE(blue(img.at(60, 10))) << "top edge";
        EXPECT_TRUE(blue(img.at(109, 22))) << "right edge";
        Rgba const inside = img.at(60, 12);
        EXPECT_TRUE(inside.r > 220 && inside.g > 220 && inside.b > 220) << "inside the frame";
        // The field shows the selected entry's text; a disabled one "--".
        int const ink = countPixels(img, Rect(12, 12, 108, 32), isInk);
        // The two limits leave a gap, under 30 for "--" and over 40 for a word, so neither text
        // can pass for the other.
        if (n == "disabled") {
            EXPECT_LT(ink, 30) << ink;
        } else {
            EXPECT_GT(ink, 40) << ink;
        }
        if (n == "plain") plain = img;
        if (n == "focused") {
            EXPECT_GT(differingPixels(img, plain, 24), 0) << "a focus ring shows";
        }
    }
}
