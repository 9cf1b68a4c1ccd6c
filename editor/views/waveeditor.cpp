// The wave editor pane: scroll bars with zoom buttons in both directions
// and panning with the middle button around the view, which it hands the
// zoom steps; and the view's selection, scale and options for the wave
// panel.
#include "editor/views/waveeditor.h"

#include "editor/core/sloteditor.h"

#include <cmath>

namespace QX::Ui {

WaveEditor::WaveEditor(SlotEditor& editor)
    : ZoomScrollPane(0, KRLib::make_ref<WaveView>(editor), HorizontalFlag | VerticalFlag | ThrowFlag),
      view_(static_cast<WaveView*>(component())) {
    bind(*view_);
}

WaveEditor::~WaveEditor() = default;

std::optional<ZEZuvu::Wave::Range> WaveEditor::selected() const { return view_->selected(); }

std::uint32_t WaveEditor::samplePos(double x) const {
    const double f = (x - view_->area().left) * view_->spp();
    return f > 0 ? std::uint32_t(std::trunc(f)) : 0;
}

double WaveEditor::pixelPos(std::uint32_t frame) const { return frame * view_->pps() + view_->area().left; }

bool WaveEditor::loop_overlay() const { return view_->loopOverlay(); }
void WaveEditor::loop_overlay(bool on) { view_->loopOverlay(on); }
bool WaveEditor::grid() const { return view_->showGrid(); }
void WaveEditor::grid(bool on) { view_->showGrid(on); }

} // namespace QX::Ui
