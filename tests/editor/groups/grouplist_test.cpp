// The group list as a user works it: Delete removes the selected groups,
// rows dragged inside the table reorder the program, the slot editor's
// selected regions dragged onto a group row move there (copied with
// Command), and a group of sliced waves drags out as MIDI files. Each
// gesture is one undo step that gives the bank back.
#include "tests/editor/groups/groupsfixture.h"

#include "tests/editor/transfer/listfixture.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace groupsfixture;
using editorfixture::BankImage;

// Three groups, with rows 0 and 2 selected, so the deletion must skip over a row in the middle
// instead of clearing one block.
TEST(GroupList, DeleteRemovesTheSelectedGroupsInOneStep) {
    GroupListSetup s;
    TableDriver d = s.driver();
    s.win.click(d.at(GroupModel::Name, 0));
    s.win.click(d.at(GroupModel::Name, 2), NSEventModifierFlagCommand);
    s.win.run();
    // Taken after the clicks and just before the key press, so the comparison after the undo
    // covers the deletion alone. An empty difference means the two images agree.
    BankImage const before(s.rig.bank());
    QX::Group* const kept = s.groups[1].get();
    s.list->table().takeFocus();
    s.win.key(NSDeleteFunctionKey, 117);
    s.win.run();
    ASSERT_EQ(s.groups.size(), 1u);
    EXPECT_EQ(s.groups[0].get(), kept);
    EXPECT_EQ(s.model().rows(), 1u);
    s.win.shot("group-list-deleted");
    s.queue().undo();
    EXPECT_EQ(BankImage(s.rig.bank()).difference(before), "");
    // A single undo has to empty the queue. Two groups deleted as two steps would leave one behind
    // here.
    EXPECT_FALSE(s.queue().hasUndo());
}

// A row dropped on another lands before it: with A, B, C, dropping A on C gives B, A, C, which
// puts A at index 1.
TEST(GroupList, DraggedRowsReorderTheProgram) {
    GroupListSetup s;
    TableDriver d = s.driver();
    QX::Group* const first = s.groups[0].get();
    BankImage const before(s.rig.bank());
    // Dropping a row on itself must report operation 0 and also push no undo step, or the queue
    // would not be empty after the one undo at the end.
    EXPECT_EQ(transferfixture::dragRow(s.win, d.at(GroupModel::Name, 0), d.at(GroupModel::Name, 0)), 0u);
    EXPECT_NE(transferfixture::dragRow(s.win, d.at(GroupModel::Name, 0), d.at(GroupModel::Name, 2)), 0u);
    EXPECT_EQ(s.groups[1].get(), first);
    s.queue().undo();
    EXPECT_EQ(BankImage(s.rig.bank()).difference(before), "");
    EXPECT_FALSE(s.queue().hasUndo());
}

// The region list of the same slot in a window of its own, for dragging
// its rows onto group rows.
struct RegionsAndGroups : GroupListSetup {
    WidgetWindow regionWin{Point(regionlistfixture::ListWidth, regionlistfixture::ListHeight)};
    KRLib::Ref<QX::Ui::RegionList> regions = KRLib::make_ref<QX::Ui::RegionList>(slot);
    RegionsAndGroups() {
        regionWin.put(regions, Rect(0, 0, regionlistfixture::ListWidth, regionlistfixture::ListHeight));
        regionWin.open();
        regionWin.run();
        slot.groups.insert_at(0, true);
        slot.regions.select_all();
    }
    // Drags the selected regions from their first row onto a group row.
    NSUInteger drag(KRUi::Point onto, NSUInteger mods) {
        // The drag starts in the region window but is dropped through the group window's driver.
        // The result is the drop's operation, 0 when the table refuses it. The modifiers travel
        // with the moves and the release, since dragOver and dragDrop take none.
        TableDriver r{regionWin, regions->table()};
        KRUi::Point const from = r.at(regionlistfixture::RegionModel::Fine, 0);
        regionWin.press(from);
        regionWin.drag(KRUi::Point(from.x, from.y + 6), mods);
        regionWin.drag(KRUi::Point(from.x, from.y + 12), mods);
        regionWin.driver.flush();
        win.driver.dragOver(win.window, NSMakePoint(onto.x, onto.y));
        NSUInteger const op = win.driver.dragDrop();
        regionWin.release(from, mods);
        regionWin.driver.flush();
        return op;
    }
};

TEST(GroupList, SelectedRegionsDroppedOnAGroupMoveThereOrCopyWithCommand) {
    struct Case {
        char const* what;
        NSUInteger mods;
        bool moved;
    } const cases[] = {{"moved", 0, true}, {"copied with Command", NSEventModifierFlagCommand, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        RegionsAndGroups s;
        // A copy of the references, not of the regions: it keeps the old objects alive after a
        // move empties the group, so no new region can reuse an old address and confuse the
        // pointer comparison below.
        std::vector<QX::RegionRef> const originals = s.groups[0]->regions;
        std::size_t const had = s.groups[1]->regions.size();
        BankImage const before(s.rig.bank());
        TableDriver d = s.driver();
        EXPECT_NE(s.drag(d.at(GroupModel::Name, 1), c.mods), 0u);
        auto const& target = s.groups[1]->regions;
        // Arrivals are appended. If the target held 1 region and 2 are dropped, it must now hold
        // 3, with the new ones at indices 1 and 2. The loop below indexes that far, hence the
        // assertion.
        ASSERT_EQ(target.size(), had + originals.size());
        for (std::size_t i = 0; i < originals.size(); ++i) {
            EXPECT_NE(target[had + i].get(), originals[i].get()) << "a copy arrives";
            EXPECT_EQ(target[had + i]->bounds, originals[i]->bounds) << "in the old order";
        }
        // Both cases put new region objects in the target, so only the source group tells a move
        // from a copy.
        EXPECT_EQ(s.groups[0]->regions.size(), c.moved ? 0u : originals.size());
        s.win.shot(c.moved ? "group-list-regions-moved" : "group-list-regions-copied");
        ASSERT_TRUE(s.queue().hasUndo());
        s.queue().undo();
        EXPECT_EQ(BankImage(s.rig.bank()).difference(before), "") << "one undo gives both groups back";
    }
}

// A refused drop has to leave the bank and the undo queue untouched, as well as return 0.
TEST(GroupList, RegionDropsTheTableRefuses) {
    RegionsAndGroups s;
    BankImage const before(s.rig.bank());
    TableDriver d = s.driver();
    EXPECT_EQ(s.drag(d.at(GroupModel::Name, 0), 0), 0u) << "onto the group that holds them";
    EXPECT_EQ(s.drag(KRUi::Point(400, 150), 0), 0u) << "below the last group";
    EXPECT_EQ(BankImage(s.rig.bank()).difference(before), "");
    EXPECT_FALSE(s.queue().hasUndo());
}

TEST(GroupList, ASlicedGroupDragsOutAsOneMidiFilePerSlicedWave) {
    GroupListSetup s;
    using ZEZuvu::Wave::Loop;
    using ZEZuvu::Wave::LoopBase;
    auto& low = *s.groups[0];
    // Regions over the first wave (twice) and the second: both sliced.
    low.regions.push_back(KRLib::make_ref<QX::Region>(*low.regions[0]));
    // Regions sharing a wave just assign the same two slices to it again; nothing is appended.
    for (auto const& r : low.regions)
        r->wave()->info().loops = {Loop("s1", 0, 10000, LoopBase::Slice), Loop("s2", 10000, 20000, LoopBase::Slice)};
    s.slot.groups.insert_at(0, true);
    auto& handler = *s.list->table().transferHandler();
    std::unique_ptr<KRUi::Transferable> t = handler.create(&s.list->table());
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->supports(KRUi::DataFlavour::file_list()));
    auto const files = std::any_cast<std::vector<std::string>>(t->data(KRUi::DataFlavour::file_list()));
    // Three regions over two waves give two files, so the wave used twice is written once.
    ASSERT_EQ(files.size(), 2u) << "one file per sliced wave, in the order the waves appear";
    for (auto const& f : files) {
        ASSERT_TRUE(std::filesystem::exists(f));
        std::ifstream in(f, std::ios::binary);
        // Four bytes without a terminator, so the string below is built with an explicit length. A
        // file that is too short leaves zeros and fails the comparison.
        char head[4] = {};
        in.read(head, 4);
        EXPECT_EQ(std::string(head, 4), "MThd");
    }
    EXPECT_TRUE(QX::Ui::group_flavour.is_supported(*t)) << "the groups go along";
    // The transferable owns the files on disk, and releasing it deletes them. The list of paths is
    // a separate copy and stays usable for the check.
    t.reset();
    for (auto const& f : files) EXPECT_FALSE(std::filesystem::exists(f)) << "the files outlived the drag";

    // Without sliced waves: the groups and the text only.
    for (auto const& w : s.rig.bank().waves) w->info().loops.clear();
    // The group is still selected, so only the cleared loops can account for the missing file
    // list.
    t = handler.create(&s.list->table());
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->supports(KRUi::DataFlavour::file_list()));
}

} // namespace

// A program made new shows its group's name and its sound's name whole,
// in the window's look: the columns open wide enough for them.
TEST(GroupList, TheNamesOfANewGroupAndItsSoundShowWhole) {
    // The names are set before the list is made, and the skin is loaded before the window opens,
    // so the columns are sized with the final text and font.
    GroupsSetup s;
    s.groups[0]->name = "New Group";
    s.groups[0]->soundParams->name = "New Sound";
    WidgetWindow win{Point(900, 160)};
    auto list = KRLib::make_ref<QX::Ui::GroupList>(s.slot);
    win.put(list, Rect(0, 0, 900, 160));
    ASSERT_TRUE(win.useDefaultSkin());
    win.open();
    win.run();
    KRUi::Table& table = list->table();
    for (auto const& [title, text] : {std::pair{"Name", "New Group"}, std::pair{"Sound", "New Sound"}}) {
        SCOPED_TRACE(title);
        // Starts one past the last column as a "not found" mark, which the assertion after the
        // loop catches before it is used as an index.
        std::size_t column = table.columnModel().columns();
        for (std::size_t c = 0; c < table.columnModel().columns(); ++c)
            if (table.columnModel().column(c).title.text() == title) column = c;
        ASSERT_LT(column, table.columnModel().columns());
        // Text width plus the table's inset on both sides, against the column's width less its own
        // inset on both sides. A text 60 wide with table insets of 4 needs 68; a column 80 wide
        // with an inset of 5 offers 70 and passes.
        double const needed = table.fontOrNormal()->textSize(text).x + 2 * table.insets.x;
        double const inset = table.columnModel().column(column).inset;
        EXPECT_GE(table.columnSizes()[column].x - 2 * inset, needed);
    }
    win.shot("group-list-new-names");
}
