// Lists driven as a user drives them: clicks with and without Shift and
// Command, keys, select all, drops onto rows; their geometry, view state
// and pictures.
#include "tests/support/widgetwindow.h"
#include "ui/list.h"
#include "ui/textedit.h"
#include "ui/modeladaptors.h"
#include "ui/transferhandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KRUi;

namespace {

using Names = ListModelAdaptor<std::vector<std::string>>;

// Eleven names, so the last row is 10. The tests rely on both the count and the places: Hat is row
// 2, Tom row 3, Crash row 4 and Ride row 5.
std::vector<std::string> drums() { return {"Kick", "Snare", "Hat", "Tom", "Crash", "Ride", "Clap", "Rim", "Cowbell", "Shaker", "Conga"}; }

// An open window with one list in it. The model is declared before the list because the list is
// built from it. The constructor returns only after the window has run once, so that row
// rectangles can be asked for at once.
struct ListSetup {
    WidgetWindow win{Point(200, 320)};
    std::shared_ptr<Names> model;
    KRLib::Ref<List> list;
    Rect area{10, 10, 190, 310};
    explicit ListSetup(std::vector<std::string> items = drums(), StyleFlags flags = 0,
                       std::shared_ptr<List::CellEditor> editor = nullptr)
        : model(std::make_shared<Names>(std::move(items))),
          list(KRLib::make_ref<List>(model, nullptr, std::move(editor), 0, flags)) {
        list->fixedRowHeight = true;
        win.put(list, area);
        win.open();
        win.run();
    }
    // A point in the frame's coordinates, halfway down the row and 20 from its left edge, plus dx.
    // rowRect counts from the list's own corner, so that corner is added before the conversion.
    Point row(Row r, double dx = 0) const {
        Rect const rr = list->rowRect(r);
        return list->localToFrame(Point(rr.left + 20 + dx, rr.center().y) + list->area().topLeft());
    }
    // Looks only at rows the model has, in rising order. A selected row past the end would not
    // show up here.
    std::vector<Row> selectedRows() const {
        std::vector<Row> v;
        for (Row r = 0; r < model->rows(); ++r)
            if (list->selected(r)) v.push_back(r);
        return v;
    }
    Row anchor() const { return list->selection()->lastSelected(); }
    void key(char16_t ch, unsigned short code, NSUInteger mods = 0) {
        win.key(ch, code, mods);
        win.run();
    }
};

using Rows = std::vector<Row>;

} // namespace

// Each gesture must log one change between one begin and one end, whatever the number of rows it
// alters. take() also empties the log, so every check sees only what came after the last one.
TEST(List, ClicksSelectWithShiftAndCommandInsideEditBrackets) {
    ListSetup s;
    EditLog log(*s.list);
    s.win.click(s.row(1));
    s.win.run();
    EXPECT_EQ(s.selectedRows(), Rows{1});
    EXPECT_EQ(log.take(), "BCE");
    EXPECT_TRUE(s.list->hasFocus());

    s.win.click(s.row(4), NSEventModifierFlagShift);
    s.win.run();
    EXPECT_EQ(s.selectedRows(), (Rows{1, 2, 3, 4}));
    EXPECT_EQ(s.anchor(), 4u);
    EXPECT_EQ(log.take(), "BCE");

    s.win.click(s.row(2), NSEventModifierFlagCommand);
    s.win.run();
    EXPECT_EQ(s.selectedRows(), (Rows{1, 3, 4}));
    log.take();

    // Pressing a row of a selection of several keeps it until the release.
    s.win.press(s.row(3));
    s.win.run();
    EXPECT_EQ(s.selectedRows(), (Rows{1, 3, 4}));
    s.win.release(s.row(3));
    s.win.run();
    EXPECT_EQ(s.selectedRows(), Rows{3});
    // Press and release together make one bracket, though the selection changes only at the
    // release.
    EXPECT_EQ(log.take(), "BCE");

    // Below the last row nothing is hit.
    Point const below = s.list->localToFrame(Point(30, s.list->rowRect(10).bottom + 5) + s.list->area().topLeft());
    s.win.click(below);
    s.win.run();
    EXPECT_EQ(s.selectedRows(), Rows{3});
}

// Starts with rows 2 to 8 selected and the anchor at 2. A click inside the run moves the anchored
// end: 5 leaves 5 to 8. A click outside makes the run longer: 10 gives 2 to 10, and 0 gives 0 to
// 8. The clicked row is the new anchor each time.
TEST(List, ShiftClickRangesFollowTheAnchor) {
    struct Case {
        Row click;
        Rows expect;
        Row anchor;
    };
    for (Case const& c : {Case{5, {5, 6, 7, 8}, 5}, Case{10, {2, 3, 4, 5, 6, 7, 8, 9, 10}, 10}, Case{0, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0}}) {
        ListSetup s;
        s.list->selection()->select(8, ListSelectionModel::Replace);
        s.list->selection()->select(2, ListSelectionModel::Range);
        ASSERT_EQ(s.anchor(), 2u);
        s.win.click(s.row(c.click), NSEventModifierFlagShift);
        s.win.run();
        EXPECT_EQ(s.selectedRows(), c.expect) << "click " << c.click;
        EXPECT_EQ(s.anchor(), c.anchor);
    }
}

// With nothing selected Down starts at row 0, and Up on row 0 stays there. Steps go from the
// anchor. Shift keeps the run: from row 4, Shift and Home select 0 to 4 and leave the anchor at 0.
TEST(List, KeysStepTheSelectionAndSelectAll) {
    ListSetup s;
    s.list->takeFocus();
    EditLog log(*s.list);
    s.key(NSDownArrowFunctionKey, 125);
    EXPECT_EQ(s.selectedRows(), Rows{0});
    EXPECT_EQ(log.take(), "BCE");
    s.key(NSUpArrowFunctionKey, 126);
    EXPECT_EQ(s.selectedRows(), Rows{0});
    s.key(NSEndFunctionKey, 119);
    EXPECT_EQ(s.selectedRows(), Rows{10});
    s.key(NSUpArrowFunctionKey, 126);
    s.key(NSUpArrowFunctionKey, 126);
    EXPECT_EQ(s.selectedRows(), Rows{8});
    s.key(NSDownArrowFunctionKey, 125, NSEventModifierFlagShift);
    EXPECT_EQ(s.selectedRows(), (Rows{8, 9}));
    s.key(NSHomeFunctionKey, 115);
    EXPECT_EQ(s.selectedRows(), Rows{0});
    for (int i = 0; i < 4; ++i) s.key(NSDownArrowFunctionKey, 125);
    EXPECT_EQ(s.selectedRows(), Rows{4});
    s.key(NSHomeFunctionKey, 115, NSEventModifierFlagShift);
    EXPECT_EQ(s.selectedRows(), (Rows{0, 1, 2, 3, 4}));
    EXPECT_EQ(s.anchor(), 0u);
    log.take();

    s.key(u'a', 0, NSEventModifierFlagCommand);
    EXPECT_EQ(s.selectedRows().size(), 11u);
    EXPECT_EQ(s.anchor(), 10u);
    // Select all makes two changes, but they share one bracket and so count as a single edit.
    EXPECT_EQ(log.take(), "BCCE");
}

TEST(List, PageKeysStepByTheVisibleRows) {
    ListSetup s;
    s.list->takeFocus();
    s.list->selection()->select(0, ListSelectionModel::Replace);
    s.key(NSPageDownFunctionKey, 121);
    // A page is the distance between the first and the last row in view. If the last row ends
    // above the list's bottom, rowAt gives NoRow, and std::min brings that down to row 10.
    Row const page = s.list->rowAt(Point(0, s.list->area().height() - 1)) - s.list->rowAt(Point());
    EXPECT_EQ(s.anchor(), std::min<Row>(page, 10));
    s.key(NSPageUpFunctionKey, 116);
    EXPECT_EQ(s.anchor(), 0u);
}

// Row r covers the heights from r * h up to but not including (r + 1) * h, so h itself belongs to
// row 1 and 3 * h is past the last of three rows.
TEST(List, FixedRowsAndMeasuredRowsPlaceAndHitRows) {
    ListSetup s({"a", "b", "c"});
    double const h = s.list->rowHeight();
    ASSERT_GT(h, 0);
    EXPECT_EQ(s.list->rowAt(Point(0, h - 1)), 0u);
    EXPECT_EQ(s.list->rowAt(Point(0, h)), 1u);
    EXPECT_EQ(s.list->rowAt(Point(0, 3 * h)), NoRow);
    EXPECT_EQ(s.list->minimalSize().y, 3 * h);
    s.model = std::make_shared<Names>(std::vector<std::string>{});
    auto empty = KRLib::make_ref<List>(s.model, nullptr, nullptr, 0, 0);
    empty->fixedRowHeight = true;
    s.win.put(empty, Rect(0, 0, 50, 50));
    s.win.run();
    // A list without rows still asks for the height of two, so it does not shrink to nothing.
    EXPECT_EQ(empty->minimalSize().y, 2 * empty->rowHeight());

    // Measured one by one, every row is its text's height.
    auto measured = KRLib::make_ref<List>(std::make_shared<Names>(std::vector<std::string>{"x", "y", "z"}), nullptr,
                                          nullptr, 0, 0);
    s.win.put(measured, Rect(0, 0, 50, 80));
    s.win.run();
    ASSERT_EQ(measured->rowBottoms().size(), 3u);
    double const b0 = measured->rowBottoms()[0];
    // Measured rows have the spacing between them, and a point just below the bottom of row 0
    // already counts as row 1.
    EXPECT_EQ(measured->rowRect(1).top, b0 + measured->spacing());
    EXPECT_EQ(measured->rowAt(Point(0, b0 + 0.5)), 1u);
    EXPECT_EQ(measured->minimalSize().y, measured->rowBottoms().back());
}

TEST(List, StructureChangesDropASelectionPastTheEnd) {
    // A model whose length can change at any time. It reports nothing by itself, so
    // structureChanged() must be called after each resize for the list to notice.
    struct Shrinking : ListModel {
        std::vector<std::string> items = drums();
        Value value(Row r) const override { return Value(items.at(r)); }
        Value defaultValue(Row) const override { return {}; }
        Row rows() const override { return items.size(); }
        bool editable(Row) const override { return false; }
        void value0(Value const&, Row) override {}
    };
    ListSetup s;
    auto m = std::make_shared<Shrinking>();
    auto list = KRLib::make_ref<List>(m, nullptr, nullptr, 0, 0);
    s.win.put(list, Rect(0, 0, 50, 50));
    list->selection()->select(9, ListSelectionModel::Replace);
    list->selection()->select(2, ListSelectionModel::Toggle);
    // Twelve rows still hold the selected rows 2 and 9, so the selection stays. Cut to five, row 9
    // is gone.
    m->items.resize(12);
    m->structureChanged();
    EXPECT_TRUE(list->selected(9));
    // Row 2 is still there, yet the whole selection goes.
    m->items.resize(5);
    m->structureChanged();
    EXPECT_TRUE(list->selection()->empty());
}

// The state is a chunk: four letters, a 32-bit payload length, then 64-bit values, first the
// selected rows and last the anchor. Rows 1 and 3 with the anchor 3 make 3 * 8 = 24 bytes after
// the 8 of the header.
TEST(List, ViewStateKeepsRowsAndAnchor) {
    ListSetup s;
    s.list->selection()->select(1, ListSelectionModel::Replace);
    s.list->selection()->select(3, ListSelectionModel::Toggle);
    std::vector<std::uint8_t> const blob = s.list->save_state();
    ASSERT_EQ(blob.size(), 8u + 24u);
    EXPECT_EQ(std::string(blob.begin(), blob.begin() + 4), "SELE");
    EXPECT_EQ(ViewChunks::getU32(&blob[4]), 24u);
    EXPECT_EQ(ViewChunks::getU64(&blob[8]), 1u);
    EXPECT_EQ(ViewChunks::getU64(&blob[16]), 3u);
    EXPECT_EQ(ViewChunks::getU64(&blob[24]), 3u);

    s.list->selection()->select(7, ListSelectionModel::Replace);
    s.list->restore_state(blob);
    EXPECT_EQ(s.selectedRows(), (Rows{1, 3}));
    EXPECT_EQ(s.anchor(), 3u);

    // A truncated chunk restores its whole values only; an empty one clears.
    std::vector<std::uint8_t> cut(blob.begin(), blob.begin() + 8 + 12);
    s.list->restore_state(cut);
    EXPECT_EQ(s.selectedRows(), Rows{1});
    s.list->selection()->clear();
    auto const none = s.list->save_state();
    // An empty selection saves the header alone, without an anchor.
    EXPECT_EQ(none.size(), 8u);
}

TEST(List, ViewStateDropsRowsTheModelDoesNotHave) {
    // A stored state from a longer list, or a damaged one: rows far past the
    // eleven rows of the list, one of them last and so the anchor.
    std::vector<std::uint8_t> payload;
    // Row 11 is the first one that does not exist. NoRow - 1 comes last and so stands for the
    // anchor; once it is dropped, the last row that was kept, 7, takes its place.
    for (Row r : {Row(3), Row(11), Row(1) << 40, Row(7), NoRow - 1}) ViewChunks::putU64(payload, r);
    std::vector<std::uint8_t> blob;
    ViewChunks::put(blob, "SELE", payload);
    ListSetup s;
    s.list->restore_state(blob);
    // Asked of the selection model itself, because selectedRows() cannot see rows past the end.
    ASSERT_LT(s.list->selection()->highSelected(), s.model->rows());
    EXPECT_EQ(s.selectedRows(), (Rows{3, 7}));
    EXPECT_EQ(s.anchor(), 7u);
    // Shift-click makes its run among the list's rows, and the state saves
    // the three rows and the anchor.
    s.win.click(s.row(5), NSEventModifierFlagShift);
    s.win.run();
    EXPECT_EQ(s.selectedRows(), (Rows{3, 4, 5}));
    EXPECT_EQ(s.list->save_state().size(), 8u + 4 * 8u);
}

TEST(List, PictureShowsTheSelectedRowHighlighted) {
    ListSetup s;
    s.win.click(s.row(2));
    s.win.run();
    TestImage const img = s.win.shot("list-selected-row");
    // Right of the texts the rows show only their backgrounds.
    Point const sel = s.row(2, 120), plain = s.row(5, 120);
    // Both points lie 140 from the left edge of their rows, past the texts, so only the
    // backgrounds are compared.
    Rgba const a = img.at(int(sel.x), int(sel.y)), b = img.at(int(plain.x), int(plain.y));
    EXPECT_FALSE(nearColor(a, b, 10)) << "selected and plain rows look alike";
    // The focused list's highlight is the light blue of active selections.
    EXPECT_GT(int(a.b), int(a.r) + 10);
    // The texts are drawn.
    Rect const text = s.list->rowRect(5).offset(s.list->localToFrame(s.list->area().topLeft()));
    EXPECT_GT(countPixels(img, Rect(text.left, text.top, text.left + 60, text.bottom), isInk), 5);

    // Without the focus the row stays selected, but its highlight turns from blue to a light grey.
    s.list->releaseFocus();
    s.win.run();
    TestImage const idle = s.win.shot("list-selected-row-unfocused");
    EXPECT_TRUE(nearColor(idle.at(int(sel.x), int(sel.y)), Rgba{217, 217, 217, 255}, 12));
}

namespace {

// Takes dropped text onto a row, as an owner's handler does.
struct RowDrop : List::ListTransferHandler {
    // Mutable because import is const. NoRow remains if a drop comes without a row.
    mutable Row droppedOn = NoRow;
    mutable std::string text;
    Transfer supports(TransferSupport& d) const override {
        return d.transferable && d.transferable->supports(DataFlavour::text()) ? Transfer::Copy : Transfer::None;
    }
    // The row travels as the payload of the drop location and is taken only if it really is a Row.
    // The cast of the text throws for any other type, so this counts on supports() having found
    // text first.
    Transfer import(TransferSupport& d) const override {
        if (d.location)
            if (auto const* r = std::any_cast<Row>(&d.location->payload)) droppedOn = *r;
        text = std::any_cast<std::string>(d.transferable->data(DataFlavour::text()));
        return Transfer::Copy;
    }
};

// Builds what the driver puts on the drag: one pasteboard type with the text packed by the same
// flavour that the handler later reads.
std::vector<std::pair<std::string, std::string>> textDrag(std::string const& t) {
    Bytes const b = DataFlavour::text().pack(t);
    return {{"public.utf8-plain-text", std::string(b.begin(), b.end())}};
}

} // namespace

TEST(List, DropsLandOnTheRowUnderThePointer) {
    ListSetup s;
    KRLib::Ref<RowDrop> handler(new RowDrop);
    s.list->transferHandler(handler);
    s.win.driver.beginDrag(textDrag("Cymbal"));
    // Two points side by side in one row, so the drag moves while its target stays row 3.
    s.win.driver.dragOver(s.win.window, NSMakePoint(s.row(3).x, s.row(3).y));
    s.win.driver.dragOver(s.win.window, NSMakePoint(s.row(3).x + 1, s.row(3).y));
    s.win.run();
    EXPECT_EQ(s.list->dropCell(), 3u);
    TestImage const img = s.win.shot("list-drop-row");
    Rect const r = s.list->rowRect(3).offset(s.list->localToFrame(s.list->area().topLeft()));
    Rect const other = s.list->rowRect(6).offset(s.list->localToFrame(s.list->area().topLeft()));
    auto grey = [](Rgba p) { return nearColor(p, Rgba{128, 128, 128, 255}, 40); };
    // Counts grey pixels in the top two lines of the row, from 60 on so that no text is caught.
    // The same strip of row 6 must have none, which shows that the grey belongs to the drop row
    // alone.
    int const edge = countPixels(img, Rect(r.left + 60, r.top, r.right - 2, r.top + 2), grey);
    int const none = countPixels(img, Rect(other.left + 60, other.top, other.right - 2, other.top + 2), grey);
    EXPECT_GT(edge, 20) << "the drop row carries the dashed frame";
    EXPECT_EQ(none, 0);
    s.win.driver.dragOver(s.win.window, NSMakePoint(s.row(5).x, s.row(5).y));
    s.win.run();
    EXPECT_EQ(s.list->dropCell(), 5u);
    s.win.driver.dragDrop();
    s.win.run();
    EXPECT_EQ(handler->droppedOn, 5u);
    EXPECT_EQ(handler->text, "Cymbal");
    // The drop clears the mark; otherwise the frame would stay on row 5.
    EXPECT_EQ(s.list->dropCell(), NoRow);
}

// A list that was given no handler uses the shared one. No row is marked during the drag, and the
// drop itself answers 0.
TEST(List, TheSharedHandlerRefusesDrops) {
    ListSetup s;
    EXPECT_EQ(s.list->transferHandler().get(), List::list_transfer_handler.get());
    s.win.driver.beginDrag(textDrag("Cymbal"));
    s.win.driver.dragOver(s.win.window, NSMakePoint(s.row(3).x, s.row(3).y));
    s.win.driver.dragOver(s.win.window, NSMakePoint(s.row(3).x + 1, s.row(3).y));
    s.win.run();
    EXPECT_EQ(s.list->dropCell(), NoRow);
    EXPECT_EQ(s.win.driver.dragDrop(), 0u);
}

TEST(List, DoubleClickEditsInPlaceReturnCommitsEscapeCancels) {
    ListSetup s(drums(), ListFlag::DoubleClick);
    s.win.click(s.row(2));
    s.win.run();
    EXPECT_EQ(s.list->activeEditor(), nullptr) << "a single click only selects";
    s.win.click(s.row(2), 0, appkit::Driver::Left, 2);
    s.win.run();
    auto* field = dynamic_cast<TextField*>(s.list->activeEditor());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(s.list->editCell(), 2u);
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->area(), s.list->cellRect(2));
    EXPECT_EQ(field->text(), "Hat");
    // The commit below gives "Hihat" and not "HatHihat", so typing replaces the old text as a
    // whole.
    s.win.driver.type(s.win.window, "Hihat");
    s.win.run();
    s.win.shot("list-editing-row");
    EXPECT_EQ(s.model->items()[2], "Hat") << "nothing reaches the model before the commit";
    s.win.key(u'\r', 36);
    s.win.run();
    EXPECT_EQ(s.model->items()[2], "Hihat");
    EXPECT_EQ(s.list->activeEditor(), nullptr);
    EXPECT_EQ(s.list->editCell(), NoRow);

    // Escape drops the edit.
    s.win.click(s.row(4));
    s.win.click(s.row(4), 0, appkit::Driver::Left, 2);
    s.win.run();
    ASSERT_NE(s.list->activeEditor(), nullptr);
    s.win.driver.type(s.win.window, "Splash");
    s.win.key(0x1b, 53);
    s.win.run();
    EXPECT_EQ(s.model->items()[4], "Crash");
    EXPECT_EQ(s.list->activeEditor(), nullptr);

    // Pressing another row closes the editor, committing what was typed.
    s.win.click(s.row(5), 0, appkit::Driver::Left, 2);
    s.win.run();
    ASSERT_NE(s.list->activeEditor(), nullptr);
    s.win.driver.type(s.win.window, "Bell");
    // The same click that ends the edit also selects the row it hits: "Bell" goes into row 5 and
    // row 7 is selected.
    s.win.click(s.row(7));
    s.win.run();
    EXPECT_EQ(s.list->activeEditor(), nullptr);
    EXPECT_EQ(s.model->items()[5], "Bell");
    EXPECT_EQ(s.selectedRows(), Rows{7});
}

TEST(List, WithoutEditingFlagsOrEditableRowsNothingEdits) {
    struct Case {
        StyleFlags flags;
        NSUInteger mods;
        NSInteger clicks;
        bool edits;
    };
    // Each flag allows its own gesture only: ShiftClick edits on one click with Shift but not on a
    // plain double click, and ReadOnly overrules DoubleClick.
    for (Case const& c : {Case{0, 0, 2, false}, Case{ListFlag::ShiftClick, NSEventModifierFlagShift, 1, true},
                          Case{ListFlag::ShiftClick, 0, 2, false},
                          Case{ListFlag::DoubleClick | ListFlag::ReadOnly, 0, 2, false}}) {
        ListSetup s(drums(), c.flags);
        s.win.click(s.row(1));
        s.win.click(s.row(1), c.mods, appkit::Driver::Left, c.clicks);
        s.win.run();
        EXPECT_EQ(s.list->activeEditor() != nullptr, c.edits) << std::hex << c.flags;
    }
    // A constant container is never editable.
    std::vector<std::string> const fixed{"a", "b"};
    // The adaptor is made for a reference to a const vector, so the vector has to live as long as
    // the model.
    auto m = std::make_shared<ListModelAdaptor<std::vector<std::string> const&>>(fixed);
    auto l = KRLib::make_ref<List>(m, nullptr, nullptr, 0, ListFlag::DoubleClick);
    EXPECT_FALSE(l->editable(*l, 0));
}

namespace {

struct RedBox : Component {
    Point minimalSize() const override { return {40, 12}; }
    void paintComponent(Graphics& g) override {
        g.fillColor(Color(220, 30, 30, 255));
        g.drawRect(Rect(Point(), area().size()), Filled);
    }
};

// Shows the row "Tom" as a red box, every other row as its text.
struct Swatches : List::CellEditor {
    bool editable(List&, Row) const override { return false; }
    bool shouldEdit(List&, Row, ButtonState const&) const override { return false; }
    // An empty reference means that the row has no component and is drawn as text. The choice goes
    // by the value, so the box follows "Tom" wherever that row lies.
    KRLib::Ref<Component> editorComponent(List&, Value const& v, Row, bool) override {
        if (v.text() != "Tom") return {};
        return KRLib::make_ref<RedBox>();
    }
};

} // namespace

TEST(List, HoveredRowsShowTheOverHighlightAndTheCellEditorsComponents) {
    ListSetup s(drums(), 0, std::make_shared<Swatches>());
    TestImage const before = s.win.shot("list-cell-components");
    Point const tom = s.row(3);
    EXPECT_TRUE(nearColor(before.at(int(tom.x), int(tom.y)), Rgba{220, 30, 30, 255}, 20));

    s.win.move(s.row(3));
    s.win.run();
    EXPECT_EQ(s.list->mouseCell(), 3u);
    // Only the row under the pointer has its component in place as a live one. Row 6 has none, so
    // the pointer there is null, while Tom's red box is still painted in the next picture.
    EXPECT_NE(s.list->mouseViewComponent(), nullptr) << "the hovered row's component is shown live";
    s.win.move(s.row(6));
    s.win.run();
    EXPECT_EQ(s.list->mouseCell(), 6u);
    EXPECT_EQ(s.list->mouseViewComponent(), nullptr);
    TestImage const over = s.win.shot("list-hovered-row");
    Point const hovered = s.row(6, 120), plain = s.row(8, 120);
    EXPECT_FALSE(nearColor(over.at(int(hovered.x), int(hovered.y)), over.at(int(plain.x), int(plain.y)), 6))
        << "the row under the pointer carries the over highlight";
    EXPECT_TRUE(nearColor(over.at(int(tom.x), int(tom.y)), Rgba{220, 30, 30, 255}, 20));
    s.win.leave();
    s.win.run();
    EXPECT_EQ(s.list->mouseCell(), NoRow);
}
