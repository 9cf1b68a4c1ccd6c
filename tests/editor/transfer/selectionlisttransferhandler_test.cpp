// Rows of the editor's lists dragged with the mouse: inside a list they
// move, one undo step per gesture; from one instance's editor to another's
// they arrive as deep copies that the two banks no longer share; the
// clipboard cuts and pastes them.
#include "tests/editor/transfer/listfixture.h"

#include <filesystem>

namespace {

using namespace transferfixture;
using editorfixture::BankImage;
using KRUi::Point;
using KRUi::Rect;
using Names = std::vector<std::string>;

// Two instances with their own banks and undo queues, their program lists side by side in one
// window. List a covers x 10 to 150 and b covers 170 to 310, so a drop at Point(60, 140) lands in
// the left list. The lists refer to the rigs' editors and banks, so the rigs must be declared
// first and are destroyed last.
struct TwoLists {
    TransferRig left, right;
    WidgetWindow win{Point(320, 160)};
    ItemList<QX::Program> a{left.editor(), left.bank().programs};
    ItemList<QX::Program> b{right.editor(), right.bank().programs};

    // The right bank's programs get names of their own, so that a name in a list tells which
    // instance the program came from.
    TwoLists() {
        right.bank().programs.front()->name = "Right one";
        right.bank().programs.back()->name = "Right two";
        win.put(a.list, Rect(10, 10, 150, 150));
        win.put(b.list, Rect(170, 10, 310, 150));
        win.open();
        win.run();
    }
};

TEST(SelectionListTransfer, DraggedRowMovesInItsListAsOneUndoStep) {
    TwoLists s;
    // These are references held by value, not aliases of the vector's slots: after the move slot 0
    // holds another program, while first and second still name the same two objects.
    QX::ProgramRef const first = s.left.bank().programs[0], second = s.left.bank().programs[1];
    BankImage const before(s.left.bank());
    ASSERT_EQ(s.a.names(), (Names{"Sines", "Second"}));

    // Below the last row: to the end of the list.
    EXPECT_NE(dragRow(s.win, s.a.row(0), Point(60, 140)), 0u);

    EXPECT_EQ(s.a.names(), (Names{"Second", "Sines"}));
    EXPECT_EQ(s.left.bank().programs[1].get(), first.get()) << "the move copied the program";
    EXPECT_EQ(s.left.bank().programs[0].get(), second.get());
    s.win.shot("selection-list-moved");
    ASSERT_TRUE(s.left.queue().hasUndo());
    s.left.queue().undo();
    // The undo has to restore the whole bank, not just the order of the names, so a fresh image is
    // compared with the one taken before the drag.
    EXPECT_EQ(BankImage(s.left.bank()).difference(before), "");
    EXPECT_FALSE(s.left.queue().hasUndo()) << "one gesture, more than one step";
    EXPECT_FALSE(s.right.queue().hasUndo());
}

TEST(SelectionListTransfer, DropOntoItsOwnRowIsRefused) {
    TwoLists s;
    BankImage const before(s.left.bank());
    // The drag starts and ends on row 0. An operation of 0 is AppKit's "none": the list turned the
    // drop down, so neither the bank nor the queue may have changed.
    EXPECT_EQ(dragRow(s.win, s.a.row(0), s.a.row(0, 3)), 0u);
    EXPECT_EQ(BankImage(s.left.bank()).difference(before), "");
    EXPECT_FALSE(s.left.queue().hasUndo());
}

TEST(SelectionListTransfer, ProgramDraggedToAnotherInstanceIsADeepCopy) {
    TwoLists s;
    QX::Program const& original = *s.left.bank().programs[0];
    BankImage const leftBefore(s.left.bank());
    // Counted before the drop, so that the checks below can tell the waves the copy brings from
    // those the bank had.
    std::size_t const rightWaves = s.right.bank().waves.size();

    // Onto the second row of the other list: inserted before it.
    EXPECT_EQ(dragRow(s.win, s.a.row(0), s.b.row(1)), NSUInteger(NSDragOperationCopy));

    ASSERT_EQ(s.b.names(), (Names{"Right one", "Sines", "Right two"}));
    // Refers to the program now in the right bank. It is used only up to the undo at the end,
    // which takes that program out again.
    QX::Program& copy = *s.right.bank().programs[1];
    EXPECT_NE(&copy, &original);
    ASSERT_EQ(copy.groups.size(), original.groups.size());
    // The copy is checked level by level, by address: groups, regions, waves and sound parameters
    // must all be other objects. The size assertions come before each loop because both sides are
    // indexed with the copy's counts.
    for (std::size_t g = 0; g < copy.groups.size(); ++g) {
        EXPECT_NE(copy.groups[g].get(), original.groups[g].get());
        ASSERT_EQ(copy.groups[g]->regions.size(), original.groups[g]->regions.size());
        for (std::size_t r = 0; r < copy.groups[g]->regions.size(); ++r) {
            QX::Region const& rc = *copy.groups[g]->regions[r];
            QX::Region const& ro = *original.groups[g]->regions[r];
            EXPECT_NE(&rc, &ro);
            EXPECT_NE(rc.wave().get(), ro.wave().get()) << "a wave of the other bank is shared";
            // The search goes by address and not by URL, because the copied wave keeps the URL of
            // its original and an equal URL would not show which object the bank holds.
            bool const joined = std::any_of(s.right.bank().waves.begin(), s.right.bank().waves.end(),
                                            [&](auto const& w) { return w.get() == rc.wave().get(); });
            EXPECT_TRUE(joined) << "the copied wave is not in the receiving bank";
            EXPECT_EQ(rc.wave()->url.str(), ro.wave()->url.str());
        }
        EXPECT_NE(copy.groups[g]->soundParams.get(), original.groups[g]->soundParams.get());
    }
    // Two waves of the left program, each copied once.
    EXPECT_EQ(s.right.bank().waves.size(), rightWaves + 2);
    EXPECT_EQ(BankImage(s.left.bank()).difference(leftBefore), "") << "the source changed";
    EXPECT_FALSE(s.left.queue().hasUndo());

    // Editing the copy leaves the original alone.
    copy.name = "Edited";
    // Together with the name, these edits touch the copy at three depths: the program, a region
    // and the sound parameters. An object still shared with the left bank would carry its edit
    // over there.
    copy.groups[0]->regions[0]->bounds = ZEZuvu::Midi::Bounds{10, 0, 20, 127};
    copy.groups[0]->soundParams->entries[0] = {};
    EXPECT_EQ(BankImage(s.left.bank()).difference(leftBefore), "");
    TestImage const shot = s.win.shot("selection-list-copied-across-instances");
    // The copy's row in the other list carries its name.
    KRUi::Point const at = s.b.row(1);
    // The strip reaches from 15 left to 60 right of the row's point and 6 above and below it. For
    // a point at (240, 40) that is (225, 34) to (300, 46). More than 20 ink pixels must lie in it,
    // which an empty row would not give.
    EXPECT_GT(countPixels(shot, Rect(at.x - 15, at.y - 6, at.x + 60, at.y + 6), isInk), 20);

    // One undo step takes the copy and its waves out again.
    copy.name = "Sines";
    // The edits above were plain assignments that bypass the queue, so the drop is still the only
    // step on it and a single undo must empty it.
    ASSERT_TRUE(s.right.queue().hasUndo());
    s.right.queue().undo();
    EXPECT_EQ(s.b.names(), (Names{"Right one", "Right two"}));
    EXPECT_EQ(s.right.bank().waves.size(), rightWaves);
    EXPECT_FALSE(s.right.queue().hasUndo());
}

// The waves the bank's wave matrices and the regions of its programs play
// that its wave list does not hold: a saved state could not carry them.
std::size_t unlistedWaves(QX::Bank const& bank) {
    // A null or inactive wave counts as listed: a cell or region that plays nothing leaves nothing
    // for a saved state to lose.
    auto const listed = [&](QX::Wave const* w) {
        return !w || !w->active() ||
               std::any_of(bank.waves.begin(), bank.waves.end(), [&](auto const& x) { return x.get() == w; });
    };
    std::size_t out = 0;
    // Adds 1 for each use of an unlisted wave, not for each wave: one missing wave in two cells
    // adds 2. A matrix played by both the bank's list and a region is walked twice. The tests
    // therefore compare the result with 0 only.
    auto const mapping = [&](QX::Mapping const& m) {
        if (m.type() == QX::Mapping::WaveType) out += !listed(m.wave().get());
        else if (m.matrix() && m.matrix()->active())
            for (QX::Mapping const& cell : m.matrix()->cells()) out += !listed(cell.wave().get());
    };
    for (auto const& m : bank.matrices)
        for (QX::Mapping const& cell : m->cells()) mapping(cell);
    // Regions are walked as well as the matrix list, so that a matrix which a region plays but the
    // bank does not list is still looked into.
    for (auto const& p : bank.programs)
        for (auto const& g : p->groups)
            for (auto const& r : g->regions) mapping(*r);
    return out;
}

// A matrix of the right instance over two of its waves, which a region of
// its first program plays.
KRLib::Ref<QX::WaveMatrix> rightMatrix(TwoLists& s) {
    QX::Bank& bank = s.right.bank();
    auto matrix = KRLib::make_ref<QX::WaveMatrix>();
    matrix->name = "Grid";
    matrix->xinsert(64);
    // Column x plays the bank's wave x, so the bank needs at least as many waves as the matrix has
    // columns.
    for (int x = 0; x < matrix->columns(); ++x) matrix->cell(x, 0).wave(bank.waves[std::size_t(x)]);
    // The matrix is filled before the lock is taken; the lock then covers both changes to the bank
    // and is held until the function returns.
    std::lock_guard lock(s.right.q->processLock);
    bank.add(matrix);
    // The index picks the second alternative of the mapping, the matrix, by its position. From
    // here on the region plays the matrix in place of what it was mapped to.
    bank.programs.front()->groups.front()->regions.front()->mapped(QX::Mapping::Mapped(std::in_place_index<1>, matrix));
    return matrix;
}

TEST(SelectionListTransfer, AWaveMatrixFromAnotherInstanceBringsItsWavesIntoTheList) {
    for (bool const program : {false, true}) {
        SCOPED_TRACE(program ? "a program whose region plays the matrix" : "the matrix itself");
        // Built anew in each pass, because the drop changes the left bank and the counts below
        // assume an untouched one.
        TwoLists s;
        KRLib::Ref<QX::WaveMatrix> const original = rightMatrix(s);
        ItemList<QX::WaveMatrix> right(s.right.editor(), s.right.bank().matrices);
        ItemList<QX::WaveMatrix> left(s.left.editor(), s.left.bank().matrices);
        WidgetWindow matrices{Point(320, 160)};
        matrices.put(left.list, Rect(10, 10, 150, 150));
        matrices.put(right.list, Rect(170, 10, 310, 150));
        matrices.open();
        matrices.run();
        BankImage const before(s.left.bank());
        std::size_t const waves = s.left.bank().waves.size();
        // The left bank must start with no unlisted waves, or the same check after the drop would
        // not speak about the drop.
        ASSERT_EQ(unlistedWaves(s.left.bank()), 0u);

        // Both windows lay out the left list over the same rectangle, so one drop point serves
        // both passes. The program is dragged in the window of program lists, the matrix in the
        // window of matrix lists.
        NSUInteger const op = program ? dragRow(s.win, s.b.row(0), Point(60, 140))
                                      : dragRow(matrices, right.row(0), Point(60, 140));
        ASSERT_EQ(op, NSUInteger(NSDragOperationCopy));

        // Holds in both passes: a program that plays a matrix must bring the matrix into the
        // bank's own list too, not just keep it in its region.
        ASSERT_EQ(s.left.bank().matrices.size(), 1u);
        QX::WaveMatrix const& copy = *s.left.bank().matrices.front();
        EXPECT_NE(&copy, original.get());
        for (QX::Mapping const& cell : copy.cells())
            EXPECT_NE(cell.wave().get(), s.right.bank().waves[0].get()) << "a wave of the other bank is shared";
        EXPECT_EQ(unlistedWaves(s.left.bank()), 0u) << "the bank plays waves its list does not hold";
        EXPECT_EQ(s.left.bank().waves.size(), waves + 2);

        ASSERT_TRUE(s.left.queue().hasUndo());
        s.left.queue().undo();
        EXPECT_EQ(BankImage(s.left.bank()).difference(before), "");
        EXPECT_FALSE(s.left.queue().hasUndo()) << "one drop, more than one step";
    }
}

} // namespace

namespace {

// One instance with its wave list in a focused window. The bank has three waves to begin with, so
// the loaded kick and snare sit at rows 3 and 4, which the tests rely on.
struct WaveList {
    TransferRig rig;
    WidgetWindow win{Point(200, 160)};
    std::string kick, snare;
    std::unique_ptr<ItemList<QX::Wave>> waves;

    WaveList() {
        kick = rig.wave("kick.wav", 110);
        snare = rig.wave("snare.wav", 880);
        QX::Ui::GlobalTransferHandler::load(rig.editor(), urls({kick, snare}), QX::URLFilter(), nullptr, {});
        // Loading the files is preparation. Clearing the queue leaves only the steps of the test
        // itself to be undone.
        rig.queue().clear();
        waves = std::make_unique<ItemList<QX::Wave>>(rig.editor(), rig.bank().waves);
        // The keyboard route needs both this and the focus taken at the end: command() sends its
        // keys to the window, and they must reach the list and find the cut and paste actions
        // there.
        KRUi::TransferHandler::install_actions(*waves->list);
        waves->list->focusable(true);
        win.put(waves->list, Rect(10, 10, 190, 150));
        win.open();
        win.run();
        waves->list->takeFocus();
    }
    void command(char16_t ch) {
        win.key(ch, 0, NSEventModifierFlagCommand);
        win.run();
    }
};

TEST(SelectionListTransfer, CutWavesLeaveTheListAndPasteAsCopies) {
    WaveList s;
    QX::Wave* const kick = s.rig.bank().waves[3].get();
    Names const all = s.waves->names();
    s.waves->set.insert_at(3);
    s.waves->set.insert_at(4);

    s.command(u'x');
    ASSERT_EQ(s.waves->names(), Names(all.begin(), all.begin() + 3)) << "the cut left the waves in the list";
    ASSERT_TRUE(s.rig.queue().hasUndo());

    // With nothing selected the paste goes to the end. Three rows are left after the cut, so the
    // two waves return to rows 3 and 4 and the names match the full list again.
    s.waves->set.clear();
    s.command(u'v');
    EXPECT_EQ(s.waves->names(), all);
    ASSERT_EQ(s.rig.bank().waves.size(), 5u);
    // Comparing addresses is meaningful although kick is a raw pointer: the undo below puts the
    // very same object back, so the cut wave stays alive and its address cannot be reused.
    EXPECT_NE(s.rig.bank().waves[3].get(), kick) << "the paste inserted the cut wave itself";
    EXPECT_EQ(std::string(s.rig.bank().waves[3]->url.path()), s.kick);
    s.win.shot("wave-list-pasted");

    // Two steps: the paste, then the cut.
    s.rig.queue().undo();
    EXPECT_EQ(s.waves->names(), Names(all.begin(), all.begin() + 3));
    s.rig.queue().undo();
    EXPECT_EQ(s.waves->names(), all);
    EXPECT_EQ(s.rig.bank().waves[3].get(), kick);
}

TEST(SelectionListTransfer, WavesStoredInFilesAlsoLeaveAsFiles) {
    WaveList s;
    s.waves->set.insert_at(3);
    s.waves->set.insert_at(4);
    auto t = s.waves->handler->create(s.waves->list.get());
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->supports(KRUi::DataFlavour::file_list()));
    // The paths come in row order, kick at row 3 before snare at row 4.
    EXPECT_EQ(std::any_cast<std::vector<std::string>>(t->data(KRUi::DataFlavour::file_list())), (Names{s.kick, s.snare}));
    EXPECT_TRUE(QX::Ui::wave_flavour.is_supported(*t));
    // A wave of the selection made in memory: the items only.
    s.waves->set.insert_at(0);
    // Rows 0, 3 and 4 are selected now. One wave without a file withdraws the file list for the
    // whole selection, even though two of the three have files.
    t = s.waves->handler->create(s.waves->list.get());
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->supports(KRUi::DataFlavour::file_list()));
    EXPECT_TRUE(QX::Ui::wave_flavour.is_supported(*t));
}

TEST(SelectionListTransfer, AWaveFileLeavesUnderTheNameItHasOnDisk) {
    WaveList s;
    // Names as another program's file manager must find them.
    std::vector<std::string> paths;
    // The names tell a path from an encoded or twice decoded URL. Decoding "a+b 100%25.wav" once
    // too often gives "a+b 100%.wav", and a space left encoded would read "%20"; neither names a
    // file in the folder.
    for (char const* name : {"50% kick.wav", "a+b 100%25.wav", "Grüße & co.wav"}) {
        paths.push_back((s.rig.dir / name).string());
        std::filesystem::copy_file(s.kick, paths.back());
    }
    QX::Ui::GlobalTransferHandler::load(s.rig.editor(), urls(paths), QX::URLFilter(), nullptr, {});
    for (std::string const& path : paths) {
        SCOPED_TRACE(path);
        auto const& waves = s.rig.bank().waves;
        // The wave is found by its path, so the test does not depend on where the load put it. The
        // assertion must come before the iterator is turned into a row.
        auto const at = std::find_if(waves.begin(), waves.end(), [&](auto const& w) { return w->path() == path; });
        ASSERT_NE(at, waves.end());
        // Without this the wave of the previous pass would stay selected and be offered as a
        // second path.
        s.waves->set.clear();
        s.waves->set.insert_at(std::uint64_t(at - waves.begin()));
        auto t = s.waves->handler->create(s.waves->list.get());
        ASSERT_TRUE(t && t->supports(KRUi::DataFlavour::file_list()));
        auto const offered = std::any_cast<std::vector<std::string>>(t->data(KRUi::DataFlavour::file_list()));
        EXPECT_EQ(offered, Names{path});
        ASSERT_EQ(offered.size(), 1u);
        EXPECT_TRUE(std::filesystem::is_regular_file(offered.front())) << "no such file";
    }
}

TEST(TableTransfer, TheDragPictureIsOfThePressedRow) {
    // The press chose snare; the pointer went up into kick's row before
    // the drag began.
    WaveList s;
    s.waves->set.insert_at(1);
    KRUi::List& list = *s.waves->list;
    // Row rectangles are relative to the list's area. Adding its top left corner puts them in the
    // same coordinates as the pointer.
    KRUi::Rect const pressed = list.rowRect(1).offset(list.area().topLeft());
    KRUi::Point const at(pressed.left + 20, list.rowRect(0).offset(list.area().topLeft()).center().y);
    KRUi::TransferSupport d;
    d.component = &list;
    d.location = KRUi::DropLocation{at, list.dropInfo(at)};
    // Makes sure the location really names row 0 while row 1 is selected; otherwise the test could
    // not tell which of the two the picture was taken from.
    ASSERT_EQ(std::any_cast<KRUi::Row>(d.location->payload), 0);
    s.waves->handler->source(d);
    ASSERT_TRUE(d.image);
    EXPECT_EQ(d.image->size(), pressed.size());
    // The picture hangs under the pointer where the pressed row lies.
    EXPECT_EQ(d.imageOffset, KRUi::Point(at.x - pressed.left, at.y - pressed.top));
}

TEST(TableTransfer, DropsAndPastesLandOnModelRows) {
    WaveList s;
    QX::Ui::TableTransferHandler const handler;
    KRUi::TransferSupport d;
    d.component = s.waves->list.get();
    // The location has two levels of absence. No optional means a paste, which goes by the
    // selection; an empty any means a drop that hit no row and has no index. NoRow is a real
    // payload and stands for the end, 5 in this list of five waves.
    struct Case {
        char const* name;
        std::optional<std::any> location; // none: a paste
        std::optional<KRUi::Row> selected;
        std::uint64_t index;
    } const cases[] = {
        {"onto a row", std::any(KRUi::Row(2)), std::nullopt, 2},
        {"below the last row", std::any(KRUi::NoRow), std::nullopt, 5},
        {"over no row", std::any(), std::nullopt, QX::Ui::TableTransferHandler::npos},
        {"paste, nothing selected", std::nullopt, std::nullopt, 5},
        {"paste onto the selected row", std::nullopt, KRUi::Row(1), 1},
    };
    for (Case const& c : cases) {
        // The same support object serves all cases. A location left from a drop would turn the
        // pastes that follow into drops.
        d.location.reset();
        // The point is the same for each drop, so the differing results must come from the
        // payload.
        if (c.location) d.location = KRUi::DropLocation{Point(5, 5), *c.location};
        s.waves->set.clear();
        if (c.selected) s.waves->set.insert_at(*c.selected);
        EXPECT_EQ(handler.index(d, true), c.index) << c.name;
    }
    // Row 1 is still selected from the last case, yet without a component there is no list to take
    // an index from.
    d.component = nullptr;
    EXPECT_EQ(handler.index(d, true), QX::Ui::TableTransferHandler::npos);
}

} // namespace

namespace {

// Unlike TwoLists, both lists belong to one instance: two programs of the same bank, each behind
// its own slot editor, with a single undo queue. The slot editors must outlive the lists built on
// their groups.
struct TwoGroupLists {
    TransferRig rig;
    QX::Ui::SlotEditor sines{rig.editor(), rig.bank().performances[0]->slots[0]};
    QX::Ui::SlotEditor second{rig.editor(), rig.bank().performances[1]->slots[0]};
    WidgetWindow win{Point(320, 160)};
    ItemList<QX::Group> a{sines, sines.program().groups};
    ItemList<QX::Group> b{second, second.program().groups};

    TwoGroupLists() {
        win.put(a.list, Rect(10, 10, 150, 150));
        win.put(b.list, Rect(170, 10, 310, 150));
        win.open();
        win.run();
    }
};

TEST(SelectionListTransfer, GroupMovedWithOptionLeavesTheOtherProgramInTheSameStep) {
    TwoGroupLists s;
    BankImage const before(s.rig.bank());
    // Holding the reference keeps the group alive after it leaves its program, so its address and
    // region count can still be compared with those of the new group.
    QX::GroupRef const low = s.sines.program().groups[0];
    ASSERT_EQ(s.a.names(), (Names{"low", "high"}));
    ASSERT_TRUE(s.b.names().empty());

    // The point lies in list b, which is empty, so the group is dropped below any row. The Option
    // key makes this a move where a plain drag between instances copies.
    EXPECT_NE(dragRow(s.win, s.a.row(0), Point(240, 100), NSEventModifierFlagOption), 0u);

    EXPECT_EQ(s.a.names(), (Names{"high"})) << "the move left the group in its program";
    ASSERT_EQ(s.b.names(), (Names{"low"}));
    EXPECT_NE(s.second.program().groups[0].get(), low.get()) << "the other program shares the group";
    EXPECT_EQ(s.second.program().groups[0]->regions.size(), low->regions.size());
    s.win.shot("group-lists-moved");
    // One undo must both remove the new group and put the old one back. Were these two steps, the
    // image would still differ here or the queue would not be empty.
    s.rig.queue().undo();
    EXPECT_EQ(BankImage(s.rig.bank()).difference(before), "");
    EXPECT_FALSE(s.rig.queue().hasUndo());
}

TEST(SelectionListTransfer, GroupCopiedInItsOwnListHasRegionsOfItsOwn) {
    TwoGroupLists s;
    QX::GroupRef const low = s.sines.program().groups[0];
    s.a.set.insert_at(0);
    KRUi::TransferHandler::copy_handler(s.a.list.get());
    // An empty selection sends the paste to the end, at index 2. With row 0 still selected, it
    // would be inserted before the original.
    s.a.set.clear();
    KRUi::TransferHandler::paste_handler(s.a.list.get());
    ASSERT_EQ(s.a.names(), (Names{"low", "high", "low"}));
    QX::GroupRef const copy = s.sines.program().groups[2];
    EXPECT_NE(copy.get(), low.get());
    ASSERT_EQ(copy->regions.size(), low->regions.size());
    for (std::size_t i = 0; i < copy->regions.size(); ++i) EXPECT_NE(copy->regions[i].get(), low->regions[i].get());
    // Inside one program the copy goes on sharing the sound parameters, whereas a program copied
    // to another instance gets its own. The regions are separate in both cases.
    EXPECT_EQ(copy->soundParams.get(), low->soundParams.get()) << "a group of the program took a copy of its sound";
}

TEST(SelectionListTransfer, NothingIsPastedOrDroppedIntoTheListsOfTheSharedEmptyItems) {
    TransferRig rig;
    QX::Ui::SlotEditor sines{rig.editor(), rig.bank().performances[0]->slots[0]};
    // A slot without a program: its lists are those of the shared empty
    // program and its empty group, which every such slot plays.
    QX::ProgramSlotRef const empty = KRLib::make_ref<QX::ProgramSlot>(*rig.bank().performances[0]->slots[0]);
    // The slot is a new object made from the bank's slot, so taking its program away leaves the
    // performance itself as it was.
    empty->program = QX::Program::none();
    QX::Ui::SlotEditor none{rig.editor(), empty};
    // The rest of the test means something only if this editor works on the shared object itself
    // and not on an empty copy of it.
    ASSERT_EQ(&none.program(), QX::Program::none().get());
    WidgetWindow win{Point(480, 160)};
    ItemList<QX::Group> source{sines, sines.program().groups};
    ItemList<QX::Group> groups{none, none.program().groups};
    ItemList<QX::Region> regions{none, QX::Group::none()->regions};
    win.put(source.list, Rect(10, 10, 150, 150));
    win.put(groups.list, Rect(170, 10, 310, 150));
    win.put(regions.list, Rect(330, 10, 470, 150));
    win.open();
    win.run();
    // The check at the end compares step counts, so it holds whatever the queue contains at this
    // point.
    std::size_t const steps = rig.queue().size();

    source.set.insert_at(0);
    KRUi::TransferHandler::copy_handler(source.list.get());
    KRUi::TransferHandler::paste_handler(groups.list.get());
    // The point lies in the middle list, the one of the empty program. The drop must be refused
    // outright, as the paste before it was.
    EXPECT_EQ(dragRow(win, source.row(0), Point(240, 100)), 0u);
    // No list here shows the regions of a filled program, so the region is put on the clipboard
    // directly, in the flavour the region list takes.
    QX::Ui::SelectionListFlavour<QX::Region>::Source const region{sines.program().groups[0]->regions[0]};
    KRUi::Clipboard::put(std::make_unique<KRUi::SimpleSelection<QX::Ui::SelectionListFlavour<QX::Region>::Source>>(
        QX::Ui::region_flavour, region));
    KRUi::TransferHandler::paste_handler(regions.list.get());

    EXPECT_TRUE(QX::Program::none()->groups.empty()) << "the empty program took groups";
    EXPECT_TRUE(QX::Program::none()->sounds.empty()) << "the empty program took a sound";
    EXPECT_TRUE(QX::Group::none()->regions.empty()) << "the empty group took regions";
    EXPECT_EQ(rig.queue().size(), steps);
    // The empty program and group are shared and outlast this test. The checks above do not abort,
    // so the lists are emptied here even after a failure and later tests do not inherit what was
    // wrongly put in.
    std::lock_guard lock(rig.q->processLock);
    QX::Program::none()->groups.clear();
    QX::Program::none()->sounds.clear();
    QX::Group::none()->regions.clear();
}

} // namespace
