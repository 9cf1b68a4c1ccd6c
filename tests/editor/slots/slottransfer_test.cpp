// What users drop on the column of program slots: slots dragged by their
// strips reorder (or, with the primary modifier, copy) the performance's
// slots; files from another program become a new slot (a dropped program,
// or a fresh program mapping dropped waves over the keys) or land in the
// view they were dropped on. Each drop is one undo step, and the new slot
// plays what was dropped.
#include "tests/editor/slots/slotpanelfixture.h"

#include "editor/mapping/automapdialog.h"
#include "sampler/group.h"
#include "sampler/region.h"
#include "ui/button.h"
#include "ui/timer.h"

namespace {

using namespace slotpanelfixture;
using editorfixture::BankImage;


// A click on the middle of a component of another window (a dialog's).
void clickIn(appkit::Driver& driver, KRUi::Component& c) {
    id window = objc::msg<id>(static_cast<id>(c.frame()->windowHandle()), "window");
    Point const p = c.localToFrame(c.area().center());
    driver.moveTo(window, NSMakePoint(p.x, p.y));
    driver.click(window, NSMakePoint(p.x, p.y));
}

} // namespace

TEST(SlotDrag, AStripDraggedOntoAnotherViewMovesItsSlotThereOrCopiesIt) {
    struct Case {
        NSUInteger mods;
        bool copied;
        char const* picture;
    } const cases[] = {{0, false, "slot-drag-moved"}, {NSEventModifierFlagCommand, true, "slot-drag-copied"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.picture);
        ColumnRig rig(3);
        std::vector<QX::ProgramSlot*> const was = rig.order();
        BankImage const before(rig.bank());
        NSUInteger const op = rig.w().dragStrip(
            rig.w().view(0), [&] { return MainWindow::ground(rig.w().view(2)) + Point(20, 0); }, c.mods);
        EXPECT_NE(op, 0u);
        std::vector<QX::ProgramSlot*> const now = rig.order();
        if (c.copied) {
            ASSERT_EQ(now.size(), 4u);
            EXPECT_EQ(now[0], was[0]);
            EXPECT_EQ(now[1], was[1]);
            EXPECT_NE(now[2], was[0]) << "a copy, not the slot itself";
            EXPECT_EQ(now[2]->program.get(), was[0]->program.get()) << "the copy plays the same program";
            EXPECT_EQ(now[3], was[2]);
        } else {
            EXPECT_EQ(now, (std::vector<QX::ProgramSlot*>{was[1], was[0], was[2]}));
        }
        EXPECT_EQ(rig.shown(), now);
        for (View* v : rig.panel().views()) EXPECT_TRUE(v->visible()) << "the dragged view shows again";
        rig.w().win->shot(c.picture);
        ASSERT_EQ(rig.queue().size(), 1u);
        rig.queue().undo();
        rig.w().settle();
        EXPECT_EQ(BankImage(rig.bank()).difference(before), "");
        EXPECT_EQ(rig.shown(), was);
    }
}

TEST(SlotDrag, SlotsDropBetweenViewsButNotBelowTheLast) {
    ColumnRig rig(3);
    std::vector<QX::ProgramSlot*> const was = rig.order();
    // Into the gap between the second and the third view: the column puts
    // it before the first view below the point, the third.
    auto gap = [&] {
        Rect const a = onFrame(rig.w().view(1)), b = onFrame(rig.w().view(2));
        return Point(a.left + 40, (a.bottom + b.top) / 2);
    };
    EXPECT_NE(rig.w().dragStrip(rig.w().view(0), gap), 0u);
    EXPECT_EQ(rig.order(), (std::vector<QX::ProgramSlot*>{was[1], was[0], was[2]}));
    std::size_t const steps = rig.queue().size();
    EXPECT_EQ(rig.w().dragStrip(rig.w().view(0), [&] { return rig.w().freeArea(); }), 0u);
    EXPECT_EQ(rig.order(), (std::vector<QX::ProgramSlot*>{was[1], was[0], was[2]}));
    EXPECT_EQ(rig.queue().size(), steps);
}

// The strip's view hides as its drag starts; where the platform then
// begins no session (no mouse event to drag from), the view shows again
// and the slots stay as they were.
TEST(SlotDrag, AViewHiddenForADragThatCannotBeginShowsAgain) {
    ColumnRig rig(3);
    std::vector<QX::ProgramSlot*> const was = rig.order();
    QX::Ui::SlotEditor2& strip = rig.w().view(0).strip();
    KRLib::Ref<KRUi::TransferHandler> const handler = strip.transferHandler();
    ASSERT_TRUE(handler);
    rig.w().win->click(MainWindow::ground(rig.w().view(0)));
    rig.w().settle();
    std::unique_ptr<KRUi::Transferable> data = handler->create(&strip);
    ASSERT_TRUE(data) << "the strip offers its slot";
    EXPECT_FALSE(strip.drag(Point(2, 2), *handler, std::move(data)));
    rig.w().settle();
    for (View* v : rig.panel().views()) EXPECT_TRUE(v->visible()) << "no view stays hidden";
    EXPECT_EQ(rig.order(), was);
    EXPECT_FALSE(rig.queue().hasUndo());
}

TEST(SlotDrag, ASingleSlotCannotBeDragged) {
    ColumnRig rig(1);
    EXPECT_EQ(rig.w().dragStrip(rig.w().view(0), rig.w().freeArea()), 0u);
    EXPECT_EQ(rig.bank().current->slots.size(), 1u);
    EXPECT_FALSE(rig.queue().hasUndo());
}

// Two waves on the free area: a new slot whose fresh program's first group
// maps one region per wave, side by side ("fixedKeyRange" keys each for
// waves without a root), shown with its region panel open; it plays them,
// and one undo takes it all back.
TEST(SlotFileDrop, WavesDroppedOnTheColumnBecomeASlotThatPlaysThem) {
    ColumnRig rig(1);
    rig.editor().settings().fixedKeyRange = 12;
    std::vector<std::string> const files = {rig.wave("low.wav", 220), rig.wave("high.wav", 880)};
    BankImage const before(rig.bank());
    std::size_t const programs = rig.bank().programs.size();
    ASSERT_NE(rig.w().dropFiles(files, rig.w().freeArea()), 0u);
    ASSERT_EQ(rig.bank().current->slots.size(), 2u);
    QX::ProgramSlot& slot = *rig.bank().current->slots.back();
    ASSERT_EQ(rig.bank().programs.size(), programs + 1);
    QX::Program& program = *slot.program;
    EXPECT_EQ(&program, rig.bank().programs.back().get()) << "a fresh program";
    ASSERT_FALSE(program.groups.empty());
    ASSERT_FALSE(program.sounds.empty());
    auto const& regions = program.groups.front()->regions;
    ASSERT_EQ(regions.size(), 2u);
    std::string names;
    for (auto const& r : regions) names += r->wave()->name + " ";
    EXPECT_NE(names.find("low"), std::string::npos) << names;
    EXPECT_NE(names.find("high"), std::string::npos) << names;
    // Without roots, side by side from middle C, the setting's keys apart,
    // each playing at its own pitch around its key.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(regions[i]->rootInfo().root, 60 + 12 * int(i));
        EXPECT_LE(regions[i]->bounds.lowKey, regions[i]->rootInfo().root);
        EXPECT_GE(regions[i]->bounds.highKey, regions[i]->rootInfo().root);
    }
    EXPECT_EQ(regions[1]->bounds.lowKey, regions[0]->bounds.highKey + 1);
    for (auto const& r : regions) EXPECT_TRUE(rig.bank().find(QX::Bank::Item::Wave, r->wave()->url).index() != 0);
    ASSERT_EQ(rig.panel().views().size(), 2u);
    View& shown = rig.w().view(1);
    EXPECT_EQ(shown.slot().get(), &slot);
    EXPECT_TRUE(shown.pane(2).visible()) << "the region panel opens";
    EXPECT_EQ(rig.editor().slotEditor(), &shown);
    rig.w().win->shot("slot-panel-waves-dropped");
    EXPECT_GT(rig.peak(slot, regions[0]->bounds.lowKey), 0.01f);

    ASSERT_EQ(rig.queue().size(), 1u);
    rig.queue().undo();
    rig.w().settle();
    EXPECT_EQ(BankImage(rig.bank()).difference(before), "");
    EXPECT_EQ(rig.panel().views().size(), 1u);
}

// Waves named with their notes, as sample libraries name them, map at the
// keys their names give, each region around its root.
TEST(SlotFileDrop, WavesNamedWithNotesMapAtTheirKeys) {
    ColumnRig rig(1);
    std::vector<std::string> const files = {rig.wave("Keys_C3.wav", 131), rig.wave("Keys_C4.wav", 262),
                                            rig.wave("Keys_C5.wav", 523)};
    ASSERT_NE(rig.w().dropFiles(files, rig.w().freeArea()), 0u);
    QX::Program& program = *rig.bank().current->slots.back()->program;
    ASSERT_FALSE(program.groups.empty());
    auto const& regions = program.groups.front()->regions;
    ASSERT_EQ(regions.size(), 3u);
    int const roots[] = {48, 60, 72};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(regions[i]->wave()->name);
        EXPECT_EQ(regions[i]->rootInfo().root, roots[i]);
        EXPECT_LE(regions[i]->bounds.lowKey, roots[i]);
        EXPECT_GE(regions[i]->bounds.highKey, roots[i]);
        if (i > 0) {
            EXPECT_EQ(regions[i]->bounds.lowKey, regions[i - 1]->bounds.highKey + 1);
        }
    }
}

// With "autoRemapOnDrop" on the token dialog asks; cancelled, the plain
// layout stays.
TEST(SlotFileDrop, TheAutoMapDialogIsAskedAndMayBeCancelled) {
    ColumnRig rig(1);
    rig.editor().settings().autoRemapOnDrop = true;
    std::vector<std::string> const files = {rig.wave("pad_C3.wav", 220), rig.wave("pad_C4.wav", 440)};
    int dialogs = 0;
    QX::Ui::AutoMapDialog const* seen = nullptr;
    // The dialog's modal loop runs the timer; the click cancels it.
    KRUi::Timer timer([&] {
        QX::Ui::AutoMapDialog* d = QX::Ui::AutoMapDialog::current();
        if (!d || d == seen) return;
        seen = d;
        ++dialogs;
        clickIn(rig.w().win->driver, d->cancel());
        rig.w().win->driver.moveTo(rig.w().win->window, NSMakePoint(2, 2));
    }, 40);
    timer.start();
    ASSERT_NE(rig.w().dropFiles(files, rig.w().freeArea()), 0u);
    timer.stop();
    EXPECT_GE(dialogs, 1);
    QX::Program& program = *rig.bank().current->slots.back()->program;
    ASSERT_FALSE(program.groups.empty());
    EXPECT_EQ(program.groups.front()->regions.size(), 2u);
}

TEST(SlotFileDrop, AProgramDroppedOnTheColumnPlaysInANewSlot) {
    ColumnRig rig(1);
    std::string const file = rig.saveProgram(*rig.second, "Dropped.qxprog");
    BankImage const before(rig.bank());
    ASSERT_NE(rig.w().dropFiles({file}, rig.w().freeArea()), 0u);
    ASSERT_EQ(rig.bank().current->slots.size(), 2u);
    QX::ProgramSlot& slot = *rig.bank().current->slots.back();
    EXPECT_EQ(slot.program->name, "Dropped") << "the loaded program, not the bank's first";
    ASSERT_EQ(rig.panel().views().size(), 2u);
    EXPECT_FALSE(rig.w().view(1).pane(2).visible()) << "no regions to show";
    rig.queue().undo();
    rig.w().settle();
    EXPECT_EQ(BankImage(rig.bank()).difference(before), "");
}

// On a view's own ground (between its strip and its open pane) a program
// becomes its slot's, one undo step; on a pane without a handler of its
// own a wave becomes the selected wave.
TEST(SlotFileDrop, FilesDroppedOnAViewAssignOrSelect) {
    ColumnRig rig(2);
    View& target = rig.w().view(1);
    rig.w().click(target.foldButton(1));
    auto ground = [&] {
        Rect const strip = onFrame(target.strip()), pane = onFrame(target.pane(1));
        return Point(strip.left + 40, (strip.bottom + pane.top) / 2);
    };
    ASSERT_LT(onFrame(target.strip()).bottom, onFrame(target.pane(1)).top);
    std::string const program = rig.saveProgram(*rig.sines.program, "Assigned.qxprog");
    BankImage const before(rig.bank());
    QX::ProgramSlot* const slotBefore = target.slot().get();
    ASSERT_NE(rig.w().dropFiles({program}, ground()), 0u);
    EXPECT_EQ(rig.bank().current->slots.size(), 2u) << "no new slot";
    EXPECT_EQ(target.slot().get(), slotBefore);
    EXPECT_EQ(target.slot()->program->name, "Assigned");
    ASSERT_EQ(rig.queue().size(), 1u);
    rig.queue().undo();
    rig.w().settle();
    EXPECT_EQ(BankImage(rig.bank()).difference(before), "");
    EXPECT_EQ(target.slot()->program.get(), rig.second.get());

    std::string const wave = rig.wave("picked.wav", 330);
    ASSERT_NE(rig.w().dropFiles({wave}, centre(target.pane(1))), 0u);
    EXPECT_EQ(rig.bank().current->slots.size(), 2u);
    EXPECT_NE(target.wave()->name.find("picked"), std::string::npos) << target.wave()->name;
}
