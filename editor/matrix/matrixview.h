#pragma once
// The grid of the active wave matrix of one program slot, in a scroll pane
// that zooms it on both axes. The grid itself (MatrixView::Impl, in
// matrixviewimpl.h) selects, auditions, resizes, splits and shifts cells,
// marks the cells the engine sounds, and takes cells, waves and audio
// files dropped on it. It meets the matrix editor panel only through the
// slot editor's matrix and cell selections. Main thread only.
#include "plugin/uikit/zoomingscrollpane.h"

namespace QX::Ui {

class Preview;
class SlotEditor;

class MatrixView : public ZEZuvu::Uix::ZoomScrollPane {
public:
    class Impl;

    static constexpr char const* StyleClass = "matrix-view-scroller";

    // With a preview, the grid outlines the current cell while the preview
    // places browsed waves into the selected cells, and a press beside the
    // grid ends that placing.
    explicit MatrixView(SlotEditor& slot, Preview* preview = nullptr);
    ~MatrixView() override;

    Impl& grid() const noexcept { return *grid_; }

private:
    Impl* grid_;
};

} // namespace QX::Ui
