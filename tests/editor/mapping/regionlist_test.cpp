// The region list as a user works it: the sound and loop drop-downs list
// what the active region may play and change it alone; rows dragged inside
// the table reorder the group; wave files dropped from another program on
// a row give that row's region the first of them. Each gesture is one undo
// step that gives the bank back.
#include "tests/editor/mapping/regionlistfixture.h"

#include "tests/editor/transfer/listfixture.h"

#include "plugin/uikit/url_list_flavour.h"

#include <gtest/gtest.h>

namespace {

using namespace regionlistfixture;
using editorfixture::BankImage;
using ZEZuvu::Wave::Loop;
using ZEZuvu::Wave::LoopBase;

// Collects the row texts in list order, so one comparison against a Texts checks order, duplicates
// and row count together.
Texts rowsOf(KRUi::ListModel const& m) {
    Texts out;
    for (KRUi::Row r = 0; r < m.rows(); ++r) out.push_back(m.value(r).text());
    return out;
}

// The cast is unchecked, so column must be one whose widget really is a Dropdown; here that is
// Sound, Sustain or Release. The reference is to the very widget the table opens as its editor,
// which is why tests can compare it with activeEditor().
KRUi::Dropdown& dropdown(RegionListSetup& s, unsigned long column) {
    return static_cast<KRUi::Dropdown&>(*s.model().column(column).widget);
}

TEST(RegionChoices, TheSoundListOffersNothingTheMatricesThenTheWaves) {
    RegionListSetup s;
    for (char const* name : {"Grid A", "Grid B"}) {
        // The matrices go straight into the bank, not through the undo queue, so the later undo
        // leaves them in place.
        auto m = KRLib::make_ref<QX::WaveMatrix>();
        m->name = name;
        s.rig.bank().matrices.push_back(m);
    }
    auto& bank = s.rig.bank();
    KRUi::Dropdown& sound = dropdown(s, RegionModel::Sound);
    EXPECT_EQ(rowsOf(*sound.list().model()),
              (Texts{"<none>", "Grid A", "Grid B", bank.waves[0]->name, bank.waves[1]->name, bank.waves[2]->name}));
    // Six rows are listed: one for no sound, two matrices and three waves. Row 6 is therefore the
    // first past the end, and asking for it has to throw instead of giving an empty text.
    EXPECT_THROW(sound.list().model()->value(6), std::out_of_range);

    // Rows 0 and 2 selected, row 2 active: it plays the bank's second wave.
    TableDriver d = s.driver();
    // The plain click selects row 0 alone and the Command click adds row 2. The region clicked
    // last is the active one, and the drop-down follows it.
    s.win.click(d.at(RegionModel::Fine, 0));
    s.win.click(d.at(RegionModel::Fine, 2), NSEventModifierFlagCommand);
    s.win.run();
    // Row 4 is the bank's second wave: row 0 is no sound, rows 1 and 2 are the matrices, so
    // waves[i] sits at row 3 + i.
    ASSERT_EQ(sound.selection()->lastSelected(), 4u);
    BankImage const before(s.rig.bank());
    // Remembered so that the other selected region can be checked afterwards: a choice goes to the
    // active region, not to the whole selection.
    QX::Wave* const first = s.region(0).wave().get();

    // Opened by holding the button, the next row chosen with the arrow key.
    d.hold(d.at(RegionModel::Sound, 2));
    ASSERT_EQ(s.table().activeEditor(), &sound);
    // One step down goes from row 4 to row 5, which is waves[2]. The key alone makes the change;
    // nothing has to confirm it.
    s.win.key(NSDownArrowFunctionKey, 125);
    s.win.run();
    EXPECT_EQ(s.region(2).wave().get(), bank.waves[2].get());
    EXPECT_EQ(s.region(0).wave().get(), first) << "another selected region changed its sound";
    EXPECT_EQ(s.slot.wave().get(), bank.waves[2].get()) << "the chosen wave is not the active wave";
    EXPECT_EQ(s.model().value(Cell(RegionModel::Sound, 2)).text(), bank.waves[2]->name);
    s.win.shot("region-list-sound-chosen");
    ASSERT_TRUE(s.queue().hasUndo());
    s.queue().undo();
    EXPECT_EQ(BankImage(s.rig.bank()).difference(before), "");

    // Through the selection model: a matrix, then nothing.
    struct Case {
        // Row 2 is the second matrix and switches the region's type to MatrixType. Row 0 clears
        // the sound and brings the type back to WaveType. Row 99 lies far past the six rows and
        // counts as no sound, although reading a value past the end throws.
        KRUi::Row row;
        char const* shown;
        std::size_t type;
    } const cases[] = {{2, "Grid B", QX::Mapping::MatrixType}, {0, "<none>", QX::Mapping::WaveType},
                       {99, "<none>", QX::Mapping::WaveType}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.row);
        sound.selection()->select(c.row, KRUi::ListSelectionModel::Replace);
        EXPECT_EQ(s.model().value(Cell(RegionModel::Sound, 2)).text(), c.shown);
        EXPECT_EQ(s.region(2).type(), c.type);
    }
    EXPECT_FALSE(s.region(2).activeMapping());
    // With no region selected nothing changes.
    s.slot.regions.clear();
    // Without an active region the list falls back to row 0, the entry for no sound.
    EXPECT_EQ(sound.selection()->lastSelected(), 0u);
    sound.selection()->select(3, KRUi::ListSelectionModel::Replace);
    // Region::none() is what stands in for an absent region. Row 3 names a real wave, so a choice
    // written without checking for a region would show up here as a mapping on it.
    EXPECT_FALSE(QX::Region::none()->activeMapping());
}

TEST(RegionChoices, TheLoopListsNameTheWavesLoops) {
    RegionListSetup s;
    QX::Region& r = s.region(0);
    // The first and third loops are equal in name, range and kind. The cases below use this to
    // tell a stored loop index from the row that lights up.
    r.wave()->info().loops = {Loop("A", 100, 900, LoopBase::Forward), Loop("B", 1000, 2000, LoopBase::Forward),
                              Loop("A", 100, 900, LoopBase::Forward)};
    // The loop lists read the wave of the active region, so region 0 has to be selected before
    // their rows are compared.
    s.slot.regions.insert_at(0, true);
    KRUi::Dropdown& sustain = dropdown(s, RegionModel::Sustain);
    EXPECT_EQ(rowsOf(*sustain.list().model()), (Texts{"<none>", "A", "B", "A"}));
    BankImage const before(s.rig.bank());
    // Counted after the loops are set and the region is selected, so the difference later is due
    // to the key presses alone.
    std::size_t const steps = s.queue().size();

    TableDriver d = s.driver();
    d.doubleClick(d.at(RegionModel::Sustain, 0));
    ASSERT_EQ(s.table().activeEditor(), &sustain);
    // The first press passes "A" at row 1 and the second reaches "B" at row 2, which is loop index
    // 1. The row passed on the way is stored as well, hence two undo steps.
    s.win.key(NSDownArrowFunctionKey, 125);
    s.win.key(NSDownArrowFunctionKey, 125);
    s.win.run();
    EXPECT_EQ(r.loop(), 1u);
    EXPECT_EQ(s.model().value(Cell(RegionModel::Sustain, 0)).text(), "B");
    // Sustain and release are separate indices into the same wave's loops; npos means that no loop
    // is chosen.
    EXPECT_EQ(r.release(), QX::Mapping::npos) << "the release loop moved with it";
    s.win.shot("region-list-loop-chosen");
    EXPECT_EQ(s.queue().size(), steps + 2) << "one step per key";
    s.queue().undo();
    s.queue().undo();
    EXPECT_EQ(BankImage(s.rig.bank()).difference(before), "");

    struct Case {
        // A row stands for the loop index one below it, and row 0 for npos. Release row 2 stores 1
        // and lights row 2 again. Sustain row 3 stores 2, yet row 1 lights, because the loop is
        // looked up by equality and loop 0 matches first.
        unsigned long column;
        KRUi::Row row;
        std::size_t stored;
        KRUi::Row shown; // the selected row afterwards
    } const cases[] = {
        {RegionModel::Release, 2, 1, 2},
        {RegionModel::Release, 0, QX::Mapping::npos, 0},
        {RegionModel::Sustain, 3, 2, 1}, // equal to the first "A": that row lights
        {RegionModel::Sustain, 9, 8, 0}, // past the loops: names none
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.row);
        KRUi::Dropdown& list = dropdown(s, c.column);
        list.selection()->select(c.row, KRUi::ListSelectionModel::Replace);
        // The stored index and the lit row are checked apart because they can disagree: sustain
        // row 9 stores 8, though the wave has three loops, and the list then shows row 0.
        EXPECT_EQ(c.column == RegionModel::Sustain ? r.loop() : r.release(), c.stored);
        EXPECT_EQ(list.selection()->lastSelected(), c.shown);
    }
    // The last case left index 8 stored, so the table cell too must show an index past the loops
    // as no loop.
    EXPECT_EQ(s.model().value(Cell(RegionModel::Sustain, 0)).text(), "<none>");
}

TEST(RegionList, DraggedRowsReorderTheGroupInOneStep) {
    RegionListSetup s;
    // The address is kept to show that the region itself moves; a copy put in its place would have
    // another one.
    QX::Region* const first = &s.region(0);
    BankImage const before(s.rig.bank());
    TableDriver d = s.driver();
    // Onto its own row: refused.
    EXPECT_EQ(transferfixture::dragRow(s.win, d.at(RegionModel::Fine, 0), d.at(RegionModel::Fine, 0)), 0u);
    EXPECT_FALSE(s.queue().hasUndo());
    // Onto the third row: inserted before it.
    EXPECT_NE(transferfixture::dragRow(s.win, d.at(RegionModel::Fine, 0), d.at(RegionModel::Fine, 2)), 0u);
    // Dropping row 0 before row 2 turns the order 0, 1, 2 into 1, 0, 2. The dragged region ends at
    // index 1, not 2, since taking it out shifts the rows after it up by one.
    EXPECT_EQ(&s.region(1), first);
    EXPECT_EQ(s.model().rows(), 3u);
    s.win.shot("region-list-reordered");
    ASSERT_TRUE(s.queue().hasUndo());
    s.queue().undo();
    EXPECT_EQ(BankImage(s.rig.bank()).difference(before), "");
    // This holds only because the refused drop above recorded nothing.
    EXPECT_FALSE(s.queue().hasUndo()) << "one gesture, more than one step";
}

TEST(RegionList, AWaveFileDroppedOnARowBecomesThatRegionsSound) {
    RegionListSetup s;
    qxtest::TempDir dir;
    std::string const kick = transferfixture::soxWave(dir, "Kick_C3.wav", 110);
    std::string const snare = transferfixture::soxWave(dir, "Snare_D3.wav", 220);
    std::string const hat = transferfixture::soxWave(dir, "Hat_E3.wav", 880);
    std::size_t const waves = s.rig.bank().waves.size();
    BankImage const before(s.rig.bank());
    QX::Ui::Editor& ed = s.rig.editor();
    ed.settings().useLoadStoreProgress = true;
    ed.settings().loadExistingWaves.value(0);
    TableDriver d = s.driver();
    // Held by value, so that it still has the old bounds if the drop changes the region's.
    ZEZuvu::Midi::Bounds const bounds = s.region(1).bounds;

    // Plays a drag from another program: it enters, hovers over the point, then drops. A hover
    // answered with no operation ends in a leave instead of a drop, as AppKit does, and the result
    // 0 tells the caller it was refused.
    auto drop = [&](std::vector<std::string> const& paths, KRUi::Point at) {
        s.win.driver.beginDrag(transferfixture::filesDrag(paths), NSDragOperationCopy);
        NSUInteger const over = s.win.driver.dragOver(s.win.window, NSMakePoint(at.x, at.y));
        if (!over) {
            s.win.driver.dragLeave();
            return NSUInteger(0);
        }
        return s.win.driver.dragDrop();
    };
    // Below the rows there is no region to give it.
    EXPECT_EQ(drop({kick}, KRUi::Point(300, 150)), 0u);
    EXPECT_EQ(s.rig.bank().waves.size(), waves);

    EXPECT_EQ(drop({kick, snare, hat}, d.at(RegionModel::Fine, 1)), NSUInteger(NSDragOperationCopy));
    ASSERT_EQ(s.rig.bank().waves.size(), waves + 3) << "every dropped file joins the bank";
    EXPECT_EQ(std::string(s.region(1).wave()->url.path()), kick) << "the first file is the region's sound";
    EXPECT_EQ(s.region(1).bounds, bounds) << "the region kept its place";
    // The drop also makes its target the single selected region; no row was clicked in this test.
    EXPECT_EQ(s.slot.regions.size(), 1u);
    EXPECT_EQ(s.slot.region().get(), &s.region(1));
    EXPECT_EQ(s.group->regions.size(), 3u) << "the other files made no regions";
    s.win.run();
    s.win.shot("region-list-wave-dropped");

    ASSERT_TRUE(s.queue().hasUndo());
    s.queue().undo();
    EXPECT_EQ(BankImage(s.rig.bank()).difference(before), "");
    // Loading three waves and giving one to the region must therefore share a single undo step.
    EXPECT_FALSE(s.queue().hasUndo()) << "the drop took more than one step";
}

// A wave file pasted while no row is selected has no region to go to; the
// list forgets it, so that regions dropped later arrive as themselves
// rather than as a failed load of that file.
TEST(RegionList, ADropAfterARefusedPasteTakesWhatIsDropped) {
    RegionListSetup s;
    qxtest::TempDir dir;
    std::string const kick = transferfixture::soxWave(dir, "Kick_C3.wav", 110);
    QX::Ui::Editor& ed = s.rig.editor();
    ed.settings().useLoadStoreProgress = true;
    ed.settings().loadExistingWaves.value(0);
    // With the selection empty, the paste below finds no region to take the file.
    s.slot.regions.clear();
    s.win.run();
    std::size_t const waves = s.rig.bank().waves.size();
    KRUi::Clipboard::put(std::make_unique<KRUi::SimpleSelection<std::vector<KRLib::URL>>>(
        ZEZuvu::Uix::url_list_flavour, transferfixture::urls({kick})));
    KRUi::TransferHandler::paste_handler(&s.table());
    // The refused paste must neither load the wave nor leave an undo step behind.
    EXPECT_EQ(s.rig.bank().waves.size(), waves);
    EXPECT_FALSE(s.queue().hasUndo());

    // Regions of another slot's list dropped here arrive as copies.
    QX::Ui::SlotEditor other(s.rig.editor(), s.rig.bank().current->slots.front());
    QX::GroupRef const high = other.program().groups[1];
    // Selecting the group in the second slot editor is what makes its list show that group's
    // regions.
    other.groups.insert(high, true);
    auto otherList = KRLib::make_ref<RegionList>(other);
    WidgetWindow otherWin{KRUi::Point(ListWidth, ListHeight)};
    otherWin.put(otherList, KRUi::Rect(0, 0, ListWidth, ListHeight));
    otherWin.open();
    otherWin.run();
    QX::Region* const dragged = high->regions.front().get();
    // Regions are remembered by address because the drop inserts a row: those from row 1 on move
    // down by one, and comparing by index would match the wrong ones.
    std::vector<QX::Region*> before;
    for (auto const& r : s.group->regions) before.push_back(r.get());
    std::vector<QX::Wave*> sounds;
    for (auto const& r : s.group->regions) sounds.push_back(r->wave().get());
    TableDriver d = s.driver();
    TableDriver o{otherWin, otherList->table()};
    KRUi::Point const from = o.at(RegionModel::Fine, 0), to = d.at(RegionModel::Fine, 1);
    // The press and both moves go to the source window, which starts the drag there. The hover and
    // drop then go to the target window, and the button is released in the source window only
    // after the drop.
    otherWin.press(from);
    otherWin.drag(KRUi::Point(from.x, from.y + 6));
    otherWin.drag(KRUi::Point(from.x, from.y + 12));
    otherWin.driver.flush();
    s.win.driver.dragOver(s.win.window, NSMakePoint(to.x, to.y));
    EXPECT_NE(s.win.driver.dragDrop(), 0u);
    otherWin.release(from);
    otherWin.driver.flush();
    EXPECT_EQ(s.rig.bank().waves.size(), waves) << "the pasted file came in";
    ASSERT_EQ(s.group->regions.size(), before.size() + 1) << "the dragged region did not arrive";
    // The drop on row 1 inserts before it, so the newcomer is region 1. Its wave must be the
    // dragged region's, not the pasted file.
    EXPECT_EQ(s.region(1).wave().get(), dragged->wave().get());
    for (std::size_t i = 0; i < before.size(); ++i) {
        QX::Region const& r = *before[i];
        EXPECT_EQ(r.wave().get(), sounds[i]) << "region " << i << " took the pasted file";
    }
}

TEST(RegionList, RegionsFromAnotherSlotAreCopiedOrMovedWithOption) {
    struct Case {
        // The modifier is held through press, moves and release. No modifier copies the region,
        // Option moves it.
        NSUInteger mods;
        bool moved;
    } const cases[] = {{0, false}, {NSEventModifierFlagOption, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.moved);
        // Built anew for each case, so the move starts from an untouched bank and an empty undo
        // queue.
        RegionListSetup s;
        // A second list over the program's other group, as a second slot
        // editor of the same performance shows it.
        QX::Ui::SlotEditor other(s.rig.editor(), s.rig.bank().current->slots.front());
        QX::GroupRef const high = other.program().groups[1];
        other.groups.insert(high, true);
        auto otherList = KRLib::make_ref<RegionList>(other);
        WidgetWindow otherWin{KRUi::Point(ListWidth, ListHeight)};
        otherWin.put(otherList, KRUi::Rect(0, 0, ListWidth, ListHeight));
        otherWin.open();
        otherWin.run();
        QX::Region* const dragged = high->regions.front().get();
        BankImage const before(s.rig.bank());
        TableDriver d = s.driver();
        TableDriver o{otherWin, otherList->table()};
        KRUi::Point const from = o.at(RegionModel::Fine, 0), to = d.at(RegionModel::Fine, 1);
        otherWin.press(from, c.mods);
        otherWin.drag(KRUi::Point(from.x, from.y + 6), c.mods);
        otherWin.drag(KRUi::Point(from.x, from.y + 12), c.mods);
        otherWin.driver.flush();
        s.win.driver.dragOver(s.win.window, NSMakePoint(to.x, to.y));
        EXPECT_NE(s.win.driver.dragDrop(), 0u);
        otherWin.release(from, c.mods);
        otherWin.driver.flush();
        ASSERT_EQ(s.group->regions.size(), 4u);
        QX::Region const& arrived = s.region(1);
        // Even a move brings in a new region object; it differs from a copy in that the source
        // group loses its own.
        EXPECT_NE(&arrived, dragged) << "the dragged region itself arrived";
        // Both groups belong to the same bank, so the new region shares the existing wave.
        EXPECT_EQ(arrived.wave().get(), dragged->wave().get()) << "the wave of this bank was copied";
        // The source group starts with one region, so a move leaves it empty.
        EXPECT_EQ(high->regions.size(), c.moved ? 0u : 1u);
        s.win.shot(c.moved ? "region-list-moved-in" : "region-list-copied-in");
        ASSERT_TRUE(s.queue().hasUndo());
        s.queue().undo();
        // A move changes two groups, and one undo has to restore both.
        EXPECT_EQ(BankImage(s.rig.bank()).difference(before), "");
    }
}

} // namespace

// In the product's look the loop columns open as wide as their drop-down
// editor needs for the name of no loop: edited, a narrower column showed
// "<non" beside the arrow.
TEST(RegionChoices, TheLoopEditorsShowNoLoopWhole) {
    RegionListSetup s;
    // The widths measured below depend on the skin, so the test cannot go on without it.
    ASSERT_TRUE(s.win.useDefaultSkin());
    s.win.run();
    for (unsigned long column : {RegionModel::Sustain, RegionModel::Release}) {
        SCOPED_TRACE(column == RegionModel::Sustain ? "sustain" : "release");
        KRUi::Dropdown& chooser = dropdown(s, column);
        TableDriver d = s.driver();
        d.doubleClick(d.at(column, 0));
        ASSERT_EQ(s.table().activeEditor(), &chooser);
        s.win.run();
        s.win.shot("region-list-loop-editor");
        ASSERT_EQ(chooser.text(), "<none>");
        // The arrow takes its width out of the editor's area; what is left is the room for the
        // name.
        double const room = chooser.area().width() - chooser.arrow().area().width();
        EXPECT_GE(room, chooser.minimalTextSize("<none>", 0, chooser.styleFlags).x) << "the name is cut";
        // Escape leaves the sustain editor before the loop opens the release one.
        s.win.key(u'\x1b', 53);
        s.win.run();
    }
}
