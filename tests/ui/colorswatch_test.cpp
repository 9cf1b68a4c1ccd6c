// Colour swatches opened by a click, a double click or the Tab key, the
// chooser answered by the panels' script, and their pictures.
#include "tests/support/widgetwindow.h"
#include "ui/colorswatch.h"
#include "ui/skin/lookandfeel.h"

#include "platform/appkitpanels/AppKitPanels.h"
#include "platform/appkitpanels/colorform.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace KRUi;

namespace {

// The centre of the swatch that `CsSetup` places at 10,10 to 50,40.
constexpr Point csAt{30, 25};

// A window with one opened swatch, which starts out red, and a count of the choosers that took a
// scripted answer. A test calls `answer` before the gesture that may open a chooser, then reads
// `shown` and the swatch's value.
struct CsSetup {
    WidgetWindow win{Point(80, 60)};
    ColorSwatch* swatch = nullptr;
    int shown = 0;
    explicit CsSetup(StyleFlags flags = 0) {
        swatch = &win.put(KRLib::make_ref<ColorSwatch>(std::shared_ptr<ListModel>(), flags), Rect(10, 10, 50, 40));
        win.open();
    }
    // The next chooser answers this colour.
    void answer(std::optional<std::array<CGFloat, 4>> rgba) {
        // The callback keeps `this`, so the setup must stay where it is while an answer is
        // waiting. Components run from 0 to 1, in the order red, green, blue, alpha.
        qxpanels::script(qxpanels::ColorAnswer{rgba, [this](NSColorPanel&) { ++shown; }});
    }
    // Drops an answer that was not taken before `shown` goes away, so it cannot reach the next
    // test's chooser.
    ~CsSetup() { qxpanels::clearScript(); }
};

} // namespace

TEST(ColorSwatch, ClickOpensTheChooserAndReportsTheChoiceInOneBracket) {
    CsSetup s;
    EditLog log(*s.swatch);
    s.answer(std::array<CGFloat, 4>{0, 0, 1, 1});
    s.win.click(csAt);
    s.win.run();
    EXPECT_EQ(s.shown, 1);
    EXPECT_EQ(s.swatch->value(), Color(0, 0, 255, 255));
    EXPECT_EQ(log.take(), "BCE");
    // This red is there to be noticed: a second chooser would take it and raise `shown` to 2.
    s.answer(std::array<CGFloat, 4>{1, 0, 0, 1});
    s.win.click(csAt);
    s.win.run();
    EXPECT_EQ(s.shown, 1) << "a swatch that kept the focus opens nothing";
    qxpanels::clearScript();
}

TEST(ColorSwatch, TabbingOntoItOpensTheChooserTheSameColourChangesNothing) {
    CsSetup s;
    EditLog log(*s.swatch);
    s.answer(std::array<CGFloat, 4>{1, 0, 0, 1}); // red, as it already is
    s.win.key(u'\t', 48);
    s.win.run();
    EXPECT_EQ(s.shown, 1);
    EXPECT_EQ(s.swatch->value(), Color(255, 0, 0, 255));
    // No C between the two letters, because the chosen red equals the value already there.
    EXPECT_EQ(log.take(), "BE");
}

TEST(ColorSwatch, DoubleClickFlagWantsADoubleClick) {
    CsSetup s(ColorSwatch::DoubleClickFlag);
    // With this flag the swatch cannot take the focus, which is what opens a plain one when it is
    // tabbed onto.
    EXPECT_FALSE(s.swatch->focusable());
    s.answer(std::array<CGFloat, 4>{0, 1, 0, 1});
    // The single click must leave the scripted green waiting; the double click below then takes
    // that same answer.
    s.win.click(csAt);
    s.win.run();
    EXPECT_EQ(s.shown, 0);
    // A double click is sent as two clicks that carry the counts 1 and 2.
    s.win.click(csAt, 0, appkit::Driver::Left, 1);
    s.win.click(csAt, 0, appkit::Driver::Left, 2);
    s.win.run();
    EXPECT_EQ(s.shown, 1);
    EXPECT_EQ(s.swatch->value(), Color(0, 255, 0, 255));
}

TEST(ColorSwatch, DisabledSwatchOpensNothing) {
    CsSetup s;
    s.swatch->enabled(false);
    // Scripted although no chooser should open: if one did, `shown` would become 1 and the swatch
    // green, and both checks would fail.
    s.answer(std::array<CGFloat, 4>{0, 1, 0, 1});
    s.win.click(csAt);
    s.win.run();
    EXPECT_EQ(s.shown, 0);
    EXPECT_EQ(s.swatch->value(), Color(255, 0, 0, 255));
}

TEST(ColorSwatch, ModelsSizesAndViewState) {
    auto swatch = KRLib::make_ref<ColorSwatch>();
    EXPECT_EQ(swatch->value(), Color(255, 0, 0, 255));
    // The model's default is white, although the swatch starts out red.
    EXPECT_EQ(swatch->model()->defaultValue(), Value(Color(255, 255, 255, 255)));
    EXPECT_EQ(swatch->minimalSize(), Point(12, 12)); // unstyled: no inset yet
    // Applying the look adds an inset, which takes the minimal size from 12 to 16 in both
    // directions.
    LookAndFeel::apply(*swatch);
    EXPECT_EQ(swatch->minimalSize(), Point(16, 16));
    // The saved state is the colour as text, so a name and the `rgba` form are both accepted.
    swatch->restore_state(ModelState{'b', 'l', 'u', 'e'});
    EXPECT_EQ(swatch->value(), Color(0, 0, 255, 255));
    std::string const half = "rgba(0,0,255,128)";
    swatch->restore_state(ModelState(half.begin(), half.end()));
    EXPECT_EQ(swatch->value(), Color(0, 0, 255, 128));
    ModelState const blob = *swatch->save_state();
    std::string const saved(blob.begin(), blob.end());
    // Alpha 128 has no name, so the state comes back in the very `rgba` form it was restored from.
    EXPECT_EQ(saved, half);
    swatch->restore_state(ModelState{'?', '?'});
    EXPECT_EQ(swatch->value(), Color(0, 0, 255, 128)) << "an unreadable colour is ignored";
    auto text = std::make_shared<SimpleModel<std::string>>(std::string("red"));
    auto odd = KRLib::make_ref<ColorSwatch>(text, nullptr);
    // The model holds a string. Even though "red" would parse as a colour, `value()` does not
    // convert it and throws.
    EXPECT_THROW(odd->value(), std::bad_cast);
}

TEST(ColorSwatch, PaintsItsColour) {
    char const* const names[] = {"plain", "hovered", "focused", "disabled"};
    for (std::string const n : names) {
        CsSetup s;
        s.swatch->value(Color(30, 90, 200, 255));
        if (n == "hovered") s.win.move(csAt);
        if (n == "focused") {
            // Taking the focus opens the chooser, so an answer has to be ready. It repeats the
            // swatch's own colour, so the value in the picture stays the same.
            s.answer(std::array<CGFloat, 4>{30 / 255.0, 90 / 255.0, 200 / 255.0, 1});
            s.swatch->takeFocus();
        }
        if (n == "disabled") s.swatch->enabled(false);
        TestImage const img = s.win.shot("colorswatch-" + n);
        Rgba const mid = img.at(30, 25);
        if (n == "disabled") EXPECT_FALSE(nearColor(mid, Rgba{30, 90, 200, 255}, 3)) << "the frame's veil";
        else EXPECT_TRUE(nearColor(mid, Rgba{30, 90, 200, 255}, 3));
        // Around it, the frame's background of the built-in look.
        EXPECT_TRUE(nearColor(img.at(5, 5), Rgba{240, 240, 240, 255}, 3));
    }
}

// The colour panel on the screen hands the keyboard back to the window as
// it closes, and the focus comes back to the swatch: that opens no second
// chooser, and the colour the panel showed is the swatch's.
TEST(ColorSwatch, ThePanelOnTheScreenOpensOnceAndItsColourIsTaken) {
    CsSetup s;
    qxpanels::OnScreenScope screen;
    int reopened = 0;
    // Must be registered before the click below, since it runs once that click has brought the
    // panel up. It then plays the user: it picks the first colour and presses Escape.
    qxpanels::whenShown([&](id window) {
        // A second chooser would take this answer at once.
        qxpanels::script(qxpanels::ColorAnswer{std::nullopt, [&](NSColorPanel&) { ++reopened; }});
        // The layout is computed for the same number of colours as the default set, so that
        // `swatches[0]` is where the first of them lies.
        qxpanels::ColorFormGeometry const g = qxpanels::colorFormGeometry(qxpanels::defaultSwatches().size());
        CGRect const swatch = g.swatches[0];
        // Five points in from the corner, to land inside the colour and not on its edge.
        s.win.driver.click(window, NSMakePoint(swatch.origin.x + 5, swatch.origin.y + 5));
        std::u16string const escape(1, u'\x1B');
        s.win.driver.keyDown(window, escape, escape);
        s.win.driver.keyUp(window, escape, escape);
    });
    s.win.click(csAt);
    s.win.run();
    EXPECT_EQ(reopened, 0) << "the swatch opened the chooser again";
    std::array<CGFloat, 4> const first = qxpanels::defaultSwatches()[0];
    Color const c = s.swatch->value();
    // The panel's fractions are rounded to bytes here, not cut as in the conversion from HSL: 0.5
    // would give 128, not 127.
    EXPECT_EQ(c.r, std::lround(first[0] * 255));
    EXPECT_EQ(c.g, std::lround(first[1] * 255));
    EXPECT_EQ(c.b, std::lround(first[2] * 255));
}
