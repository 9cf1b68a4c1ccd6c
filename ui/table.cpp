#include "ui/table.h"

#include "ui/macos/graphicsimpl.h"
#include "ui/modelstate.h"
#include "ui/scrollpane.h"

#include <cmath>
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace KRUi {

namespace {

constexpr std::string_view Ellipsis = "\u2026";

// The code point at `at` and the bytes it takes; a byte that starts no
// valid UTF-8 sequence stands alone (it shows as a replacement character).
std::pair<char32_t, std::size_t> codePointAt(std::string_view s, std::size_t at) {
    auto const b = static_cast<unsigned char>(s[at]);
    std::size_t const n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || at + n > s.size()) return {0xFFFD, 1};
    if (n == 1) return {b, 1};
    char32_t c = b & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        auto const t = static_cast<unsigned char>(s[at + i]);
        if ((t >> 6) != 0x2) return {0xFFFD, 1};
        c = (c << 6) | (t & 0x3F);
    }
    return {c, n};
}

// Marks that belong to the character before them: cut before one, and the
// letter would lose its accent or an emoji its modifier.
bool joinsPrevious(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
           (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0100 && c <= 0xE01EF) || c == 0x200D;
}

} // namespace

std::string tailTruncated(Font const& font, std::string_view text, double width) {
    if (text.empty() || font.textSize(text).x <= width) return std::string(text);
    // The byte offsets where a head may end.
    std::vector<std::size_t> cuts;
    char32_t previous = 0;
    for (std::size_t at = 0; at < text.size();) {
        auto const [c, n] = codePointAt(text, at);
        if (at > 0 && !joinsPrevious(c) && previous != 0x200D) cuts.push_back(at);
        previous = c;
        at += n;
    }
    auto head = [&](std::size_t k) {
        std::string_view h = text.substr(0, cuts[k]);
        while (!h.empty() && (h.back() == ' ' || h.back() == '\t')) h.remove_suffix(1);
        return std::string(h) + std::string(Ellipsis);
    };
    // The longest head that fits: the widths grow with the heads.
    std::size_t lo = 0, hi = cuts.size();
    while (lo < hi) {
        std::size_t const mid = (lo + hi) / 2;
        if (font.textSize(head(mid)).x <= width) lo = mid + 1;
        else hi = mid;
    }
    return lo == 0 ? std::string(Ellipsis) : head(lo - 1);
}

// ---------------------------------------------------------------- columns

TableColumnModelAdaptor::TableColumnModelAdaptor(std::shared_ptr<TableModel> model)
    : model_(std::move(model)), selection_(std::make_shared<ListSelection>()) {
    sync();
}

void TableColumnModelAdaptor::sync() const {
    std::size_t const n = model_->columns();
    if (columns_.size() == n) return;
    std::size_t const had = columns_.size();
    columns_.resize(n);
    for (std::size_t i = had; i < n; ++i) {
        columns_[i].title = model_->columnName(static_cast<unsigned long>(i));
        columns_[i].inset = 4;
    }
}

std::size_t TableColumnModelAdaptor::columns() const {
    sync();
    return columns_.size();
}

TableColumn const& TableColumnModelAdaptor::column(std::size_t index) const {
    sync();
    if (index >= columns_.size()) throw std::out_of_range("column " + std::to_string(index));
    return columns_[index];
}

void TableColumnModelAdaptor::resize(std::size_t index, double width) {
    sync();
    if (index >= columns_.size()) throw std::out_of_range("column " + std::to_string(index));
    columns_[index].width = width;
}

void TableColumnModelAdaptor::limit(std::size_t index, double minWidth, double maxWidth, double inset) {
    sync();
    if (index >= columns_.size()) throw std::out_of_range("column " + std::to_string(index));
    columns_[index].minWidth = minWidth;
    columns_[index].maxWidth = maxWidth;
    columns_[index].inset = inset;
}

std::string TableColumnModelAdaptor::widest(std::size_t index) const {
    return index < widest_.size() ? widest_[index] : std::string();
}

void TableColumnModelAdaptor::widest(std::size_t index, std::string text) {
    sync();
    if (index >= columns_.size()) throw std::out_of_range("column " + std::to_string(index));
    if (widest_.size() <= index) widest_.resize(index + 1);
    widest_[index] = std::move(text);
}

// ---------------------------------------------------------------- table

Table::Table(std::shared_ptr<TableModel> model, std::shared_ptr<TableColumnModel> columns,
             std::shared_ptr<ListSelectionModel> selection, std::shared_ptr<CellEditor> editor,
             std::shared_ptr<CellEditor> headerEditor, StyleFlags flags)
    : ListT(std::move(selection), std::move(editor), flags), model_(std::move(model)),
      columns_(columns ? std::move(columns) : std::make_shared<TableColumnModelAdaptor>(model_)),
      headerEditor_(std::move(headerEditor)) {
    if (flags & ListFlag::Header) header_ = KRLib::make_ref<Header>(*this);
    modelRegistration_ = model_->listeners().add([this](TableModelEvent const& e) { onModel(e); });
    columnRegistration_ =
        columns_->selection()->listeners().add([this](ListSelectionEvent const& e) { onColumnSelection(e); });
    tableKeys_ = keyEvents().add([this](KeyEvent& e) { onTableKey(e); });
    styletype(StyleType);
    styleclass(StyleClass);
    focusable(true);
    transferHandler(table_transfer_handler);
}

Table::~Table() {
    modelRegistration_.release();
    columnRegistration_.release();
    sorterRegistration_.release();
    tableKeys_.release();
}

void Table::sorter(std::shared_ptr<RowSorter> s) {
    sorterRegistration_.release();
    sorter_ = std::move(s);
    if (sorter_)
        sorterRegistration_ = sorter_->listeners().add([this](RowSorterEvent const&) {
            KRLib::Ref<Component> keep(this);
            editor(nullptr, none);
            invalid();
            if (header_) header_->invalid();
        });
    invalid();
}

bool Table::selected(Cell c) const {
    if (rowSelection) {
        if (c.y == NoIndex || !selection_->isSelected(c.y)) return false;
        if (!columnSelection) return true;
    } else if (!columnSelection) {
        return false;
    }
    return c.x != NoIndex && columns_->selection()->isSelected(c.x);
}

void Table::select(Cell c, ListSelectionModel::Select mode) {
    selection_->select(ListIndex<Cell>::row(c), mode);
    columns_->selection()->select(c.x == NoIndex ? NoRow : Row(c.x), mode);
}

Row Table::rows() const { return sorter_ ? sorter_->rows() : model_->rows(); }

Cell Table::remap(Cell c) const {
    if (!sorter_ || c.y == NoIndex) return c;
    return Cell(c.x, static_cast<unsigned long>(sorter_->view2model(c.y)));
}

Cell Table::indexOfRow(Row row) const {
    Row const anchor = columns_->selection()->lastSelected();
    unsigned long const column = anchor != NoRow ? static_cast<unsigned long>(anchor) : columnSelection ? 0 : NoIndex;
    return Cell(column, row == NoRow ? NoIndex : static_cast<unsigned long>(row));
}

Point Table::inset(Cell c) const {
    if (c.x == NoIndex || c.x >= columns_->columns()) return {};
    return Point(columns_->column(c.x).inset, 0);
}

Rect Table::cellRect(Cell c) const {
    Rect r = rowRect(ListIndex<Cell>::row(c));
    if (c.x == NoIndex) return r;
    std::size_t const n = columns_->columns();
    double x = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double const w = columns_->column(i).width;
        if (i == c.x) return Rect(x, r.top, x + w, r.bottom);
        x += w + spacing_;
    }
    double const end = n == 0 ? 0 : x - spacing_;
    return Rect(end, r.top, end, r.bottom);
}

Rect Table::selectionRect(Cell c) const {
    if (rowSelection && !columnSelection) return rowRect(ListIndex<Cell>::row(c));
    if (rowSelection) return cellRect(c);
    if (columnSelection) {
        Rect r = cellRect(c);
        r.top = 0;
        r.bottom = area().height();
        return r;
    }
    return Rect();
}

std::pair<unsigned long, Rect> Table::column(Point const& p) const {
    std::size_t const n = columns_->columns();
    double x = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double const w = columns_->column(i).width;
        if (x + w >= p.x) return {static_cast<unsigned long>(i), Rect(x, 0, x + w, area().height())};
        x += w + spacing_;
    }
    return {NoIndex, Rect()};
}

std::pair<Cell, Rect> Table::cell(Point const& p) const {
    Row const row = rowAt(p);
    if (row != NoRow && row < rows()) {
        auto const [col, strip] = column(p);
        if (col != NoIndex) {
            Rect r = rowRect(row);
            r.bound(strip);
            return {Cell(col, static_cast<unsigned long>(row)), r};
        }
    }
    return {none, Rect()};
}

bool Table::editable(Table&, Cell c) const {
    if (styleFlags & ListFlag::ReadOnly) return false;
    return model_->editable(c);
}

void Table::invalidateColumns(unsigned long first, unsigned long last) {
    Rect a = cellRect(Cell(first, 0)), b = cellRect(Cell(last, 0));
    invalidRect(Rect(a.left, 0, b.right, area().height()).offset(area().topLeft()));
}

void Table::update() {
    if (!(flags() & Attached) || updating_) return;
    KRLib::Ref<Component> keep(this);
    updating_ = true;
    forceRecompute();
    std::size_t const n = columns_->columns();
    rowBottoms_.clear();
    if (!fixedRowHeight) rowHeight_ = 0;
    if (n != columnSizes_.size() || columnSizes_.empty()) {
        columnSizes_.assign(n, Point());
        packedWidth_ = 0;
        if (n == 0) {
            cellWidth_ = 0;
            headerHeight_ = 0;
        }
        for (std::size_t i = 0; i < n; ++i) {
            TableColumn const& col = columns_->column(i);
            Point size;
            if (rowHeight_ > 0 && col.minWidth != 0) {
                size = Point(col.minWidth, rowHeight_);
            } else {
                Point measured;
                KRLib::Ref<Component> c;
                if (headerEditor_) c = headerEditor_->editorComponent(*this, col.title, Cell(i, 0), false);
                if (c) {
                    measured = c->minimalSize();
                } else {
                    // In the look the title is drawn with: the header's.
                    TextAttributes const& titles = header_ ? static_cast<TextAttributes const&>(*header_) : *this;
                    Point const t = titles.fontOrNormal()->textSize(textOf(col.title));
                    measured = Point(std::ceil(t.x + 2 * titles.insets.x), std::ceil(t.y + 2 * titles.insets.y));
                }
                if (std::string const widest = columns_->widest(i); !widest.empty())
                    measured.x = std::max(measured.x, std::ceil(fontOrNormal()->textSize(widest).x + 2 * insets.x));
                // Never narrower than what it shows: a minimum only widens it.
                size = Point(std::max(col.minWidth, measured.x), rowHeight_ > 0 ? rowHeight_ : measured.y);
            }
            columnSizes_[i] = Point(2 * col.inset + size.x, size.y);
        }
        double total = 0, tallest = 0;
        for (Point const& s : columnSizes_) {
            total += s.x;
            tallest = std::max(tallest, s.y);
        }
        if (n > 0) {
            cellWidth_ = total + double(n - 1) * spacing_;
            headerHeight_ = tallest;
        }
    }
    if (rowHeight_ <= 0 && n > 0) {
        Row const count = rows();
        for (Row r = 0; r < count; ++r) {
            Cell const viewCell(0, static_cast<unsigned long>(r));
            Cell const m = remap(viewCell);
            double h = 0;
            for (std::size_t i = 0; i < n; ++i) {
                Cell const mc(i, m.y);
                Value const v = model_->value(mc);
                if (KRLib::Ref<Component> c = cellEditor().editorComponent(*this, v, mc, false)) {
                    Transient scope(*this);
                    addChild(c, std::any(), nullptr, false);
                    h = std::max(h, c->minimalSize().y);
                    removeChild(c.get(), false);
                } else {
                    h = std::max(h, std::ceil(fontOrNormal()->textSize(textOf(v)).y + 2 * insets.y));
                }
            }
            rowBottoms_.push_back(h + (r == 0 ? 0 : rowBottoms_.back() + spacing_));
        }
    }
    updating_ = false;
    if (header_) header_->recomputeSize(false);
}

void Table::pack() {
    std::size_t const n = columns_->columns();
    double const width = area().width();
    if (n == 0 || width == packedWidth_ || columnSizes_.size() != n) return;
    double W = width, S = 0;
    auto base = [&](std::size_t i) {
        double const w = columns_->column(i).width;
        return w != 0 ? w : columnSizes_[i].x;
    };
    for (std::size_t i = 0; i < n; ++i) S += base(i);
    for (std::size_t i = 0; i < n; ++i) {
        TableColumn const& col = columns_->column(i);
        double const f = base(i);
        double w = S > 0 ? W / S * f : 0;
        if (col.minWidth != 0 && w < col.minWidth) w = col.minWidth;
        if (col.maxWidth != 0 && col.maxWidth < w) w = col.maxWidth;
        columns_->resize(i, w);
        W -= w;
        S -= f;
    }
    packedWidth_ = width;
    if (header_) header_->invalid();
}

void Table::applyStyle(Style const& style) {
    ListT::applyStyle(style);
    if (header_) style.applyChild(*header_);
}

// The titles are measured in the header's look, whoever styled it last:
// the table, or the tree of the scroll pane it heads. The columns are
// fitted afresh from what the new look measures, as they were first.
void Table::titlesRestyled() {
    for (std::size_t i = 0; i < columns_->columns(); ++i) columns_->resize(i, 0);
    columnSizes_.clear();
    update();
    recomputeSize(false);
}

Rect Table::focusRect() const {
    if (rowSelection && !columnSelection) return ListT::focusRect();
    auto const& cols = columns_->selection();
    Cell const lo(static_cast<unsigned long>(cols->lowSelected()), static_cast<unsigned long>(selection_->lowSelected()));
    Cell const hi(static_cast<unsigned long>(cols->highSelected()), static_cast<unsigned long>(selection_->highSelected()));
    Rect r = cellRect(lo);
    r.unite(cellRect(hi));
    return r.offset(area().topLeft());
}

ScrollPane* Table::pane() const {
    Component* p = parent();
    return p ? dynamic_cast<ScrollPane*>(p->parent()) : nullptr;
}

void Table::joinPane() {
    if (!header_ || headerPane_) return;
    if (ScrollPane* sp = pane()) {
        sp->header(header_);
        headerPane_ = sp;
    }
}

void Table::onAdded(Component* parent) {
    ListT::onAdded(parent);
    joinPane();
}

// A pane made around the table holds it before the pane's own parts join:
// the header finds its pane when the tree is complete.
void Table::onAttached(Component* parent) {
    joinPane();
    ListT::onAttached(parent);
}

void Table::onRemoved(Component* parent) {
    if (header_ && headerPane_) {
        if (auto* sp = dynamic_cast<ScrollPane*>(headerPane_); sp && sp->header() == header_.get()) sp->header(nullptr);
        headerPane_ = nullptr;
    }
    ListT::onRemoved(parent);
}

void Table::onModel(TableModelEvent const& e) {
    KRLib::Ref<Component> keep(this);
    if (e.code == TableModel::StructureChanged) {
        // The sorter hears the model after the table: its order would still
        // name the rows the model has lost while the table reads them.
        if (auto* s = dynamic_cast<AbstractRowSorter*>(sorter_.get());
            s && !s->priorities().empty() && s->permutation().size() != s->rows())
            s->sort();
        if (!selection_->empty() && rows() < selection_->selectedRange().second) selection_->clear();
        editor(nullptr, none);
        // The hovered cell's component was made from a value of the old
        // rows, and may show what went with them.
        mouseView(nullptr);
        recomputeSize(false);
        update();
        onSizeChanged();
        makeVisible(rowRect(0).offset(area().topLeft()));
        invalid();
    } else if (e.code == TableModel::Changed) {
        Cell c = e.cell;
        if (sorter_ && c.y != NoIndex) c.y = static_cast<unsigned long>(sorter_->model2view(c.y));
        invalidateCell(c);
    }
    // The row sorter hears its model itself.
}

void Table::onColumnSelection(ListSelectionEvent const& e) {
    if (e.code != ListSelectionModel::Selected) return;
    auto const& cols = columns_->selection();
    Row const lo = std::min(e.low, cols->lowSelected());
    Row hi = std::max(e.end == NoRow ? 0 : e.end - 1, cols->empty() ? 0 : cols->highSelected());
    std::size_t const n = columns_->columns();
    if (n > 0 && lo != NoRow) invalidateColumns(static_cast<unsigned long>(lo), static_cast<unsigned long>(std::min<Row>(hi, n - 1)));
    if (columnSelection && !cols->empty() && !selection_->empty())
        makeVisible(cellRect(Cell(static_cast<unsigned long>(cols->lastSelected()),
                                  static_cast<unsigned long>(selection_->lastSelected())))
                        .offset(area().topLeft()));
    if (editing()) send(Event::EditChange);
}

void Table::onTableKey(KeyEvent& e) {
    if (e.code != Event::KeyDown || selection_->empty() || !columnSelection) return;
    if (e.key.key != VKLeft && e.key.key != VKRight) return;
    KRLib::Ref<Component> keep(this);
    auto const& cols = columns_->selection();
    Row const anchor = cols->lastSelected();
    Row const target = anchor + (e.key.key == VKLeft ? Row(-1) : Row(1));
    e.consumed = true;
    Editing bracket(*this);
    if (target < columns_->columns()) {
        cols->select(target, e.key.shift()     ? ListSelectionModel::Range
                             : e.key.control() ? ListSelectionModel::Toggle
                                               : ListSelectionModel::Replace);
    } else if (!e.key.shift() && !e.key.control()) {
        cols->select(anchor, ListSelectionModel::Replace);
    }
}

void Table::paintHighlights(Graphics& g, Cell c, Rect const& r, PsuedoClass focus, bool shrinkDrop) {
    if (selected(c)) selectedBackground_->paint(g, r, 0, focus);
    if (c == mouseCell_ || (!columnSelection && c.y == mouseCell_.y) || (!rowSelection && c.x == mouseCell_.x))
        selectedBackground_->paint(g, r, 0, PsuedoOver);
    bool const drop = rowSelection && !columnSelection ? c.y == dropCell_.y && dropCell_.y != NoIndex
                      : !rowSelection                  ? c.x == dropCell_.x && dropCell_.x != NoIndex
                                                       : c == dropCell_;
    if (drop) dropBackground_->paint(g, shrinkDrop ? Rect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1) : r, 0, PsuedoNone);
}

void Table::paintComponent(Graphics& g) {
    Rect const clip = g.clip();
    PsuedoClass const focus = focusPsuedoClass();
    Frame* f = frame();
    KRLib::Ref<Component> over(f ? f->over() : nullptr);
    std::size_t const n = columns_->columns();
    Row const count = rows();
    bool const rowsOnly = rowSelection && !columnSelection;
    for (Row row = rowAt(Point(0, clip.top)); row != NoRow && row < count; ++row) {
        Rect const r = rowRect(row);
        Rect meets = r;
        if (meets.bound(clip).empty()) break;
        unsigned long const y = static_cast<unsigned long>(row);
        if (rowsOnly) paintHighlights(g, Cell(0, y), r, focus, true);
        double x = 0;
        for (std::size_t i = 0; i < n; ++i) {
            TableColumn const& col = columns_->column(i);
            Rect const cr(x, r.top, x + col.width, r.bottom);
            x += col.width + spacing_;
            Cell const c(i, y);
            if (cellSelection()) paintHighlights(g, c, cr, focus, true);
            Rect content(cr.left + col.inset, cr.top, cr.right - col.inset, cr.bottom);
            Rect m = content;
            if (m.bound(clip).empty() || content.empty()) continue;
            PushClip cellClip(g.impl(), content);
            if (activeEditor_ && activeEditor_->area() == content) continue;
            Cell const mc = remap(c);
            Value const v = model_->value(mc);
            KRLib::Ref<Component> shown;
            if (c == mouseCell_ && mouseView_) shown = mouseView_;
            if (!shown) shown = cellEditor().editorComponent(*this, v, mc, false);
            if (shown) {
                bool const hovered = f && content == mouseCellRect_;
                if (hovered) f->over(shown.get());
                paintValue(g, v, mc, content, shown.get());
                if (hovered) f->over(over.get());
            } else {
                // Cut short visibly: a name clipped mid-letter reads as whole.
                double const room = content.width() - 2 * insets.x;
                drawText(g, tailTruncated(*fontOrNormal(), textOf(v), room), content, 0);
            }
        }
        if (styleFlags & ListFlag::HorizontalGrid) paintGridLine(g, r);
    }
    bool const columnsOnly = columnSelection && !rowSelection;
    bool const saying = count == 0 && !emptyText.empty();
    if (!saying && (columnsOnly || (styleFlags & ListFlag::VerticalGrid))) {
        LineAttributes la = gridAttributes_;
        la.style = LineStyle::Solid;
        g.lineAttributes(la);
        double x = 0;
        for (std::size_t i = 0; i < n; ++i) {
            double const w = columns_->column(i).width;
            Rect const strip(x, 0, x + w, area().height());
            if (columnsOnly) paintHighlights(g, Cell(i, 0), strip, focus, false);
            if ((styleFlags & ListFlag::VerticalGrid) && i > 0) {
                Rect m = strip;
                if (!m.bound(clip).empty()) {
                    g.lineAttributes(la);
                    g.drawLines({Point(x - spacing_ / 2 + 0.5, 0), Point(x - spacing_ / 2 + 0.5, area().height())});
                }
            }
            x += w + spacing_;
        }
    }
    if (saying) paintEmptyText(g);
    if (f) f->over(over.get());
}

namespace {

// The words of a text in lines no wider than the width (a longer word
// stands on a line of its own).
std::vector<std::string> wrapped(std::string_view text, Font const& font, double width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t const end = std::min(text.find(' ', at), text.size());
        std::string_view const word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        std::string longer = line.empty() ? std::string(word) : line + ' ' + std::string(word);
        if (!line.empty() && font.textSize(longer).x > width) {
            lines.push_back(std::move(line));
            line = std::string(word);
        } else {
            line = std::move(longer);
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

} // namespace

// Centred in the part in view, wrapped to its width.
void Table::paintEmptyText(Graphics& g) const {
    Rect const seen = visibleArea().offset(Point() - area().topLeft());
    Font* font = fontOrNormal();
    double const width = seen.width() - 4 * insets.x;
    if (width <= 0) return;
    std::vector<std::string> const lines = wrapped(emptyText, *font, width);
    double const line = font->lineHeight();
    double y = seen.top + std::max(insets.y, (seen.height() - line * double(lines.size())) / 2);
    g.font(font);
    if (brush) g.fontColor(brush);
    for (std::string const& text : lines) {
        g.drawString(text, Rect(seen.left + 2 * insets.x, y, seen.right - 2 * insets.x, y + line), AlignCenter);
        y += line;
    }
}

// ---------------------------------------------------------------- view state

std::vector<std::uint8_t> Table::save_state() const {
    std::vector<std::uint8_t> out, payload;
    std::size_t const n = columns_->columns();
    for (std::size_t i = 0; i < n; ++i) ViewChunks::putDouble(payload, columns_->column(i).width);
    ViewChunks::put(out, "COLS", payload);
    if (sorter_) {
        payload.clear();
        unsigned long const primary = sorter_->primary();
        if (primary != NoColumn) {
            ViewChunks::putU32(payload, std::uint32_t(primary));
            ViewChunks::putU32(payload, sorter_->key(primary));
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (i == primary || sorter_->key(static_cast<unsigned long>(i)) == RowSorter::None) continue;
            ViewChunks::putU32(payload, std::uint32_t(i));
            ViewChunks::putU32(payload, sorter_->key(static_cast<unsigned long>(i)));
        }
        ViewChunks::put(out, "SORT", payload);
    }
    payload.clear();
    if (!selection_->empty()) {
        auto const& cols = columns_->selection();
        Row c0 = 0, c1 = 0;
        if (columnSelection && !cols->empty()) {
            c0 = cols->lowSelected();
            c1 = cols->highSelected();
        }
        Row const anchor = selection_->lastSelected();
        auto put = [&](Row row) {
            for (Row c = c0; c <= c1; ++c)
                if (selected(Cell(static_cast<unsigned long>(c), static_cast<unsigned long>(row)))) {
                    ViewChunks::putU64(payload, c);
                    ViewChunks::putU64(payload, row);
                }
        };
        Row const high = selection_->highSelected();
        for (Row r = selection_->lowSelected(); r <= high; ++r)
            if (r != anchor && selection_->isSelected(r)) put(r);
        if (anchor != NoRow) put(anchor);
    }
    ViewChunks::put(out, "SELE", payload);
    return out;
}

void Table::restore_state(std::vector<std::uint8_t> const& bytes) {
    KRLib::Ref<Component> keep(this);
    std::size_t const n = columns_->columns();
    ViewChunks::each(bytes, [&](std::string const& id, std::uint8_t const* p, std::size_t size) {
        if (id == "COLS") {
            for (std::size_t i = 0, at = 0; size - at >= 8 && i < n; ++i, at += 8) {
                TableColumn const& col = columns_->column(i);
                double const stored = ViewChunks::getDouble(p + at);
                // A damaged width (not a number, or endless) says nothing of
                // the column: taken, it would lay every column out at NaN.
                if (std::isnan(stored) || stored == std::numeric_limits<double>::infinity()) continue;
                double w = std::max(stored, col.minWidth);
                if (col.maxWidth != 0) w = std::min(w, col.maxWidth);
                columns_->resize(i, w);
            }
        } else if (id == "SORT" && sorter_) {
            std::vector<std::pair<unsigned long, RowSorter::Key>> keys;
            for (std::size_t at = 0; size - at >= 8; at += 8) {
                unsigned long const column = ViewChunks::getU32(p + at);
                std::uint32_t const key = ViewChunks::getU32(p + at + 4);
                if (column < n && key <= RowSorter::Descending) keys.emplace_back(column, RowSorter::Key(key));
            }
            // Keyed last becomes first: the saved primary goes in at the end.
            for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
                sorter_->key(it->first, RowSorter::None);
                sorter_->key(it->first, it->second);
            }
        } else if (id == "SELE") {
            auto const& cols = columns_->selection();
            selection_->clear();
            if (columnSelection) cols->clear();
            // A saved selection may name rows and columns the model has lost
            // since: those are dropped, not selected.
            Row const count = rows();
            for (std::size_t at = 0; size - at >= 16; at += 16) {
                Row const column = ViewChunks::getU64(p + at);
                Row const row = ViewChunks::getU64(p + at + 8);
                if (row >= count) continue;
                if (column != NoRow && column >= n) continue;
                selection_->select(row, ListSelectionModel::Add);
                if (column != NoRow) cols->select(column, ListSelectionModel::Add);
            }
        }
    });
    invalid();
    if (header_) header_->invalid();
}

void Table::saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const {
    auto const b = save_state();
    out.write(b.data(), b.size());
}

void Table::restoreState(KRLib::IO::Reader& in) { restore_state(read_model_state(in)); }

// ---------------------------------------------------------------- header

Table::Header::Header(Table& table) : table_(&table) {
    styleclass(StyleClass);
    focusable(true);
    traversable(false);
    mouseRegistration_ = mouseEvents().add([this](MouseEvent& e) { onMouse(e); });
}

Table::Header::~Header() { mouseRegistration_.release(); }

void Table::Header::applyStyle(Style const& style) {
    Component::applyStyle(style);
    TextAttributes::applyStyle(style);
    textAlign_ = style.textAlign({AlignLeft, AlignMiddle}, PsuedoNone).first;
    cellBackground_.reset();
    sortBackground_.reset();
    style.applyChild([&](Style const& s) { cellBackground_ = s.background({}, PsuedoNone); }, "", "",
                     std::string("cell"), PsuedoNone);
    style.applyChild([&](Style const& s) { sortBackground_ = s.background({}, PsuedoNone); }, "", "",
                     std::string("sort"), PsuedoNone);
    if (!cellBackground_) cellBackground_ = SolidColor::Grey;
    if (!sortBackground_) sortBackground_ = SolidColor::Blue;
    table_->titlesRestyled();
}

Point Table::Header::minimalSize() const { return Point(table_->totalWidth(), table_->headerHeight()); }

double Table::Header::shift() const { return table_->headerPane_ ? table_->area().left : 0; }

void Table::Header::paintComponent(Graphics& g) {
    Rect const clip = g.clip();
    std::size_t const n = table_->columns_->columns();
    double x = shift();
    double const h = area().height();
    for (std::size_t i = 0; i < n; ++i) {
        TableColumn const& col = table_->columns_->column(i);
        Rect cellRect(x, 0, i + 1 == n ? std::max(x + col.width, area().width()) : x + col.width, h);
        x += col.width + table_->spacing_;
        PsuedoClass const pc = i == pressedColumn_ ? PsuedoActive : i == hoverColumn_ ? PsuedoOver : PsuedoNone;
        if (cellBackground_) cellBackground_->paint(g, cellRect, 0, pc);
        if (table_->sorter_ && sortBackground_) {
            Rect const sr(cellRect.left, 0, cellRect.left + sortBackground_->minimalSize().x, h);
            sortBackground_->paint(g, sr, int(table_->sorter_->key(static_cast<unsigned long>(i))), PsuedoNone);
        }
        Rect const title(cellRect.left + col.inset, 0, cellRect.right - col.inset, h);
        Rect m = title;
        if (m.bound(clip).empty()) continue;
        KRLib::Ref<Component> c;
        if (table_->headerEditor_) c = table_->headerEditor_->editorComponent(*table_, col.title, Cell(i, 0), false);
        if (c) {
            c->area(title, false, true);
            paintAt(g, *c, title, false);
        } else {
            TextAttributes ta = *this;
            ta.align = textAlign_;
            double const room = title.width() - 2 * insets.x;
            ta.drawText(g, tailTruncated(*fontOrNormal(), textOf(col.title), room), title, 0);
        }
    }
}

unsigned long Table::Header::dragColumn(Point p) {
    auto const [col, rect] = table_->column(Point(p.x, 0));
    hoverColumn_ = col;
    hitRect_ = Rect(rect.left, 0, rect.right, area().height());
    if (col == NoIndex) return NoIndex;
    if (p.x >= rect.left + 3 && p.x < rect.right - 3) return NoIndex;
    if (p.x < rect.left + 3) {
        if (col == 0) return NoIndex;
        return table_->column(Point(p.x - 3, 0)).first;
    }
    if (col + 1 >= table_->columns_->columns()) return NoIndex;
    return col;
}

void Table::Header::dragTo(double px) {
    TableColumnModel& cols = *table_->columns_;
    std::size_t const n = cols.columns();
    Rect const left = table_->cellRect(Cell(resizeColumn_, 0));
    double x = std::clamp(std::max(left.left, px), lower_, upper_);
    double const w = std::round(x - left.left);
    double d = cols.column(resizeColumn_).width - w;
    cols.resize(resizeColumn_, w);
    std::size_t last = resizeColumn_;
    double const limit = table_->packedWidth_;
    for (std::size_t i = resizeColumn_ + 1; d != 0 && i < n; ++i) {
        // What the columns up to this one leave of the packed width.
        double used = 0;
        for (std::size_t j = 0; j < i; ++j) used += cols.column(j).width + table_->spacing_;
        TableColumn const& col = cols.column(i);
        double const want = col.width + d;
        double wi = std::max(want, table_->columnSizes_[i].x);
        if (limit > 0) wi = std::min(wi, std::max(0.0, limit - used));
        if (col.maxWidth != 0) wi = std::min(wi, col.maxWidth);
        cols.resize(i, wi);
        d = want - wi;
        last = i;
    }
    table_->invalidateColumns(static_cast<unsigned long>(resizeColumn_), static_cast<unsigned long>(last));
    invalid();
}

void Table::Header::onMouse(MouseEvent& e) {
    KRLib::Ref<Component> keep(this);
    Point const p = e.position - area().topLeft() - Point(shift(), 0);
    Frame* f = frame();
    if (e.code == Event::MouseExited) {
        hoverColumn_ = NoIndex;
        if (resizeColumn_ == NoIndex && f) f->mouseCursor(Cursor::Arrow);
        invalid();
        return;
    }
    if (e.code == Event::MousePressed && e.buttons.button == MouseButton::Left) {
        resizeColumn_ = dragColumn(p);
        pressedColumn_ = hoverColumn_;
        if (resizeColumn_ == NoIndex) {
            if (hoverColumn_ != NoIndex && table_->sorter_) table_->sorter_->toggle(hoverColumn_);
        } else {
            if (f) f->mouseCursor(Cursor::ResizeLeftRight);
            TableColumnModel& cols = *table_->columns_;
            Rect const r = table_->cellRect(Cell(resizeColumn_, 0));
            lower_ = r.left + table_->columnSizes_[resizeColumn_].x;
            double later = 0;
            for (std::size_t i = resizeColumn_ + 1; i < cols.columns(); ++i)
                later += table_->columnSizes_[i].x + table_->spacing_;
            upper_ = table_->packedWidth_ - later;
            if (double const mx = cols.column(resizeColumn_).maxWidth; mx != 0) upper_ = std::min(upper_, r.left + mx);
            upper_ = std::max(upper_, lower_);
        }
        invalid();
        return;
    }
    if (e.code == Event::MouseReleased && e.buttons.button == MouseButton::Left) {
        if (resizeColumn_ != NoIndex) dragTo(p.x);
        resizeColumn_ = pressedColumn_ = NoIndex;
        lower_ = upper_ = 0;
    }
    if (resizeColumn_ != NoIndex) {
        dragTo(p.x);
        return;
    }
    unsigned long const old = hoverColumn_;
    Rect const oldRect = hitRect_;
    unsigned long const edge = dragColumn(p);
    hoverColumn_ = edge;
    if (old != hoverColumn_) {
        Point const at = area().topLeft() + Point(shift(), 0);
        invalidRect(oldRect.offset(at));
        invalidRect(hitRect_.offset(at));
    }
    if (f) f->mouseCursor(edge != NoIndex ? Cursor::ResizeLeftRight : Cursor::Arrow);
    invalid();
}

} // namespace KRUi
