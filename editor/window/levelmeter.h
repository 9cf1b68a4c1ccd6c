#pragma once
// One channel's meter in the head bar: the level bar on its dark trough,
// the peak mark held over it, the clip light on top, which a click puts
// out, and the whole meter dimmed while nothing plays into its bus. It is
// fed at the idle tick from what the render thread published. Main thread
// only.
#include "editor/window/peakhold.h"
#include "ui/color.h"
#include "ui/vumeter.h"

#include <memory>

namespace QX::Ui {

class LevelMeter : public KRUi::VuMeter {
public:
    // The clip light's height and the room under it, in points.
    static constexpr double ClipHeight = 4, ClipGap = 1;
    // The smallest meter that still reads as a bar.
    static constexpr double MinWidth = 8, MinHeight = 40;
    // A meter whose bus nothing plays into lies under this veil of the head
    // bar's ground.
    static constexpr KRUi::Color UnusedVeil{31, 35, 41, 166};

    LevelMeter(std::shared_ptr<KRUi::NumberModel> model, long long range);

    // A reading at `now` (seconds): the model holds the level; a sample at
    // or over full scale came; the bus is played into.
    void read(bool clipped, bool used, double now);
    PeakHold const& hold() const noexcept { return hold_; }
    bool used() const noexcept { return used_; }

    KRUi::Point minimalSize() const override;
    void mousePressed(KRUi::MouseEvent& e) override;

protected:
    void paintComponent(KRUi::Graphics& g) override;

private:
    long long range_;
    PeakHold hold_;
    bool used_ = false;
};

} // namespace QX::Ui
