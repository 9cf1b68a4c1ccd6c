// Tables of the editor's lists: a region table edits every selected row
// through its in-place widget in one undo step per gesture, sorts by its
// columns, renders disabled and boolean cells, and follows selection and
// editor changes; the name list of programs renames in one undo step.
#include "editor/core/edittablemodel.h"
#include "editor/core/selectionlistmodel.h"
#include "sampler/modelparams.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/widgetwindow.h"
#include "ui/scrollpane.h"
#include "ui/table.h"
#include "ui/textslider.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

using editorfixture::BankImage;
using editorfixture::EditorRig;
using QX::Ui::Editor;
using QX::Ui::SlotEditor;
using State = Editor::State;
using RegionTable = QX::Ui::SlotEditTableModel<QX::RegionRef, SlotEditor::RegionSelection>;

// Gives the first group three regions with shifts 4, -2 and 9. The third is copied before the
// second is muted, so just the middle one is muted. The changes go straight into the bank, without
// undo steps.
struct TableRig : EditorRig {
    TableRig() {
        auto& regions = bank().programs.front()->groups.front()->regions;
        regions.push_back(KRLib::make_ref<QX::Region>(*regions.back()));
        int const shifts[] = {4, -2, 9};
        for (std::size_t i = 0; i < 3; ++i) regions[i]->shift = std::int8_t(shifts[i]);
        regions[1]->mute = true;
    }
};

class EditTable : public ::testing::Test {
protected:
    // The tests address the columns by number, so their order here matters: 0 is Shift with an
    // in-place widget, 1 is Mute without a setter or widget, 2 is Tune, which can be edited as
    // long as the region is not muted.
    void SetUp() override {
        table = std::make_shared<RegionTable>(slot, slot.regions, ed.logger(), State::Region, State::RegionList);
        table->make_column<KRUi::TextSlider, QX::Semitones>(
            slot.regions, "Shift", QX::Ui::member_field(&QX::Region::shift), State::Region, 4u);
        QX::Ui::EditColumn<QX::RegionRef> mute;
        mute.name = "Mute";
        mute.get = [](QX::Region const& r) { return KRUi::Value(r.mute); };
        table->add(mute, State::Region);
        QX::Ui::EditColumn<QX::RegionRef> tune;
        tune.name = "Tune";
        tune.get = [](QX::Region const& r) { return KRUi::Value(int(r.tune)); };
        // The new value arrives as text, so a typed "7" becomes 7. std::stoi throws for text that
        // does not begin with a number.
        tune.set = [](QX::Region& r, KRUi::Value const& v) { r.tune = std::int8_t(std::stoi(v.text())); };
        tune.enabled = [](QX::Region const& r) { return !r.mute; };
        table->add(tune, State::Region);
    }
    // Reads the regions in the order of the bank, whatever the table is sorted by.
    std::vector<int> shifts() const {
        std::vector<int> out;
        for (auto const& r : slot.program().groups.front()->regions) out.push_back(r->shift);
        return out;
    }
    // Reads the texts as shown, from top to bottom. Cells are addressed by model row, so each view
    // row is translated first: sorted descending, view row 0 stands for model row 2 and gives "9".
    std::vector<std::string> column(unsigned long c) const {
        std::vector<std::string> out;
        for (KRUi::Row r = 0; r < table->rows(); ++r)
            out.push_back(table->value(KRUi::Cell(c, (unsigned long)(table->view2model(r)))).text());
        return out;
    }

    // Each member uses the ones before it. Destruction runs the other way, so the table goes
    // before the slot editor whose selection it follows, and that one before the rig.
    TableRig rig;
    Editor& ed = rig.editor();
    SlotEditor slot{ed, rig.bank().current->slots.front()};
    std::shared_ptr<RegionTable> table;
};

TEST_F(EditTable, InPlaceWidgetEditsEverySelectedRowInOneStepPerGesture) {
    WidgetWindow win{KRUi::Point(260, 140)};
    auto view = KRLib::make_ref<KRUi::Table>(table, nullptr, nullptr, table, nullptr, KRUi::StyleFlags(0x4023));
    view->fixedRowHeight = true;
    view->sorter(table);
    win.put(KRLib::make_ref<KRUi::ScrollPane>(view, 0x3 | 0x2000), KRUi::Rect(10, 10, 250, 130));
    win.open();
    win.run();
    ASSERT_EQ(view->rows(), 3u);
    EXPECT_EQ(column(0), (std::vector<std::string>{"4", "-2", "9"}));

    // With three rows selected the anchor is the last, the region with shift 9. The edits below
    // start from its value although the row clicked holds -2.
    slot.regions.select_all();
    BankImage const before(rig.bank());
    std::size_t const steps = ed.queue().size();
    KRUi::Rect const r = view->cellRect(KRUi::Cell(0, 1));
    // cellRect is relative to the table, while the window wants points of its frame, so the centre
    // is moved by the table's area and then converted.
    KRUi::Point const at = view->localToFrame(r.center() + view->area().topLeft());
    win.click(at);
    // The 2 is the click count: this is the second half of a double click whose first half is the
    // line above.
    win.click(at, 0, appkit::Driver::Left, 2);
    win.run();
    ASSERT_NE(view->activeEditor(), nullptr) << "a double click opens the column's widget";
    EXPECT_EQ(view->activeEditor(), table->column(0).widget.get());
    TestImage const img = win.shot("edittable-regions-editing");
    EXPECT_GT(countPixels(img, KRUi::Rect(10, 10, 250, 130), isInk), 0);

    // Two arrow presses on the widget: two gestures, each over all rows.
    auto& slider = static_cast<KRUi::TextSlider&>(*view->activeEditor());
    for (int i = 0; i < 2; ++i) {
        // Keys go straight to the widget, and each press is a complete gesture, which is why two
        // presses must leave two steps.
        KRUi::KeyEvent up{&slider, KRUi::Event::KeyDown, false, KRUi::KeyCode{KRUi::VKUp, 0}};
        slider.keyDown(up);
    }
    std::vector<int> const now = shifts();
    EXPECT_GT(now[0], 9) << "up from the anchor, the region selected last";
    EXPECT_EQ(now, std::vector<int>(3, now[0]));
    EXPECT_EQ(ed.queue().size(), steps + 2) << "one undo step per gesture";
    // The table is read after an idle tick, and must then show in its cells what the bank already
    // holds.
    ed.onIdle();
    EXPECT_EQ(column(0), std::vector<std::string>(3, std::to_string(now[0])));
    // One undo per gesture. The image taken before the edits then has to match, so each step must
    // give the three regions their own shifts back.
    ed.queue().undo();
    ed.queue().undo();
    EXPECT_EQ(BankImage(rig.bank()).difference(before), "");
}

TEST_F(EditTable, APressHeldForASecondOpensTheEditor) {
    struct Case {
        char const* what;
        double held;     // seconds before the release
        bool dragged;    // a drag starts while the button is down
        bool opens;
    } const cases[] = {
        {"held for longer than a second", 1.3, false, true},
        {"released after half a second", 0.5, false, false},
        {"a drag starts first", 1.3, true, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Window and view are new for each case, but the table model is shared, so a press left
        // pending by one case would carry over into the next.
        WidgetWindow win{KRUi::Point(260, 140)};
        auto view = KRLib::make_ref<KRUi::Table>(table, nullptr, nullptr, table, nullptr, KRUi::StyleFlags(0x4023));
        view->fixedRowHeight = true;
        view->sorter(table);
        win.put(KRLib::make_ref<KRUi::ScrollPane>(view, 0x3 | 0x2000), KRUi::Rect(10, 10, 250, 130));
        win.open();
        win.run();
        KRUi::Rect const r = view->cellRect(KRUi::Cell(0, 2));
        KRUi::Point const at = view->localToFrame(r.center() + view->area().topLeft());
        win.move(at);
        win.press(at);
        win.run();
        EXPECT_TRUE(table->pressing());
        if (c.dragged) {
            // Sends the frame's notice that a drag began. It has to end the pending press, so that
            // holding on for another 1.3 seconds opens nothing.
            win.frame->events().notify(std::string(KRUi::Frame::DragStarted));
            win.run();
        }
        // After the early release the clock runs on for another second, 1.5 in total. This shows
        // that the release cancelled the press and that the editor is not merely late.
        if (c.held < 1) {
            win.driver.run(c.held);
            win.release(at);
            win.run();
            win.driver.run(1.0);
        } else {
            // The button stays down until after the checks, as the editor has to open while it is
            // held and not at the release.
            win.driver.run(c.held);
        }
        EXPECT_EQ(view->activeEditor() != nullptr, c.opens);
        EXPECT_FALSE(table->pressing());
        if (c.opens) win.shot("edittable-long-press");
        win.release(at);
        win.run();
    }
}

TEST_F(EditTable, SortsByAColumnsOwnOrder) {
    struct Case {
        unsigned long column;
        KRUi::RowSorter::Key key;
        std::vector<std::string> shown;
    } const cases[] = {
        {0, KRUi::RowSorter::Ascending, {"-2", "4", "9"}},
        {0, KRUi::RowSorter::Descending, {"9", "4", "-2"}},
        {0, KRUi::RowSorter::None, {"4", "-2", "9"}},
    };
    for (Case const& c : cases) {
        table->key(c.column, c.key);
        EXPECT_EQ(column(0), c.shown) << c.key;
    }
    // The column compares values of its own type, Semitones. Plain ints are refused with an
    // exception, not converted.
    EXPECT_THROW(table->column(0).compare(KRUi::Value(1), KRUi::Value(2)), std::bad_cast);
    // Sorted rows stay sorted when an edit changes the sort column.
    table->key(0, KRUi::RowSorter::Ascending);
    slot.regions.insert(slot.program().groups.front()->regions[0], true);
    // The cell's row is a model row. Row 0 is the region with shift 4, although the sorted view
    // shows it second, so 4 becomes -50 and -2 stays. Taken as a view row, it would have given
    // -50, 4, 9.
    table->value(KRUi::Value(QX::Semitones(-50)), KRUi::Cell(0, 0));
    EXPECT_EQ(column(0), (std::vector<std::string>{"-50", "-2", "9"}));
}

TEST_F(EditTable, CellsRenderDisabledAndBooleanValues) {
    // The reference keeps the table alive while its methods below get it as a plain object.
    auto const keep = KRLib::make_ref<KRUi::Table>(table, nullptr, nullptr, table, nullptr, KRUi::StyleFlags(0));
    KRUi::Table& view = *keep;
    // Cells are written as column, then row: this is Tune in the second row, the one region that
    // is muted. A component comes back even though no editing was asked for, as the cell is not
    // drawn as ordinary text.
    auto dash = table->editorComponent(view, table->value(KRUi::Cell(2, 1)), KRUi::Cell(2, 1), false);
    ASSERT_TRUE(dash) << "a muted region's tune is not enabled";
    EXPECT_FALSE(table->editable(KRUi::Cell(2, 1)));
    EXPECT_TRUE(table->editable(KRUi::Cell(2, 0)));
    auto box = table->editorComponent(view, table->value(KRUi::Cell(1, 1)), KRUi::Cell(1, 1), false);
    ASSERT_TRUE(box);
    EXPECT_NE(dynamic_cast<KRUi::Checkbox*>(box.get()), nullptr);
    EXPECT_FALSE(table->editorComponent(view, table->value(KRUi::Cell(0, 0)), KRUi::Cell(0, 0), false))
        << "a number is drawn as text";
    // The last argument asks for an editor instead of a component for drawing. The same column
    // gave a checkbox above, but it has no widget to edit with.
    EXPECT_FALSE(table->editorComponent(view, KRUi::Value(), KRUi::Cell(1, 0), true)) << "no widget, no editor";
    EXPECT_FALSE(table->editable(KRUi::Cell(1, 0))) << "a column without a setter is read-only";
    // A single press is left to the selection; the same press marked as a double click opens the
    // editor.
    EXPECT_FALSE(
        table->shouldEdit(view, KRUi::Cell(0, 0), KRUi::ButtonState{KRUi::LeftButton, KRUi::MouseButton::Left}));
    EXPECT_TRUE(table->shouldEdit(view, KRUi::Cell(0, 0),
                                  KRUi::ButtonState{KRUi::LeftButton | KRUi::DoubleClick, KRUi::MouseButton::Left}));
}

TEST_F(EditTable, RowsFollowTheSelectionAndEditsMadeElsewhere) {
    std::vector<std::string> heard;
    // The base class is named to pick the listeners of the table model. Each event is noted as its
    // code and row, with " all" when the row is the largest unsigned long.
    KRLib::notification_registration r = table->KRUi::TableModel::listeners().add([&](KRUi::TableModelEvent const& e) {
        heard.push_back(KRUi::Event::name(e.code) + (e.cell.y == ~0ul ? " all" : " " + std::to_string(e.cell.y)));
    });
    auto& groups = slot.program().groups;
    struct Step {
        char const* what;
        std::function<void()> act;
        std::vector<std::string> heard;
        KRUi::Row rows;
    };
    // The steps depend on each other: the third needs the first group shown again by the second,
    // and the fourth undoes the edit of the third. The row counts show which group is visible, 1
    // for the second and 3 for the first.
    std::vector<Step> const steps = {
        {"another group shows its regions", [&] { slot.groups.insert(groups[1], true); }, {"TABLSTRC all"}, 1},
        {"back to the first", [&] { slot.groups.insert(groups[0], true); }, {"TABLSTRC all"}, 3},
        {"an edit of a selected region refreshes its row",
         [&] {
             slot.regions.insert(groups[0]->regions[2], true);
             // Drops what choosing the region sent, so that the list below holds the events of the
             // edit alone.
             heard.clear();
             QX::Ui::Editing edit(slot, State::Region);
             groups[0]->regions[2]->shift = 1;
         },
         {"TABLCHNG 2", "TABLCHNG 2", "TABLCHNG 2", "TABLCHNG 2"}, // one per event of the edit
         3},
        {"undo refreshes every row", [&] { ed.queue().undo(); }, {"TABLCHNG all"}, 3},
    };
    for (Step const& s : steps) {
        SCOPED_TRACE(s.what);
        heard.clear();
        s.act();
        EXPECT_EQ(heard, s.heard);
        EXPECT_EQ(table->rows(), s.rows);
    }
}

TEST(SelectionList, RenamingAProgramIsOneUndoStep) {
    EditorRig rig;
    Editor& ed = rig.editor();
    SlotEditor slot(ed, rig.bank().current->slots.front());
    auto names = QX::Ui::program_names(slot);
    ASSERT_EQ(names->rows(), rig.bank().programs.size());
    EXPECT_EQ(names->value(0).text(), "Sines");
    EXPECT_EQ(names->value(1).text(), "Second");
    // The row count itself is the first index out of range.
    EXPECT_THROW(names->value(names->rows()), std::out_of_range);
    std::size_t const steps = ed.queue().size();
    names->value(KRUi::Value(std::string("Bells")), 0);
    EXPECT_EQ(rig.bank().programs.front()->name, "Bells");
    EXPECT_EQ(ed.queue().size(), steps + 1);
    ed.queue().undo();
    EXPECT_EQ(rig.bank().programs.front()->name, "Sines");

    // A row that is not the selected program (a load moved the selection
    // while its name was typed) is renamed in a step of its own too.
    slot.programs.insert_at(0, true);
    // Program 0 is selected while row 1 is renamed. The name must go to the row given, not to the
    // selection.
    names->value(KRUi::Value(std::string("Strings")), 1);
    EXPECT_EQ(rig.bank().programs[1]->name, "Strings");
    // The count is again one above the start: the first rename was undone, and this step takes its
    // place.
    EXPECT_EQ(ed.queue().size(), steps + 1);
    ed.queue().undo();
    EXPECT_EQ(rig.bank().programs[1]->name, "Second");

    int structure = 0;
    KRLib::notification_registration r = names->listeners().add(
        [&](KRUi::ListModelEvent const& e) { structure += e.code == KRUi::ListModel::StructureChanged; });
    // Choosing another performance leaves the bank's programs as they were, so the name list may
    // hear of a new selection but not of a new structure.
    ed.perfs().insert(rig.bank().performances.back(), true);
    EXPECT_EQ(structure, 0) << "a mere selection change is not a new list";
}

} // namespace

// A cell's text field commits as it closes, also when another row was
// chosen elsewhere while it was typed in: the text lands in the row it was
// typed for, as a step of that row.
TEST_F(EditTable, TextTypedIntoACellWhileAnotherRowIsChosenIsAStepOfItsRow) {
    auto& regions = slot.program().groups.front()->regions;
    WidgetWindow win{KRUi::Point(260, 140)};
    auto view = KRLib::make_ref<KRUi::Table>(table, nullptr, nullptr, table, nullptr, KRUi::StyleFlags(0x4023));
    view->fixedRowHeight = true;
    view->sorter(table);
    win.put(KRLib::make_ref<KRUi::ScrollPane>(view, 0x3 | 0x2000), KRUi::Rect(10, 10, 250, 130));
    win.open();
    win.run();
    // Gives the point to click for a cell. No sort key is set in this test, so the rows on screen
    // match the indices of the regions.
    auto at = [&](KRUi::Cell c) {
        return view->localToFrame(view->cellRect(c).center() + view->area().topLeft());
    };
    int const before = regions[2]->tune;
    std::uint32_t const count = regions[2]->modcount();
    win.click(at(KRUi::Cell(2, 2)));
    win.click(at(KRUi::Cell(2, 2)), 0, appkit::Driver::Left, 2);
    win.run();
    ASSERT_NE(view->activeEditor(), nullptr);
    // The digit stays in the open field for now; the region does not get it until the field
    // closes.
    for (char16_t ch : std::u16string(u"7")) win.key(ch);
    win.run();
    // Another view chooses a row; the click then closes the field.
    slot.regions.insert_at(0, true);
    // Clicking another cell closes the field and so commits the text. By then row 0 is the
    // selected one, and a commit that followed the selection would give its region the 7.
    win.click(at(KRUi::Cell(0, 0)));
    win.run();
    ASSERT_EQ(regions[2]->tune, 7);
    EXPECT_GT(regions[2]->modcount(), count) << "the region is one to save";
    EXPECT_EQ(std::vector<std::size_t>(slot.regions.begin(), slot.regions.end()), std::vector<std::size_t>{0})
        << "the row chosen stays the one selected";
    ASSERT_TRUE(ed.queue().hasUndo());
    // The change has to be a step of the third region for undo to bring its old tune back, even
    // though another region is selected.
    ed.queue().undo();
    EXPECT_EQ(regions[2]->tune, before);
}
