/*
 * Drives a row or cell view from mouse and keys through to the selection and back. The handlers
 * find an index, call the derived view's select() inside an Editing bracket, and the model's event
 * returns through onSelectionChanged(), which repaints, ends a stale edit, scrolls and sends
 * EditChange. Two kinds of index run side by side: selection, geometry and mouse use view indices,
 * while values and editor components take model indices, so remap() stands between them. Row
 * geometry comes from rowBottoms_ where rows are measured, else from rowHeight_. Rectangles are
 * local until offset for repainting.
 */
#pragma once
// What lists and tables share: the selection and what the mouse and the
// keys do to it (inside the widget's edit bracket), the geometry of rows
// (measured one by one or of one fixed height), the in-place editor put
// into a cell by a cell editor, the hover view, the drop row and the focus
// ring. A view is instantiated over its own type and its index: a row for
// lists, a (column, row) cell for tables. Main thread only.
#include "ui/brush.h"
#include "ui/component.h"
#include "ui/event.h"
#include "ui/frame.h"
#include "ui/graphics.h"
#include "ui/line.h"
#include "ui/listmodel.h"
#include "ui/skin/style.h"
#include "ui/skin/styleflags.h"
#include "ui/tablemodel.h"
#include "ui/textattributes.h"
#include "ui/textedit.h"
#include "ui/transfer.h"
#include "ui/value.h"
#include "ui/widget.h"

#include "foundation/notifications.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace KRUi {

// The style flags lists and tables read.
namespace ListFlag {
constexpr StyleFlags HorizontalGrid = 0x1;
constexpr StyleFlags VerticalGrid = 0x2;
constexpr StyleFlags Header = 0x20;
constexpr StyleFlags DoubleClick = 0x4000;
constexpr StyleFlags ShiftClick = 0x8000;
constexpr StyleFlags ReadOnly = 0x10000;
constexpr StyleFlags SelectOnRelease = 0x100000;
} // namespace ListFlag

// Paints a component into a rectangle of the view's local coordinates,
// clipped to it: wholly, or only its own content.
void paintAt(Graphics& g, Component& c, Rect const& r, bool withChildren);

// How the views tell a row from their index.
template <class I>
struct ListIndex;
template <>
struct ListIndex<Row> {
    static constexpr Row none = NoRow;
    static constexpr Row row(Row i) { return i; }
};
template <>
struct ListIndex<Cell> {
    static constexpr Cell none{~0ul, ~0ul};
    // A cell's row is an unsigned long, which can be narrower than Row: cast alone, a 32-bit ~0ul
    // would become row 4294967295 instead of NoRow.
    static constexpr Row row(Cell c) { return c.y == ~0ul ? NoRow : Row(c.y); }
};

// What owners implement to put widgets into the cells of a list or table.
// With editing false the component only measures or paints a cell (or is
// the hover view); with editing true it becomes the in-place editor.
template <class W, class I>
class ListCellEditorT {
public:
    virtual ~ListCellEditorT() = default;
    virtual bool editable(W& view, I index) const = 0;
    virtual bool shouldEdit(W& view, I index, ButtonState const& buttons) const = 0;
    // The index is a model index here, while shouldEdit() gets the view index of the mouse cell.
    // An empty result makes edit() use defaultEditor(), measuring and painting use the value's
    // text, and hovering show nothing extra.
    virtual KRLib::Ref<Component> editorComponent(W& view, Value const& value, I index, bool editing) = 0;
};

// W has to be the class deriving from this very instantiation: self() casts down to it unchecked,
// and the cell editor calls receive it as the view.
template <class W, class I>
class ListT : public Widget<Component>, public TextAttributes, public UseStyleFlags, public ListCellEditorT<W, I> {
public:
    using Index = I;
    using CellEditor = ListCellEditorT<W, I>;
    using Editing = Widget<Component>::Editing;
    static constexpr I none = ListIndex<I>::none;

    // A null selection is replaced by a new ListSelection; a null editor stays null, and
    // cellEditor() then answers with the view itself.
    ListT(std::shared_ptr<ListSelectionModel> selection, std::shared_ptr<CellEditor> editor, StyleFlags flags)
        : UseStyleFlags(flags), selection_(selection ? std::move(selection) : std::make_shared<ListSelection>()) {
        if (editor) cellEditor_ = std::move(editor);
        styleclass({"ui-editor", "ui-list-widget"});
        selectionRegistration_ =
            selection_->listeners().add([this](ListSelectionEvent const& e) { onSelectionChanged(e); });
        mouseRegistration_ = mouseEvents().add([this](MouseEvent& e) { onMouse(e); });
        keyRegistration_ = keyEvents().add([this](KeyEvent& e) { onKey(e); });
    }
    // The callbacks hold a raw this, and the selection model is shared and may outlive the view,
    // as may a field's model; after the releases neither can call into a destroyed view.
    ~ListT() override {
        selectionRegistration_.release();
        mouseRegistration_.release();
        keyRegistration_.release();
        editRegistration_.release();
    }

    // The view's own answers as its default cell editor.
    bool editable(W&, I) const override { return !(styleFlags & ListFlag::ReadOnly); }
    // With DoubleClick set, that flag decides alone and ShiftClick is not looked at; with neither
    // set, no click opens an editor.
    bool shouldEdit(W& view, I index, ButtonState const& b) const override {
        if (!cellEditor().editable(view, index) || b.button != MouseButton::Left) return false;
        if (styleFlags & ListFlag::DoubleClick) return b.flags & DoubleClick;
        return (styleFlags & ListFlag::ShiftClick) && (b.flags & ModShift);
    }
    KRLib::Ref<Component> editorComponent(W&, Value const&, I, bool) override { return {}; }

    // The fourteen operations every view gives.
    virtual bool selected(I index) const = 0;
    virtual void value(Value const& v, I modelIndex) = 0;
    virtual Value value(I modelIndex) const = 0;
    virtual void select(I index, ListSelectionModel::Select mode) = 0;
    virtual Rect cellRect(I index) const = 0;
    virtual Rect selectionRect(I index) const = 0;
    virtual std::pair<I, Rect> cell(Point const& p) const = 0;
    virtual I remap(I index) const = 0;
    virtual Row rows() const = 0;
    virtual Point inset(I index) const = 0;
    virtual void update() = 0;

    // Members owners set.
    std::size_t minimumRows = 2;
    bool fixedRowHeight = false;

    std::shared_ptr<ListSelectionModel> const& selection() const noexcept { return selection_; }
    CellEditor& cellEditor() const {
        return cellEditor_ ? *cellEditor_ : const_cast<CellEditor&>(static_cast<CellEditor const&>(*this));
    }
    Component* activeEditor() const noexcept { return activeEditor_.get(); }
    Component* mouseViewComponent() const noexcept { return mouseView_.get(); }
    I mouseCell() const noexcept { return mouseCell_; }
    I editCell() const noexcept { return editCell_; }
    I dropCell() const noexcept { return dropCell_; }
    double spacing() const noexcept { return spacing_; }
    double rowHeight() const noexcept { return rowHeight_; }
    double cellWidth() const noexcept { return cellWidth_; }
    std::vector<double> const& rowBottoms() const noexcept { return rowBottoms_; }
    Background* selectedBackground() const noexcept { return selectedBackground_.get(); }
    Background* dropBackground() const noexcept { return dropBackground_.get(); }

    // Row geometry, in local coordinates.
    Rect rowRect(Row row) const {
        // NoRow means the whole view. Measured rows come first: with bottoms 20 and 42 and spacing
        // 2, row 1 runs from 20 + 2 = 22 to 42. With a fixed height of 20 and the same spacing,
        // row 3 starts at 22 * 3 = 66 and ends at 86. A row covered by neither gets what is left
        // below the last measured row.
        double const w = area().width();
        if (row == NoRow) return Rect(0, 0, w, area().height());
        if (row < rowBottoms_.size()) {
            double const top = row == 0 ? 0 : rowBottoms_[row - 1] + spacing_;
            return Rect(0, top, w, rowBottoms_[row]);
        }
        if (rowHeight_ > 0) {
            double const top = (rowHeight_ + spacing_) * double(row);
            return Rect(0, top, w, top + rowHeight_);
        }
        return Rect(0, rowBottoms_.empty() ? 0 : rowBottoms_.back(), w, area().height());
    }
    Row rowAt(Point p) const {
        if (!rowBottoms_.empty()) {
            // Needs ascending bottoms. The first bottom at or below the point wins, so a gap
            // belongs to the row under it: with bottoms 20 and 42, y 21 finds row 1. A point under
            // the last bottom finds none.
            auto it = std::lower_bound(rowBottoms_.begin(), rowBottoms_.end(), p.y);
            if (it == rowBottoms_.end()) return NoRow;
            return Row(it - rowBottoms_.begin());
        }
        if (rowHeight_ > 0) {
            // The added spacing gives the gap to the row below here too: for height 20 and spacing
            // 2, y 21 yields floor(23 / 22) = 1. Points above the view count as row 0.
            double const r = std::floor((p.y + spacing_) / (rowHeight_ + spacing_));
            if (r < 0) return 0;
            Row const row = Row(r);
            return row < rows() ? row : NoRow;
        }
        return NoRow;
    }
    void invalidateRow(Row row) { invalidRect(rowRect(row).offset(area().topLeft())); }
    void invalidateRows(Row first, Row end) {
        Rect r = rowRect(first);
        // The end row is exclusive. Reaching its top takes in the spacing after the last repainted
        // row; an end at or past rows() repaints down to the bottom of the view.
        r.bottom = end >= rows() ? area().height() : rowRect(end).top;
        invalidRect(r.offset(area().topLeft()));
    }

    // Starts in-place editing of a view cell.
    void edit(I index) {
        // Keeps the view alive: the cell editor may be the owner's code, and the focus change
        // below can run other handlers that let go of the view.
        KRLib::Ref<Component> keep(this);
        I const m = remap(index);
        Value const v = value(m);
        KRLib::Ref<Component> c = cellEditor().editorComponent(self(), v, m, true);
        if (!c) c = defaultEditor(v, m);
        if (!c) return;
        mouseView(nullptr);
        editor(c, index);
        invalidRect(mouseCellRect_.offset(area().topLeft()));
    }
    // Installs the in-place editor of a cell, or with null removes it.
    void editor(KRLib::Ref<Component> c, I index) {
        if (c.get() == activeEditor_.get()) return;
        KRLib::Ref<Component> keep(this);
        // Emptied before the child is removed: removal can move the focus and come back through
        // notify(), which then finds no active editor and does not start a second removal.
        if (KRLib::Ref<Component> old = std::exchange(activeEditor_, {})) {
            Rect r = old->area();
            I const at = cell(r.center()).first;
            Point const in = at == none ? Point() : inset(at);
            // The editor's area was shrunk by the inset when it was placed; growing it back
            // repaints the whole cell.
            r = Rect(r.left - in.x, r.top - in.y, r.right + in.x, r.bottom + in.y);
            invalidRect(r.offset(area().topLeft()));
            if (old->parent() == this) removeChild(old.get(), false);
            // The field's own registration stays: a field commits as it loses
            // the focus, which may come after it left the view.
            editCell_ = none;
        }
        if (!c) return;
        editCell_ = index;
        Rect r = cellRect(index);
        Point const in = inset(index);
        r = Rect(r.left + in.x, r.top + in.y, r.right - in.x, r.bottom - in.y);
        // Set before the focus moves, because notify() answers focus events by asking
        // focusInEditor(), which compares with this field.
        activeEditor_ = c;
        addChild(c, std::any(), nullptr, false);
        c->area(r, true, true);
        if (c->focusable()) c->takeFocus();
        if (frame() && frame()->active() == this) frame()->mouseCapture(c.get());
    }
    // Whether a mouse view was shown before.
    bool mouseView(KRLib::Ref<Component> c) {
        bool const had = bool(mouseView_);
        mouseView_ = std::move(c);
        return had;
    }
    bool updateMouseView() {
        if (mouseCell_ == none || mouseCell_ == editCell_) return mouseView(nullptr);
        I const m = remap(mouseCell_);
        return mouseView(cellEditor().editorComponent(self(), value(m), m, false));
    }

    // Sizes.
    Point minimalSize() const override {
        double const n = double(std::max<std::size_t>(std::size_t(rows()), minimumRows));
        // n rows have n - 1 gaps between them: 3 rows of 20 with spacing 2 ask for 64.
        if (rowHeight_ > 0) return Point(cellWidth_, n * rowHeight_ + (n - 1) * spacing_);
        if (!rowBottoms_.empty()) return Point(cellWidth_, rowBottoms_.back());
        return Point(cellWidth_, n * emptyLine() + (n - 1) * spacing_);
    }
    Point scrollableMinimalSize() const override {
        double const k = double(minimumRows);
        double const r = rowHeight_ > 0 ? rowHeight_ : !rowBottoms_.empty() ? rowBottoms_.front() : emptyLine();
        return Point(0, k * r + (k - 1) * spacing_);
    }
    Resize resizeFlags() const override { return ResizeBoth; }

    Rect focusRect() const override {
        if (selection_->empty()) return Rect();
        Rect r = rowRect(selection_->lowSelected());
        r.unite(rowRect(selection_->highSelected()));
        return r.offset(area().topLeft());
    }

    void applyStyle(Style const& style) override {
        Component::applyStyle(style);
        TextAttributes::applyStyle(style);
        spacing_ = style.spacing(0, PsuedoNone);
        gridAttributes_ = style.lineAttributes(gridAttributes_, PsuedoNone);
        selectedBackground_ = childBackground(style, "selected");
        dropBackground_ = childBackground(style, "drop");
        // Measures with the font and insets, so it follows TextAttributes::applyStyle(); update()
        // comes later still because the row geometry builds on the height and the spacing.
        if (fixedRowHeight) rowHeight_ = fixedHeight();
        update();
        recomputeSize(false);
    }

    void notify(Event::Object const& e) override {
        // A component that only measures or paints a cell is styled as it
        // joins; its new size must not start another layout and paint.
        if (transient_ && e.code == Component::Recompute && e.sender != this) return;
        if (e.code == Component::Recompute) {
            // Fixed-height rows need no measuring, and while updating_ is set a Recompute starts
            // no further update().
            if (!updating_ && rowBottoms_.size() != rows() && rowHeight_ <= 0) update();
        } else if (e.code == Component::SizeChanged) {
            return;
        } else if (e.code == Event::EditDone || e.code == Event::FocusGained || e.code == Event::FocusLost) {
            // EditDone counts from the active editor alone, while focus events count from any
            // sender. Either way the editor stays as long as the focus is inside it, as when the
            // focus moves between its own children.
            bool const fromEditor = e.code != Event::EditDone || (activeEditor_ && e.sender == activeEditor_.get());
            if (fromEditor && activeEditor_ && !focusInEditor()) editor(nullptr, none);
        }
        Component::notify(e);
    }

    // Drops land on a cell.
    // The point is in the parent's coordinates, as the drop handler gives it.
    std::any dropInfo(Point p) const override { return std::any(cell(p - area().topLeft()).first); }
    void dropLocation(std::optional<DropLocation> const& where) override {
        I c = none;
        if (where)
            if (auto const* i = std::any_cast<I>(&where->payload)) c = *i;
        if (c == dropCell_) return;
        if (dropCell_ != none) invalidRect(selectionRect(dropCell_).offset(area().topLeft()));
        dropCell_ = c;
        if (dropCell_ != none) invalidRect(selectionRect(dropCell_).offset(area().topLeft()));
    }
    Rect dragArea(std::optional<DropLocation> const& where) const override {
        if (where)
            if (auto const* i = std::any_cast<I>(&where->payload); i && *i != none)
                return selectionRect(*i).offset(area().topLeft());
        return Component::dragArea(where);
    }

protected:
    // The editor when the cell editor gives none: a text field over a model
    // of the value, whose every commit goes into the view's model at once.
    virtual KRLib::Ref<Component> defaultEditor(Value const& v, I modelIndex) {
        auto model = std::make_shared<SimpleModel<Value>>(v);
        auto field = KRLib::make_ref<TextField>(model, 0, 0);
        field->font = font;
        field->brush = brush;
        field->align = align;
        field->insets = insets;
        field->dragEnabled(dragEnabled());
        // Captures the model index, not the view's, so a late commit reaches the value the edit
        // began on even if the view now shows its rows in another order.
        editRegistration_ = model->listeners().add([this, modelIndex](ValueModelEvent const& e) {
            if (e.code == ValueModel::Changed && e.value) value(*e.value, modelIndex);
        });
        return field;
    }
    // The index the keys select for a row.
    virtual I indexOfRow(Row row) const = 0;

    void onAttached(Component* parent) override {
        Widget<Component>::onAttached(parent);
        update();
    }
    void onDetached(Component* parent) override {
        editor(nullptr, none);
        mouseView(nullptr);
        Widget<Component>::onDetached(parent);
    }

    W& self() { return static_cast<W&>(*this); }
    // A window losing the keys (to the pop-up of a drop-down in the cell,
    // say) keeps the focus it will give back, and with it the edit.
    bool focusInEditor() const {
        Component const* f = frame() ? frame()->keyFocus() : nullptr;
        return f && activeEditor_ && f->isDescendant(activeEditor_.get());
    }
    PsuedoClass focusPsuedoClass() const {
        Component const* f = frame() ? frame()->focused() : nullptr;
        return f && f->isDescendant(this) ? PsuedoActive : PsuedoNone;
    }
    double emptyLine() const { return fontOrNormal()->textSize(0).y; }
    // Rounded up to whole units: text 13.2 high with insets of 2 gives 17.2, hence 18.
    double fixedHeight() const { return std::ceil(fontOrNormal()->textSize("A").y + 2 * insets.y); }
    static std::string textOf(Value const& v) { return v.empty() ? std::string() : v.text(); }
    // The size of a value: of the cell editor's component, else its text.
    Point measure(Value const& v, I modelIndex) {
        if (KRLib::Ref<Component> c = cellEditor().editorComponent(self(), v, modelIndex, false)) {
            // Silences notify() for the joining, measuring and removal, since the scope ends after
            // removeChild(). The size is asked while the component is a child, when it has the
            // style it joined with.
            Transient scope(*this);
            addChild(c, std::any(), nullptr, false);
            Point const s = c->minimalSize();
            removeChild(c.get(), false);
            return s;
        }
        Point const t = fontOrNormal()->textSize(textOf(v));
        return Point(std::ceil(t.x + 2 * insets.x), std::ceil(t.y + 2 * insets.y));
    }
    // Paints a value into a rectangle: the cell editor's component or its text.
    void paintValue(Graphics& g, Value const& v, I modelIndex, Rect const& r, Component* shown = nullptr) {
        KRLib::Ref<Component> c(shown);
        if (!c) c = cellEditor().editorComponent(self(), v, modelIndex, false);
        if (c) {
            Transient scope(*this);
            // A component that already has a parent is painted but neither added nor removed, so
            // its place in the tree stays as it was.
            bool const child = c->parent() == nullptr;
            c->area(r, false, true);
            // Styling repaints what it styles: a component joining only to be
            // painted would ask for the next paint, and that for the next.
            Frame* f = frame();
            bool const styling = f && f->styling();
            if (f) f->styling(false);
            if (child) addChild(c, std::any(), nullptr, false);
            if (f) f->styling(styling);
            // Laid out as it is stamped, the renderer would ask for the next
            // paint, and that for the next, without end.
            struct Hold {
                Frame* f;
                bool was;
                // Runs on each way out, an exception included, and after removeChild(), so the
                // removal asks for no paint either.
                ~Hold() {
                    if (f) f->invalidating(was);
                }
            } const hold{f, f && f->invalidating()};
            if (f) f->invalidating(false);
            paintAt(g, *c, r, true);
            if (child) removeChild(c.get(), false);
            return;
        }
        drawText(g, textOf(v), r, 0);
    }
    void paintGridLine(Graphics& g, Rect const& r) {
        g.lineAttributes(gridAttributes_);
        // Half a unit above the bottom edge, a line one unit wide fills the last unit of the
        // rectangle: with bottom 20 it is drawn at 19.5 and covers 19 to 20.
        g.drawLines({r.bottomLeft() - Point(0, 0.5), r.bottomRight() - Point(0, 0.5)});
    }

    // Repaints the old and the new mouse cell when the mouse cell moved.
    class MouseInvalidate {
    public:
        explicit MouseInvalidate(ListT& v) : v_(v), old_(v.mouseCell_) {}
        // Doing this in the destructor covers the early returns of onMouse().
        ~MouseInvalidate() {
            if (v_.mouseCell_ == old_) return;
            Rect const a = old_ == none ? Rect() : v_.selectionRect(old_);
            Rect const b = v_.mouseCell_ == none ? Rect() : v_.selectionRect(v_.mouseCell_);
            // Two cells can share one selection rectangle, in which case moving between them
            // repaints nothing here.
            if (a == b) return;
            v_.invalidRect(a.offset(v_.area().topLeft()));
            v_.invalidRect(b.offset(v_.area().topLeft()));
        }
        MouseInvalidate(MouseInvalidate const&) = delete;
        MouseInvalidate& operator=(MouseInvalidate const&) = delete;

    private:
        ListT& v_;
        I old_;
    };

    // While a component joins only to measure or paint a cell.
    class Transient {
    public:
        // Keeps the former value, so a scope nested in another does not switch the flag off for
        // the outer one.
        explicit Transient(ListT& v) : v_(v), was_(std::exchange(v.transient_, true)) {}
        ~Transient() { v_.transient_ = was_; }
        Transient(Transient const&) = delete;
        Transient& operator=(Transient const&) = delete;

    private:
        ListT& v_;
        bool was_;
    };

    void forgetMouseCell() {
        mouseCellRect_ = Rect();
        mouseCell_ = none;
    }

    std::shared_ptr<ListSelectionModel> selection_;
    std::shared_ptr<CellEditor> cellEditor_;
    KRLib::Ref<Component> activeEditor_;
    KRLib::Ref<Component> mouseView_;
    KRLib::Ref<Background> selectedBackground_;
    KRLib::Ref<Background> dropBackground_;
    LineAttributes gridAttributes_;
    Rect mouseCellRect_;
    I mouseCell_ = none;
    I editCell_ = none;
    I dropCell_ = none;
    double spacing_ = 0;
    double cellWidth_ = 0;
    double rowHeight_ = 0;
    // Bottom edge of each measured row, ascending and without the spacing that follows; empty when
    // no rows are measured.
    std::vector<double> rowBottoms_;
    KRLib::notification_registration editRegistration_;
    bool updating_ = false;
    bool pendingSelect_ = false;
    bool transient_ = false;

private:
    static KRLib::Ref<Background> childBackground(Style const& style, char const* klass) {
        KRLib::Ref<Background> bg;
        style.applyChild([&](Style const& s) { bg = s.background({}, PsuedoNone); }, "", "", std::string(klass),
                         PsuedoNone);
        if (!bg) bg = SolidColor::Transparent;
        return bg;
    }

    void onSelectionChanged(ListSelectionEvent const& e) {
        if (e.code != ListSelectionModel::Selected) return;
        KRLib::Ref<Component> keep(this);
        // highSelected() + 1 wraps NoRow to 0, so an empty selection gets its own pair instead of
        // the range (NoRow, 0).
        auto const [low, end] = selection_->empty() ? std::pair<Row, Row>(NoRow, NoRow) : selection_->selectedRange();
        if (e.low != NoRow || low != NoRow) {
            Row const from = std::min(e.low, low);
            // min() copes with NoRow, the largest value, but max() would pick it over a real end,
            // so an empty side is sorted out first. An old range 3 to 5 and a new one 7 to 8, ends
            // excluded, repaint rows 3 to 7.
            Row const to = e.low == NoRow ? end : low == NoRow ? e.end : std::max(e.end, end);
            invalidateRows(from, to);
        }
        if (editCell_ != none && !selected(editCell_)) editor(nullptr, none);
        Row const anchor = selection_->lastSelected();
        if (anchor != NoRow) makeVisible(rowRect(anchor).offset(area().topLeft()));
        // A selection changed outside an Editing bracket, by the program say, repaints and scrolls
        // but sends no EditChange.
        if (editing()) send(Event::EditChange);
    }

    void onMouse(MouseEvent& e) {
        KRLib::Ref<Component> keep(this);
        Point const p = local(e);
        // Declared after keep, so its destructor runs first and still finds the view alive.
        MouseInvalidate scope(*this);
        if (e.code == Event::MouseExited) {
            invalidRect(mouseCellRect_.offset(area().topLeft()));
            mouseView(nullptr);
            forgetMouseCell();
        } else if (e.code == Event::MouseEntered || e.code == Event::MouseMoved) {
            I const old = mouseCell_;
            Rect const oldRect = mouseCellRect_;
            std::tie(mouseCell_, mouseCellRect_) = cell(p);
            if (!(old == mouseCell_)) {
                bool const had = updateMouseView();
                if (had && old != none) invalidRect(cellRect(old).offset(area().topLeft()));
                if (mouseView_) invalidRect(mouseCellRect_.offset(area().topLeft()));
            }
            if (e.code == Event::MouseEntered) invalidRect(mouseCellRect_.offset(area().topLeft()));
            (void)oldRect;
        } else if (e.code == Event::MousePressed) {
            pendingSelect_ = false;
            editor(nullptr, none);
            std::tie(mouseCell_, mouseCellRect_) = cell(p);
            // A press beside the cells has closed the editor by now but leaves the selection as it
            // is.
            if (mouseCell_ == none) return;
            Row const low = selection_->lowSelected(), high = selection_->highSelected();
            // Pressing one of several selected rows leaves them selected, so a drag can still
            // carry them all. With rows 2 to 5 selected, a plain press on 3 changes nothing until
            // the release selects 3 alone.
            pendingSelect_ = (styleFlags & ListFlag::SelectOnRelease) || (selected(mouseCell_) && low != high);
            std::optional<ListSelectionModel::Select> mode;
            if (e.buttons.flags & ModShift) mode = ListSelectionModel::Range;
            else if (e.buttons.flags & ModCommand) mode = ListSelectionModel::Toggle;
            if (mode) pendingSelect_ = false;
            else if (!pendingSelect_) mode = ListSelectionModel::Replace;
            if (mode) {
                Editing bracket(*this);
                select(mouseCell_, *mode);
            }
            // Asked again after the selection, as a Toggle may just have taken the cell out of it.
            if (selected(mouseCell_) && cellEditor().shouldEdit(self(), mouseCell_, e.buttons)) {
                edit(mouseCell_);
                return;
            }
            if (!pendingSelect_) updateMouseView();
        } else if (e.code == Event::MouseReleased) {
            // Cleared before the checks: a release outside the cells or with another button still
            // down drops the waiting selection.
            bool const pending = std::exchange(pendingSelect_, false);
            if (mouseCell_ == none || (e.buttons.flags & AnyButton)) return;
            if (pending) {
                Editing bracket(*this);
                select(mouseCell_, ListSelectionModel::Replace);
            } else if (selected(mouseCell_) && !activeEditor_ &&
                       cellEditor().shouldEdit(self(), mouseCell_, e.buttons)) {
                // Reached when the press selected at once but left no editor open; a release that
                // settles a waiting selection does not edit.
                edit(mouseCell_);
            }
        }
    }

    void onKey(KeyEvent& e) {
        if (e.code != Event::KeyDown) return;
        KRLib::Ref<Component> keep(this);
        Row const last = selection_->lastSelected();
        Row const n = rows();
        Row step = 0;
        switch (e.key.key) {
        // Steps rely on unsigned wrap-around: adding Row(-1) to 5 gives 4. Up from row 0 wraps to
        // NoRow, which fails the target < n test below, and Down with nothing selected takes NoRow
        // + 1 to row 0.
        case VKUp: step = Row(-1); break;
        case VKDown: step = 1; break;
        case VKHome: step = Row(0) - last; break;
        case VKEnd: step = n - 1 - last; break;
        case VKPageUp:
        case VKPageDown: {
            Rect const visible = visibleArea().offset(Point() - area().topLeft());
            // If the rows end above the visible bottom, rowAt() gives NoRow and the page becomes
            // huge; the min() calls below cut it to what is left. With 10 rows and row 5 selected,
            // PageDown then steps 4, to row 9.
            Row const page = rowAt(visible.bottomLeft()) - rowAt(visible.topLeft());
            step = e.key.key == VKPageUp ? Row(0) - std::min(last, page) : std::min(page, n - last - 1);
            break;
        }
        default:
            if (e.key.control() && (e.key.character == 'a' || e.key.character == 'A')) {
                e.consumed = true;
                if (n == 0) return;
                Editing bracket(*this);
                select(indexOfRow(0), ListSelectionModel::Replace);
                select(indexOfRow(n - 1), ListSelectionModel::Range);
            }
            return;
        }
        e.consumed = true;
        if (step == 0) return;
        Row const target = last + step;
        {
            Editing bracket(*this);
            if (target < n) {
                select(indexOfRow(target), e.key.shift()     ? ListSelectionModel::Range
                                           : e.key.control() ? ListSelectionModel::Toggle
                                                             : ListSelectionModel::Replace);
            } else if (!e.key.shift() && !e.key.control()) {
                // A plain key that would leave the list keeps the last selected row and drops the
                // others; with Shift or control the selection stays untouched.
                select(last == NoRow ? none : indexOfRow(last), ListSelectionModel::Replace);
            }
        }
        // The next mouse move over a cell then counts as entering a new one and rebuilds the hover
        // view, though the mouse may not have left that cell.
        forgetMouseCell();
    }

    KRLib::notification_registration selectionRegistration_;
    KRLib::notification_registration mouseRegistration_;
    KRLib::notification_registration keyRegistration_;
};

} // namespace KRUi
