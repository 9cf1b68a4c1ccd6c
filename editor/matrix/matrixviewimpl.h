#pragma once
// The wave matrix grid. Both axes run over the values 0 to 127, x from left
// to right and y from bottom to top; column c spans from its breakpoint to
// the next one (the last to 127), rows likewise. Axis values 255 stand for
// "left of" and "below" the grid. The grid reads the engine's voices on the
// idle tick without the plug-in's lock, so its marks are at most one tick
// old. Main thread only.
#include "editor/core/editing.h"
#include "editor/core/sloteditor.h"
#include "editor/matrix/matrixview.h"
#include "foundation/notifications.h"
#include "ui/activitywatch.h"
#include "ui/background.h"
#include "ui/brush.h"
#include "ui/component.h"
#include "ui/font.h"
#include "ui/frame.h"
#include "ui/line.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace QX::Ui {

class PreviewPainter;

class MatrixView::Impl : public KRUi::Component, public ZEZuvu::Uix::Zoomed {
public:
    using Cell = SlotEditor::Cell;

    static constexpr KRUi::Tag ViewTag = 3;
    static constexpr std::uint8_t Outside = 255;
    static constexpr int MaxZoom = 5;
    static constexpr int LineReach = 2;  // axis units within which a boundary is grabbed
    static constexpr double LabelMargin = 2;
    static constexpr char const* NoMatrixHint = "No matrix yet: the + button above creates one";
    static constexpr char const* NoMatrixChosenHint = "No matrix chosen: pick one in the list";
    static constexpr double MarkInset = 2; // sounding and drop marks inside the cell
    static constexpr std::size_t SoundingReserve = 16;

    // What lies under one pointer position.
    struct Hit {
        std::uint8_t x = Outside;
        std::uint8_t y = Outside;
        std::uint8_t column = 0;
        std::uint8_t row = 0;
        std::uint8_t xline = 0;
        std::uint8_t hasXLine = 0;
        std::uint8_t yline = 0;
        std::uint8_t hasYLine = 0;
        bool operator==(Hit const&) const = default;
        Cell cell() const noexcept { return Cell(column, row); }
    };

    class MatrixTransferHandler;

    Impl(SlotEditor& slot, Preview* preview);
    ~Impl() override;

    SlotEditor& slot() const noexcept { return slot_; }
    // The active matrix, or the shared empty one when none is selected.
    QX::WaveMatrix& matrix() const;
    bool hasMatrix() const;
    // What the grid says while it shows no matrix, or nothing.
    char const* hint() const;

    // Axis values under a point of the view, and what they hit.
    Cell position(KRUi::Point p) const;
    Hit click(std::uint8_t x, std::uint8_t y) const;
    Hit hitAt(KRUi::Point p) const {
        Cell const a = position(p);
        return click(a.x, a.y);
    }

    // Geometry in view coordinates.
    KRUi::Rect const& gridRect() const noexcept { return grid_; }
    double xAt(int v) const;
    double yAt(int v) const;
    // The empty rectangle for a cell outside the matrix.
    KRUi::Rect cellRect(int column, int row) const;
    // Repaint strips of a column or row boundary.
    KRUi::Rect xrect(int i) const;
    KRUi::Rect yrect(int j) const;

    std::vector<Cell> const& sounding() const noexcept { return sounding_; }
    std::optional<Cell> const& previewCell() const noexcept { return previewCell_; }
    std::optional<Hit> const& hovered() const noexcept { return hover_; }
    std::optional<Hit> const& pressed() const noexcept { return press_; }
    std::optional<Hit> const& dropHit() const noexcept { return drop_; }
    bool lineEditing() const noexcept { return lineEdit_.has_value(); }

    void applyStyle(KRUi::Style const& style) override;
    KRUi::Point minimalSize() const override;
    void onSizeChanged() override;
    void onLooseFocus() override;
    void onIdle() override;
    void onZoom(std::int32_t dx, std::int32_t dy) override;
    std::int64_t zoom() const override { return levels(zoomX_, zoomY_); }

protected:
    void paintComponent(KRUi::Graphics& g) override;

private:
    friend class MatrixTransferHandler;

    void onMouse(KRUi::MouseEvent& e);
    void onKey(KRUi::KeyEvent& e);
    void pressed(KRUi::MouseEvent const& e);
    void dragged(KRUi::MouseEvent const& e);
    void released(KRUi::MouseEvent const& e);
    void hoverTo(Hit const& hit);
    void exited();
    void split(Hit& hit);
    void audition(Cell cell, KRLib::Ref<QX::Wave> const& wave);
    void endLineEdit();
    void showCursor(KRUi::Cursor c);
    void setDropHit(std::optional<Hit> hit);

    void invalidLocal(KRUi::Rect const& r);
    void invalidCell(Cell c);
    void paintAxes(KRUi::Graphics& g);
    void paintCells(KRUi::Graphics& g);
    void paintLines(KRUi::Graphics& g);
    // The voices of this slot that play the active matrix, by cell.
    std::vector<Cell> soundingNow() const;

    // Pseudo-classes none, over and active.
    enum Shade : std::size_t { Normal = 0, Over = 1, Active = 2 };

    SlotEditor& slot_;
    Preview* preview_;
    std::unique_ptr<PreviewPainter> previewPainter_;
    std::vector<Cell> sounding_;
    // The voice activity when sounding_ was read; a change of the active
    // matrix reads again.
    QX::Plugin const& plugin_;
    KRUi::ActivityWatch watch_;
    KRLib::notification_registration editorEvents_, matrixChanged_, cellsChanged_;
    std::int32_t zoomX_ = 0, zoomY_ = 0;
    KRLib::Ref<KRUi::Font> axisFont_, cellFont_;
    KRUi::Rect grid_;
    KRUi::Point inset_;
    KRUi::Point labelSize_;
    std::optional<Hit> press_, hover_, drop_;
    std::optional<Editing> lineEdit_;
    bool collapse_ = false;
    std::optional<Cell> previewCell_;
    std::array<KRLib::Ref<KRUi::Background>, 3> cellBackgrounds_;
    std::array<KRUi::LineAttributes, 3> cellLines_;
    KRUi::LineAttributes axisLine_;
    KRLib::Ref<KRUi::Brush> axisText_;
    double strip_ = 0;
    KRLib::Ref<KRUi::Brush> cellText_;
    bool suppress_ = false;
    // The audition's completion may come after the view is gone.
    std::shared_ptr<Impl*> self_;
};

} // namespace QX::Ui
