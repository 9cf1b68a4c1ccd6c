// Menus shown as native pop-ups and answered by the panels' script.
#include "platform/appkitpanels/AppKitPanels.h"
#include "ui/frame.h"
#include "ui/menu.h"

#include <gtest/gtest.h>

using namespace KRUi;
using Type = Menu::Item::Type;

namespace {

struct MnShown {
    std::string title;
    NSInteger tag, state, indentation;
    bool enabled, separator;
    std::vector<MnShown> sub;
};

std::vector<MnShown> mnShown(NSMenu const& m) {
    std::vector<MnShown> out;
    for (auto const* i : m.items)
        out.push_back({i->title, i->tag, i->state, i->indentationLevel, i->enabled, i->separator,
                       i->submenu ? mnShown(*i->submenu) : std::vector<MnShown>{}});
    return out;
}

KRLib::Ref<Menu> mnMenu(std::initializer_list<char const*> texts) {
    auto m = KRLib::make_ref<Menu>();
    for (char const* t : texts) m->add(t);
    return m;
}

class MnTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(qxpanels::pending(), 0u);
        qxpanels::clearScript();
        EXPECT_EQ(QXPanelsModalDepth(), 0u);
    }
    KRLib::Ref<Frame> frame = KRLib::make_ref<Frame>();
};

} // namespace

TEST_F(MnTest, TagsRunMenuByMenuAndFindThePick) {
    auto menu = mnMenu({"a", "b", "c", "d", "e"});
    menu->entries[2]->submenu = mnMenu({"x", "y"});
    int ran = 0;
    menu->entries[2]->submenu->entries[1]->action = [&] { ++ran; };
    std::vector<MnShown> shown;
    qxpanels::script(qxpanels::MenuAnswer{{"c", "y"}, [&](NSMenu& m) { shown = mnShown(m); }});
    EXPECT_TRUE(menu->popup(frame.get(), Point(3, 4)));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(menu->selected(true), menu->entries[2]->submenu->entries[1].get());
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].tag, 0);
    EXPECT_EQ(shown[4].tag, 4);
    EXPECT_EQ(shown[2].tag, 0); // an entry with a submenu carries none
    ASSERT_EQ(shown[2].sub.size(), 2u);
    EXPECT_EQ(shown[2].sub[0].tag, 5);
    EXPECT_EQ(shown[2].sub[1].tag, 6);

    qxpanels::script(qxpanels::MenuAnswer{});
    EXPECT_FALSE(menu->popup(frame.get(), Point()));
    EXPECT_FALSE(menu->popup(nullptr, Point()));
}

TEST_F(MnTest, LongMenusSplitIntoOverflowSubmenusAndNumberTheirEntries) {
    auto menu = KRLib::make_ref<Menu>();
    for (int i = 0; i < 25; ++i) menu->add("e" + std::to_string(i)).types = i == 12 ? std::set<Type>{Type::Disabled} : std::set<Type>{};
    menu->splitCount = 10;
    menu->numberingWidth = 2;
    std::vector<MnShown> shown;
    qxpanels::script(qxpanels::MenuAnswer{{"", "", "24: e24"}, [&](NSMenu& m) { shown = mnShown(m); }});
    Menu::Item* picked = menu->show(frame.get(), Point());
    EXPECT_EQ(picked, menu->entries[24].get());
    ASSERT_EQ(shown.size(), 11u);
    EXPECT_EQ(shown[0].title, "00: e0");
    EXPECT_EQ(shown[1].title, "01: e1");
    EXPECT_EQ(shown[10].title, "");
    ASSERT_EQ(shown[10].sub.size(), 11u);
    EXPECT_EQ(shown[10].sub[0].title, "10: e10");
    EXPECT_FALSE(shown[10].sub[2].enabled);
    ASSERT_EQ(shown[10].sub[10].sub.size(), 5u);
    EXPECT_EQ(shown[10].sub[10].sub[4].tag, 24);
}

TEST_F(MnTest, EntryKindsBecomeItemStates) {
    auto menu = mnMenu({"plain", "indented", "checked", "sep", "disabled", "condition", "parent"});
    menu->entries[1]->types = {Type::Indented};
    menu->entries[2]->types = {Type::Checked};
    menu->entries[3]->types = {Type::Separator};
    menu->entries[4]->types = {Type::Disabled};
    menu->entries[5]->enabled = [] { return false; };
    menu->entries[6]->types = {Type::Disabled};
    menu->entries[6]->submenu = mnMenu({"child"});
    menu->entries[0]->key = KeyCode{1, U'p', KeyCode::Command};
    std::vector<MnShown> plain, checking;
    qxpanels::script(qxpanels::MenuAnswer{{"disabled"}, [&](NSMenu& m) { plain = mnShown(m); }});
    EXPECT_EQ(menu->show(frame.get(), Point()), nullptr); // a disabled entry cannot be picked
    menu->styleFlags = Menu::CheckSelected;
    menu->select(menu->entries[0].get());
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
