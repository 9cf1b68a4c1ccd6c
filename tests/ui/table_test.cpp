// Tables driven as a user drives them: selecting rows, columns and cells,
// sorting by clicks on the header, resizing columns by their edges within
// their minimum widths, type-ahead, fitting to the width, and view state.
#include "tests/support/widgetwindow.h"
#include "ui/dropdown.h"
#include "ui/listmodelsearch.h"
#include "ui/skin/skin.h"
#include "ui/modeltimer.h"
#include "ui/scrollbar.h"
#include "ui/scrollpane.h"
#include "ui/table.h"
#include "ui/textedit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <cmath>
#include <limits>
#include <vector>

using namespace KRUi;

namespace {

struct Grid : TableModel {
    std::vector<std::vector<std::string>> cells;
    std::vector<std::string> names;
    Grid(std::vector<std::string> n, std::vector<std::vector<std::string>> c) : cells(std::move(c)), names(std::move(n)) {}
    using TableModel::value;
    Value value(Cell c) const override { return Value(cells.at(c.y).at(c.x)); }
    Value defaultValue(Cell) const override { return {}; }
    unsigned long rows() const override { return static_cast<unsigned long>(cells.size()); }
    unsigned long columns() const override { return static_cast<unsigned long>(names.size()); }
    Value columnName(unsigned long c) const override { return Value(names.at(c)); }
    bool editable(Cell) const override { return true; }
    void value0(Value const& v, Cell c) override { cells.at(c.y).at(c.x) = v.text(); }
};

std::shared_ptr<Grid> kit() {
    return std::make_shared<Grid>(std::vector<std::string>{"Name", "Note", "Kit"},
                                  std::vector<std::vector<std::string>>{{"Snare", "38", "Rock"},
                                                                        {"Kick", "36", "Jazz"},
                                                                        {"Hat", "42", "Rock"},
                                                                        {"Tom", "45", "Jazz"},
                                                                        {"Crash", "49", "Funk"}});
}

struct Columns : TableColumnModel {
    std::vector<TableColumn> cols;
    std::shared_ptr<ListSelectionModel> sel = std::make_shared<ListSelection>();
    std::size_t columns() const override { return cols.size(); }
    TableColumn const& column(std::size_t i) const override { return cols.at(i); }
    void remove(TableColumn const&) const override {}
    void add(TableColumn c) override { cols.push_back(std::move(c)); }
    void resize(std::size_t i, double w) override { cols.at(i).width = w; }
    std::shared_ptr<ListSelectionModel> const& selection() const override { return sel; }
};

constexpr StyleFlags EditorTable = 0x4023;

struct TableSetup {
    WidgetWindow win{Point(320, 220)};
    std::shared_ptr<Grid> model;
    std::shared_ptr<TableColumnModel> columns;
    KRLib::Ref<Table> table;
    ScrollPane* pane = nullptr;
    explicit TableSetup(StyleFlags flags = EditorTable, std::shared_ptr<TableColumnModel> cols = nullptr,
                        bool rowsOnly = false, std::shared_ptr<Grid> m = kit(),
                        std::shared_ptr<Table::CellEditor> editor = nullptr)
        : model(std::move(m)), columns(std::move(cols)) {
        table = KRLib::make_ref<Table>(model, columns, nullptr, std::move(editor), nullptr, flags);
        table->fixedRowHeight = true;
        if (rowsOnly) table->columnSelection = false;
        pane = &win.put(KRLib::make_ref<ScrollPane>(table, 0x3 | 0x2000), Rect(10, 10, 310, 210));
        win.open();
        win.run();
        win.shot("table-warmup");
    }
    Point cell(unsigned long col, unsigned long row) const {
        Rect const r = table->cellRect(Cell(col, row));
        return table->localToFrame(r.center() + table->area().topLeft());
    }
    // A point of the header at the table's x.
    Point head(double x) const {
        Component* h = table->header();
        return h->localToFrame(Point(x, h->area().height() / 2) + h->area().topLeft());
    }
    double right(unsigned long col) const { return table->cellRect(Cell(col, 0)).right; }
    double width(std::size_t col) const { return table->columnModel().column(col).width; }
    std::string text(unsigned long col, unsigned long viewRow) const {
        return table->value(table->remap(Cell(col, viewRow))).text();
    }
    std::vector<std::string> column(unsigned long col) const {
        std::vector<std::string> v;
        for (Row r = 0; r < table->rows(); ++r) v.push_back(text(col, static_cast<unsigned long>(r)));
        return v;
    }
};

using Strings = std::vector<std::string>;

} // namespace

TEST(Table, HeaderJoinsTheScrollPaneAndColumnsFillTheWidth) {
    TableSetup s;
    ASSERT_NE(s.table->header(), nullptr);
    EXPECT_EQ(s.pane->header(), s.table->header());
    double total = 0;
    for (std::size_t i = 0; i < 3; ++i) total += s.width(i);
    EXPECT_NEAR(total, s.table->area().width(), 0.01);
    EXPECT_EQ(s.table->packedWidth(), s.table->area().width());
}

TEST(Table, SelectionCoversCellsRowsOrColumns) {
    TableSetup s;
    s.win.click(s.cell(1, 2));
    s.win.run();
    EXPECT_TRUE(s.table->selected(Cell(1, 2)));
    EXPECT_FALSE(s.table->selected(Cell(0, 2)));
    EXPECT_FALSE(s.table->selected(Cell(1, 1)));
    // Right and Left walk the columns; Shift widens.
    s.win.key(NSRightArrowFunctionKey, 124);
    s.win.run();
    EXPECT_TRUE(s.table->selected(Cell(2, 2)));
    EXPECT_FALSE(s.table->selected(Cell(1, 2)));
    s.win.key(NSRightArrowFunctionKey, 124);
    s.win.run();
    EXPECT_TRUE(s.table->selected(Cell(2, 2))) << "past the last column the anchor stays";
    s.win.key(NSLeftArrowFunctionKey, 123, NSEventModifierFlagShift);
    s.win.run();
    EXPECT_TRUE(s.table->selected(Cell(1, 2)));
    EXPECT_TRUE(s.table->selected(Cell(2, 2)));
    // Down keeps the columns and moves the row.
    s.win.key(NSDownArrowFunctionKey, 125);
    s.win.run();
    EXPECT_FALSE(s.table->selected(Cell(1, 2)));
    EXPECT_TRUE(s.table->selected(Cell(1, 3)) || s.table->selected(Cell(2, 3)));
    // Shift-click spans a block of cells.
    s.win.click(s.cell(0, 0));
    s.win.run();
    s.win.click(s.cell(1, 1), NSEventModifierFlagShift);
    s.win.run();
    for (unsigned long c = 0; c < 3; ++c)
        for (unsigned long r = 0; r < 5; ++r)
            EXPECT_EQ(s.table->selected(Cell(c, r)), c <= 1 && r <= 1) << c << "," << r;

    // Rows only: a click selects the whole row; Command toggles rows.
    s.table->columnSelection = false;
    s.win.click(s.cell(1, 2));
    s.win.run();
    for (unsigned long c = 0; c < 3; ++c) EXPECT_TRUE(s.table->selected(Cell(c, 2)));
    s.win.click(s.cell(0, 4), NSEventModifierFlagCommand);
    s.win.run();
    EXPECT_TRUE(s.table->selected(Cell(2, 4)));
    EXPECT_TRUE(s.table->selected(Cell(2, 2)));
    s.table->takeFocus();
    s.win.key(u'a', 0, NSEventModifierFlagCommand);
    s.win.run();
    for (unsigned long r = 0; r < 5; ++r) EXPECT_TRUE(s.table->selected(Cell(0, r)));

    // Columns only: a column is selected whole.
    s.table->rowSelection = false;
    s.table->columnSelection = true;
    s.table->columnSelectionModel()->select(1, ListSelectionModel::Replace);
    EXPECT_TRUE(s.table->selected(Cell(1, 0)));
    EXPECT_TRUE(s.table->selected(Cell(1, 4)));
    EXPECT_FALSE(s.table->selected(Cell(0, 0)));
    EXPECT_EQ(s.table->selectionRect(Cell(1, 0)).height(), s.table->area().height());
}

TEST(Table, HeaderClicksCycleTheSortKeyAndMapViewRowsToTheModel) {
    TableSetup s;
    auto sorter = std::make_shared<DefaultRowSorter>(s.model);
    s.table->sorter(sorter);
    s.win.run();
    TestImage const unsorted = s.win.shot("table-unsorted");
    Rect const head = s.table->header()->area().offset(s.table->header()->localToFrame(Point()));
    double const left0 = head.left, left1 = head.left + s.table->cellRect(Cell(1, 0)).left;
    // The middle of a title: no resize edge there.
    s.win.click(s.head(s.table->cellRect(Cell(0, 0)).center().x));
    s.win.run();
    EXPECT_EQ(sorter->key(0), RowSorter::Ascending);
    EXPECT_EQ(sorter->primary(), 0u);
    EXPECT_EQ(s.column(0), (Strings{"Crash", "Hat", "Kick", "Snare", "Tom"}));
    EXPECT_EQ(sorter->view2model(0), 4u);
    EXPECT_EQ(sorter->model2view(0), 3u);

    // A click on a view row selects that view row; the model row follows.
    s.win.click(s.cell(0, 1));
    s.win.run();
    EXPECT_TRUE(s.table->selected(Cell(0, 1)));
    EXPECT_EQ(s.table->remap(Cell(0, 1)).y, 2u);
    EXPECT_EQ(s.text(1, 1), "42");

    TestImage const sorted = s.win.shot("table-sorted-ascending");
    auto grey = [](Rgba p) { return nearColor(p, Rgba{128, 128, 128, 255}, 30); };
    auto arrowPixels = [&](TestImage const& img, double left) {
        return countPixels(img, Rect(left, head.top, left + 8, head.bottom), grey);
    };
    EXPECT_GT(arrowPixels(sorted, left0), arrowPixels(unsorted, left0) + 3) << "the ascending arrow shows";
    EXPECT_EQ(arrowPixels(sorted, left1), arrowPixels(unsorted, left1)) << "an unsorted column shows none";
    // The selected row's highlight is painted in its cells.
    Point const sel = s.cell(0, 1), plain = s.cell(0, 3);
    EXPECT_FALSE(nearColor(sorted.at(int(sel.x) + 30, int(sel.y)), sorted.at(int(plain.x) + 30, int(plain.y)), 8));

    s.win.click(s.head(s.table->cellRect(Cell(0, 0)).center().x));
    s.win.run();
    EXPECT_EQ(sorter->key(0), RowSorter::Descending);
    EXPECT_EQ(s.column(0), (Strings{"Tom", "Snare", "Kick", "Hat", "Crash"}));
    TestImage const down = s.win.shot("table-sorted-descending");
    EXPECT_GT(arrowPixels(down, left0), arrowPixels(unsorted, left0) + 3);

    // A second column becomes the primary key; the first still breaks ties.
    s.win.click(s.head(s.table->cellRect(Cell(2, 0)).center().x));
    s.win.run();
    EXPECT_EQ(sorter->primary(), 2u);
    EXPECT_EQ(s.column(0), (Strings{"Crash", "Tom", "Kick", "Snare", "Hat"}));

    s.win.click(s.head(s.table->cellRect(Cell(0, 0)).center().x));
    s.win.run();
    EXPECT_EQ(sorter->key(0), RowSorter::None);
    EXPECT_EQ(s.column(0), (Strings{"Crash", "Kick", "Tom", "Snare", "Hat"}));
}

TEST(Table, HeaderEdgesResizeColumnsWithinTheirMinimumWidths) {
    auto cols = std::make_shared<Columns>();
    for (char const* t : {"Name", "Note", "Kit", "Group"}) cols->add(TableColumn{Value(t), 70, 30, 0, 0});
    cols->cols[2].minWidth = 60;
    auto wide = kit();
    for (auto& row : wide->cells) row.push_back("G");
    wide->names.push_back("Group");
    TableSetup s(EditorTable, cols, false, wide);
    // Whole widths make the arithmetic exact.
    for (std::size_t i = 0; i < 4; ++i) cols->resize(i, 70);
    s.win.run();
    Component* header = s.table->header();
    auto* h = dynamic_cast<Table::Header*>(header);
    ASSERT_NE(h, nullptr);

    double const edge = s.right(1);
    EXPECT_EQ(h->dragColumn(Point(edge - 2, 5)), 1u);
    EXPECT_EQ(h->dragColumn(Point(edge + 2, 5)), 1u);
    EXPECT_EQ(h->dragColumn(Point(edge - 20, 5)), Table::NoIndex);
    EXPECT_EQ(h->dragColumn(Point(s.right(3) - 1, 5)), Table::NoIndex) << "the outer right edge resizes nothing";
    EXPECT_EQ(h->dragColumn(Point(1, 5)), Table::NoIndex);

    // Wider by 10: column 2 gives the 10.
    s.win.press(s.head(edge));
    s.win.run();
    EXPECT_EQ(h->resizeColumn(), 1u);
    s.win.drag(s.head(edge + 10));
    s.win.run();
    EXPECT_EQ(s.width(1), 80);
    EXPECT_EQ(s.width(2), 60);
    EXPECT_EQ(s.width(3), 70);
    // Wider by 30 in all: column 2 stops at its minimum, column 3 gives the rest.
    s.win.drag(s.head(edge + 30));
    s.win.release(s.head(edge + 30));
    s.win.run();
    EXPECT_EQ(s.width(1), 100);
    EXPECT_EQ(s.width(2), 60);
    EXPECT_EQ(s.width(3), 50);
    EXPECT_EQ(h->resizeColumn(), Table::NoIndex);
    // Far wider: the later columns stop at their minimums, and the column
    // stops where they fill the fitted width.
    double const sp = s.table->spacing();
    s.win.press(s.head(s.right(1)));
    s.win.drag(s.head(s.right(1) + 150));
    s.win.release(s.head(s.right(1) + 150));
    s.win.run();
    EXPECT_EQ(s.width(2), 60);
    EXPECT_EQ(s.width(3), 30);
    EXPECT_NEAR(s.width(1), std::round(s.table->packedWidth() - 70 - 60 - 30 - 3 * sp), 0.5);
    // Narrower than the minimum stops at the minimum; the next column takes the rest.
    double const before = s.width(1);
    s.win.press(s.head(s.right(0)));
    s.win.drag(s.head(s.right(0) - 60));
    s.win.release(s.head(s.right(0) - 60));
    s.win.run();
    EXPECT_EQ(s.width(0), 30);
    EXPECT_EQ(s.width(1), before + 40);
    s.win.shot("table-resized-columns");
}

TEST(Table, PackShareTheWidthByTheColumnWidths) {
    WidgetWindow win{Point(620, 100)};
    auto cols = std::make_shared<Columns>();
    cols->add(TableColumn{Value("A"), 100, 0, 0, 0});
    cols->add(TableColumn{Value("B"), 300, 0, 0, 0});
    auto table = KRLib::make_ref<Table>(kit(), cols, nullptr, nullptr, nullptr, 0);
    win.put(table, Rect(10, 10, 610, 90));
    win.open();
    win.run();
    table->pack();
    EXPECT_EQ(cols->cols[0].width, 150);
    EXPECT_EQ(cols->cols[1].width, 450);
    cols->resize(0, 10);
    table->pack();
    EXPECT_EQ(cols->cols[0].width, 10) << "a second pack at the same width does nothing";
}

TEST(Table, TypingAheadSelectsTheFirstMatchingRow) {
    TableSetup s(EditorTable, nullptr, true);
    ListModelSearch search(s.table->selection(), s.model, 0);
    KRLib::notification_registration typed = s.table->keyEvents().add([&](KeyEvent& e) { search(e.code, e.key); });
    s.table->takeFocus();
    s.win.key(u't', 17);
    s.win.run();
    EXPECT_TRUE(s.table->selected(Cell(0, 3)));
    ModelTimer::advance(std::chrono::milliseconds(1000));
    s.win.key(u'c', 8);
    s.win.key(u'r', 15);
    s.win.run();
    EXPECT_TRUE(s.table->selected(Cell(0, 4))) << "Crash";
    EXPECT_FALSE(s.table->selected(Cell(0, 3)));
    typed.release();
    ModelTimer::advance(std::chrono::milliseconds(1000));
}

TEST(Table, ViewStateKeepsWidthsSortKeysAndSelection) {
    auto cols = std::make_shared<Columns>();
    cols->add(TableColumn{Value("Name"), 40.5, 20, 0, 0});
    cols->add(TableColumn{Value("Note"), 80, 20, 0, 0});
    WidgetWindow win{Point(200, 150)};
    auto model = kit();
    auto table = KRLib::make_ref<Table>(model, cols, nullptr, nullptr, nullptr, 0);
    table->columnSelection = false;
    win.put(table, Rect(10, 10, 190, 140));
    win.open();
    win.run();
    cols->resize(0, 40.5);
    cols->resize(1, 80);
    auto sorter = std::make_shared<DefaultRowSorter>(model);
    table->sorter(sorter);
    sorter->key(0, RowSorter::Ascending);
    sorter->key(1, RowSorter::Descending);
    table->selection()->select(3, ListSelectionModel::Replace);

    std::vector<std::uint8_t> const blob = table->save_state();
    ASSERT_EQ(blob.size(), 3u * 8 + 16 + 16 + 16);
    EXPECT_EQ(std::string(blob.begin(), blob.begin() + 4), "COLS");
    EXPECT_EQ(ViewChunks::getU32(&blob[4]), 16u);
    EXPECT_EQ(ViewChunks::getDouble(&blob[8]), 40.5);
    EXPECT_EQ(ViewChunks::getDouble(&blob[16]), 80);
    EXPECT_EQ(std::string(blob.begin() + 24, blob.begin() + 28), "SORT");
    EXPECT_EQ(ViewChunks::getU32(&blob[28]), 16u);
    std::vector<std::uint32_t> keys;
    for (int i = 0; i < 4; ++i) keys.push_back(ViewChunks::getU32(&blob[32 + 4 * i]));
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{1, 2, 0, 1}));
    EXPECT_EQ(std::string(blob.begin() + 48, blob.begin() + 52), "SELE");
    EXPECT_EQ(ViewChunks::getU64(&blob[56]), 0u);
    EXPECT_EQ(ViewChunks::getU64(&blob[64]), 3u);

    sorter->key(1, RowSorter::None);
    sorter->key(0, RowSorter::None);
    cols->resize(0, 99);
    table->selection()->clear();
    table->restore_state(blob);
    EXPECT_EQ(cols->cols[0].width, 40.5);
    EXPECT_EQ(sorter->primary(), 1u);
    EXPECT_EQ(sorter->key(1), RowSorter::Descending);
    EXPECT_EQ(sorter->key(0), RowSorter::Ascending);
    EXPECT_TRUE(table->selected(Cell(0, 3)));

    // Widths below a minimum come back as the minimum.
    std::vector<std::uint8_t> narrow;
    std::vector<std::uint8_t> payload;
    ViewChunks::putDouble(payload, 5);
    ViewChunks::put(narrow, "COLS", payload);
    table->restore_state(narrow);
    EXPECT_EQ(cols->cols[0].width, 20);
}

TEST(Table, RestoredWidthsThatAreNoNumbersOrEndlessLeaveTheColumnsAsTheyWere) {
    auto cols = std::make_shared<Columns>();
    cols->add(TableColumn{Value("Name"), 60, 0, 0, 0});
    cols->add(TableColumn{Value("Note"), 50, 20, 0, 0});
    cols->add(TableColumn{Value("Kit"), 40, 0, 0, 0});
    TableSetup s(EditorTable, cols);
    std::vector<double> const before{s.width(0), s.width(1), s.width(2)};
    std::vector<std::uint8_t> blob, payload;
    for (double w : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        ViewChunks::putDouble(payload, w);
    ViewChunks::put(blob, "COLS", payload);
    s.table->restore_state(blob);
    EXPECT_EQ(s.width(0), before[0]);
    EXPECT_EQ(s.width(1), before[1]);
    EXPECT_EQ(s.width(2), 0) << "below any minimum: the minimum, as a width of -1 is";
    // The table still lays out and hits its cells.
    s.win.frame->pack();
    s.win.run();
    EXPECT_EQ(s.table->cell(s.table->cellRect(Cell(1, 1)).center()).first, Cell(1, 1));
}

TEST(Table, RestoredSelectionDropsRowsAndColumnsTheModelLost) {
    TableSetup s;
    std::vector<std::uint8_t> blob, payload;
    for (auto [c, r] : {std::pair<std::uint64_t, std::uint64_t>{1, 2}, {0, 99}, {7, 1}, {2, 4}}) {
        ViewChunks::putU64(payload, c);
        ViewChunks::putU64(payload, r);
    }
    ViewChunks::put(blob, "SELE", payload);
    s.table->restore_state(blob);
    EXPECT_EQ(s.table->selection()->highSelected(), 4u);
    EXPECT_FALSE(s.table->selection()->isSelected(1));
    EXPECT_FALSE(s.table->selection()->isSelected(99));
    EXPECT_FALSE(s.table->columnSelectionModel()->isSelected(7));
    EXPECT_TRUE(s.table->selected(Cell(1, 2)));
    EXPECT_TRUE(s.table->selected(Cell(2, 4)));
    // Copying it now reads only cells that exist.
    auto t = Table::table_transfer_handler->create(s.table.get());
    ASSERT_NE(t, nullptr);
    // Rows {2, 4} by columns {1, 2}.
    EXPECT_EQ(std::any_cast<std::string>(t->data(DataFlavour::text())), "42\tRock\n\t\n49\tFunk");
}

TEST(Table, StructureChangeWithFewerRowsDropsTheSelection) {
    TableSetup s;
    s.table->selection()->select(4, ListSelectionModel::Replace);
    s.model->cells.resize(3);
    s.model->structureChanged();
    s.win.run();
    EXPECT_TRUE(s.table->selection()->empty());
    EXPECT_EQ(s.table->rows(), 3u);
    s.win.shot("table-after-shrinking");
}

TEST(Table, ASortedTableThatLosesRowsShowsTheRowsLeftInTheirOrder) {
    // Rows measured one by one, so the change reads every row at once.
    WidgetWindow win{Point(320, 220)};
    auto model = kit();
    auto table = KRLib::make_ref<Table>(model, nullptr, nullptr, nullptr, nullptr, EditorTable);
    auto sorter = std::make_shared<DefaultRowSorter>(model);
    table->sorter(sorter);
    sorter->key(0, RowSorter::Ascending); // Crash, Hat, Kick, Snare, Tom
    win.put(KRLib::make_ref<ScrollPane>(table, 0x3 | 0x2000), Rect(10, 10, 310, 210));
    win.open();
    win.run();
    model->cells.resize(2); // Snare, Kick
    try {
        model->structureChanged();
    } catch (std::exception const& e) {
        FAIL() << e.what();
    }
    win.run();
    win.shot("table-sorted-after-shrinking");
    ASSERT_EQ(table->rows(), 2u);
    EXPECT_EQ(table->value(table->remap(Cell(0, 0))).text(), "Kick");
    EXPECT_EQ(table->value(table->remap(Cell(0, 1))).text(), "Snare");
}

namespace {

// Shows the names as components that count their paints, as a file list
// shows an icon made from the entry of its row.
struct Painted : Component {
    int paints = 0;
    Point minimalSize() const override { return {40, 12}; }
    void paintComponent(Graphics&) override { ++paints; }
};
struct NameViews : Table::CellEditor {
    bool editable(Table&, Cell) const override { return false; }
    bool shouldEdit(Table&, Cell, ButtonState const&) const override { return false; }
    KRLib::Ref<Component> editorComponent(Table&, Value const&, Cell c, bool) override {
        if (c.x != 0) return {};
        return KRLib::make_ref<Painted>();
    }
};

} // namespace

// The hovered cell's component was made from a row of the old rows, which
// may be gone with what it shows.
TEST(Table, AStructureChangeDropsTheHoveredCellsComponent) {
    TableSetup s(EditorTable, nullptr, false, kit(), std::make_shared<NameViews>());
    s.win.move(s.cell(0, 1));
    s.win.run();
    KRLib::Ref<Component> const hovered(s.table->mouseViewComponent());
    ASSERT_NE(hovered.get(), nullptr);
    auto const& shown = dynamic_cast<Painted const&>(*hovered);

    s.model->cells = {{"Ride", "51", "Jazz"}, {"Clap", "39", "Funk"}};
    s.model->structureChanged();
    int const paints = shown.paints;
    s.table->invalid();
    s.win.run();
    s.win.shot("table-hovered-after-a-structure-change");
    EXPECT_NE(s.table->mouseViewComponent(), hovered.get());
    EXPECT_EQ(shown.paints, paints) << "the component of a row that went was painted again";
}

TEST(Table, InPlaceEditsWriteTheModelCellOfTheSortedRow) {
    TableSetup s;
    auto sorter = std::make_shared<DefaultRowSorter>(s.model);
    s.table->sorter(sorter);
    sorter->key(0, RowSorter::Ascending); // Crash, Hat, Kick, Snare, Tom
    s.win.run();
    s.win.click(s.cell(1, 2));
    s.win.click(s.cell(1, 2), 0, appkit::Driver::Left, 2);
    s.win.run();
    auto* field = dynamic_cast<TextField*>(s.table->activeEditor());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "36");
    Rect cellArea = s.table->cellRect(Cell(1, 2));
    double const inset = s.table->columnModel().column(1).inset;
    EXPECT_EQ(field->area(), Rect(cellArea.left + inset, cellArea.top, cellArea.right - inset, cellArea.bottom));
    s.win.driver.type(s.win.window, "35");
    s.win.shot("table-editing-cell");
    s.win.key(u'\r', 36);
    s.win.run();
    EXPECT_EQ(s.model->cells[1][1], "35") << "Kick is model row 1";
    EXPECT_EQ(s.table->activeEditor(), nullptr);

    // Escape leaves the cell as it was; a sort closes a running edit.
    s.win.click(s.cell(1, 0), 0, appkit::Driver::Left, 1);
    s.win.click(s.cell(1, 0), 0, appkit::Driver::Left, 2);
    s.win.run();
    ASSERT_NE(s.table->activeEditor(), nullptr);
    s.win.driver.type(s.win.window, "99");
    s.win.key(0x1b, 53);
    s.win.run();
    EXPECT_EQ(s.model->cells[4][1], "49");
    s.win.click(s.cell(1, 0), 0, appkit::Driver::Left, 2);
    s.win.run();
    ASSERT_NE(s.table->activeEditor(), nullptr);
    sorter->key(0, RowSorter::Descending);
    EXPECT_EQ(s.table->activeEditor(), nullptr);
}

// The "Kit" column is edited in a pick-only drop-down made afresh for every
// edit, so the table holds the only reference to it; a pick goes into the
// cell.
struct KitPicker : Table::CellEditor {
    bool editable(Table&, Cell c) const override { return c.x == 2; }
    bool shouldEdit(Table&, Cell c, ButtonState const& b) const override {
        return c.x == 2 && b.button == MouseButton::Left && (b.flags & DoubleClick);
    }
    KRLib::Ref<Component> editorComponent(Table& table, Value const&, Cell c, bool editing) override {
        if (!editing) return {};
        auto dropdown = KRLib::make_ref<Dropdown>(std::vector<Value>{Value("Rock"), Value("Jazz"), Value("Funk")}, 6,
                                                  Dropdown::SelectOnly);
        picks = dropdown->selection()->listeners().add([&table, c, d = dropdown.get()](ListSelectionEvent const&) {
            if (!d->selection()->empty()) table.value(Value(d->text()), c);
        });
        return dropdown;
    }
    KRLib::notification_registration picks;
};

// The drop-down's pop-up takes the keys as it opens; that is no reason for
// the table to end the edit that opened it.
TEST(Table, ADropDownCellKeepsItsEditWhileItsPopUpIsOpen) {
    TableSetup s(EditorTable, nullptr, false, kit(), std::make_shared<KitPicker>());
    s.win.click(s.cell(2, 1));
    s.win.click(s.cell(2, 1), 0, appkit::Driver::Left, 2);
    s.win.run();
    auto* dropdown = dynamic_cast<Dropdown*>(s.table->activeEditor());
    ASSERT_NE(dropdown, nullptr);
    Point const arrow = dropdown->localToFrame(dropdown->arrow().area().center() + dropdown->area().topLeft());
    s.win.click(arrow);
    s.win.run();
    ASSERT_EQ(s.table->activeEditor(), dropdown);
    ASSERT_TRUE(dropdown->popup().isOpen());
    id const popup = objc::msg<id>(static_cast<id>(dropdown->popup().windowHandle()), "window");
    EXPECT_EQ(objc::msg<id>(NSApp, "keyWindow"), popup);
    s.win.shot("table-dropdown-cell-open");

    // The third row: picked, the pop-up closes and the main window has the
    // keys again, still editing the cell.
    List const& list = dropdown->list();
    Point const row = list.localToFrame(list.rowRect(2).center() + list.area().topLeft());
    s.win.driver.press(popup, NSMakePoint(row.x, row.y));
    s.win.run();
    s.win.driver.release(popup, NSMakePoint(row.x, row.y));
    s.win.run();
    EXPECT_EQ(s.model->cells[1][2], "Funk");
    EXPECT_FALSE(dropdown->popup().isOpen());
    EXPECT_EQ(objc::msg<id>(NSApp, "keyWindow"), s.win.window);
    EXPECT_EQ(s.table->activeEditor(), dropdown);

    // A click on another cell ends the edit.
    s.win.click(s.cell(0, 3));
    s.win.run();
    EXPECT_EQ(s.table->activeEditor(), nullptr);
}

// Columns wider together than the pane: the pane is no wider than it must
// be, and the header scrolls sideways with the rows, each title over its
// column; a click on a title scrolled into view sorts that column, and its
// title's pixels move with the scroll.
TEST(Table, AHeaderScrollsSidewaysWithItsRows) {
    auto cols = std::make_shared<Columns>();
    for (char const* t : {"Name", "Note", "Kit"}) cols->add(TableColumn{Value(t), 0, 200, 0, 4});
    TableSetup s(EditorTable, cols);
    auto sorter = std::make_shared<DefaultRowSorter>(s.model);
    s.table->sorter(sorter);
    s.win.run();
    EXPECT_LT(s.pane->cachedMinimalSize().x, s.table->cachedMinimalSize().x);
    Component* header = s.table->header();
    auto headPixels = [&](TestImage const& img, double left, double right) {
        Rect const h = header->localToFrame(header->area());
        return countPixels(img, Rect(left, h.top, right, h.bottom), isInk);
    };
    TestImage const before = s.win.shot("table-wide-header");
    s.pane->hsb()->model()->typeValue(150);
    s.win.run();
    ASSERT_EQ(s.table->area().left, -150);
    TestImage const scrolled = s.win.shot("table-wide-header-scrolled");
    // The first title, in the middle of the pane's first 200 units before,
    // has gone from the 50 that its column still shows.
    Rect const h = header->localToFrame(header->area());
    EXPECT_GT(headPixels(before, h.left, h.left + 200), 0);
    EXPECT_EQ(headPixels(scrolled, h.left, h.left + 50), 0);
    // "Note" begins 200 + spacing into the table: now 50 into the header.
    double const note = h.left + s.table->cellRect(Cell(1, 0)).left - 150;
    EXPECT_GT(headPixels(scrolled, note, note + 200), 0);
    s.win.click(Point(note + 100, (h.top + h.bottom) / 2));
    s.win.run();
    EXPECT_EQ(sorter->key(1), RowSorter::Ascending);
    EXPECT_EQ(sorter->key(0), RowSorter::None);
}

// A skin that gives the header a larger font than the rows: every column
// is at least as wide as its title in the header's font, so no title is
// cut.
TEST(Table, ColumnsMakeRoomForTheirTitlesInTheHeadersFont) {
    TableSetup s;
    auto skin = KRLib::make_ref<Skin>();
    std::istringstream in("@import \"@default\";\n.ui-table-header { font: bold 40 black; }\n");
    skin->load(in);
    skin->apply(*s.win.frame);
    s.win.run();
    auto const* header = dynamic_cast<Table::Header const*>(s.table->header());
    ASSERT_NE(header, nullptr);
    for (unsigned long c = 0; c < 3; ++c) {
        std::string const title = s.model->columnName(c).text();
        double const text = header->fontOrNormal()->textSize(title).x + 2 * header->insets.x;
        EXPECT_GE(s.table->cellRect(Cell(c, 0)).width() - 2 * s.table->columnModel().column(c).inset, text) << title;
    }
    s.win.shot("table-header-large-font");
}

namespace {

// The longest head of an ASCII text that fits the width with the ellipsis
// after it, found by trying every length from the longest down.
std::string asciiHead(Font const& font, std::string const& text, double width) {
    for (std::size_t k = text.size(); k-- > 0;) {
        std::string head = text.substr(0, k);
        while (!head.empty() && head.back() == ' ') head.pop_back();
        if (head.empty()) break;
        if (font.textSize(head + "\u2026").x <= width) return head + "\u2026";
    }
    return "\u2026";
}

// The pixels of a rectangle of an image, row after row.
std::vector<Rgba> pixelsIn(TestImage const& img, Rect r) {
    std::vector<Rgba> out;
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x) out.push_back(img.at(x, y));
    return out;
}

} // namespace

// A name that does not fit its width ends with an ellipsis, as long a head
// of it as fits, cut between characters; a name that fits stays whole.
TEST(Table, TextTooWideForItsCellEndsInAnEllipsis) {
    KRLib::Ref<Font> const font = Font::normal();
    double const kick = font->textSize("Kick").x;
    double const ellipsis = font->textSize("\u2026").x;
    struct Case {
        std::string text;
        double width;
        bool whole;
    };
    std::vector<Case> const cases = {
        {"Kick", kick, true},
        {"Kick", kick + 20, true},
        {"", 1, true},
        {"Grand piano soft pedal", 60, false},
        {"Grand piano soft pedal", ellipsis + 1, false},
        {"Gr\u00f6\u00dfe Trommel gestimmt", 50, false}, // two-byte letters
        {"Cafe\u0301 Cafe\u0301 Cafe\u0301 Cafe\u0301", 45, false}, // accents after their letters
        {"\u97f3\u8272\u30b5\u30f3\u30d7\u30eb\u30d4\u30a2\u30ce", 40, false},
        {"Snare   roll", font->textSize("Snare   r").x, false},
    };
    for (Case const& c : cases) {
        std::string const shown = tailTruncated(*font, c.text, c.width);
        if (c.whole) {
            EXPECT_EQ(shown, c.text);
            continue;
        }
        std::string_view const e = "\u2026";
        ASSERT_GE(shown.size(), e.size()) << c.text;
        EXPECT_EQ(shown.substr(shown.size() - e.size()), e) << c.text;
        EXPECT_LE(font->textSize(shown).x, c.width) << c.text;
        std::string const head = shown.substr(0, shown.size() - e.size());
        EXPECT_EQ(c.text.compare(0, head.size(), head), 0) << c.text << " -> " << shown;
        EXPECT_FALSE(!head.empty() && head.back() == ' ') << "no blank before the ellipsis: " << shown;
        if (head.size() < c.text.size()) {
            // Cut at a character's start, never before a combining accent.
            auto const next = static_cast<unsigned char>(c.text[head.size()]);
            EXPECT_NE(next & 0xC0, 0x80) << c.text << " -> " << shown;
            EXPECT_NE(c.text.compare(head.size(), 2, "\xCC\x81"), 0) << c.text << " -> " << shown;
        }
    }
    // The longest head that fits: the blanks of "Snare   r" go, the r stays.
    EXPECT_EQ(tailTruncated(*font, "Snare   roll", font->textSize("Snare   r\u2026").x), "Snare   r\u2026");
    EXPECT_EQ(tailTruncated(*font, "Grand piano", ellipsis - 1), "\u2026");
}

// In the window: a name too long for its narrow column is drawn as the
// head that fits and an ellipsis inside the cell, and a title too long for
// its column likewise; texts that fit are drawn as they are.
TEST(Table, ACellAndATitleTooWideShowAnEllipsisInsideTheCell) {
    std::string const longName = "Grand piano soft pedal";
    std::string const longTitle = "Velocity range";
    constexpr double Narrow = 70;
    auto cols = std::make_shared<Columns>();
    cols->add(TableColumn{Value(longTitle), Narrow, Narrow, Narrow, 4});
    cols->add(TableColumn{Value("T"), Narrow, Narrow, Narrow, 4});
    cols->add(TableColumn{Value("Kit"), 100, 20, 0, 4});
    auto model = std::make_shared<Grid>(std::vector<std::string>{longTitle, "T", "Kit"},
                                        std::vector<std::vector<std::string>>{{longName, "a", "Rock"},
                                                                              {"", "b", "Jazz"},
                                                                              {"Kick", "c", "Kick"}});
    TableSetup s(EditorTable, cols, false, model);
    ASSERT_EQ(s.width(0), Narrow);
    ASSERT_EQ(s.width(1), Narrow);
    Font const& font = *s.table->fontOrNormal();
    double const room = Narrow - 2 * 4 - 2 * s.table->insets.x;
    std::string const expected = asciiHead(font, longName, room);
    ASSERT_LT(expected.size(), longName.size());
    // Row 1 shows by hand what row 0 should show.
    model->cells[1][0] = expected;
    auto* header = dynamic_cast<Table::Header*>(s.table->header());
    ASSERT_NE(header, nullptr);
    std::string const expectedTitle = asciiHead(*header->fontOrNormal(), longTitle, Narrow - 2 * 4 - 2 * header->insets.x);
    ASSERT_LT(expectedTitle.size(), longTitle.size());
    model->names[1] = expectedTitle;
    cols->cols[1].title = Value(expectedTitle);
    s.table->invalid();
    header->invalid();
    s.win.run();
    TestImage const img = s.win.shot("table-cut-names");

    // The cells less their top and bottom lines, where the header's edge
    // and the grid lines fall.
    auto frameRect = [&](Cell c) {
        Rect const r = s.table->localToFrame(s.table->cellRect(c).offset(s.table->area().topLeft()));
        return Rect(r.left, r.top + 2, r.right, r.bottom - 2);
    };
    Rect const cut = frameRect(Cell(0, 0));
    Rect const byHand = frameRect(Cell(0, 1));
    ASSERT_EQ(cut.height(), byHand.height());
    EXPECT_GT(countPixels(img, cut, isInk), 0);
    EXPECT_EQ(pixelsIn(img, cut), pixelsIn(img, byHand)) << "the cell shows \"" << expected << "\"";
    // Nothing of the name reaches into the column's inset.
    EXPECT_EQ(countPixels(img, Rect(cut.right - 4, cut.top + 1, cut.right - 1, cut.bottom - 1), isInk), 0)
        << "the column's inset stays clear";
    // A fitting name in the narrow column is drawn as in a wide one.
    Rect const kickNarrow = frameRect(Cell(0, 2));
    Rect const kickWide = frameRect(Cell(2, 2));
    // (From the second pixel: a grid line may stand in the first.)
    EXPECT_EQ(pixelsIn(img, Rect(kickNarrow.left + 2, kickNarrow.top, kickNarrow.left + Narrow - 4, kickNarrow.bottom)),
              pixelsIn(img, Rect(kickWide.left + 2, kickWide.top, kickWide.left + Narrow - 4, kickWide.bottom)));

    // The header: the long title shows as the title cut by hand.
    Rect const h = header->localToFrame(header->area());
    Rect const title0(h.left, h.top, h.left + Narrow, h.bottom);
    double const at1 = h.left + s.table->cellRect(Cell(1, 0)).left;
    Rect const title1(at1, h.top, at1 + Narrow, h.bottom);
    EXPECT_GT(countPixels(img, title0, isInk), 0);
    EXPECT_EQ(pixelsIn(img, title0), pixelsIn(img, title1)) << "the title shows \"" << expectedTitle << "\"";
}
