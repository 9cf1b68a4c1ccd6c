// The wave editor's view: what it shows of the active wave (markers, the
// current loop, slices, the grid and the selection), the cached marker
// positions it repaints from, and the peak data it builds in the
// background. The mouse and the keys are in waveviewmouse.cpp.
#include "editor/views/waveeditor.h"

#include "editor/core/sloteditor.h"
#include "plugin/uikit/asynctasks.h"
#include "sampler/plugin.h"
#include "sampler/voice.h"
#include "ui/macos/graphicsimpl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>

namespace QX::Ui {

using KRUi::Color;
using KRUi::LineAttributes;
using KRUi::LineStyle;
using KRUi::Point;
using KRUi::PsuedoActive;
using KRUi::PsuedoNone;
using KRUi::PsuedoOver;
using KRUi::Rect;
using ZEZuvu::Wave::Loop;
using Marker = WaveEditor::WaveView::Marker;

namespace {

// Channels come in as int and are narrowed to a byte, so a value above 255 would wrap instead of
// saturating: keep them within 0 to 255.
KRLib::Ref<KRUi::SolidColor> waveViewColor(int r, int g, int b, int a) {
    return KRLib::make_ref<KRUi::SolidColor>(Color(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), std::uint8_t(a)));
}

LineAttributes waveViewLine(KRLib::Ref<KRUi::Brush> brush, LineStyle const& style, double width) {
    return LineAttributes(std::move(brush), style, width);
}

// The three looks are taken in the order normal, hover, pressed. stateOf() picks among the same
// three states when a marker or loop is painted.
template <class V>
KRUi::StateMap<V> waveViewStates(V normal, V over, V active) {
    KRUi::StateMap<V> m;
    m.insert({PsuedoNone, std::move(normal)});
    m.insert({PsuedoOver, std::move(over)});
    m.insert({PsuedoActive, std::move(active)});
    return m;
}

// Seconds as the grid labels them: up to six significant digits.
std::string waveViewSeconds(double t) {
    char buf[32];
    // General format drops trailing zeros and ignores the locale: 0.25 gives "0.25s", 90 gives
    // "90s" and 1000000 gives "1e+06s". Six digits with an exponent stay far below the 32
    // characters of the buffer.
    auto const r = std::to_chars(buf, buf + sizeof buf, t, std::chars_format::general, 6);
    return std::string(buf, r.ptr) + "s";
}

// The look without a style sheet. Colours as red, green, blue, alpha.
KRUi::StateMap<LineAttributes> waveViewMarkerLines() {
    const auto line = waveViewLine(waveViewColor(63, 100, 137, 200), LineStyle::OnOffDash, 1);
    return waveViewStates(line, line, waveViewLine(waveViewColor(63, 100, 137, 200), LineStyle::Solid, 1.5));
}
KRUi::StateMap<KRLib::Ref<KRUi::Brush>> waveViewMarkerFill() {
    return waveViewStates<KRLib::Ref<KRUi::Brush>>(waveViewColor(112, 146, 190, 127), waveViewColor(158, 181, 211, 127),
                                                   waveViewColor(149, 196, 221, 127));
}
KRUi::StateMap<KRLib::Ref<KRUi::Brush>> waveViewLoopFill() {
    return waveViewStates<KRLib::Ref<KRUi::Brush>>(waveViewColor(255, 255, 0, 63), waveViewColor(255, 210, 0, 63),
                                                   waveViewColor(255, 185, 0, 63));
}
KRUi::StateMap<LineAttributes> waveViewLoopLines() {
    return waveViewStates(waveViewLine(waveViewColor(255, 255, 0, 255), LineStyle::OnOffDash, 1),
                          waveViewLine(waveViewColor(255, 210, 0, 255), LineStyle::Solid, 1),
                          waveViewLine(waveViewColor(255, 185, 0, 255), LineStyle::Solid, 1.5));
}
LineAttributes waveViewSliceLine() { return waveViewLine(KRUi::SolidColor::Grey, LineStyle::OnOffDash, 1); }
LineAttributes waveViewCrossfadeLine() { return waveViewLine(KRUi::SolidColor::White, LineStyle::Solid, 1); }
KRLib::Ref<KRUi::Brush> waveViewOverlay() { return waveViewColor(160, 195, 200, 120); }
KRLib::Ref<KRUi::Brush> waveViewGrid() { return waveViewColor(163, 163, 163, 255); }
KRLib::Ref<KRUi::Background> waveViewSliceBackground() { return waveViewColor(220, 140, 50, 63); }
KRLib::Ref<KRUi::Background> waveViewSelectionBackground() { return waveViewColor(90, 210, 250, 63); }

// The part of a rectangle near the clip: a zoomed-in loop or slice is far
// wider than the view, and its outline's dashes would be laid out over all
// of it. The margin keeps edges outside the clip outside.
Rect waveViewNear(Rect r, Rect const& clip) {
    // With a clip from 100 to 500, a loop from -9000 to 20000 becomes 96 to 504. Its edges then
    // lie outside what is seen, so the cut sides do not show up as false loop ends.
    r.bound(Rect(clip.left - 4, clip.top - 4, clip.right + 4, clip.bottom + 4));
    return r;
}

// Every text a flag can carry, for the flag's size.
constexpr Marker waveViewLabelled[] = {Marker::Start,     Marker::End,          Marker::LoopStart,
                                       Marker::LoopEnd,   Marker::SelectionStart, Marker::SelectionEnd};

} // namespace

// The base takes a callback that captures the view before the view's own members exist, so it must
// not be called until construction is over. The body sets the default look, subscribes to the
// editor's lists and events, and then takes over what is already selected.
WaveEditor::WaveView::WaveView(SlotEditor& editor)
    : WaveDrawer([this] { return playing(); }), _check(KRLib::make_ref<RefCheck>(this)), _editor(editor) {
    _marks.fill(NoPosition);
    styleclass(StyleClass);
    focusable(true);
    // The defaults until a style arrives.
    _marker_font = KRUi::Font::normalSmaller();
    _marker_text = KRUi::SolidColor::Black;
    _marker_lines = waveViewMarkerLines();
    _marker_fill = waveViewMarkerFill();
    _loop_fill = waveViewLoopFill();
    _loop_lines = waveViewLoopLines();
    _slice_line = waveViewSliceLine();
    _crossfade_line = waveViewCrossfadeLine();
    _overlay_start = _overlay_end = waveViewOverlay();
    _grid = _ruler = waveViewGrid();
    _slice_background = waveViewSliceBackground();
    _selection_background = waveViewSelectionBackground();
    // Needs the font and the inset: the size of the flags is measured from them.
    rebuild();

    _waves = editor.waves.add([this](SlotEditor::WaveSelection& s) {
        wave(s.empty() ? KRLib::Ref<QX::Wave>() : _editor.wave());
    });
    _loops = editor.loops.add([this](SlotEditor::LoopSelection& s) {
        const std::uint64_t now = s.empty() ? NoIndex : std::uint64_t(s.anchor());
        // The exchange stores the new index and yields the old one, so picking the same loop again
        // repaints nothing. An empty selection becomes NoIndex, for which current() finds no loop.
        if (std::exchange(_loop, now) != now) reload(false);
    });
    _events = editor.events().add([this](Editor::Event const& e) { onEditorEvent(e); });
    installEditing();
    // The loop index is set before the wave, because wave() ends in a reload that caches the
    // markers of the loop _loop names at that time.
    if (!editor.loops.empty()) _loop = std::uint64_t(editor.loops.anchor());
    if (!editor.waves.empty()) wave(editor.wave());
}

// The open edit is closed first, while the view is still whole. The subscriptions go next, since
// their callbacks capture this view.
WaveEditor::WaveView::~WaveView() {
    _editing.reset();
    _mouse.release();
    _events.release();
    _loops.release();
    _waves.release();
    // Pending peak builds find the token gone.
    _check = nullptr;
}

const char* WaveEditor::WaveView::text(Marker m) {
    switch (m) {
    case Marker::Start: return "Start";
    case Marker::End: return "End";
    case Marker::LoopStart:
    case Marker::LoopEnd: return "Loop";
    default: return "";
    }
}

// A wave can be set and still be inactive. Painting, hit testing and editing treat that case as
// having no wave.
bool WaveEditor::WaveView::hasWave() const {
    const KRLib::Ref<QX::Wave> w = wave();
    return w && w->active();
}

// Falls back to the shared empty wave, so callers can read info() without a null check. Code that
// edits through it checks hasWave() or the loop index beforehand.
QX::Wave& WaveEditor::WaveView::shown() const {
    const KRLib::Ref<QX::Wave> w = wave();
    return w ? *w : *QX::Wave::none();
}

// The index is checked against the list on each call, so a loop removed from the list gives null
// and not a stale element. The pointer goes into the loop vector: do not hold it across a change
// to that list.
Loop const* WaveEditor::WaveView::current() const {
    const auto& loops = shown().info().loops;
    return _loop < loops.size() ? &loops[std::size_t(_loop)] : nullptr;
}

// Scales by pixels per frame and adds the view's left edge. The paint methods work relative to
// that edge and leave the addition out. frameAt() is the way back.
double WaveEditor::WaveView::xOf(double frame) const { return frame * _pps + area().left; }

// The first frame of a marker, or NoPosition. An area such as Loop or Selection answers with its
// start, and handle() asks separately for its end. A slice that is the current loop is read from
// the cache, the others straight from the wave.
std::uint32_t WaveEditor::WaveView::position(mark m) const {
    const auto& info = shown().info();
    switch (m.marker) {
    case Marker::None: return NoPosition;
    case Marker::Loop: return cached(Marker::LoopStart);
    case Marker::Selection: return cached(Marker::SelectionStart);
    case Marker::SliceStart:
    case Marker::Slice: return m.index == _loop ? cached(Marker::LoopStart) : info.loop(std::size_t(m.index)).start;
    case Marker::SliceEnd: return m.index == _loop ? cached(Marker::LoopEnd) : info.loop(std::size_t(m.index)).end;
    default: return cached(m.marker);
    }
}

// The rectangle that catches the mouse, in the same coordinates as area(). It is empty if there is
// no wave or the marker has no position, and callers use that emptiness as their test.
Rect WaveEditor::WaveView::handle(mark m) const {
    if (!hasWave() || m.marker == Marker::None) return {};
    const std::uint32_t p = position(m);
    if (p == NoPosition) return {};
    const Rect a = area();
    const double x = xOf(p);
    switch (m.marker) {
    case Marker::Start: return Rect(Point(x, a.top), _handle);
    // The end flag hangs to the left of its frame and the start flag to the right, so both lie on
    // the inner side of the wave's range.
    case Marker::End: return Rect(Point(x - _handle.x, a.top), _handle);
    case Marker::LoopStart:
    case Marker::SliceStart:
    // Grips reach inwards from the edge. Where one slice ends and the next begins at x, the left
    // one's grip lies before x and the right one's after it, so both can still be grabbed.
    case Marker::SelectionStart: return Rect(x, a.top, x + EdgeGrip, a.bottom);
    case Marker::LoopEnd:
    case Marker::SliceEnd:
    case Marker::SelectionEnd: return Rect(x - EdgeGrip, a.top, x, a.bottom);
    default: {
        // Relies on the enum's order: the value just before an area is its end marker. Inserting a
        // marker between the two would break this and waveMouseAreaEnd().
        const std::uint32_t e = position(mark{Marker(std::uint8_t(m.marker) - 1), m.index});
        if (e == NoPosition) return {};
        // An end that lies before the start gives a rectangle of no width, not an inverted one.
        return Rect(x, a.top, std::max(x, xOf(e)), a.bottom);
    }
    }
}

// The rectangle to repaint for a marker, over the full height because flags and edges have lines
// down the whole view. With exact set, a loop edge stands for itself; otherwise it can grow to the
// whole loop.
Rect WaveEditor::WaveView::area(mark m, bool exact) const {
    if (!exact && (m.marker == Marker::LoopStart || m.marker == Marker::LoopEnd)) {
        const Loop* c = current();
        // The overlay and the crossfade are drawn from both ends of the loop, so moving one end
        // changes pixels far away from it.
        if (_loop_overlay || (c && c->xfade != 0)) m.marker = Marker::Loop;
    }
    Rect r = handle(m);
    if (r.empty()) return r;
    const bool flag = m.marker == Marker::Start || m.marker == Marker::End;
    // The active state's width serves for all states, as it is the widest of the default looks. A
    // thinner margin would leave traces of the thick line after a drag.
    const double w = (flag ? _marker_lines : _loop_lines).at(PsuedoActive).width;
    r.left -= w;
    r.right += w;
    r.top = area().top;
    r.bottom = area().bottom;
    return r;
}

// Works from the cached position, so it has to be called both before and after that position
// changes: once to clear the old place, once to paint the new one.
void WaveEditor::WaveView::invalidate(mark m, bool makeVisible) {
    const Rect r = area(m, false);
    if (r.empty()) return;
    invalidRect(r);
    if (makeVisible) WaveDrawer::makeVisible(r);
}

// Stores the two ends as given, without ordering, limiting or repainting them. Callers take care
// of all three.
void WaveEditor::WaveView::select(std::uint32_t start, std::uint32_t end) {
    cached(Marker::SelectionStart) = start;
    cached(Marker::SelectionEnd) = end;
}

void WaveEditor::WaveView::clearSelection() {
    // Must come before the positions are dropped, since the rectangle to repaint is computed from
    // them.
    invalidate(mark{Marker::Selection}, false);
    select(NoPosition, NoPosition);
}

// Both ends are needed for a range. It can be empty: a press that has not moved yet holds the same
// frame twice, and release() discards that.
std::optional<ZEZuvu::Wave::Range> WaveEditor::WaveView::selected() const {
    const std::uint32_t s = cached(Marker::SelectionStart), e = cached(Marker::SelectionEnd);
    if (s == NoPosition || e == NoPosition) return std::nullopt;
    return ZEZuvu::Wave::Range(s, e);
}

// Puts the ends in order after one was dragged across the other. With the start at 500 and the end
// dragged to 300, the selection becomes 300 to 500.
void WaveEditor::WaveView::normalizeSelection() {
    std::uint32_t& s = cached(Marker::SelectionStart);
    std::uint32_t& e = cached(Marker::SelectionEnd);
    if (s == NoPosition || e == NoPosition || !(e < s)) return;
    std::swap(s, e);
    // The drag follows the end that is under the pointer. Without this, the next step would move
    // the other end and the selection would collapse or jump.
    if (_drag && _drag->marker == Marker::SelectionStart) _drag = mark{Marker::SelectionEnd};
    else if (_drag && _drag->marker == Marker::SelectionEnd) _drag = mark{Marker::SelectionStart};
}

void WaveEditor::WaveView::resetSelection() {
    if (!hasWave()) {
        clearSelection();
        return;
    }
    invalidate(mark{Marker::Selection}, false);
    // A wave made shorter under the selection: both ends keep to the frames
    // it has now, and a selection wholly past them goes. With only its end
    // clamped, its start stayed past the end and became the end, and a
    // command on the selection read frames the wave no longer has.
    const std::uint32_t frames = shown().info().frames;
    // Tells a selection emptied by the clamp from one that was empty already. For 1000 frames, 800
    // to 1200 becomes 800 to 1000 and stays, while 1200 to 1500 becomes 1000 to 1000 and goes. A
    // fresh press at frame 400 is left alone.
    bool clamped = false;
    for (std::uint32_t* p : {&cached(Marker::SelectionStart), &cached(Marker::SelectionEnd)})
        if (*p != NoPosition && *p > frames) {
            *p = frames;
            clamped = true;
        }
    normalizeSelection();
    const auto sel = selected();
    if (clamped && sel && sel->start == sel->end) clearSelection();
}

// The selection belongs to a wave's frames, so another wave drops it, while setting the same wave
// again keeps it. The drawer gets the wave before the peaks and markers are refreshed, as both
// read it back through wave().
void WaveEditor::WaveView::wave(KRLib::Ref<QX::Wave> w) {
    if (w.get() != wave().get()) clearSelection();
    WaveDrawer::wave(std::move(w));
    rebuildPeaks();
    reload(true);
}

// Brings the cached markers in line with the wave. A full reload swaps the cache and repaints
// everything; otherwise the old and new positions are compared and just the strips around moved
// markers are repainted.
void WaveEditor::WaveView::reload(bool full) {
    std::array<std::uint32_t, 12> now;
    now.fill(NoPosition);
    bool crossfade = false;
    if (hasWave()) {
        const auto& info = shown().info();
        now[std::size_t(Marker::Start)] = info.start;
        now[std::size_t(Marker::End)] = info.end;
        // The selection lives in this cache and not in the wave, so it is carried over here; the
        // assignment of _marks would erase it otherwise.
        now[std::size_t(Marker::SelectionStart)] = cached(Marker::SelectionStart);
        now[std::size_t(Marker::SelectionEnd)] = cached(Marker::SelectionEnd);
        if (const Loop* c = current()) {
            now[std::size_t(Marker::LoopStart)] = c->start;
            now[std::size_t(Marker::LoopEnd)] = c->end;
            crossfade = c->xfade != 0;
        }
        // Slices other than the current one have no cached positions to compare, and the loop
        // overlay reaches across the whole view, so both need a full repaint.
        full = full || (_loop_overlay && current()) || info.hasSlices();
    }
    if (full) {
        _marks = now;
        invalid();
        return;
    }
    for (Marker m : waveViewLabelled) {
        const std::size_t i = std::size_t(m);
        if (_marks[i] == now[i]) continue;
        // The first call covers the old place and the second the new one. The cache must change
        // between them, since handle() reads it.
        invalidate(mark{m}, false);
        _marks[i] = now[i];
        invalidate(mark{m}, false);
    }
    _marks = now;
    // A changed crossfade length moves neither end of the loop, so the comparison above would miss
    // it.
    if (crossfade) invalidate(mark{Marker::Loop}, false);
}

void WaveEditor::WaveView::reset() {
    WaveDrawer::zoom(0, 0, false);
    resetSelection();
    invalid();
}

// Drawing a large wave without peaks would mean going through its samples at each repaint. Smaller
// ones are drawn right away while their peaks are built.
bool WaveEditor::WaveView::dontDraw() const {
    return hasWave() && !shown().peaks() && shown().size() > LargeFile;
}

// Finds peaks in three steps: those the wave already holds, then its peak file, then a build in
// the background. The first two finish before returning; the third calls reset() from its
// completion.
void WaveEditor::WaveView::rebuildPeaks() {
    const KRLib::Ref<QX::Wave> w = wave();
    if (!w || !w->active() || w->peaks()) {
        reset();
        return;
    }
    // Only audio that is its file's has a peak file: other peak data would
    // be found again under a name that means other audio.
    const bool asFile = !w->processed() && !w->embedded() && w->url.scheme() == "file";
    if (asFile) {
        std::shared_ptr<ZEZuvu::Wave::ReaPeaks> cached;
        try {
            cached = _editor.peaks(w->url);
        } catch (const std::exception&) {
            // An unreadable peak file is built again.
        }
        if (cached) {
            w->peaks(std::move(cached));
            reset();
            return;
        }
    }
    // The work reads the audio source the wave has now; the wave itself
    // stays on the main thread, in the completion.
    std::shared_ptr<ZEZuvu::Wave::Source> source = w->waveFile().source();
    // Without a source there is nothing to read peaks from, and no task is started.
    if (!source) return;
    // The completion may run after the view is gone. It holds a weak reference to the token, and
    // the plain editor pointer is used only once the token proves that the view, which refers to
    // the same editor, still exists.
    KRLib::WeakRef<RefCheck> alive(_check);
    Editor* editor = &_editor;
    // The peak file tells the file it was made from, so that a file changed
    // since is not drawn from it.
    KRLib::FS::FileInfo made;
    if (asFile) {
        try {
            made = KRLib::FS::FileInfo(KRLib::FS::Filename(w->url).path());
        } catch (const std::exception&) {
            // A file gone meanwhile: its peak file will match nothing.
        }
    }
    // The first function works on the shared source and a copy of the file information and touches
    // neither view nor wave. The second holds a reference to the wave, so the result has somewhere
    // to go even if another wave is shown by then.
    _editor.tasks().run(
        [source, made] { return std::make_shared<ZEZuvu::Wave::ReaPeaks>(*source, made); },
        [alive, w, editor, source](std::shared_ptr<ZEZuvu::Wave::ReaPeaks> peaks) {
            const KRLib::Ref<RefCheck> check = alive.lock();
            if (!check) return;
            // Audio replaced while the build ran has a build of its own.
            if (w->waveFile().source() != source) return;
            w->peaks(peaks);
            // Asked again, because the wave may have been processed or embedded while the build
            // ran.
            if (peaks && !w->processed() && !w->embedded() && w->url.scheme() == "file") {
                try {
                    peaks->save(KRLib::FS::File(KRLib::FS::Filename(editor->peaks_path(w->url, true))));
                } catch (const std::exception&) {
                    // Without a peak file the next showing builds them again.
                }
            }
            // The wave keeps its peaks in any case, but the view is reset only if it still shows
            // that wave.
            if (check->view->wave().get() == w.get()) check->view->reset();
        });
}

void WaveEditor::WaveView::onEditorEvent(Editor::Event const& e) {
    using S = Editor::State;
    switch (e.state) {
    case S::Wave:
        // Only an edited wave can need new peaks. The marker refresh below is shared with the
        // other states.
        if (e.code == Editor::EditChange) rebuildPeaks();
        [[fallthrough]];
    case S::WaveData:
    case S::Loop:
    case S::WaveList:
    case S::LoopList:
        // During a drag apply() keeps the cache up to date itself; a reload in between would
        // compete with it.
        if (!_drag) reload(_editor.queue().processing());
        break;
    default: break;
    }
}

// The frames at which playback cursors belong: one for each voice of this slot that plays the
// editor's wave, and one for the preview if it plays the wave shown here. The drawer gets them
// through the callback passed to its constructor.
std::vector<std::uint32_t> WaveEditor::WaveView::playing() const {
    std::vector<std::uint32_t> now;
    now.reserve(16);
    const QX::Wave* active = _editor.wave().get();
    QX::Plugin& plugin = _editor.plugin();
    // Bounded by the high-water mark to skip voices beyond it, and by the array's size as well.
    for (std::size_t i = 0; i < plugin.highWater && i < plugin.voices.size(); ++i) {
        const QX::Voice& v = plugin.voices[i];
        if (!v.active() || v.playing().slot != _editor.slot().get() || v.wave() != active) continue;
        const int p = v.position();
        // A negative position means there is no frame to show; cast to unsigned it would become a
        // huge one.
        if (p >= 0) now.push_back(std::uint32_t(p));
    }
    const KRLib::Ref<QX::Wave> previewed = _editor.preview_wave();
    if (previewed && previewed.get() == wave().get()) {
        const long p = plugin.preview_position();
        if (p >= 0) now.push_back(std::uint32_t(p));
    }
    return now;
}

void WaveEditor::WaveView::loopOverlay(bool on) {
    // The new setting is stored even when there is no loop. In that case nothing on screen
    // changes, so the repaint is left out.
    if (std::exchange(_loop_overlay, on) != on && current()) invalid();
}

void WaveEditor::WaveView::showGrid(bool on) {
    if (std::exchange(_show_grid, on) != on) invalid();
}

Point WaveEditor::WaveView::minimalSize() const {
    Point s = WaveDrawer::minimalSize();
    s.y *= 2;
    return s;
}

// What the pane must show at least: the unzoomed view, all of its lanes at
// their least height. The zoomed width is the pane's to scroll; taken as its
// least width, every zoom step would widen the pane and whatever holds it.
Point WaveEditor::WaveView::scrollableMinimalSize() const {
    Point s = unzoomedMinimalSize();
    s.y *= 2;
    return s;
}

// Each group reads its values with the built-in look as fallback, so a partial style sheet leaves
// the rest at its defaults.
void WaveEditor::WaveView::applyStyle(KRUi::Style const& style) {
    WaveDrawer::applyStyle(style);
    const auto child = [&](const char* klass, auto&& read) {
        style.applyChild([&](KRUi::Style const& s) { read(s); }, "", "", std::string(klass), PsuedoNone);
    };
    child("marker", [&](KRUi::Style const& s) {
        _marker_font = s.font(KRUi::Font::normalSmaller(), PsuedoNone);
        _inset = s.inset(Point(2, 2), PsuedoNone);
        _marker_text = s.fontBrush(KRUi::SolidColor::Black, PsuedoNone);
        _marker_lines = s.lineAttributes(waveViewMarkerLines());
        _marker_fill = s.fillBrush(waveViewMarkerFill());
    });
    child("loop", [&](KRUi::Style const& s) {
        _loop_fill = s.fillBrush(waveViewLoopFill());
        _loop_lines = s.lineAttributes(waveViewLoopLines());
    });
    child("selection", [&](KRUi::Style const& s) {
        _selection_background = s.background(waveViewSelectionBackground(), PsuedoNone);
    });
    child("slice", [&](KRUi::Style const& s) {
        _slice_line = s.lineAttributes(waveViewSliceLine(), PsuedoNone);
        _slice_background = s.background(waveViewSliceBackground(), PsuedoNone);
    });
    child("crossfade", [&](KRUi::Style const& s) {
        _crossfade_line = s.lineAttributes(waveViewCrossfadeLine(), PsuedoNone);
    });
    child("overlay-start", [&](KRUi::Style const& s) { _overlay_start = s.fillBrush(waveViewOverlay(), PsuedoNone); });
    // Falls back to the brush read just before, so a sheet that styles only overlay-start colours
    // both halves. The ruler likewise falls back to the grid, which makes the order of these calls
    // matter.
    child("overlay-end", [&](KRUi::Style const& s) { _overlay_end = s.fillBrush(_overlay_start, PsuedoNone); });
    child("grid", [&](KRUi::Style const& s) { _grid = _ruler = s.colorBrush(waveViewGrid(), PsuedoNone); });
    child("ruler", [&](KRUi::Style const& s) { _ruler = s.colorBrush(_grid, PsuedoNone); });
    // A new font or inset changes the flag's size, so its outline is built again.
    rebuild();
}

// Computes the flag's size and outline. The largest label sets the size: a 30 by 12 text with an
// inset of 2 gives a 34 by 16 handle.
void WaveEditor::WaveView::rebuild() {
    Point size;
    for (Marker m : waveViewLabelled) size.unite(_marker_font->textSize(text(m)));
    _handle = Point(size.x + 2 * _inset.x, size.y + 2 * _inset.y);
    const double w = _handle.x, h = _handle.y;
    _flag.clear();
    // Drawn for a marker at x = 0 with the flag to its right. The tail narrows down to twice the
    // handle's height, below the part that reacts to the mouse.
    _flag.beginSubpath(Point(0, 0));
    _flag.addLine(Point(w, 0));
    _flag.addLine(Point(w, h / 2));
    _flag.addBezierCurve(Point(w, h), Point(w, h), Point(w / 3, h));
    _flag.addBezierCurve(Point(0, h), Point(0, h), Point(0, 2 * h));
    _flag.closeSubpath();
}

// A drag outranks hovering, so the pressed look stays for the whole gesture.
KRUi::PsuedoClass WaveEditor::WaveView::stateOf(Marker m) const {
    if (_drag && _drag->marker == m) return PsuedoActive;
    if (_hover && _hover->marker == m) return PsuedoOver;
    return PsuedoNone;
}

// Coordinates here start at the view's own corner, while area(), handle() and visibleArea()
// include its offset; hence the offset by minus the top left. Later layers cover earlier ones:
// waveform, grid, flags, loop, slices, selection.
void WaveEditor::WaveView::paintComponent(KRUi::Graphics& g) {
    // Zoomed in, the view is far wider than the pane shows, and its clip is
    // all of it: only what can be seen is drawn.
    Rect clip = g.clip();
    const Rect seen = visibleArea().offset(Point() - area().topLeft());
    if (!seen.empty()) clip.bound(seen);
    // Centres on the part that can be seen, not on the view: when zoomed in, the middle of the
    // view may be scrolled out of sight.
    auto say = [&](char const* text) {
        g.font(_marker_font.get());
        g.fontColor(_ruler);
        const Point t = _marker_font->textSize(text);
        const Point c = seen.center();
        g.drawString(text, Rect(Point(seen.left, c.y - t.y / 2), Point(seen.width(), t.y)), KRUi::AlignCenter);
    };
    // Checked before the base paints, since painting the waveform is the costly part to avoid.
    if (dontDraw()) {
        say("Building peaks...");
        return;
    }
    WaveDrawer::paintComponent(g);
    // Without a wave there is no time to rule: the view only says what to do.
    if (!hasWave()) {
        say("Choose a wave in the list, or drop one here");
        return;
    }
    if (_show_grid) paintGrid(g, clip);
    _editor.logger().debug("paint {}", clip);
    for (Marker m : {Marker::Start, Marker::End})
        if (cached(m) != NoPosition) paintFlag(g, m, cached(m));
    if (!_editor.loops.empty())
        if (const Loop* c = current()) paintLoop(g, clip, *c);
    paintSlices(g, clip);
    const Rect sel = waveViewNear(handle(mark{Marker::Selection}).offset(Point() - area().topLeft()), clip);
    if (!sel.empty()) _selection_background->paint(g, sel, 0);
}

void WaveEditor::WaveView::paintGrid(KRUi::Graphics& g, Rect const& clip) {
    // Pixels per second. A rate or scale of zero leaves nothing to space the lines by, and the
    // loop below would not advance sensibly.
    const double u = double(shown().info().rate) * _pps;
    if (!(u > 0)) return;
    // Keeps lines at least 125 pixels apart. At 44.1 pixels per second, 125 / 44.1 is 2.83, so a
    // line falls every 3 seconds, 132.3 pixels apart. The steps 0.25, 0.5 and whole seconds are
    // exact in binary, so adding them up does not drift.
    const double step = u > 500 ? 0.25 : u > 250 ? 0.5 : std::ceil(125 / u);
    g.strokeColor(_grid);
    g.fontColor(_ruler);
    g.lineStyle(LineStyle::Solid);
    g.lineWidth(1);
    g.font(_marker_font.get());
    _grid_lines.clear();
    const double bottom = area().height();
    // Begins at the step at or left of the clip, so a label that starts outside and reaches in is
    // still drawn. Zero is skipped.
    double t = step * std::floor(clip.left / u / step);
    if (t <= 0) t = step;
    for (; t < clip.right / u; t += step) {
        // The half pixel puts a line one pixel wide on a pixel's centre, which keeps it sharp.
        // Flags, loops and slices are placed the same way.
        const double x = std::floor(u * t) + 0.5;
        _grid_lines.push_back(Point(x, clip.top));
        _grid_lines.push_back(Point(x, clip.bottom));
        g.drawString(waveViewSeconds(t), Rect(Point(x + 2, bottom - _handle.y), _handle), KRUi::AlignLeft);
    }
    // The call counts segments, and each one takes two of the collected points.
    if (!_grid_lines.empty()) g.drawLines(_grid_lines.data(), _grid_lines.size() / 2);
}

void WaveEditor::WaveView::paintFlag(KRUi::Graphics& g, Marker m, std::uint32_t frame) {
    // Start has an odd value and End an even one. The sign mirrors the outline, so one shape
    // serves both flags.
    const double s = (std::uint8_t(m) % 2) ? 1 : -1;
    const double x = std::floor(frame * _pps) + 0.5;
    const KRUi::PsuedoClass pc = stateOf(m);
    {
        // Maps a local px to x + s * px. With frame 1000 at 0.05 pixels per frame, x is 50.5, and
        // the far side of a 34 wide end flag lands at 16.5.
        KRUi::PushTransform move(g.impl(), KRUi::Transform{s, 0, 0, 1, x, 0});
        g.fillColor(_marker_fill.at(pc));
        g.lineAttributes(_marker_lines.at(pc));
        g.drawGeometry(_flag, KRUi::FilledStroked);
        g.drawLines({Point(0, _handle.y), Point(0, area().height())});
    }
    // The label is placed outside the transform, which would mirror the text of the end flag.
    Rect label = s > 0 ? Rect(x, 0, x + _handle.x, _handle.y) : Rect(x - _handle.x, 0, x, _handle.y);
    label = Rect(label.left + _inset.x, label.top + _inset.y, label.right - _inset.x, label.bottom - _inset.y);
    g.font(_marker_font.get());
    g.fontColor(_marker_text);
    g.drawString(text(m), label, KRUi::AlignCenter);
}

void WaveEditor::WaveView::edgeLine(KRUi::Graphics& g, double x, LineAttributes const& line) {
    g.lineAttributes(line);
    g.drawLines({Point(x, 0), Point(x, area().height())});
}

void WaveEditor::WaveView::paintLoop(KRUi::Graphics& g, Rect const& clip, Loop const& loop) {
    const double h = area().height();
    const double x0 = std::floor(loop.start * _pps) + 0.5, x1 = std::floor(loop.end * _pps) + 0.5;
    // The current loop may be held as a loop or as a slice, so both markers count, with the index
    // telling it from other slices.
    const bool whole =
        _drag && (_drag->marker == Marker::Loop || _drag->marker == Marker::Slice) && _drag->index == _loop;
    const bool over = _hover && (_hover->marker == Marker::Loop || _hover->marker == Marker::Slice) &&
                      (_hover->index == _loop || _hover->index == NoIndex);
    const KRUi::PsuedoClass body = whole ? PsuedoActive : over ? PsuedoOver : PsuedoNone;
    const Rect r = waveViewNear(Rect(x0, 0, x1, h), clip);
    g.fillColor(_loop_fill.at(body));
    g.drawRect(r, KRUi::Filled);
    g.lineAttributes(_loop_lines.at(PsuedoNone));
    g.drawRect(r, KRUi::Stroked);
    // Redraws an edge over the outline if it alone is dragged or hovered. A loop edge matches by
    // marker, a slice edge also needs the current index, since other slices have edges too.
    const auto edge = [&](Marker start, Marker slice, double x) {
        const auto is = [&](const std::optional<mark>& m) {
            return m && (m->marker == start || (m->marker == slice && m->index == _loop));
        };
        if (is(_drag)) edgeLine(g, x, _loop_lines.at(PsuedoActive));
        else if (is(_hover)) edgeLine(g, x, _loop_lines.at(PsuedoOver));
    };
    edge(Marker::LoopStart, Marker::SliceStart, x0);
    edge(Marker::LoopEnd, Marker::SliceEnd, x1);

    if (_loop_overlay) {
        // The waveform is painted again, displaced by one loop length: by minus that length left
        // of the loop's middle and by plus that length right of it. A loop from 1000 to 3000 at
        // 0.1 pixels per frame gives 200 pixels and a middle at 200.5.
        const double len = double(loop.end - loop.start) * _pps;
        const double mid = std::floor(((loop.start + loop.end) / 2) * _pps) + 0.5;
        edgeLine(g, mid, _loop_lines.at(PsuedoNone));
        const Rect all(0, 0, area().width(), h);
        Rect left = clip;
        left.bound(all);
        Rect right = left;
        left.right = std::min(left.right, mid);
        right.left = std::max(right.left, mid);
        if (!left.empty()) {
            // Limits the second waveform to its half. The block ends the clip, so the other half
            // starts from the full one.
            KRUi::PushClip c(g.impl(), left);
            g.strokeColor(_overlay_start);
            WaveDrawer::paint(g, _source, -len);
        }
        if (!right.empty()) {
            KRUi::PushClip c(g.impl(), right);
            g.strokeColor(_overlay_end);
            WaveDrawer::paint(g, _source, len);
        }
    }
    if (loop.xfade != 0) {
        // At least one lane, so a wave without channels does not divide by zero, and at most two.
        const unsigned lanes = std::clamp<unsigned>(shown().info().channels, 1, 2);
        const double lh = h / lanes;
        // The fade is cut to the frames before the loop's end. Both are unsigned, and a longer
        // fade would wrap around.
        const double xs = std::floor(double(loop.end - std::min(loop.xfade, loop.end)) * _pps) + 0.5;
        std::vector<Point> segments;
        for (unsigned l = 0; l < lanes; ++l) {
            const double top = lh * l, centre = top + lh / 2;
            // Two segments per lane, opening from the centre line where the fade begins to the
            // lane's top and bottom at the loop's end.
            segments.insert(segments.end(),
                            {Point(xs, centre), Point(x1, top), Point(xs, centre), Point(x1, top + lh)});
        }
        g.lineAttributes(_crossfade_line);
        g.drawLines(segments.data(), segments.size() / 2);
    }
}

void WaveEditor::WaveView::paintSlices(KRUi::Graphics& g, Rect const& clip) {
    const auto& info = shown().info();
    const double h = area().height();
    // Starting at zero suppresses the line at the wave's left border. For slices 0-100, 100-250
    // and 300-400 in 400 frames, lines appear at 100, 250 and 300: shared borders are drawn once
    // and the wave's outer borders not at all.
    std::uint32_t previousEnd = 0;
    for (std::size_t k = 0; k < info.loops.size(); ++k) {
        const Loop& s = info.loops[k];
        if (!s.slice()) continue;
        const double x0 = std::floor(s.start * _pps) + 0.5, x1 = std::floor(s.end * _pps) + 0.5;
        // The current slice has its fill from paintLoop(). The others are inset by two pixels,
        // which leaves a gap between neighbours, and a slice too narrow for that gets no fill.
        if (k != _loop) {
            const Rect fill = waveViewNear(Rect(x0 + 2, 2, x1 - 2, h - 2), clip);
            if (!fill.empty()) _slice_background->paint(g, fill, 0);
        }
        g.lineAttributes(_slice_line);
        if (s.start != previousEnd) g.drawLines({Point(x0, 0), Point(x0, h)});
        if (s.end != info.frames) g.drawLines({Point(x1, 0), Point(x1, h)});
        if (_hover && _hover->index == k) {
            // The highlight moves inwards by its own width, which shows which of two touching
            // slices the pointer would grab.
            const double w = _loop_lines.at(PsuedoOver).width;
            if (_hover->marker == Marker::SliceStart) edgeLine(g, x0 + w, _loop_lines.at(PsuedoOver));
            else if (_hover->marker == Marker::SliceEnd) edgeLine(g, x1 - w, _loop_lines.at(PsuedoOver));
        }
        previousEnd = s.end;
    }
}

} // namespace QX::Ui
