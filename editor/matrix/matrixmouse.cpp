// What the pointer and the arrow keys do on the wave matrix grid.
#include "editor/transfer/preview.h"
#include "editor/commands/matrixcells.h"
#include "editor/commands/programfilecommands.h"
#include "editor/matrix/matrixviewimpl.h"
#include "sampler/plugin.h"
#include "sampler/wave.h"

#include <mutex>
#include <stdexcept>

namespace QX::Ui {

using KRUi::Point;
using KRUi::Rect;
using State = Editor::State;

namespace {

bool matrixmouse_inside(Rect const& r, Point p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// A breakpoint dragged beside or below the grid goes as low as it can.
int matrixmouse_axis(std::uint8_t v) { return v == MatrixView::Impl::Outside ? 0 : int(v); }

} // namespace

void MatrixView::Impl::onMouse(KRUi::MouseEvent& e) {
    if (!hasMatrix()) return;
    if (e.code == KRUi::Event::MouseExited)
        exited();
    else if (e.code == KRUi::Event::MouseEntered || e.code == KRUi::Event::MouseMoved)
        hoverTo(hitAt(e.position));
    else if (e.code == KRUi::Event::MousePressed)
        pressed(e);
    else if (e.code == KRUi::Event::MouseDragged)
        dragged(e);
    else if (e.code == KRUi::Event::MouseReleased)
        released(e);
}

void MatrixView::Impl::showCursor(KRUi::Cursor c) {
    if (KRUi::Frame* f = frame()) f->mouseCursor(c);
}

// Forgets the hover and the pressed line together; drags that follow move no line, since dragged()
// needs press_. The old hover value tells which cell and line strips to repaint.
void MatrixView::Impl::exited() {
    std::optional<Hit> const old = std::exchange(hover_, std::nullopt);
    press_.reset();
    showCursor(KRUi::Cursor::Arrow);
    if (!old || *old == Hit{}) return;
    invalidCell(old->cell());
    if (old->hasXLine) invalidLocal(xrect(old->xline));
    if (old->hasYLine) invalidLocal(yrect(old->yline));
}

void MatrixView::Impl::hoverTo(Hit const& hit) {
    std::optional<Hit> const old = std::exchange(hover_, hit);
    auto line = [](std::optional<Hit> const& h, bool x) -> std::optional<std::uint8_t> {
        if (!h) return std::nullopt;
        if (x ? h->hasXLine : h->hasYLine) return x ? h->xline : h->yline;
        return std::nullopt;
    };
    for (bool x : {true, false}) {
        auto const before = line(old, x), now = line(hover_, x);
        if (before == now) continue;
        if (before) invalidLocal(x ? xrect(*before) : yrect(*before));
        if (now) invalidLocal(x ? xrect(*now) : yrect(*now));
    }
    if (old) invalidCell(old->cell());
    invalidCell(hit.cell());
    if (hit.hasXLine && hit.hasYLine)
        showCursor(KRUi::Cursor::Crosshair);
    else if (hit.hasXLine)
        showCursor(KRUi::Cursor::ResizeLeftRight);
    else if (hit.hasYLine)
        showCursor(KRUi::Cursor::ResizeUpDown);
    else
        showCursor(KRUi::Cursor::Arrow);
}

// Selection comes first and for whichever button was pressed; splitting, loading, line dragging
// and audition follow for the left button only. The wave is taken from the cell before a split can
// change the grid.
void MatrixView::Impl::pressed(KRUi::MouseEvent const& e) {
    Hit hit = hitAt(e.position);
    std::uint16_t const mods = e.buttons.flags;
    KRLib::Ref<QX::Wave> wave;
    if (matrixmouse_inside(grid_, e.position)) {
        takeFocus();
        QX::WaveMatrix const& m = matrix();
        Cell const c = hit.cell();
        if (c.x < m.columns() && c.y < m.rows()) wave = m.cell(c.x, c.y).wave();
        auto& cells = slot_.cells;
        if (mods & KRUi::ModShift) {
            cells.toggle_range(c);
        } else if (mods & KRUi::ModCommand) {
            cells.toggle_at(c);
        } else {
            // A press on a selected cell keeps the others until the release,
            // so that the whole selection can be dragged.
            collapse_ = cells.set().selection().contains(c);
            // The second argument clears the rest of the selection; when c was already selected,
            // that waits for released(), which reads collapse_.
            cells.insert_at(c, !collapse_);
        }
    }
    if (e.buttons.button != KRUi::MouseButton::Left) return;
    endLineEdit();
    Editing structure(slot_, State::Structure);
    if (mods & KRUi::ModOption) {
        // A successful split marks the new boundary in hit as a line, so the same press goes on to
        // drag it.
        split(hit);
    } else {
        if (hit.x == Outside || hit.y == Outside) {
            releaseFocus();
            if (preview_) preview_->reset(Preview::Target::None);
            return;
        }
        if ((mods & KRUi::DoubleClick) && !slot_.cells.empty()) {
            try {
                loadCell(slot_);
            } catch (...) {
                slot_.plugin().onException();
            }
            return;
        }
    }
    if (hit.hasXLine || hit.hasYLine) {
        press_ = hit;
        hoverTo(hit);
        // Kept past this call: the drags that follow belong to this one edit, which ends at the
        // release, at a loss of focus or at the next left press.
        lineEdit_.emplace(slot_, State::Matrix);
        return;
    }
    if (wave && wave->active()) audition(hit.cell(), wave);
}

// A new column (row) starts as a copy of the one it splits; an axis whose
// boundary already lies at the pointer, or that is full, is not split.
void MatrixView::Impl::split(Hit& hit) {
    // Declared before the lock, so it is closed after processLock has been released.
    Editing edit(slot_, State::Matrix);
    std::lock_guard lock(slot_.plugin().processLock);
    QX::WaveMatrix& m = matrix();
    try {
        if (hit.x != Outside && hit.column < m.columns() && m.xthreshold(hit.column) != hit.x) {
            std::size_t const at = m.xinsert(hit.x);
            hit.column = hit.xline = std::uint8_t(at);
            hit.hasXLine = 1;
        }
    } catch (std::length_error const&) {
    }
    // Each axis has its own try, so a full column axis does not keep the row from being split.
    try {
        if (hit.y != Outside && hit.row < m.rows() && m.ythreshold(hit.row) != hit.y) {
            // Row breakpoints are numbered after those of the columns: with 4 columns, a returned
            // 6 is row 2. The column count is read after xinsert, which may just have raised it.
            std::size_t const at = m.yinsert(hit.y) - std::size_t(m.columns());
            hit.row = hit.yline = std::uint8_t(at);
            hit.hasYLine = 1;
        }
    } catch (std::length_error const&) {
    }
}

void MatrixView::Impl::audition(Cell cell, KRLib::Ref<QX::Wave> const& wave) {
    // The callback may run after the view is gone, so it holds a weak reference and does nothing
    // once that has expired.
    std::weak_ptr<Impl*> const weak = self_;
    slot_.begin_preview(
        wave,
        [weak] {
            auto const self = weak.lock();
            if (!self || !*self) return;
            Impl& view = **self;
            if (std::optional<Cell> const was = std::exchange(view.previewCell_, std::nullopt)) view.invalidCell(*was);
        },
        std::nullopt, ~0ul);
    // Set after begin_preview, so a callback run during that call clears the earlier cell and not
    // this one.
    previewCell_ = cell;
    invalidCell(cell);
}

void MatrixView::Impl::dragged(KRUi::MouseEvent const& e) {
    if (!press_) return;
    Cell const a = position(e.position);
    QX::WaveMatrix& m = matrix();
    {
        std::lock_guard lock(slot_.plugin().processLock);
        // Where two lines cross, both move. The indices are checked again in case the matrix has
        // lost columns or rows since the press.
        if (press_->hasXLine && press_->xline < m.columns()) m.xupdate(press_->xline, matrixmouse_axis(a.x));
        if (press_->hasYLine && press_->yline < m.rows())
            m.yupdate(std::size_t(m.columns()) + press_->yline, matrixmouse_axis(a.y));
    }
    // Sent once the lock is released, so listeners do not run while the render thread is kept
    // waiting.
    if (lineEdit_) lineEdit_->notify();
}

void MatrixView::Impl::released(KRUi::MouseEvent const& e) {
    if (e.buttons.button == KRUi::MouseButton::Left) {
        endLineEdit();
        press_.reset();
        if (previewCell_) slot_.kill_preview();
        invalid();
    }
    auto& cells = slot_.cells;
    // A copy: clearing the set first resets the anchor it would refer to.
    if (collapse_ && !cells.empty()) cells.insert_at(Cell(cells.anchor()), true);
    collapse_ = false;
    showCursor(KRUi::Cursor::Arrow);
}

void MatrixView::Impl::endLineEdit() { lineEdit_.reset(); }

void MatrixView::Impl::onLooseFocus() {
    Component::onLooseFocus();
    endLineEdit();
}

void MatrixView::Impl::onKey(KRUi::KeyEvent& e) {
    auto& cells = slot_.cells;
    if (e.code != KRUi::Event::KeyDown || cells.empty() || !hasMatrix()) return;
    // A step of -1 is held as the byte 255, the form shiftMatrixCells gets it in; up is +1, since
    // rows are counted from the bottom.
    std::uint8_t dx = 0, dy = 0;
    switch (e.key.key) {
    case KRUi::VKLeft: dx = 255; break;
    case KRUi::VKUp: dy = 1; break;
    case KRUi::VKRight: dx = 1; break;
    case KRUi::VKDown: dy = 255; break;
    default: return;
    }
    e.consumed = true;
    if (e.key.alt()) {
        shiftMatrixCells(slot_, Cell(dx, dy));
        return;
    }
    QX::WaveMatrix const& m = matrix();
    Cell const now = cells.anchor();
    int const columns = m.columns(), rows = m.rows();
    int const sx = dx == 255 ? -1 : dx, sy = dy == 255 ? -1 : dy;
    // Wraps round the edges: with 4 columns, left from column 0 gives (-1 % 4 + 4) % 4 = 3. The
    // added count is needed because % keeps the negative sign.
    Cell const target(std::uint8_t(((now.x + sx) % columns + columns) % columns),
                      std::uint8_t(((now.y + sy) % rows + rows) % rows));
    // With a single column or row the step ends where it began, and going on would toggle the
    // anchor itself.
    if (target == now) return;
    {
        // One repaint of the grid for the key, not one per notification.
        struct Suppress {
            bool& flag;
            // Runs on an exception as well, so suppress_ cannot stay set; it is false again before
            // the repaint after the block.
            ~Suppress() { flag = false; }
        } const hold{suppress_ = true};
        if (e.key.shift())
            cells.toggle_range(target);
        else if (e.key.control())
            cells.toggle_at(target);
        else
            cells.insert_at(target, true);
    }
    invalidLocal(grid_);
}

} // namespace QX::Ui
