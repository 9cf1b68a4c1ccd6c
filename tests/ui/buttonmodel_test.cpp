/*
 * Drives the button models without a window, by setting armed and pressed and listening for
 * changes of the value. The repeating models run on the ModelTimer clock, which the tests advance
 * by hand, so ticks can be checked to the millisecond without waiting. That clock is shared, so
 * times are taken relative to a start, and each repeating model is released before its test ends.
 */
#include "ui/buttonmodel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KRUi;
using std::chrono::milliseconds;

namespace buttonmodel_test {

// On is noted as "1" and off as "0", so a press and release of a PressModel reads "10". The
// listener writes through this, so a Trace must not be copied or moved.
struct Trace {
    std::string values; // one character per notification
    KRLib::notification_registration reg;
    explicit Trace(ValueModel& m)
        : reg(m.addChangeListener([this](ValueModelEvent const& e) { values += e.value->text(); })) {}
};

void click(ButtonModel& m, bool armed) {
    m.armed(armed);
    m.pressed(true);
    m.pressed(false);
}

} // namespace buttonmodel_test

using namespace buttonmodel_test;

TEST(ButtonModel, KindsTurnPressesIntoValues) {
    struct Case {
        char const* name;
        std::unique_ptr<ButtonModel> model;
        bool armed;
        // A sticky model is already on at the second click and stays silent, giving "1"; a toggle
        // goes on, then off, giving "10".
        char const* afterTwoClicks;
    };
    Case cases[] = {
        {"press", std::make_unique<PressModel>(), true, "1010"},
        {"sticky", std::make_unique<StickyModel>(), true, "1"},
        {"sticky unarmed", std::make_unique<StickyModel>(), false, ""},
        {"toggle", std::make_unique<ToggleModel>(), true, "10"},
        {"standard", std::make_unique<StandardModel>(), true, "1010"},
        {"standard unarmed", std::make_unique<StandardModel>(), false, ""},
    };
    for (auto& c : cases) {
        Trace t(*c.model);
        click(*c.model, c.armed);
        click(*c.model, c.armed);
        EXPECT_EQ(t.values, c.afterTwoClicks) << c.name;
    }
}

TEST(ButtonModel, StandardModelFiresOnReleaseOnly) {
    StandardModel m;
    Trace t(m);
    m.armed(true);
    m.pressed(true);
    EXPECT_EQ(t.values, "");
    m.pressed(false);
    // Both changes come with the release: on, then off again at once.
    EXPECT_EQ(t.values, "10");
}

TEST(ButtonModel, ValueTextMustBeABooleanWord) {
    DefaultButtonModel m;
    m.value(Value("true"));
    EXPECT_EQ(m.value(), Value(true));
    // Only the start of the text counts here: the leading 0 reads as false and the rest is
    // ignored.
    m.value(Value("0 and more"));
    EXPECT_EQ(m.value(), Value(false));
    EXPECT_THROW(m.value(Value("yes")), KRLib::bad_lexical_cast);
}

TEST(ButtonModel, ToggleOfANonBooleanValueThrows) {
    // Toggling has to read the current value through the virtual value(), so overriding it is
    // enough to hand the model text that is not a bool. The throw comes on pressing, not on
    // release.
    struct Odd : ToggleModel {
        Value value() const override { return Value(std::string("odd")); }
    } m;
    m.armed(true);
    EXPECT_THROW(m.pressed(true), std::bad_cast);
}

TEST(RepeatingModel, RepeatsSpeedUpWhileHeld) {
    // The regular interval comes first, then the shorter delay before the first repeat.
    RepeatingModel m(milliseconds(500), milliseconds(160));
    std::vector<long long> at;
    [[maybe_unused]] auto reg = m.addChangeListener([&](ValueModelEvent const& e) {
        // A tick switches the value off and on again, so counting only the on half gives one entry
        // per tick, plus one for the press.
        if (*e.value == Value(true)) at.push_back(ModelTimer::now().count());
    });
    long long const start = ModelTimer::now().count();
    m.armed(true);
    m.pressed(true);
    ModelTimer::advance(milliseconds(2500));
    m.pressed(false);
    for (auto& t : at) t -= start;
    // After 160 come three gaps of 500 and three of 250. The next tick, 125 later at 2535, lies
    // beyond the 2500 advanced.
    std::vector<long long> const expected{0, 160, 660, 1160, 1660, 1910, 2160, 2410};
    EXPECT_EQ(at, expected);
    ModelTimer::advance(milliseconds(2000));
    EXPECT_EQ(at.size(), expected.size()); // released: no more repeats
}

TEST(RepeatingModel, WithoutFirstDelayWaitsOneInterval) {
    RepeatingModel m(milliseconds(250));
    int pulses = 0;
    // Counts the off half, which the press itself does not send, so only ticks are counted.
    [[maybe_unused]] auto reg = m.addChangeListener([&](ValueModelEvent const& e) { pulses += *e.value == Value(false); });
    m.pressed(true);
    ModelTimer::advance(milliseconds(249));
    EXPECT_EQ(pulses, 0);
    ModelTimer::advance(milliseconds(1));
    EXPECT_EQ(pulses, 1);
    m.pressed(false);
}

TEST(RepeatingModel, SecondButtonTakesOverTheRepeat) {
    RepeatingModel a(milliseconds(100)), b(milliseconds(100));
    int ra = 0, rb = 0;
    [[maybe_unused]] auto rega = a.addChangeListener([&](ValueModelEvent const& e) { ra += *e.value == Value(false); });
    [[maybe_unused]] auto regb = b.addChangeListener([&](ValueModelEvent const& e) { rb += *e.value == Value(false); });
    a.pressed(true);
    // Both are held, but the later press takes the repeat away from a, which gets no tick at all.
    b.pressed(true);
    ModelTimer::advance(milliseconds(100));
    EXPECT_EQ(ra, 0);
    EXPECT_EQ(rb, 1);
    b.pressed(false);
    a.pressed(false);
}

TEST(RepeatingModel, ReleaseFromAListenerStopsCleanly) {
    RepeatingModel m(milliseconds(100));
    int repeats = 0;
    [[maybe_unused]] auto reg = m.addChangeListener([&](ValueModelEvent const& e) {
        // The release happens inside the model's own notification, so the repeat must stop while a
        // tick is still being delivered. The pressed() check keeps later notifications out of the
        // count.
        if (*e.value == Value(true) && m.pressed() && ++repeats == 2) m.pressed(false);
    });
    m.pressed(true);
    ModelTimer::advance(milliseconds(1000));
    EXPECT_EQ(repeats, 2);
}
