/*
 * Measures, paints and saves a single column of rows whose values come from a shared list model.
 * Model events arrive in onModel, which on a structure change drops the editor and the hover
 * component and then runs update to measure again. Painting walks down from the top of the clip
 * and stops at the first row outside it. The selection lives in a model of its own and is turned
 * into a tagged chunk and back through the ViewChunks helpers.
 */
#include "ui/list.h"

#include "ui/macos/graphicsimpl.h"
#include "ui/modelstate.h"
#include "ui/scrollpane.h"

#include <cstring>

namespace KRUi {

namespace ViewChunks {

// Shifting gives the same byte order on every host: 0x01020304 is stored as 04 03 02 01.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

void putU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// Copies the bit pattern, so getDouble gives back exactly the same value.
void putDouble(std::vector<std::uint8_t>& out, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    putU64(out, bits);
}

// The array type admits only four-letter literals, whose closing zero is not written. The stored
// size leaves out the pad: 3 payload bytes make a chunk of 4 + 4 + 3 + 1 = 12 bytes.
void put(std::vector<std::uint8_t>& out, char const (&id)[5], std::vector<std::uint8_t> const& payload) {
    out.insert(out.end(), id, id + 4);
    putU32(out, std::uint32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() & 1) out.push_back(0);
}

std::uint32_t getU32(std::uint8_t const* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(p[i]) << (8 * i);
    return v;
}

std::uint64_t getU64(std::uint8_t const* p) {
    std::uint64_t v = 0;
    // The cast must come before the shift: a plain byte becomes an int, too narrow for shifts of
    // up to 56.
    for (int i = 0; i < 8; ++i) v |= std::uint64_t(p[i]) << (8 * i);
    return v;
}

double getDouble(std::uint8_t const* p) {
    std::uint64_t const bits = getU64(p);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

} // namespace ViewChunks

void paintAt(Graphics& g, Component& c, Rect const& r, bool withChildren) {
    PushTransform move(g.impl(), Transform::translation(r.left, r.top));
    // Set after the move, so the clip is in c's own coordinates and starts at (0, 0).
    PushClip clip(g.impl(), Rect(Point(), r.size()));
    if (withChildren) c.paint(g);
    else c.paintComponent(g);
}

List::List(std::shared_ptr<ListModel> model, std::shared_ptr<ListSelectionModel> selection,
           std::shared_ptr<CellEditor> editor, std::size_t width, StyleFlags flags)
    : ListT(std::move(selection), std::move(editor), flags), charWidth(width), model_(std::move(model)) {
    // The callback holds a bare pointer to the list, so the destructor releases the registration:
    // the shared model may live longer.
    modelRegistration_ = model_->listeners().add([this](ListModelEvent const& e) { onModel(e); });
    styletype(StyleType);
    styleclass(StyleClass);
    transferHandler(list_transfer_handler);
    focusable(true);
}

List::~List() { modelRegistration_.release(); }

bool List::selected(Row row) const { return row != NoRow && selection_->isSelected(row); }

std::pair<Row, Rect> List::cell(Point const& p) const {
    Row const r = rowAt(p);
    return {r, r == NoRow ? Rect() : rowRect(r)};
}

bool List::editable(List&, Row row) const {
    if (styleFlags & ListFlag::ReadOnly) return false;
    return model_->editable(row);
}

void List::update() {
    // The flag keeps a call made while cells are being measured from clearing rowBottoms_ in the
    // middle of the loop.
    if (!(flags() & Attached) || updating_) return;
    KRLib::Ref<Component> keep(this);
    updating_ = true;
    forceRecompute();
    rowBottoms_.clear();
    if (!fixedRowHeight) rowHeight_ = 0;
    if (!frame() || !frame()->isOpen()) cellWidth_ = 0;
    if (charWidth != 0) cellWidth_ = std::ceil(fontOrNormal()->textSize(int(charWidth)).x);
    // With both sizes known, no row value is fetched, which spares a long model a full walk.
    if (!(rowHeight_ > 0 && cellWidth_ > 0)) {
        if (!prototypeValue.empty()) {
            Point const s = measure(prototypeValue, 0);
            cellWidth_ = s.x;
            rowHeight_ = s.y;
        } else {
            double widest = 0;
            Row const n = model_->rows();
            for (Row i = 0; i < n; ++i) {
                Point const s = measure(model_->value(i), i);
                // Bottoms add up with the spacing between rows: heights 20 and 30 with a spacing
                // of 5 give 20 and 55.
                if (rowHeight_ <= 0) rowBottoms_.push_back(s.y + (i == 0 ? 0 : rowBottoms_.back() + spacing_));
                widest = std::max(widest, s.x);
            }
            if (cellWidth_ <= 0) cellWidth_ = widest;
        }
    }
    updating_ = false;
}

void List::onModel(ListModelEvent const& e) {
    KRLib::Ref<Component> keep(this);
    if (e.code == ListModel::StructureChanged) {
        // The selection is cleared whole, not trimmed. If it still fits, it stays by row number,
        // even where those rows now hold other values.
        if (!selection_->empty() && model_->rows() < selection_->selectedRange().second) selection_->clear();
        editor(nullptr, none);
        // The hovered cell's component was made from a value of the old
        // rows, and may show what went with them.
        mouseView(nullptr);
        recomputeSize(false);
        update();
        invalid();
    } else if (e.code == ListModel::Changed) {
        // This does not go through update(), so a changed value alone starts no new measuring of
        // the list.
        invalidateRow(e.row);
    }
}

void List::paintComponent(Graphics& g) {
    Rect const clip = g.clip();
    PsuedoClass const focus = focusPsuedoClass();
    Row const n = rows();
    for (Row row = rowAt(clip.topLeft()); row != NoRow && row < n; ++row) {
        Rect const r = rowRect(row);
        Rect meets = r;
        // Rows run downwards, so the first one outside the clip ends the walk. The test works on a
        // copy because r is still needed whole for painting.
        if (meets.bound(clip).empty()) break;
        if (selected(row)) selectedBackground_->paint(g, r, 0, focus);
        else if (row == mouseCell_) selectedBackground_->paint(g, r, 0, PsuedoOver);
        if (row == dropCell_) dropBackground_->paint(g, r, 0, PsuedoNone);
        {
            PushClip rowClip(g.impl(), r);
            // The row under the active editor gets its backgrounds but no value. Areas are
            // compared exactly: a component placed anywhere else leaves the row to paintValue.
            if (activeEditor_ && activeEditor_->area() == r) {
            } else if (mouseView_ && mouseView_->area() == r) {
                paintAt(g, *mouseView_, r, false);
            } else {
                paintValue(g, model_->value(row), row, r);
            }
        }
        if (styleFlags & ListFlag::HorizontalGrid) paintGridLine(g, r);
    }
}

std::vector<std::uint8_t> List::save_state() const {
    std::vector<std::uint8_t> payload;
    if (!selection_->empty()) {
        Row const high = selection_->highSelected();
        for (Row r = selection_->lowSelected(); r <= high && r != NoRow; ++r)
            if (selection_->isSelected(r)) ViewChunks::putU64(payload, r);
        // The anchor is repeated so that it is the last row added on restore: rows 2, 3 and 5 with
        // anchor 3 are saved as 2, 3, 5, 3.
        if (Row const anchor = selection_->lastSelected(); anchor != NoRow) ViewChunks::putU64(payload, anchor);
    }
    std::vector<std::uint8_t> out;
    // Written even when nothing is selected, since restore_state clears the old selection only on
    // meeting this chunk.
    ViewChunks::put(out, "SELE", payload);
    return out;
}

void List::restore_state(std::vector<std::uint8_t> const& bytes) {
    ViewChunks::each(bytes, [&](std::string const& id, std::uint8_t const* p, std::size_t n) {
        if (id != "SELE") return;
        selection_->clear();
        // Rows the model does not have (a state of a longer list, or damaged)
        // are dropped: an anchor past the end would make a Shift-click's run
        // and the next save walk every row up to it.
        Row const count = model_->rows();
        // The subtraction cannot wrap, as `at` grows only while 8 bytes remain. A partial last
        // entry is ignored: 20 bytes give two rows.
        for (std::size_t at = 0; n - at >= 8; at += 8) {
            Row const row = ViewChunks::getU64(p + at);
            if (row < count) selection_->select(row, ListSelectionModel::Add);
        }
    });
    invalid();
}

void List::saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const {
    auto const b = save_state();
    out.write(b.data(), b.size());
}

void List::restoreState(KRLib::IO::Reader& in) { restore_state(read_model_state(in)); }

} // namespace KRUi
