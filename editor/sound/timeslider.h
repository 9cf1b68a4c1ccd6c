#pragma once
// The text slider of a time field: its arrow keys step from the time the
// field reads to the next one it can read, in the units it shows (whole
// milliseconds below a second, then three digits), so that every step
// changes what the field shows and what a document keeps, which is whole
// milliseconds. Without Shift the step is the slider's own percent of the
// travel, landed on a time the field can show. Main thread only.
#include "ui/textslider.h"

#include <optional>
#include <string>

namespace QX::Ui::sound_models {

class TimeSlider : public KRUi::TextSlider {
public:
    using KRUi::TextSlider::TextSlider;
    void keyDown(KRUi::KeyEvent& e) override;

private:
    void step(int direction, bool fine);
};

// The text of the nearest time up (direction 1) or down (-1) from the one
// `shown` reads whose text differs; none below zero or for a text that
// reads as no time.
std::optional<std::string> next_time_text(std::string const& shown, int direction);

} // namespace QX::Ui::sound_models
