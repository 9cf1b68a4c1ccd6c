#pragma once
// The wave editor of one program slot: a zooming scroll pane around the
// view that draws the slot editor's active wave with its start and end
// markers, the current loop with its crossfade and an optional overlay,
// the wave's slices, a time grid and a range selection of its own, and
// lets the user drag, create, split, merge and audition them with the
// mouse and keys. Each press, drag and release is one edit and one undo
// step. The view rebuilds a wave's missing peak data on a background
// task; everything else runs on the main thread.
#include "editor/core/editing.h"
#include "editor/views/wavedrawer.h"
#include "plugin/uikit/zoomingscrollpane.h"
#include "ui/background.h"
#include "ui/font.h"
#include "ui/pathgeometry.h"
#include "ui/skin/style.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace QX::Ui {

class SlotEditor;

class WaveEditor : public ZEZuvu::Uix::ZoomScrollPane {
public:
    class WaveView;

    explicit WaveEditor(SlotEditor& editor);
    ~WaveEditor() override;

    WaveView& view() const noexcept { return *view_; }
    std::optional<ZEZuvu::Wave::Range> selected() const;
    // Between a point of the pane's view coordinates (those of the view's
    // area) and a frame of the shown wave.
    std::uint32_t samplePos(double x) const;
    double pixelPos(std::uint32_t frame) const;
    bool loop_overlay() const;
    void loop_overlay(bool on);
    bool grid() const;
    void grid(bool on);

protected:
    void restoreState(KRLib::IO::Reader& in) override;

private:
    WaveView* view_;
    // The view state restored last, kept until the frame's next turn: a
    // wave that another view's restore shows meanwhile (a wave list
    // restoring its selection) would start unzoomed, so it gets this state.
    std::optional<std::vector<std::uint8_t>> restored_;
    KRLib::notification_registration waves_;
};

class WaveEditor::WaveView : public WaveDrawer, public ZEZuvu::Uix::Zoomed {
public:
    static constexpr const char* StyleClass = "wave-editor-view";
    // A frame position that is not set.
    static constexpr std::uint32_t NoPosition = 0xFFFFFFFFu;
    static constexpr std::uint64_t NoIndex = ~std::uint64_t(0);
    // Waves whose file is larger than this are not drawn from their samples
    // before their peak data exists.
    static constexpr std::uint64_t LargeFile = 5000000;
    // How near a marker a dragged selection edge snaps with Shift, and how
    // wide the grip of a loop, slice or selection edge is, in pixels.
    static constexpr double SnapPixels = 5;
    static constexpr double EdgeGrip = 5;

    // What the view can point at; the areas (Loop, Slice, Selection) reach
    // from their own position to that of the marker just before them.
    enum class Marker : std::uint8_t {
        None = 0,
        Start = 1,
        End = 2,
        LoopStart = 3,
        LoopEnd = 4,
        Loop = 5,
        SliceStart = 6,
        SliceEnd = 7,
        Slice = 8,
        SelectionStart = 9,
        SelectionEnd = 10,
        Selection = 11,
    };
    struct mark {
        Marker marker = Marker::None;
        std::uint64_t index = NoIndex; // the loop of a slice mark
        bool operator==(mark const&) const = default;
    };

    explicit WaveView(SlotEditor& editor);
    ~WaveView() override;

    // Geometry, in the coordinates of the view's area.
    std::uint32_t position(mark m) const;
    KRUi::Rect handle(mark m) const;
    // What to repaint for a mark; unless exact, a loop edge stands for the
    // whole loop when the overlay or a crossfade draws across it.
    KRUi::Rect area(mark m, bool exact) const;
    using KRUi::Component::area;
    void invalidate(mark m, bool makeVisible);
    static const char* text(Marker m);

    // The view's range selection, in frames of the shown wave.
    void select(std::uint32_t start, std::uint32_t end);
    void clearSelection();
    std::optional<ZEZuvu::Wave::Range> selected() const;
    void normalizeSelection();
    void resetSelection();

    using WaveDrawer::wave;
    void wave(KRLib::Ref<QX::Wave> w);
    void reload(bool full);
    void rebuildPeaks();
    void reset();
    // The wave has no peak data yet and is too large to draw from samples.
    bool dontDraw() const;
    std::vector<std::uint32_t> playing() const;

    // Editing (waveviewmouse.cpp).
    std::optional<mark> on_click(KRUi::Point p) const;
    ZEZuvu::Wave::Loop const& prevSlice() const;
    ZEZuvu::Wave::Loop const& nextSlice() const;
    // The frame under a point, cut to a whole number.
    double frameAt(double x) const;

    bool loopOverlay() const noexcept { return _loop_overlay; }
    void loopOverlay(bool on);
    bool showGrid() const noexcept { return _show_grid; }
    void showGrid(bool on);
    std::uint64_t currentLoop() const noexcept { return _loop; }
    std::optional<mark> hovered() const { return _hover; }
    std::optional<mark> dragged() const { return _drag; }
    bool editing() const noexcept { return _editing.has_value(); }
    KRUi::Point flagSize() const noexcept { return _handle; }

    void applyStyle(KRUi::Style const& style) override;
    KRUi::Point minimalSize() const override;
    KRUi::Point scrollableMinimalSize() const override;
    void paintComponent(KRUi::Graphics& g) override;
    // A view with nothing to draw says so in the middle of what shows.
    bool paintsByView() const override { return dontDraw() || !hasWave(); }
    void onZoom(std::int32_t x, std::int32_t y) override;
    std::int64_t zoom() const override { return levels(_zoom_h, _zoom_v); }
    using WaveDrawer::zoom;

private:
    // The liveness token that a pending peak build holds weakly.
    struct RefCheck : KRLib::WeakRefCountedT {
        explicit RefCheck(WaveView* v) : view(v) {}
        WaveView* view;
    };
    using LineMap = KRUi::StateMap<KRUi::LineAttributes>;
    using BrushMap = KRUi::StateMap<KRLib::Ref<KRUi::Brush>>;

    QX::Wave& shown() const;
    ZEZuvu::Wave::Loop const* current() const;
    bool hasWave() const;
    std::uint32_t& cached(Marker m) { return _marks[std::size_t(m)]; }
    std::uint32_t cached(Marker m) const { return _marks[std::size_t(m)]; }
    double xOf(double frame) const;
    KRUi::Rect lineArea(double frame) const;
    KRUi::Rect sliceRect(std::uint64_t index) const;
    void onEditorEvent(Editor::Event const& e);
    void rebuild();
    KRUi::PsuedoClass stateOf(Marker m) const;
    void paintGrid(KRUi::Graphics& g, KRUi::Rect const& clip);
    void paintFlag(KRUi::Graphics& g, Marker m, std::uint32_t frame);
    void paintLoop(KRUi::Graphics& g, KRUi::Rect const& clip, ZEZuvu::Wave::Loop const& loop);
    void paintSlices(KRUi::Graphics& g, KRUi::Rect const& clip);
    void edgeLine(KRUi::Graphics& g, double x, KRUi::LineAttributes const& line);

    // Editing (waveviewmouse.cpp).
    void installEditing();
    void onMouse(KRUi::MouseEvent& e);
    void hover(KRUi::Point p);
    void press(KRUi::MouseEvent const& e);
    void dragTo(KRUi::MouseEvent const& e);
    void release(KRUi::MouseEvent const& e);
    void doubleClick(KRUi::MouseEvent const& e);
    // Moves one mark to a target frame; the rectangles of neighbouring
    // slices it moved are added to `moved`.
    void apply(mark m, std::uint32_t target, double delta, bool alt, KRUi::Rect& moved);
    void moveArea(mark m, double delta, bool alt, KRUi::Rect& moved);
    void mergeOrSplit(mark m, KRUi::Point p);
    std::optional<std::uint64_t> neighbour(bool before) const;
    void deleteKey();
    void zoomToSelection();
    // Lays the enclosing scroll pane out at once, so that a zoom step is
    // seen (and kept in place) before the next one.
    void layoutNow();

    KRLib::Ref<RefCheck> _check;
    SlotEditor& _editor;
    KRLib::notification_registration _waves, _loops, _events, _mouse;

    KRUi::Point _handle;
    KRUi::Point _inset{2, 2};
    KRLib::Ref<KRUi::Brush> _marker_text;
    KRLib::Ref<KRUi::Font> _marker_font;
    LineMap _marker_lines;
    BrushMap _marker_fill;
    LineMap _loop_lines;
    BrushMap _loop_fill;
    KRUi::LineAttributes _slice_line, _crossfade_line;
    KRLib::Ref<KRUi::Brush> _overlay_start, _overlay_end, _grid;
    // The time ruler's numbers and the view's own messages.
    KRLib::Ref<KRUi::Brush> _ruler;
    KRLib::Ref<KRUi::Background> _slice_background, _selection_background;
    KRUi::PathGeometry _flag;

    std::uint64_t _loop = NoIndex;
    std::optional<mark> _hover;
    std::optional<mark> _drag;
    KRUi::Point _last, _press;
    double _carry = 0; // the part of a frame an area drag has not moved yet
    std::optional<Editing> _editing;
    // The selection that the first click of a double click took away.
    std::optional<ZEZuvu::Wave::Range> _clicked;
    std::array<std::uint32_t, 12> _marks;
    bool _loop_overlay = false;
    bool _show_grid = true;
    std::vector<KRUi::Point> _grid_lines;
};

} // namespace QX::Ui
