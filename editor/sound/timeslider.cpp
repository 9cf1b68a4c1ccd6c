/*
 * Turns arrow keys on a time field into steps between the texts it can show, comparing formatted
 * text rather than numbers. The coarse step moves the slider's position first; if the text stays
 * the same, a search finds the next one that differs.
 */
#include "editor/sound/timeslider.h"

#include "plugin/param.h"

#include <cmath>
#include <sstream>

namespace QX::Ui::sound_models {

namespace {

// The longest time a field holds, in milliseconds: no step goes further.
constexpr long Longest = 100000;

std::string time_text(float ms) {
    std::ostringstream out;
    ZEZuvu::time_traits::write(out, ms);
    return out.str();
}

} // namespace

std::optional<std::string> next_time_text(std::string const& shown, int direction) {
    float ms = 0;
    if (!ZEZuvu::time_traits::fromText(shown, ms)) return std::nullopt;
    std::string const now = time_text(ms);
    // Milliseconds that format like the current time are skipped. Going down from 0, x becomes -1
    // and the result is none.
    for (long x = std::lround(ms); x >= 0 && x <= Longest; x += direction)
        if (std::string next = time_text(float(x)); next != now) return next;
    return std::nullopt;
}

void TimeSlider::keyDown(KRUi::KeyEvent& e) {
    bool const vertical = e.key.key == KRUi::VKUp || e.key.key == KRUi::VKDown;
    // During text editing, left and right go to the base class, while up and down still step.
    bool const horizontal = (e.key.key == KRUi::VKLeft || e.key.key == KRUi::VKRight) && !isEditing();
    if (!model() || !(vertical || horizontal)) return KRUi::TextSlider::keyDown(e);
    bool const up = e.key.key == KRUi::VKUp || e.key.key == KRUi::VKRight;
    step(up ? 1 : -1, e.key.modifiers & KRUi::ModShift);
    e.consumed = true;
}

void TimeSlider::step(int direction, bool fine) {
    auto const& m = model();
    Editing scope(*this);
    std::string const before = m->value().text();
    if (!fine) {
        long long const span = m->maxValue() - m->minValue();
        // A span of 50 gives 50 / 100 = 0, raised to 1 so the position still moves.
        m->typeValue(std::clamp(m->typeValue() + direction * std::max(span / 100, 1LL), m->minValue(), m->maxValue()));
    }
    // The text the field reads now is the time it keeps.
    std::string const after = m->value().text();
    if (after != before) return m->value(KRUi::Value(after));
    // Reached with Shift, at the end of the travel, or when the coarse step was too small to show.
    if (std::optional<std::string> const next = next_time_text(before, direction)) m->value(KRUi::Value(*next));
}

} // namespace QX::Ui::sound_models
