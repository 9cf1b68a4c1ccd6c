#pragma once
// What a button does with the mouse: the widget reports armed (the pointer
// is over the button while it is held) and pressed (the mouse button is
// down), and the model turns them into a boolean value. Main thread only.
#include "ui/modeltimer.h"
#include "ui/valuemodel.h"

#include <chrono>
#include <optional>

namespace KRUi {

class ButtonModel : public ValueModel {
public:
    using ValueModel::value;
    virtual void armed(bool on) = 0;
    virtual void pressed(bool on) = 0;
    virtual bool armed() const = 0;
    virtual bool pressed() const = 0;
};

class DefaultButtonModel : public ButtonModel {
public:
    using ButtonModel::value;
    using ButtonModel::armed;
    using ButtonModel::pressed;
    void armed(bool on) override { armed_ = on; }
    bool armed() const override { return armed_; }
    bool pressed() const override { return pressed_; }
    void pressed(bool on) override { pressed_ = on; }
    Value value() const override { return Value(value_); }
    Value defaultValue() const override { return Value(false); }
    // The first word of the text form must be "true", "1", "false" or "0".
    void value0(Value const& v) override;

protected:
    void set(bool on) { value(Value(on)); }

private:
    bool armed_ = false;
    bool pressed_ = false;
    bool value_ = false;
};

// True while held.
class PressModel : public DefaultButtonModel {
public:
    using DefaultButtonModel::pressed;
    void pressed(bool on) override;
};

// Latches true on an armed press; only an outside setter clears it.
class StickyModel : public DefaultButtonModel {
public:
    using DefaultButtonModel::pressed;
    void pressed(bool on) override;
};

// Flips on every armed press; a non-boolean value throws std::bad_cast.
class ToggleModel : public DefaultButtonModel {
public:
    using DefaultButtonModel::pressed;
    void pressed(bool on) override;
};

// A true-then-false pulse on every armed release: a click.
class StandardModel : public DefaultButtonModel {
public:
    using DefaultButtonModel::pressed;
    void pressed(bool on) override;
};

// True while held, with a release-and-press pulse on every repeat. The
// repeats speed up: the first delay, the interval three times, half the
// interval three times, then a quarter of it. One repeat runs per thread.
class RepeatingModel : public PressModel {
public:
    using Duration = std::chrono::milliseconds;
    static constexpr Duration ButtonInterval{500};
    static constexpr Duration ButtonFirstDelay{160};

    explicit RepeatingModel(Duration interval, std::optional<Duration> firstDelay = std::nullopt)
        : interval_(interval), firstDelay_(firstDelay.value_or(interval)) {}
    ~RepeatingModel() override;

    using PressModel::pressed;
    void pressed(bool on) override;
    Duration interval() const noexcept { return interval_; }
    Duration firstDelay() const noexcept { return firstDelay_; }

private:
    void tick(ModelTimer& timer);

    Duration interval_;
    Duration firstDelay_;
};

} // namespace KRUi
