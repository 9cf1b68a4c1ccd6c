// Spinners stepped by their buttons, keys and the wheel, the edit events
// of each step, the placement of the buttons, and pictures.
#include "tests/support/widgetwindow.h"
#include "ui/label.h"
#include "ui/spinner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace KRUi;

namespace {

// One of a few names; its neighbours are the names before and after it.
class SpNames : public SpinnerModel {
public:
    // The default 1 is "Saw", which has a neighbour on both sides. The index is not checked, and
    // value() reads names_ with it, so it must stay below 3.
    explicit SpNames(std::size_t at = 1) : at_(at) {}
    using ValueModel::value;
    Value value() const override { return Value(names_[at_]); }
    Value defaultValue() const override { return Value(names_[0]); }
    // A text that is none of the names leaves the position as it was.
    void value0(Value const& v) override {
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (names_[i] == v.text()) at_ = i;
    }
    // An empty Value tells the spinner there is nothing further this way. The test comes before
    // the subtraction because at_ is unsigned and would wrap at 0.
    Value prev() const override { return at_ > 0 ? Value(names_[at_ - 1]) : Value(); }
    Value next() const override { return at_ + 1 < names_.size() ? Value(names_[at_ + 1]) : Value(); }

private:
    std::vector<std::string> names_{"Sine", "Saw", "Square"};
    std::size_t at_;
};

struct SpSetup {
    WidgetWindow win{Point(140, 60)};
    std::shared_ptr<SpNames> model;
    // Not owned: the Ref made in the constructor is a temporary, so the spinner lives on through
    // the window.
    Spinner* spinner = nullptr;
    explicit SpSetup(std::size_t at = 1, StyleFlags flags = 0) : model(std::make_shared<SpNames>(at)) {
        // The label reads the same model the spinner steps.
        auto label = KRLib::make_ref<Label>(std::shared_ptr<ValueModel>(model), 8u, 0u);
        spinner = &win.put(KRLib::make_ref<Spinner>(model, label, flags), Rect(10, 10, 110, 40));
        win.open();
        spinner->checkComputed();
    }
    // The areas of the spinner's parts are relative to the spinner, which stands at (10, 10) in
    // the window; this offset must follow the Rect given in the constructor.
    Point centreOf(Component* c) const { return c->area().center() + Point(10, 10); }
    std::string value() const { return model->value().text(); }
};

} // namespace

// A step that moves logs BCCE and one at an end BCE: the bracket of B and E comes even when the
// value stays. A wheel event gives one bracket however far it turns, so "wheel+2" from Saw logs a
// single BCCE, and half a turn gives none.
TEST(Spinner, StepsAreOneBracketEachAndEndsStillReport) {
    struct Case {
        std::size_t at;
        char const* gesture; // up, down, wheel values
        char const* expected;
        char const* events;
    } const cases[] = {
        {1, "up", "Sine", "BCCE"},     {0, "up", "Sine", "BCE"},        {1, "down", "Square", "BCCE"},
        // A turn of the wheel away from the user steps as Up does and one
        // towards the user as Down does, as over a dropdown's field.
        {2, "down", "Square", "BCE"},  {1, "wheel+1", "Sine", "BCCE"},   {1, "wheel-1", "Square", "BCCE"},
        {0, "wheel+1", "Sine", "BCE"}, {2, "wheel-3", "Square", "BCE"},  {1, "wheel+2", "Sine", "BCCE"},
        {1, "wheel+0.5", "Saw", ""},  {1, "key up", "Sine", "BCCE"},     {1, "key down", "Square", "BCCE"},
        {1, "click up", "Sine", "BCCE"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.gesture);
        SpSetup s(c.at);
        EditLog log(*s.spinner);
        // A std::string, so that the comparisons below go by text. For the wheel, what follows the
        // first five letters is the amount: "wheel+0.5" leaves "+0.5".
        std::string const g = c.gesture;
        if (g == "up") s.spinner->up();
        else if (g == "down") s.spinner->down();
        else if (g.rfind("wheel", 0) == 0) s.win.wheel(s.centreOf(s.spinner->content()), std::stod(g.substr(5)));
        else if (g == "key up" || g == "key down") {
            // The up button has the focus for both keys, so it is the key and not the focused
            // button that sets the direction.
            s.spinner->upButton()->takeFocus();
            if (g == "key up") s.win.key(NSUpArrowFunctionKey, 126);
            else s.win.key(NSDownArrowFunctionKey, 125);
        } else if (g == "click up") {
            s.win.click(s.centreOf(s.spinner->upButton()));
        }
        s.win.run();
        EXPECT_EQ(s.value(), c.expected);
        EXPECT_EQ(log.take(), c.events);
    }
}

TEST(Spinner, ButtonsStepOnReleaseAndDoNotRepeat) {
    // Starts at the last name, leaving two steps upwards, so a repeat while held would show as
    // "Sine" at the end instead of "Saw".
    SpSetup s(2);
    Point const up = s.centreOf(s.spinner->upButton());
    s.win.move(up);
    s.win.press(up);
    s.win.run();
    EXPECT_EQ(s.value(), "Square") << "nothing on the press";
    s.win.driver.run(2);
    EXPECT_EQ(s.value(), "Square") << "no repeats while held";
    s.win.release(up);
    s.win.run();
    EXPECT_EQ(s.value(), "Saw");
}

TEST(Spinner, DisabledSpinnerIgnoresInput) {
    SpSetup s(1);
    s.spinner->enabled(false);
    // Attached after the disabling, so only the click and the wheel could fill it.
    EditLog log(*s.spinner);
    s.win.click(s.centreOf(s.spinner->upButton()));
    s.win.wheel(s.centreOf(s.spinner->content()), 1);
    s.win.run();
    EXPECT_EQ(s.value(), "Saw");
    EXPECT_EQ(log.take(), "");
}

// Each flag value is checked by the order of the left and top edges alone, so button sizes may
// change freely.
TEST(Spinner, FlagsPlaceTheButtons) {
    struct Case {
        StyleFlags flags;
        // Ranks of up button, down button and content along x and along y.
        int ux, dx, cx, uy, dy, cy;
    } const cases[] = {
        {0, 1, 1, 0, 0, 1, 0},    // a column of buttons at the right
        {0x08, 0, 0, 1, 0, 1, 0}, // at the left
        {0x09, 0, 1, 2, 0, 0, 0}, // side by side at the left
        {0x11, 1, 2, 0, 0, 0, 0}, // side by side at the right
        {0x18, 0, 2, 1, 0, 0, 0}, // one at each end
        {0x60, 0, 0, 0, 0, 2, 1}, // one column: up, content, down
    };
    for (auto const& c : cases) {
        SpSetup s(1, c.flags);
        Rect const u = s.spinner->upButton()->area(), d = s.spinner->downButton()->area(), t = s.spinner->content()->area();
        // Gives each value its place among the distinct ones, and equal values share a place: 80,
        // 80, 0 give 1, 1, 0. Edges must be exactly equal to count as aligned.
        auto rank = [](double a, double b, double c3) {
            std::vector<double> all{a, b, c3};
            std::sort(all.begin(), all.end());
            all.erase(std::unique(all.begin(), all.end()), all.end());
            auto r = [&](double v) { return int(std::find(all.begin(), all.end(), v) - all.begin()); };
            return std::array<int, 3>{r(a), r(b), r(c3)};
        };
        EXPECT_EQ(rank(u.left, d.left, t.left), (std::array<int, 3>{c.ux, c.dx, c.cx})) << c.flags;
        EXPECT_EQ(rank(u.top, d.top, t.top), (std::array<int, 3>{c.uy, c.dy, c.cy})) << c.flags;
    }
}

TEST(Spinner, ResendsTheContentsBrackets) {
    SpSetup s(1);
    auto field = KRLib::make_ref<Label>("x", 0u, 0u);
    // Stands in no window, and its label is not tied to the model, so the logged events can only
    // come from the field's own bracket.
    auto spinner = KRLib::make_ref<Spinner>(s.model, field);
    EditLog log(*spinner);
    field->beginEdit();
    field->endEdit();
    EXPECT_EQ(log.take(), "BE");
}

TEST(Spinner, PaintsEachState) {
    char const* const names[] = {"plain", "hovered", "pressed", "focused", "disabled"};
    for (std::string const n : names) {
        SpSetup s(1);
        Point const up = s.centreOf(s.spinner->upButton());
        if (n == "hovered") s.win.move(up);
        if (n == "pressed") s.win.move(up), s.win.press(up);
        if (n == "focused") s.spinner->upButton()->takeFocus();
        if (n == "disabled") s.spinner->enabled(false);
        TestImage const img = s.win.shot("spinner-" + n);
        // The area stops 20 short of the spinner's right edge, the side where the buttons stand
        // with these flags. Disabled text has only to leave some ink.
        EXPECT_GT(countPixels(img, Rect(10, 10, 90, 40), isInk), n == "disabled" ? 0 : 20) << "the value's text";
        // Lets go of the button before this pass's window is destroyed.
        if (n == "pressed") s.win.release(up), s.win.run();
    }
}
