/*
 * Draws a channel meter in layers: the base meter's bar squeezed downward, the held peak over it,
 * the clip light above, and a veil when the bus is unused. Readings go into the peak hold, which
 * painting then consults, and a repaint is asked for only when the hold or the used flag reports a
 * change. A click clears the clip state kept in the hold.
 */
#include "editor/window/levelmeter.h"

#include "ui/brush.h"
#include "ui/event.h"
#include "ui/macos/graphicsimpl.h"

#include <algorithm>

namespace QX::Ui {

namespace {

constexpr KRUi::Color PeakColor{225, 229, 235, 255};
constexpr KRUi::Color ClipLit{240, 70, 50, 255};
constexpr KRUi::Color ClipDark{58, 34, 38, 255};

} // namespace

LevelMeter::LevelMeter(std::shared_ptr<KRUi::NumberModel> model, long long range)
    : KRUi::VuMeter(std::move(model), GrowsVertically | 0x20), range_(range), hold_(range) {
    mouseEnabled(true);
}

void LevelMeter::read(bool clipped, bool used, double now) {
    auto const& m = model();
    bool changed = hold_.feed(m ? m->typeValue() : 0, clipped, now);
    changed |= used != used_;
    used_ = used;
    if (changed) invalid();
}

KRUi::Point LevelMeter::minimalSize() const {
    KRUi::Point s = KRUi::VuMeter::minimalSize();
    return {std::max(s.x, MinWidth), std::max(s.y, MinHeight)};
}

void LevelMeter::mousePressed(KRUi::MouseEvent&) {
    if (!hold_.clip()) return;
    hold_.clearClip();
    invalid();
}

void LevelMeter::paintComponent(KRUi::Graphics& g) {
    KRUi::Point const s = area().size();
    KRUi::Point const in = meterInset();
    double const top = in.y + ClipHeight + ClipGap;
    if (s.y <= top + in.y) return;
    // The bar keeps the foot of the meter and gives the light its top.
    {
        // With a height of 105 and no inset, top is 5 and sy is 100/105: the base meter's y 0
        // lands at 5 while 105 stays at 105. The end of the block drops the transform before the
        // mark and the light are drawn.
        double const sy = (s.y - top) / s.y;
        KRUi::PushTransform squeeze(g.impl(), KRUi::Transform{1, 0, 0, sy, 0, s.y - s.y * sy});
        KRUi::VuMeter::paintComponent(g);
    }
    KRUi::Rect const bar(in.x, top, s.x - in.x, s.y - in.y);
    // Positions can exceed the range, so a peak of 100031 over 100000 is clamped to a full bar.
    double const fill = std::clamp(double(hold_.peak()) / double(range_), 0.0, 1.0);
    if (fill > 0) {
        double const y = std::max(bar.top, bar.bottom - fill * bar.height());
        g.fillColor(PeakColor);
        g.drawRect(KRUi::Rect(bar.left, y, bar.right, std::min(bar.bottom, y + 2)), KRUi::Filled);
    }
    g.fillColor(hold_.clip() ? ClipLit : ClipDark);
    g.drawRect(KRUi::Rect(in.x, in.y, s.x - in.x, in.y + ClipHeight), KRUi::Filled);
    if (used_) return;
    // Veiled in the head bar's ground rather than painted translucent: the
    // bar's layered look is drawn whole either way.
    g.fillColor(UnusedVeil);
    g.drawRect(KRUi::Rect(0, 0, s.x, s.y), KRUi::Filled);
}

} // namespace QX::Ui
