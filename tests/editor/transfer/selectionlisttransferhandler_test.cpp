// Rows of the editor's lists dragged with the mouse: inside a list they
// move, one undo step per gesture; from one instance's editor to another's
// they arrive as deep copies that the two banks no longer share; the
// clipboard cuts and pastes them.
#include "tests/editor/transfer/listfixture.h"

namespace {

using namespace transferfixture;
using editorfixture::BankImage;
using KRUi::Point;
using KRUi::Rect;
using Names = std::vector<std::string>;

struct TwoLists {
    TransferRig left, right;
    WidgetWindow win{Point(320, 160)};
    ItemList<QX::Program> a{left.editor(), left.bank().programs};
    ItemList<QX::Program> b{right.editor(), right.bank().programs};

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
    EXPECT_EQ(BankImage(s.left.bank()).difference(before), "");
    EXPECT_FALSE(s.left.queue().hasUndo()) << "one gesture, more than one step";
    EXPECT_FALSE(s.right.queue().hasUndo());
}

TEST(SelectionListTransfer, DropOntoItsOwnRowIsRefused) {
    TwoLists s;
    BankImage const before(s.left.bank());
    EXPECT_EQ(dragRow(s.win, s.a.row(0), s.a.row(0, 3)), 0u);
    EXPECT_EQ(BankImage(s.left.bank()).difference(before), "");
    EXPECT_FALSE(s.left.queue().hasUndo());
}

TEST(SelectionListTransfer, ProgramDraggedToAnotherInstanceIsADeepCopy) {
    TwoLists s;
    QX::Program const& original = *s.left.bank().programs[0];
    BankImage const leftBefore(s.left.bank());
    std::size_t const rightWaves = s.right.bank().waves.size();

    // Onto the second row of the other list: inserted before it.
    EXPECT_EQ(dragRow(s.win, s.a.row(0), s.b.row(1)), NSUInteger(NSDragOperationCopy));

    ASSERT_EQ(s.b.names(), (Names{"Right one", "Sines", "Right two"}));
    QX::Program& copy = *s.right.bank().programs[1];
    EXPECT_NE(&copy, &original);
    ASSERT_EQ(copy.groups.size(), original.groups.size());
    for (std::size_t g = 0; g < copy.groups.size(); ++g) {
        EXPECT_NE(copy.groups[g].get(), original.groups[g].get());
        ASSERT_EQ(copy.groups[g]->regions.size(), original.groups[g]->regions.size());
        for (std::size_t r = 0; r < copy.groups[g]->regions.size(); ++r) {
            QX::Region const& rc = *copy.groups[g]->regions[r];
            QX::Region const& ro = *original.groups[g]->regions[r];
            EXPECT_NE(&rc, &ro);
            EXPECT_NE(rc.wave().get(), ro.wave().get()) << "a wave of the other bank is shared";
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
    copy.groups[0]->regions[0]->bounds = ZEZuvu::Midi::Bounds{10, 0, 20, 127};
    copy.groups[0]->soundParams->entries[0] = {};
    EXPECT_EQ(BankImage(s.left.bank()).difference(leftBefore), "");
    s.win.shot("selection-list-copied-across-instances");

    // One undo step takes the copy and its waves out again.
    copy.name = "Sines";
    ASSERT_TRUE(s.right.queue().hasUndo());
    s.right.queue().undo();
    EXPECT_EQ(s.b.names(), (Names{"Right one", "Right two"}));
    EXPECT_EQ(s.right.bank().waves.size(), rightWaves);
    EXPECT_FALSE(s.right.queue().hasUndo());
}

} // namespace
