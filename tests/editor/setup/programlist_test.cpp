// The bank's performances and programs as a user edits them in their
// tabs: numbered rows, the remove and duplicate buttons and a new name as
// one undo step each, a cut as a delete, rows dragged within a list to
// another place and dragged into the same list of another instance as
// copies.
#include "tests/editor/setup/setupfixture.h"

namespace {

using namespace setupfixture;
using Programs = SetupPanel::ProgramList<QX::Program>;
using Performances = SetupPanel::ProgramList<QX::Performance>;
using PModel = Programs::Model;

Names programNames(QX::Bank const& b) {
    Names out;
    for (auto const& p : b.programs) out.push_back(p->name);
    return out;
}

} // namespace

TEST(ProgramList, ButtonsAndNamesEditTheBankOneUndoStepEach) {
    TransferRig rig;
    ListWindow<Programs> w(rig.editor());
    TableView& v = w.view;
    QX::Bank& bank = rig.bank();
    BankImage const before(bank);
    ASSERT_EQ(v.column(PModel::Number), (Names{"001", "002"}));
    EXPECT_EQ(v.column(PModel::Name), (Names{"Sines", "Second"}));
    w.win.shot("programs");

    v.click(PModel::Duplicate, 0);
    EXPECT_EQ(programNames(bank), (Names{"Sines", "Second", "Sines (1)"}));
    EXPECT_EQ(rig.queue().size(), 1u);
    v.click(PModel::Remove, 1);
    EXPECT_EQ(programNames(bank), (Names{"Sines", "Sines (1)"}));
    EXPECT_EQ(rig.queue().size(), 2u);
    EXPECT_EQ(v.column(PModel::Name), (Names{"Sines", "Sines (1)"}));

    // A press on a button released elsewhere does nothing.
    w.win.press(v.at(PModel::Remove, 0));
    w.win.drag(v.at(PModel::Name, 1));
    w.win.release(v.at(PModel::Name, 1));
    w.win.run();
    EXPECT_EQ(bank.programs.size(), 2u);

    // A new name is one step; the same name none.
    for (std::string const name : {"Keys", "Keys"}) {
        v.hold(PModel::Name, 0);
        v.type(name);
    }
    EXPECT_EQ(bank.programs.front()->name, "Keys");
    EXPECT_EQ(rig.queue().size(), 3u);
    EXPECT_EQ(rig.queue().undoName(), "Rename Program");
    // A save names the program after its file without a step; the rename's
    // undo and redo give back the names each took away.
    bank.programs.front()->name = "Keys.qxprog";
    rig.queue().undo();
    EXPECT_EQ(v.text(PModel::Name, 0), "Sines") << "the old name shows at once";
    rig.queue().redo();
    EXPECT_EQ(bank.programs.front()->name, "Keys.qxprog");
    rig.queue().undo();
    while (rig.queue().hasUndo()) rig.queue().undo();
    EXPECT_EQ(BankImage(bank).difference(before), "");
}

TEST(ProgramList, RowsDragWithinTheListAndIntoAnotherInstanceAsCopies) {
    TransferRig left, right;
    WidgetWindow win{Point(820, 260)};
    auto a = KRLib::make_ref<Performances>(left.editor());
    auto b = KRLib::make_ref<Performances>(right.editor());
    win.put(a, Rect(10, 10, 400, 250));
    win.put(b, Rect(410, 10, 800, 250));
    win.open();
    win.run();
    TableView va{win, a->table()}, vb{win, b->table()};
    QX::Bank& bank = left.bank();
    QX::Performance* second = bank.performances[1].get();

    EXPECT_NE(dragRow(win, va.at(Performances::Model::Name, 1), va.at(Performances::Model::Name, 0)), 0u);
    ASSERT_EQ(bank.performances.size(), 2u);
    EXPECT_EQ(bank.performances[0].get(), second) << "the dragged row went first";
    EXPECT_EQ(left.queue().size(), 1u);

    std::size_t const theirs = right.bank().performances.size();
    EXPECT_EQ(dragRow(win, va.at(Performances::Model::Name, 0), vb.below()), NSUInteger(NSDragOperationCopy));
    ASSERT_EQ(right.bank().performances.size(), theirs + 1);
    EXPECT_NE(right.bank().performances.back().get(), second) << "the instances share the performance";
    EXPECT_EQ(right.bank().performances.back()->name, second->name);
    EXPECT_EQ(bank.performances.size(), 2u) << "the source keeps its rows";
    win.shot("performances-across-instances");
    right.queue().undo();
    EXPECT_EQ(right.bank().performances.size(), theirs);
}

namespace {

// Cuts the row's item with the keys a user presses over the list.
template <class List>
void cutRow(ListWindow<List>& w, KRUi::Row row) {
    KRUi::TransferHandler::install_actions(w.view.table);
    w.view.click(List::Model::Number, row);
    w.win.key(u'x', 0, NSEventModifierFlagCommand);
    w.win.run();
}

} // namespace

TEST(ProgramList, CutIsADeleteThatOneUndoGivesBack) {
    TransferRig rig;
    QX::Bank& bank = rig.bank();
    BankImage const before(bank);
    QX::Program* const sines = bank.programs[0].get();
    QX::Performance* const other = bank.performances[1].get();

    {
        ListWindow<Programs> w(rig.editor());
        cutRow(w, 1);
        EXPECT_EQ(programNames(bank), (Names{"Sines"}));
        EXPECT_EQ(other->slots[0]->program.get(), sines) << "a slot plays the cut program, which is not listed";
        EXPECT_EQ(w.view.column(PModel::Name), (Names{"Sines"}));
    }
    {
        ListWindow<Performances> w(rig.editor());
        cutRow(w, 0);
        ASSERT_EQ(bank.performances.size(), 1u);
        EXPECT_EQ(bank.performances[0].get(), other);
        EXPECT_EQ(bank.current.get(), other) << "the cut performance is still the active one";
    }
    ASSERT_EQ(rig.queue().size(), 2u) << "a cut is one step";
    rig.queue().undo();
    EXPECT_EQ(bank.current.get(), before.current);
    rig.queue().undo();
    EXPECT_EQ(BankImage(bank).difference(before), "");
}

// Under the product's look each button column shows its picture on every
// row: a remove button a person cannot see is one they do not find.
TEST(ProgramList, ButtonColumnsShowTheirPicturesUnderTheProductsLook) {
    PageRig rig;
    ASSERT_TRUE(rig.win.useDefaultSkin());
    rig.tab(SetupPanel::ProgramsTab);
    TableView v{rig.win, rig.content<Programs>(SetupPanel::ProgramsTab).table()};
    TestImage const shot = rig.win.shot("setup-programs-skinned");
    // The pictures are drawn light on the dark rows.
    auto const isPicture = [](Rgba p) { return p.r > 150 && p.g > 150 && p.b > 150; };
    for (unsigned long const column : {PModel::Remove, PModel::Duplicate}) {
        SCOPED_TRACE(column == PModel::Remove ? "remove" : "duplicate");
        for (KRUi::Row row = 0; row < 2; ++row) {
            Point const at = v.at(column, row);
            EXPECT_GT(countPixels(shot, Rect(at.x - 6, at.y - 5, at.x + 6, at.y + 5), isPicture), 8) << "row " << row;
        }
    }
}
