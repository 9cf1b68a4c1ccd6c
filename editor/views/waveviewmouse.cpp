// Editing on the wave editor's view: hovering, pressing and dragging the
// markers, the current loop, slices and the selection; selecting ranges by
// press, Shift-press and double click; splitting and merging slices;
// auditioning from the pointer; and the Delete, select-all and
// zoom-to-selection keys. A press on a marker, loop or slice opens one
// edit that its release closes, so the whole gesture is one undo step.
#include "editor/views/waveeditor.h"

#include "editor/core/sloteditor.h"
#include "editor/waves/waveactions.h"
#include "sampler/plugin.h"
#include "ui/frame.h"
#include "ui/keycode.h"
#include "ui/scrollpane.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace QX::Ui {

using KRUi::Point;
using KRUi::Rect;
using ZEZuvu::Wave::Loop;
using ZEZuvu::Wave::LoopBase;
using Marker = WaveEditor::WaveView::Marker;

namespace {

bool waveMouseIsEdge(Marker m) {
    switch (m) {
    case Marker::Start:
    case Marker::End:
    case Marker::LoopStart:
    case Marker::LoopEnd:
    case Marker::SliceStart:
    case Marker::SliceEnd:
    case Marker::SelectionStart:
    case Marker::SelectionEnd: return true;
    default: return false;
    }
}

// Edges get the resize cursor and movable bodies the hand. Marker::None, which on_click() returns
// over a pinned slice, falls through to the arrow.
KRUi::Cursor waveMouseCursor(std::optional<WaveEditor::WaveView::mark> m) {
    if (!m) return KRUi::Cursor::Arrow;
    if (waveMouseIsEdge(m->marker)) return KRUi::Cursor::ResizeLeftRight;
    if (m->marker == Marker::Loop || m->marker == Marker::Slice || m->marker == Marker::Selection)
        return KRUi::Cursor::OpenHand;
    return KRUi::Cursor::Arrow;
}

// What the neighbour of a slice is when it has none.
Loop const& waveMouseNoLoop() {
    // Static, so that prevSlice() and nextSlice() can return a reference to it. Its mode is None,
    // so the merge test, which asks for Slice, fails on it.
    static const Loop none(0, 0, LoopBase::None);
    return none;
}

// Depends on the enum listing start, end and area in that order: from Selection, two back is
// SelectionStart and one back is SelectionEnd. handle() uses the same layout.
Marker waveMouseAreaStart(Marker area) { return Marker(std::uint8_t(area) - 2); }
Marker waveMouseAreaEnd(Marker area) { return Marker(std::uint8_t(area) - 1); }

} // namespace

void WaveEditor::WaveView::installEditing() {
    // The callbacks capture the view. The destructor releases this subscription before the members
    // go.
    _mouse = mouseEvents().add([this](KRUi::MouseEvent& e) { onMouse(e); });
    addAction(KRUi::KeyCode{KRUi::VKDelete, 0, 0}, [this](KRUi::Component&) { deleteKey(); });
    addAction(KRUi::KeyCode{0, U'A', KRUi::ModCommand}, [this](KRUi::Component&) {
        if (!hasWave()) return;
        select(0, shown().info().frames);
        invalid();
    });
    addAction(KRUi::KeyCode{0, U'F', KRUi::ModCommand}, [this](KRUi::Component&) { zoomToSelection(); });
}

// The opposite of xOf(), using frames per pixel. Left of the view it gives 0, but there is no
// upper limit: callers cap the result at the wave's length or compare it with the slice.
double WaveEditor::WaveView::frameAt(double x) const { return std::max(0.0, (x - area().left) * _spp); }

// Finds what a point hits, from the smallest target to the largest: flags and edges, the current
// loop or the selection, then the other slices. Bodies contain their edges' grips, so testing them
// first would make the edges impossible to grab.
std::optional<WaveEditor::WaveView::mark> WaveEditor::WaveView::on_click(Point p) const {
    if (!hasWave()) return std::nullopt;
    const Loop* c = current();
    const bool slice = c && c->slice();
    for (Marker m : {Marker::Start, Marker::End, Marker::LoopStart, Marker::LoopEnd, Marker::SelectionStart,
                     Marker::SelectionEnd}) {
        if (!handle(mark{m}).contains(p)) continue;
        // If the current loop is a slice, its edges are reported as slice edges, so that a drag
        // also adjusts the neighbouring slice.
        if (slice && m == Marker::LoopStart) m = Marker::SliceStart;
        if (slice && m == Marker::LoopEnd) m = Marker::SliceEnd;
        return mark{m, _loop};
    }
    for (Marker m : {Marker::Loop, Marker::Slice, Marker::Selection}) {
        if (!handle(mark{m}).contains(p)) continue;
        if (m == Marker::Loop && slice) m = Marker::Slice;
        // A pinned slice answers with None and not with nothing. The press is thus taken, but it
        // neither moves the slice nor starts a selection on top of it.
        if (m == Marker::Slice) m = c && c->mode == LoopBase::PinnedSlice ? Marker::None : Marker::Slice;
        return mark{m, _loop};
    }
    const auto& loops = shown().info().loops;
    const Rect a = area();
    for (std::uint64_t k = 0; k < loops.size(); ++k) {
        const Loop& l = loops[std::size_t(k)];
        // Pinned slices are passed over here, so a press on one that is not current starts a
        // selection.
        if (l.mode != LoopBase::Slice) continue;
        for (Marker m : {Marker::SliceStart, Marker::SliceEnd})
            if (handle(mark{m, k}).contains(p)) return mark{m, k};
        if (Rect(xOf(l.start), a.top, xOf(l.end), a.bottom).contains(p)) return mark{Marker::Slice, k};
    }
    return std::nullopt;
}

// Index of the slice nearest to the selected loop on one side. With 300-400 selected among 0-100,
// 100-250 and 450-500, the one before is 100-250 and the one after is 450-500. Touching counts; a
// slice that overlaps the selected loop on that side does not.
std::optional<std::uint64_t> WaveEditor::WaveView::neighbour(bool before) const {
    const auto& loops = shown().info().loops;
    if (_editor.loops.empty()) return std::nullopt;
    const auto c = std::size_t(_editor.loops.anchor());
    if (c >= loops.size()) return std::nullopt;
    const Loop& cur = loops[c];
    std::optional<std::uint64_t> best;
    for (std::size_t k = 0; k < loops.size(); ++k) {
        const Loop& l = loops[k];
        if (k == c || !l.slice()) continue;
        if (before ? l.end > cur.start : l.start < cur.end) continue;
        if (!best) {
            best = k;
            continue;
        }
        const Loop& b = loops[std::size_t(*best)];
        // Strictly closer wins, so that ties keep the earlier loop.
        if (before ? l.end > b.end : l.start < b.start) best = k;
    }
    return best;
}

Loop const& WaveEditor::WaveView::prevSlice() const {
    const auto k = neighbour(true);
    return k ? shown().info().loops[std::size_t(*k)] : waveMouseNoLoop();
}

Loop const& WaveEditor::WaveView::nextSlice() const {
    const auto k = neighbour(false);
    return k ? shown().info().loops[std::size_t(*k)] : waveMouseNoLoop();
}

// Two pixels wider on either side than the slice, to take in the lines drawn at its borders.
Rect WaveEditor::WaveView::sliceRect(std::uint64_t index) const {
    const Loop& l = shown().info().loop(std::size_t(index));
    const Rect a = area();
    return Rect(xOf(l.start) - 2, a.top, xOf(l.end) + 2, a.bottom);
}

void WaveEditor::WaveView::onMouse(KRUi::MouseEvent& e) {
    using namespace KRUi::Event;
    const bool left = e.buttons.button == KRUi::MouseButton::Left;
    if (e.code == MouseMoved || e.code == MouseEntered || e.code == MouseExited) {
        // While something is dragged, the pointer may cross other markers; they must not light up
        // or change the cursor.
        if (!_drag) hover(e.position);
    } else if (e.code == MousePressed) {
        if (left) press(e);
    } else if (e.code == MouseDragged) {
        if (e.buttons.any(KRUi::LeftButton)) dragTo(e);
    } else if (e.code == MouseReleased) {
        if (left) release(e);
    } else if (e.code == MouseClicked) {
        // With Option held, a double click has already merged or split a slice in press(), so it
        // must not select a range as well.
        if (left && e.buttons.any(KRUi::DoubleClick) && !e.buttons.any(KRUi::ModOption)) doubleClick(e);
    }
}

// The old target is repainted before it is replaced and the new one after, since each repaint
// needs its own marker.
void WaveEditor::WaveView::hover(Point p) {
    const std::optional<mark> hit = on_click(p);
    if (!hit && !_hover) return;
    if (hit && _hover && hit->marker == _hover->marker) return;
    if (_hover) invalidate(*_hover, false);
    _hover = hit;
    if (_hover) invalidate(*_hover, false);
    if (frame()) frame()->mouseCursor(waveMouseCursor(_hover));
}

// Begins a gesture. What is hit goes into _drag, which dragTo() moves and release() ends. On empty
// ground the press extends the selection with Shift; otherwise it starts a new one and plays from
// there.
void WaveEditor::WaveView::press(KRUi::MouseEvent const& e) {
    if (!hasWave() || dontDraw()) return;
    const Point p = e.position;
    const bool shift = e.buttons.any(KRUi::ModShift), alt = e.buttons.any(KRUi::ModOption);
    _last = _press = p;
    _carry = 0;
    // The second press of a double click keeps the selection that the first click put aside;
    // doubleClick() still needs it.
    if (!e.buttons.any(KRUi::DoubleClick)) _clicked.reset();
    if (_hover) invalidate(*_hover, false);
    _hover.reset();
    _drag = on_click(p);
    const QX::Wave& w = shown();
    const std::uint32_t frames = w.info().frames;
    if (!_drag) {
        const auto f = std::uint32_t(std::min<double>(std::trunc(frameAt(p.x)), frames));
        const auto sel = selected();
        if (shift && sel) {
            // Grows the selection to take in the frame but never shrinks it: 200 to 400 with a
            // Shift-press at 600 becomes 200 to 600, and a press at 300 changes nothing.
            select(std::min(sel->start, f), std::max(sel->end, f));
            invalid();
        } else {
            clearSelection();
            select(f, f);
            _editor.begin_preview(wave(), {}, ZEZuvu::Wave::Range(f, frames));
        }
        // Dragging carries on with the end marker. If the pointer goes left of the start,
        // normalizeSelection() swaps the roles.
        _drag = mark{Marker::SelectionEnd};
        return;
    }
    using S = Editor::State;
    switch (_drag->marker) {
    case Marker::LoopStart:
    case Marker::LoopEnd:
    case Marker::Loop:
        _editing.reset();
        // The edit's scope follows what can change: the loop alone, the wave's own points, or, for
        // slices, the loop list, because a neighbour may be resized too.
        _editing.emplace(_editor, S::Loop);
        break;
    case Marker::Start:
    case Marker::End:
        _editing.reset();
        _editing.emplace(_editor, S::WaveData);
        break;
    case Marker::SliceStart:
    case Marker::SliceEnd:
    case Marker::Slice: {
        const std::uint64_t k = _drag->index;
        // Selecting the slice runs the view's own list callback, which updates _loop and the
        // cached ends. The index is read back afterwards, since position() and apply() treat the
        // slice as current from here on.
        if (_editor.loops.empty() || std::uint64_t(_editor.loops.anchor()) != k) _editor.loops.insert_at(k, true);
        _drag->index = _loop;
        // Merging and splitting are complete in one press. Leaving before an edit is opened and
        // with no drag keeps the following moves from shifting the slice.
        if (alt && e.buttons.any(KRUi::DoubleClick)) {
            const mark m = *_drag;
            mergeOrSplit(m, p);
            invalidate(m, false);
            _drag.reset();
            return;
        }
        _editing.reset();
        _editing.emplace(_editor, S::LoopList);
        if (_drag->marker == Marker::Slice && !alt) {
            const Loop& l = w.info().loop(std::size_t(_loop));
            _editor.begin_preview(wave(), {}, ZEZuvu::Wave::Range(l.start, l.end));
        }
        break;
    }
    default: break;
    }
}

// On an edge, joins the current slice with the one it touches; inside the slice, splits it at the
// pointer.
void WaveEditor::WaveView::mergeOrSplit(mark m, Point p) {
    const Loop* c = current();
    if (!c) return;
    if (m.marker == Marker::SliceStart || m.marker == Marker::SliceEnd) {
        const bool before = m.marker == Marker::SliceStart;
        // Copied, because it refers into the loop list that merging changes.
        const Loop other = before ? prevSlice() : nextSlice();
        // Slices with a gap between them are not merged, and neither are pinned ones.
        const bool joined = before ? other.end == c->start : other.start == c->end;
        if (other.mode == LoopBase::Slice && c->mode != LoopBase::PinnedSlice && joined) mergeLoops(_editor, other);
        return;
    }
    // A split: the current slice ends at the pointer and a copy of it takes
    // the rest, right after it.
    const auto f = std::uint32_t(std::trunc(frameAt(p.x)));
    // A split at either border would leave a slice without frames.
    if (f <= c->start || f >= c->end) return;
    // Stays open until the method returns, so shortening the slice and adding the rest belong to
    // one edit.
    Editing edit(_editor, Editor::State::Loop);
    Loop rest = *c;
    // Kept apart from _loop, which follows the selection and could change while the edit runs.
    const std::uint64_t anchor = _loop;
    {
        // The loop is changed under the plugin's processing lock, so processing that takes the
        // lock does not see half a split. For 1000-3000 with a fade of 500, a split at 1400 gives
        // 1000-1400 with its fade cut to 400 and 1400-3000 with 500.
        std::lock_guard lock(_editor.plugin().processLock);
        Loop& cur = shown().info().loops.at(std::size_t(anchor));
        rest.start = f;
        rest.end = cur.end;
        cur.end = f;
        cur.xfade = std::min(cur.xfade, cur.end - cur.start);
        rest.xfade = std::min(rest.xfade, rest.end - rest.start);
    }
    addLoop(_editor, std::move(rest), anchor + 1);
}

// One step of a drag. Edges go to the pointer's frame, whole areas move by the distance since the
// last step. The places before and after are joined into one repaint.
void WaveEditor::WaveView::dragTo(KRUi::MouseEvent const& e) {
    if (!_drag || !hasWave()) return;
    const Rect a = area();
    // A pointer outside the view counts as at its border, so a drag beyond it does not build up
    // distance.
    const auto frameOf = [&](double x) { return frameAt(std::clamp(x, a.left, a.right)); };
    const double from = frameOf(_last.x), to = frameOf(e.position.x);
    const double delta = to - from;
    const mark m = *_drag;
    const Rect before = area(m, true);
    const std::uint32_t frames = shown().info().frames;
    auto target = std::uint32_t(std::min<double>(std::trunc(to), frames));
    if ((m.marker == Marker::SelectionStart || m.marker == Marker::SelectionEnd) && e.buttons.any(KRUi::ModShift)) {
        for (Marker other : {Marker::Start, Marker::End, Marker::LoopStart, Marker::LoopEnd, Marker::SelectionStart,
                             Marker::SelectionEnd}) {
            const std::uint32_t p = cached(other);
            if (other == m.marker || p == NoPosition) continue;
            // Snapping reaches a fixed number of pixels, so it covers fewer frames the further one
            // zooms in. The first marker in reach is taken, in the order listed, not the nearest.
            if (std::abs(double(target) - double(p)) <= SnapPixels * _spp) {
                target = p;
                break;
            }
        }
    }
    Rect moved;
    apply(m, target, delta, e.buttons.any(KRUi::ModOption), moved);
    _last = e.position;
    if (_editing) _editing->notify();
    if (before.empty()) return;
    const Marker mk = m.marker;
    // The overlay is shifted by the loop's length, so a change to either end alters it across the
    // whole view.
    if (_loop_overlay && (mk == Marker::LoopStart || mk == Marker::LoopEnd || mk == Marker::Loop)) {
        invalid();
    } else {
        Rect r = before;
        const Rect after = area(m, true);
        if (!after.empty()) r.unite(after);
        if (!moved.empty()) r.unite(moved);
        invalidRect(r);
    }
    // Comes after the repaint, which still needs the marker as it was held. The swap may change
    // _drag, so the scrolling below reads it afresh.
    normalizeSelection();
    const Rect now = area(*_drag, true);
    if (!now.empty()) WaveDrawer::makeVisible(now);
}

// Carries out one move on the wave and copies the outcome into the cache. Positions are read back
// after placing, because the limits can leave a point elsewhere than asked. The rectangle collects
// what neighbours need repainted.
void WaveEditor::WaveView::apply(mark m, std::uint32_t t, double delta, bool alt, Rect& moved) {
    auto& info = shown().info();
    const std::uint32_t frames = info.frames;
    switch (m.marker) {
    // The view edits the wave and the loop it shows: other waves and loops
    // the lists select with them stay as they are, or a drag would move
    // points the user cannot see, and a moved loop would take on the range
    // of the shown one.
    case Marker::Start: {
        std::lock_guard lock(_editor.plugin().processLock);
        place_wave_start(info, t);
        cached(Marker::Start) = info.start;
        return;
    }
    case Marker::End: {
        std::lock_guard lock(_editor.plugin().processLock);
        place_wave_end(info, t);
        cached(Marker::End) = info.end;
        return;
    }
    case Marker::LoopStart:
    case Marker::LoopEnd: {
        if (_loop >= info.loops.size()) return;
        std::lock_guard lock(_editor.plugin().processLock);
        Loop& c = info.loops[std::size_t(_loop)];
        if (m.marker == Marker::LoopStart) place_loop_start(info, c, t);
        else place_loop_end(info, c, t);
        cached(Marker::LoopStart) = c.start;
        cached(Marker::LoopEnd) = c.end;
        return;
    }
    case Marker::SelectionStart:
    // The selection belongs to the view and not to the wave, so no lock is needed.
    case Marker::SelectionEnd: cached(m.marker) = std::min(t, frames); return;
    case Marker::SliceStart:
    case Marker::SliceEnd: {
        if (_loop >= info.loops.size()) return;
        const bool start = m.marker == Marker::SliceStart;
        const auto k = neighbour(start);
        std::lock_guard lock(_editor.plugin().processLock);
        Loop& c = info.loops[std::size_t(_loop)];
        Loop* n = k ? &info.loops[std::size_t(*k)] : nullptr;
        // The neighbour as it was, to tell whether it changed and to repaint the ground it gives
        // up.
        const Loop before = n ? *n : Loop();
        if (start) {
            const std::uint32_t old = c.start;
            // A plain neighbour keeps at least one frame, while a pinned one cannot be pushed and
            // blocks at its end.
            const std::uint32_t low = !n ? 0 : n->mode == LoopBase::PinnedSlice ? n->end : n->start + 1;
            c.start = t < low ? low : std::min(t, c.end);
            cached(Marker::LoopStart) = c.start;
            // With 0-1000 before 1000-2000, dragging the start to 400 gives 0-400 and 400-2000, as
            // the two touched. Over a gap, with the neighbour ending at 800, a start of 900 leaves
            // it alone and 600 cuts it to 600. Option closes the gap.
            if (n && n->mode == LoopBase::Slice) n->end = (n->end == old || alt) ? c.start : std::min(n->end, c.start);
        } else {
            const std::uint32_t high = !n ? frames : n->mode == LoopBase::PinnedSlice ? n->start : n->end - 1;
            c.end = t < c.start ? c.start : std::min(t, high);
            cached(Marker::LoopEnd) = c.end;
            // The following slice is pushed once the end runs into it. With Option, or if the
            // whole slice is moved, its start sticks to the end instead.
            if (n && n->mode == LoopBase::Slice)
                n->start = (alt || (_drag && _drag->marker == Marker::Slice)) ? c.end : std::max(n->start, c.end);
        }
        // A crossfade cannot be longer than its slice, so it shrinks along with it, for the
        // neighbour too.
        c.xfade = std::min(c.xfade, c.end - c.start);
        if (n) {
            n->xfade = std::min(n->xfade, n->end - n->start);
            if (!(*n == before)) {
                Rect r = sliceRect(*k);
                r.unite(Rect(xOf(before.start) - 2, r.top, xOf(before.end) + 2, r.bottom));
                if (moved.empty()) moved = r;
                else moved.unite(r);
            }
        }
        return;
    }
    case Marker::Loop:
    case Marker::Slice:
    case Marker::Selection: moveArea(m, delta, alt, moved); return;
    default: return;
    }
}

// Moves both ends of an area by the same number of frames, so that its length stays. The ends go
// through apply(), which applies the limits of each kind of marker.
void WaveEditor::WaveView::moveArea(mark m, double delta, bool alt, Rect& moved) {
    const auto& info = shown().info();
    const Marker startMark = m.marker == Marker::Slice ? Marker::SliceStart : waveMouseAreaStart(m.marker);
    const Marker endMark = m.marker == Marker::Slice ? Marker::SliceEnd : waveMouseAreaEnd(m.marker);
    const mark sm{startMark, _loop}, em{endMark, _loop};
    const double s = position(sm), e = position(em);
    if (position(sm) == NoPosition || position(em) == NoPosition) return;
    // Whole frames only; what is left over waits for the next step.
    delta += _carry;
    // A step of whole pixels is whole frames, up to rounding.
    double d = std::trunc(delta + std::copysign(1e-6, delta));
    _carry = delta - d;
    const double S = info.start, E = info.end;
    // An area inside the wave's start and end stays inside: with the start at 100, an area at 130
    // asked to move by -50 moves by -30. One already beyond a limit is not pulled back.
    if (d < 0 && s >= S) d = std::max(d, -(s - S));
    if (d > 0 && e <= E) d = std::min(d, E - e);
    d = std::max(d, -s);
    if (d == 0) return;
    const auto moveTo = [](double p) { return std::uint32_t(std::max(0.0, p)); };
    // The leading end goes first, so the trailing one has room to follow and is not stopped by it.
    const mark first = d > 0 ? em : sm, second = d > 0 ? sm : em;
    const double was = position(first);
    apply(first, moveTo(was + d), d, alt, moved);
    // The second end follows by what the first really moved. If an end at 900 is asked for 950 but
    // a pinned slice begins at 920, both move by 20.
    const double made = double(position(first)) - was;
    apply(second, moveTo(position(second) + made), made, alt, moved);
}

void WaveEditor::WaveView::release(KRUi::MouseEvent const& e) {
    const KRLib::Ref<QX::Wave> previewed = _editor.preview_wave();
    if (previewed && previewed.get() == wave().get()) _editor.kill_preview();
    if (_drag) {
        // A click inside the selection without movement removes it, whereas a drag from there has
        // moved it.
        if (_drag->marker == Marker::Selection && e.position == _press) {
            // Kept for a double click that this click begins.
            _clicked = selected();
            clearSelection();
        }
        invalidate(*_drag, false);
        if (frame()) frame()->mouseCursor(KRUi::Cursor::Arrow);
    }
    const auto sel = selected();
    // A press without a drag leaves both ends on one frame, which is no selection.
    if (!sel || sel->start == sel->end) clearSelection();
    // The drag ends before the edit closes: onEditorEvent() ignores changes while _drag is set,
    // and would skip any the closing brings.
    _drag.reset();
    _editing.reset();
    hover(e.position);
}

// Selects the stretch between markers around the pointer. With the wave's points at 100 and 900
// and a loop at 300-600, frame 450 selects the loop, 200 selects 100-300 and 700 selects 600-900.
// Without a loop, 500 selects 100-900.
void WaveEditor::WaveView::doubleClick(KRUi::MouseEvent const& e) {
    if (!hasWave()) return;
    const auto& info = shown().info();
    const std::uint32_t N = info.frames, S = info.start, E = info.end;
    const auto f = std::uint32_t(std::min<double>(std::trunc(frameAt(e.position.x)), N));
    // The first click of the pair has already cleared a selection it fell into, so the range put
    // aside stands in for it, and is used up here.
    const auto sel = selected() ? selected() : std::exchange(_clicked, std::nullopt);
    const Loop* c = _editor.loops.empty() ? nullptr : current();
    std::optional<ZEZuvu::Wave::Range> r;
    // A double click inside the selection widens it to the whole wave.
    if (sel && sel->start <= f && f < sel->end) r = ZEZuvu::Wave::Range(0, N);
    else if (c && c->start <= f && f < c->end) r = ZEZuvu::Wave::Range(c->start, c->end);
    else if (c && c->start < c->end && f < c->start) r = ZEZuvu::Wave::Range(S, c->start);
    else if (c && c->start < c->end && f > c->end) r = ZEZuvu::Wave::Range(c->end, E);
    else if (f < S) r = ZEZuvu::Wave::Range(0, S);
    else if (f < E) r = ZEZuvu::Wave::Range(S, E);
    else if (f > E) r = ZEZuvu::Wave::Range(E, N);
    if (!r) return;
    // A loop may begin before the wave's start point or end after its end point, which turns the
    // range around.
    if (r->end < r->start) std::swap(r->start, r->end);
    if (e.buttons.any(KRUi::ModShift) && sel)
        r = ZEZuvu::Wave::Range(std::min(r->start, sel->start), std::max(r->end, sel->end));
    select(r->start, r->end);
    invalid();
}

// A selection takes precedence: its frames are cut and the loop stays. Without one, the key
// deletes the selected loop.
void WaveEditor::WaveView::deleteKey() {
    if (const auto sel = selected()) {
        cutWaveRange(_editor, *sel);
        // The frames it marked are gone.
        clearSelection();
    } else if (!_editor.loops.empty()) {
        deleteLoop(_editor);
    }
}

// Looks upwards for the nearest scroll pane and has it check its layout at once. Without a pane
// around the view nothing happens.
void WaveEditor::WaveView::layoutNow() {
    for (KRUi::Component* c = parent(); c; c = c->parent())
        if (auto* pane = dynamic_cast<KRUi::ScrollPane*>(c)) {
            pane->checkComputed();
            return;
        }
}

void WaveEditor::WaveView::onZoom(std::int32_t x, std::int32_t y) {
    WaveDrawer::zoom(x, y, false);
    // The zoom changes how wide the view wants to be, so the pane is brought up to date straight
    // away.
    layoutNow();
}

// Zooms in until the selection is at least as wide as the visible part, then out until it fits,
// which undoes the last step if it overshot.
void WaveEditor::WaveView::zoomToSelection() {
    const auto sel = selected();
    if (!sel) return;
    const double visible = visibleArea().width();
    const auto width = [&] { return double(sel->end - sel->start) * _pps; };
    while (width() < visible) {
        const std::int32_t before = _zoom_h;
        WaveDrawer::zoom(1, 0, false);
        // At the zoom's limit the level no longer changes, and without this test the loop would
        // not end. An empty selection has no width at any level and so zooms in to the limit.
        if (_zoom_h == before) break;
    }
    while (width() > visible) {
        const std::int32_t before = _zoom_h;
        WaveDrawer::zoom(-1, 0, false);
        if (_zoom_h == before) break;
    }
    // Has to come before the scrolling, which needs the pane to know the view's new width.
    layoutNow();
    const Rect r = handle(mark{Marker::Selection});
    if (!r.empty()) WaveDrawer::makeVisible(r);
}

} // namespace QX::Ui
