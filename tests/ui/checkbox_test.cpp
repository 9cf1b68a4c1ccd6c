// Check boxes and radio buttons clicked and keyed as a user does, their
// style identity and their pictures: a tick only when checked.
#include "tests/support/widgetwindow.h"
#include "ui/checkbox.h"
#include "ui/radiobutton.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace KRUi;

namespace {

// Lies inside the rectangle 10,10 to 90,30 that the clicked tests give their first widget, so one
// point serves check boxes and radio buttons alike.
constexpr Point cbAt{40, 20};

bool cbOn(Button const& b) { return b.state(); }

// Dark pixels of the tick inside the box at the left of the label.
int cbTickInk(TestImage const& img) { return countPixels(img, Rect(13, 12, 27, 28), isInk); }

} // namespace

TEST(Checkbox, ClicksToggleAndFireEachTime) {
    WidgetWindow win;
    auto model = std::make_shared<SimpleModel<bool>>(false);
    auto& box = win.put(KRLib::make_ref<Checkbox>(std::shared_ptr<ValueModel>(model), "Loop", 0u, 0u), Rect(10, 10, 90, 30));
    win.open();
    int actions = 0;
    box.addActionListener([&] { ++actions; });
    EditLog log(box);
    // `actions` is the running total since the start, while `events` holds just what this step
    // adds, because `take()` empties the log.
    struct Step {
        char const* gesture;
        bool value;
        int actions;
        char const* events;
    } const steps[] = {{"click", true, 1, "BCE"}, {"click", false, 2, "BCE"}, {"space", true, 3, "BCE"},
                       {"disabled click", true, 3, ""}};
    // The steps share one box and depend on their order: the value goes on, off, on. The disabled
    // click comes last because nothing enables the box again.
    for (auto const& s : steps) {
        std::string const g = s.gesture;
        // The comma operator keeps both calls under an `if` without braces.
        if (g == "space") box.takeFocus(), win.key(u' ', 49);
        else if (g == "disabled click") box.enabled(false), win.click(cbAt);
        else win.click(cbAt);
        win.run();
        // Reads the model and not the box, which proves that the gesture was written through to
        // the shared model.
        EXPECT_EQ(*model->value().get<bool>(), s.value) << g;
        EXPECT_EQ(actions, s.actions) << g;
        EXPECT_EQ(log.take(), s.events) << g;
    }
}

TEST(Checkbox, OverANumberShowsOnAboveTheMinimum) {
    long long v = 1;
    // The model reaches `v` through the lambda's reference, so `v` is declared first and outlives
    // it. With a range of 0 to 1, the starting 1 shows as on, and typing 0, the minimum, shows as
    // off.
    auto number = wrap_ref([&]() -> long long& { return v; }, 0, 1, 0);
    auto box = KRLib::make_ref<Checkbox>(std::shared_ptr<ValueModel>(number), "x", 0u, 0u);
    EXPECT_TRUE(box->state());
    number->typeValue(0);
    EXPECT_FALSE(box->state());
    auto plain = KRLib::make_ref<Checkbox>("own", 0u, 0u);
    EXPECT_FALSE(plain->state());
}

TEST(Checkbox, StyleIdentity) {
    auto box = KRLib::make_ref<Checkbox>("a", 0u, 0u);
    auto radio = KRLib::make_ref<Radiobutton>(nullptr, "b", 0u, 0u);
    EXPECT_EQ(box->styletype(), "checkbox");
    EXPECT_EQ(box->styleclass(), std::vector<std::string>{"ui-checkbox"});
    EXPECT_EQ(radio->styletype(), "radiobutton");
    auto classes = radio->styleclass();
    // Sorted so that the comparison does not depend on the order in which the classes are listed.
    std::sort(classes.begin(), classes.end());
    EXPECT_EQ(classes, (std::vector<std::string>{"ui-button", "ui-radiobutton"}));
    EXPECT_TRUE(box->styleFlags & Button::Toggle);
    EXPECT_TRUE(radio->styleFlags & Button::Sticky);
}

TEST(Radiobutton, StaysOnAndGroupsAreExclusive) {
    WidgetWindow win(Point(200, 60));
    auto group = KRLib::make_ref<ButtonGroup>();
    auto& a = win.put(KRLib::make_ref<Radiobutton>(nullptr, "One", 0u, 0u), Rect(10, 10, 90, 30));
    auto& b = win.put(KRLib::make_ref<Radiobutton>(nullptr, "Two", 0u, 0u), Rect(100, 10, 180, 30));
    a.group(group);
    b.group(group);
    win.open();
    int actionsA = 0;
    a.addActionListener([&] { ++actionsA; });
    // Watches the first button alone, so the last `take()` can show what a click on the second one
    // does to it.
    EditLog log(a);
    win.click(cbAt);
    win.run();
    EXPECT_TRUE(cbOn(a));
    EXPECT_EQ(actionsA, 1);
    EXPECT_EQ(log.take(), "BCE");
    win.click(cbAt);
    win.run();
    EXPECT_TRUE(cbOn(a)) << "clicked while on it stays on";
    EXPECT_EQ(actionsA, 1);
    // The C of the first click is missing here: the value did not change, and the action count
    // stays at 1 as well.
    EXPECT_EQ(log.take(), "BE");
    // Inside the second button, which spans 100 to 180.
    win.click(Point(130, 20));
    win.run();
    EXPECT_TRUE(cbOn(b));
    EXPECT_FALSE(cbOn(a));
    EXPECT_EQ(log.take(), "") << "switched off by the group, not by a gesture on it";
}

TEST(Checkbox, PaintsATickOnlyWhenChecked) {
    struct Case {
        char const* name;
        bool tick;
    } const cases[] = {{"plain", false}, {"hovered", false}, {"focused", false},
                       {"disabled", false}, {"checked", true}};
    // Filled by the "plain" case, which must therefore stay first in the table: the later cases
    // and the pressed box after the loop are measured against it.
    int plainInk = -1;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetWindow win(Point(110, 40));
        auto& box = win.put(KRLib::make_ref<Checkbox>("Check", 0u, 0u), Rect(10, 10, 90, 30));
        win.open();
        std::string const n = c.name;
        if (n == "hovered") win.move(cbAt);
        if (n == "focused") box.takeFocus();
        // This matches names that begin with "checked", the next test names that contain
        // "disabled". A case called "checked disabled" would thus be switched on first and
        // disabled afterwards.
        if (n.find("checked") == 0) box.state(true);
        if (n.find("disabled") != std::string::npos) box.enabled(false);
        TestImage const img = win.shot("checkbox-" + n);
        int const ink = cbTickInk(img);
        if (n == "plain") plainInk = ink;
        // The margins leave a gap between the two outcomes. If the plain box has 10 dark pixels, a
        // tick needs at least 19 and a box without one may have up to 12.
        if (c.tick) EXPECT_GT(ink, plainInk + 8) << ink;
        else EXPECT_LE(ink, plainInk + 2) << ink;
    }
    // A check box toggles on the press: held down it already shows its tick.
    WidgetWindow win(Point(110, 40));
    auto& box = win.put(KRLib::make_ref<Checkbox>("Check", 0u, 0u), Rect(10, 10, 90, 30));
    win.open();
    win.move(cbAt);
    win.press(cbAt);
    // Taken between press and release, so the picture and the state below belong to a button that
    // is still held.
    TestImage const img = win.shot("checkbox-pressed");
    EXPECT_TRUE(box.state());
    EXPECT_GT(cbTickInk(img), plainInk + 8);
    win.release(cbAt);
    win.run();
}

TEST(Radiobutton, PaintsEachState) {
    char const* const names[] = {"plain", "hovered", "pressed", "focused", "disabled", "checked"};
    // Copying each name into a `std::string` makes the `==` tests below compare text and not
    // pointers.
    for (std::string const n : names) {
        WidgetWindow win(Point(110, 40));
        auto& r = win.put(KRLib::make_ref<Radiobutton>(nullptr, "Radio", 0u, 0u), Rect(10, 10, 90, 30));
        win.open();
        if (n == "hovered") win.move(cbAt);
        if (n == "pressed") win.move(cbAt), win.press(cbAt);
        if (n == "focused") r.takeFocus();
        if (n == "disabled") r.enabled(false);
        if (n == "checked") r.state(true);
        TestImage const img = win.shot("radiobutton-" + n);
        // The dot fills the middle of the indicator when on (or held).
        bool const dot = isInk(img.at(19, 20));
        // "pressed" counts as on because the mouse button is still down when the picture is taken;
        // the release follows after the check.
        bool const expected = n == "checked" || n == "pressed";
        EXPECT_EQ(dot, expected) << n;
        if (n == "pressed") win.release(cbAt), win.run();
    }
}
