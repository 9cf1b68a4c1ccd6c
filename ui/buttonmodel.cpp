/*
 * Turns the press state a widget reports into a boolean value. Each pressed() override first hands
 * the state to its base class, then decides what to set; some models ask armed() at that moment,
 * so it has to be up to date before pressed is reported. RepeatingModel adds a timer, kept with
 * its owner in one slot per thread that its instances share.
 */
#include "ui/buttonmodel.h"

#include "ui/timer.h"

#include <memory>
#include <typeinfo>

namespace KRUi {

namespace {
struct ButtonRepeat {
    RepeatingModel const* owner = nullptr;
    std::unique_ptr<ModelTimer> timer;
    int ticks = 0;
};
ButtonRepeat& buttonRepeat() {
    thread_local ButtonRepeat r;
    return r;
}
} // namespace

void DefaultButtonModel::value0(Value const& v) {
    bool on = false;
    std::string const text = v.text();
    KRLib::detail::classic_istringstream in(text);
    if (!KRLib::try_istream(on, in)) throw KRLib::bad_lexical_cast(text);
    // Assigned last, so a text that fails to parse leaves the old value.
    value_ = on;
}

void PressModel::pressed(bool on) {
    DefaultButtonModel::pressed(on);
    set(on);
}

void StickyModel::pressed(bool on) {
    DefaultButtonModel::pressed(on);
    if (on && armed()) set(true);
}

void ToggleModel::pressed(bool on) {
    DefaultButtonModel::pressed(on);
    if (!on || !armed()) return;
    Value const v = value();
    bool const* held = v.get<bool>();
    if (!held) throw std::bad_cast();
    set(!*held);
}

void StandardModel::pressed(bool on) {
    DefaultButtonModel::pressed(on);
    // Only a release that is still armed goes on: moving off the button first cancels the click.
    if (on || !armed()) return;
    set(true);
    set(false);
}

RepeatingModel::~RepeatingModel() {
    // A model that goes while held must not leave its repeat running.
    auto& r = buttonRepeat();
    if (r.owner == this) {
        r.timer.reset();
        r.owner = nullptr;
    }
}

void RepeatingModel::pressed(bool on) {
    PressModel::pressed(on);
    auto& r = buttonRepeat();
    if (on) {
        // The callback holds a bare this, so the destructor has to drop this timer.
        r.timer = std::make_unique<ModelTimer>(firstDelay_, [this](ModelTimer& t) { tick(t); });
        r.owner = this;
        r.ticks = 0;
        r.timer->start();
    } else {
        r.timer.reset();
        r.owner = nullptr;
    }
}

void RepeatingModel::tick(ModelTimer& timer) {
    // A failing listener must not end the repeat, nor leave the button up.
    for (bool value : {false, true}) {
        try {
            set(value);
        } catch (...) {
            logUiException();
        }
    }
    // A listener may have released the button, ending this timer.
    auto& r = buttonRepeat();
    if (r.timer.get() != &timer) return;
    // With an interval of 400 ms the first tick sets 400, the fourth 200 and the seventh 100,
    // which then stays.
    switch (r.ticks++) {
    case 0: timer.period(interval_); break;
    case 3: timer.period(interval_ / 2); break;
    case 6: timer.period(interval_ / 4); break;
    default: break;
    }
}

} // namespace KRUi
