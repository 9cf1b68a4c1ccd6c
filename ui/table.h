#pragma once
// Rows of cells under columns over a table model: column widths with
// limits, fitted to the table's width; a selection of rows, columns or
// cells; an optional row sorter putting rows into view order; a header
// showing titles and sort keys that resizes columns by their edges and
// toggles sort keys by a click; copying as tab-separated lines and an HTML
// table; and view state of widths, sort keys and selection.
// Main thread only.
#include "ui/list.h"
#include "ui/rowsorter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace KRUi {

class ScrollPane;

// What a cell shows of a text `width` wide in the font: the whole text when
// it fits, else its longest head that fits with "…" after it, so that a
// reader sees the name goes on. The cut falls between characters (never
// inside a UTF-8 sequence or before a combining mark), and blanks before the
// ellipsis are dropped. A width too small even for the ellipsis keeps the
// ellipsis alone.
std::string tailTruncated(Font const& font, std::string_view text, double width);

struct TableColumn {
    Value title;
    double width = 0;
    double minWidth = 0; // 0: no minimum
    double maxWidth = 0; // 0: no maximum
    double inset = 0;    // horizontal, on both sides
};

class TableColumnModel {
public:
    virtual ~TableColumnModel() = default;
    virtual std::size_t columns() const = 0;
    // std::out_of_range for an index past the columns.
    virtual TableColumn const& column(std::size_t index) const = 0;
    virtual void remove(TableColumn const& column) const = 0;
    virtual void add(TableColumn column) = 0;
    virtual void resize(std::size_t index, double width) = 0;
    virtual std::shared_ptr<ListSelectionModel> const& selection() const = 0;
    // The widest text the column's cells show, which the column is made
    // wide enough for in the table's font; empty: the title alone.
    virtual std::string widest(std::size_t index) const { return {}; }
};

// One column per model column, titled by the model, inset 4.
class TableColumnModelAdaptor : public TableColumnModel {
public:
    explicit TableColumnModelAdaptor(std::shared_ptr<TableModel> model);
    std::size_t columns() const override;
    TableColumn const& column(std::size_t index) const override;
    void remove(TableColumn const&) const override {}
    void add(TableColumn) override {}
    void resize(std::size_t index, double width) override;
    std::shared_ptr<ListSelectionModel> const& selection() const override { return selection_; }
    // Holds a column between two widths (0: no limit) with its own inset.
    void limit(std::size_t index, double minWidth, double maxWidth, double inset);
    std::string widest(std::size_t index) const override;
    void widest(std::size_t index, std::string text);

private:
    void sync() const;
    std::shared_ptr<TableModel> model_;
    mutable std::vector<TableColumn> columns_;
    std::vector<std::string> widest_;
    std::shared_ptr<ListSelectionModel> selection_;
};

class Table : public ListT<Table, Cell> {
public:
    static constexpr char const* StyleType = "table";
    static constexpr char const* StyleClass = "ui-table";
    static constexpr unsigned long NoIndex = ~0ul;

    class TableTransferHandler : public TransferHandler {
    public:
        std::unique_ptr<Transferable> create(Component* c) const override;
    };
    static KRLib::Ref<TransferHandler> const table_transfer_handler;

    class Header;

    Table(std::shared_ptr<TableModel> model, std::shared_ptr<TableColumnModel> columns,
          std::shared_ptr<ListSelectionModel> selection, std::shared_ptr<CellEditor> editor,
          std::shared_ptr<CellEditor> headerEditor, StyleFlags flags);
    ~Table() override;

    bool rowSelection = true;
    bool columnSelection = true;
    // Said across the part of the table in view while it has no rows: why
    // it is empty, or what to do.
    std::string emptyText;

    std::shared_ptr<TableModel> const& model() const noexcept { return model_; }
    TableColumnModel& columnModel() const noexcept { return *columns_; }
    std::shared_ptr<ListSelectionModel> const& columnSelectionModel() const { return columns_->selection(); }
    std::shared_ptr<RowSorter> const& sorter() const noexcept { return sorter_; }
    void sorter(std::shared_ptr<RowSorter> s);
    Header* header() const noexcept { return header_.get(); }
    std::shared_ptr<CellEditor> const& headerEditor() const noexcept { return headerEditor_; }
    std::vector<Point> const& columnSizes() const noexcept { return columnSizes_; }
    double packedWidth() const noexcept { return packedWidth_; }
    double totalWidth() const noexcept { return cellWidth_; }
    double headerHeight() const noexcept { return headerHeight_; }

    // (column, row) views of a cell.
    bool selected(Cell c) const override;
    using ListT::value;
    void value(Value const& v, Cell c) override { model_->value(v, c); }
    Value value(Cell c) const override { return model_->value(c); }
    void select(Cell c, ListSelectionModel::Select mode) override;
    Rect cellRect(Cell c) const override;
    Rect selectionRect(Cell c) const override;
    std::pair<Cell, Rect> cell(Point const& p) const override;
    Cell remap(Cell c) const override;
    Row rows() const override;
    Point inset(Cell c) const override;
    void update() override;
    bool editable(Table& table, Cell c) const override;

    // The column whose right edge is at or right of x, with its full-height strip.
    std::pair<unsigned long, Rect> column(Point const& p) const;
    void invalidateCell(Cell c) { invalidRect(cellRect(c).offset(area().topLeft())); }
    void invalidateColumns(unsigned long first, unsigned long last);
    void resizeColumn(std::size_t index, double width) { columns_->resize(index, width); }

    void applyStyle(Style const& style) override;
    Rect focusRect() const override;
    void pack() override;

    // "COLS", then "SORT" with a sorter, then "SELE".
    std::vector<std::uint8_t> save_state() const;
    void restore_state(std::vector<std::uint8_t> const& bytes);

protected:
    Cell indexOfRow(Row row) const override;
    void paintComponent(Graphics& g) override;
    void onAdded(Component* parent) override;
    void onAttached(Component* parent) override;
    void onRemoved(Component* parent) override;
    bool saveable() const override { return true; }
    void saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const override;
    void restoreState(KRLib::IO::Reader& in) override;

private:
    friend class Header;
    void titlesRestyled();
    void onModel(TableModelEvent const& e);
    void onColumnSelection(ListSelectionEvent const& e);
    void onTableKey(KeyEvent& e);
    bool cellSelection() const noexcept { return rowSelection && columnSelection; }
    void paintHighlights(Graphics& g, Cell c, Rect const& r, PsuedoClass focus, bool shrinkDrop);
    void paintEmptyText(Graphics& g) const;
    ScrollPane* pane() const;
    void joinPane();

    std::shared_ptr<TableModel> model_;
    std::shared_ptr<TableColumnModel> columns_;
    std::shared_ptr<CellEditor> headerEditor_;
    std::shared_ptr<RowSorter> sorter_;
    KRLib::Ref<Header> header_;
    std::vector<Point> columnSizes_;
    double packedWidth_ = 0;
    double headerHeight_ = 0;
    Component* headerPane_ = nullptr;
    KRLib::notification_registration modelRegistration_, columnRegistration_, sorterRegistration_, tableKeys_;
};

class Table::Header : public Component, public TextAttributes {
public:
    static constexpr char const* StyleClass = "ui-table-header";
    explicit Header(Table& table);
    ~Header() override;

    void applyStyle(Style const& style) override;
    Point minimalSize() const override;
    void onLooseFocus() override {}

    unsigned long hoverColumn() const noexcept { return hoverColumn_; }
    unsigned long pressedColumn() const noexcept { return pressedColumn_; }
    unsigned long resizeColumn() const noexcept { return resizeColumn_; }
    Background* cellBackground() const noexcept { return cellBackground_.get(); }
    Background* sortBackground() const noexcept { return sortBackground_.get(); }
    // The column whose resize edge is under the point, none elsewhere; the
    // point in the table's coordinates.
    unsigned long dragColumn(Point p);
    // Where the table's first column starts in the header: left of it by as
    // much as the scroll pane has scrolled the table sideways.
    double shift() const;

protected:
    void paintComponent(Graphics& g) override;

private:
    void onMouse(MouseEvent& e);
    void dragTo(double x);

    Table* table_;
    HoriTxtAlign textAlign_ = AlignLeft;
    KRLib::Ref<Background> cellBackground_;
    KRLib::Ref<Background> sortBackground_;
    unsigned long hoverColumn_ = NoIndex;
    unsigned long pressedColumn_ = NoIndex;
    unsigned long resizeColumn_ = NoIndex;
    Rect hitRect_;
    double lower_ = 0, upper_ = 0;
    KRLib::notification_registration mouseRegistration_;
};

} // namespace KRUi
