// The wave editor pane: scroll bars with zoom buttons in both directions
// and panning with the middle button around the view, which it hands the
// zoom steps; and the view's selection, scale and options for the wave
// panel.
#include "editor/views/waveeditor.h"

#include "editor/core/sloteditor.h"
#include "ui/frame.h"
#include "ui/list.h"
#include "ui/modelstate.h"

#include <cmath>

namespace QX::Ui {

WaveEditor::WaveEditor(SlotEditor& editor)
    : ZoomScrollPane(0, KRLib::make_ref<WaveView>(editor), HorizontalFlag | VerticalFlag | ThrowFlag),
      view_(static_cast<WaveView*>(component())) {
    bind(*view_);
    // Heard after the view's own listener (the view registered first), so
    // the view shows the new wave before the state is applied to it.
    waves_ = editor.waves.add([this](SlotEditor::WaveSelection&) {
        if (restored_) restore_state(*restored_);
    });
}

WaveEditor::~WaveEditor() { waves_.release(); }

void WaveEditor::restoreState(KRLib::IO::Reader& in) {
    std::vector<std::uint8_t> bytes = KRUi::read_model_state(in);
    restore_state(bytes);
    KRUi::Frame* const f = frame();
    if (!f) return;
    restored_ = std::move(bytes);
    f->invoke([keep = KRLib::Ref<WaveEditor>(this)] { keep->restored_.reset(); });
}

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
