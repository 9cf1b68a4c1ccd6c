// The colour panel on the screen, run headless round by round as the
// toolkit's chooser runs it: the colour changes while a slider is dragged,
// a swatch or a typed code sets it, the colour it opened with comes back
// on a click, and every way of closing keeps the colour it shows. The
// conversions between RGB, HSV and hex codes against known colours.
#include "platform/appkitpanels/colorform.h"
#include "tests/platform/appkitpanels/panelsfixture.h"

#include <array>
#include <cmath>
#include <string>

using panelsfixture::OnScreen;

namespace {

using Rgb3 = std::array<CGFloat, 3>;

void cfExpectColour(NSColorPanel const& panel, Rgb3 const& c) {
    ASSERT_NE(panel.color(), nullptr);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(panel.color()->rgba[i], c[i], 0.01) << "channel " << i;
}

class ColorForm : public OnScreen {
protected:
    void SetUp() override {
        OnScreen::SetUp();
        panel = NSColorPanel::sharedColorPanel();
        NSColor* start = NSColor::create(0.2, 0.4, 0.6, 1);
        panel->setColor(start);
        CFRelease(start);
        panel->swatches = {{0, 0, 1, 1}, {0, 0.5, 0, 1}, {1, 1, 0, 1}};
        g = qxpanels::colorFormGeometry(panel->swatches.size());
    }
    void TearDown() override {
        panel->swatches.clear();
        OnScreen::TearDown();
    }
    // Begins the session (the window shows), remembering it.
    QXModalSession* begin(std::string const& picture = {}) {
        then(picture, [](id) {});
        QXModalSession* s = NSAppBeginModalSessionForWindow(panel);
        EXPECT_NE(shown, nullptr) << "no window showed";
        return s;
    }
    // Rounds until the panel closes, as the toolkit's chooser runs them.
    void runOut(QXModalSession* s) {
        int rounds = 0;
        while (NSAppRunModalSession(s) == NSModalResponseContinue && panel->isVisible() && ++rounds < 1000) {}
        NSAppEndModalSession(s);
    }
    NSPoint at(CGRect r, CGFloat fx = 0.5) const {
        return NSMakePoint(r.origin.x + r.size.width * fx, r.origin.y + r.size.height / 2);
    }

    NSColorPanel* panel = nullptr;
    qxpanels::ColorFormGeometry g;
};

} // namespace

TEST_F(ColorForm, TheColourChangesWhileASliderIsDragged) {
    QXModalSession* s = begin("color-panel");
    // Red from nothing to half, the button still held.
    driver.press(shown, at(g.sliders[3], 0));
    driver.dragTo(shown, at(g.sliders[3], 0.5));
    EXPECT_EQ(NSAppRunModalSession(s), NSModalResponseContinue);
    EXPECT_TRUE(panel->isVisible());
    cfExpectColour(*panel, {0.5, 0.4, 0.6});
    driver.dragTo(shown, at(g.sliders[3], 1));
    EXPECT_EQ(NSAppRunModalSession(s), NSModalResponseContinue);
    cfExpectColour(*panel, {1, 0.4, 0.6});
    driver.release(shown, at(g.sliders[3], 1));
    // Value to nothing is black, whatever the hue was.
    driver.click(shown, at(g.sliders[2], 0));
    EXPECT_EQ(NSAppRunModalSession(s), NSModalResponseContinue);
    cfExpectColour(*panel, {0, 0, 0});
    key(shown, 0x1B);
    runOut(s);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(objc::msg<BOOL>(shown, "isVisible"));
    cfExpectColour(*panel, {0, 0, 0});
}

TEST_F(ColorForm, ASwatchACodeOrTheOldColourSetItAndEveryCloseKeepsIt) {
    struct Case {
        char const* what;
        std::function<void(id)> steps;
        Rgb3 colour;
    } const cases[] = {
        {"a swatch, then Done",
         [this](id w) {
             driver.click(w, at(g.swatches[1]));
             driver.click(w, at(g.done));
         },
         {0, 0.5, 0}},
        {"a typed code, then Return",
         [this](id w) {
             driver.click(w, at(g.hex), appkit::Driver::Left, 0, 2);
             driver.type(w, "#00ff80");
             key(w, u'\r');
         },
         {0, 1, 128.0 / 255}},
        {"a short code, then the close box",
         [this](id w) {
             driver.click(w, at(g.hex), appkit::Driver::Left, 0, 2);
             driver.type(w, "f00");
             driver.flush(NSModalPanelRunLoopMode); // the keys reach the panel before the close
             objc::msg<void>(w, "performClose:", static_cast<id>(nullptr));
         },
         {1, 0, 0}},
        {"a swatch, then the old colour, then Escape",
         [this](id w) {
             driver.click(w, at(g.swatches[2]));
             driver.click(w, at(g.was));
             key(w, 0x1B);
         },
         {0.2, 0.4, 0.6}},
        {"the hue moved with the keys",
         [this](id w) {
             key(w, u'\t'); // the hue slider
             for (int i = 0; i < 12; ++i) key(w, NSRightArrowFunctionKey, NSEventModifierFlagShift);
             key(w, u'\r');
         },
         // Hue 210 + 120 = 330 at the same saturation and value.
         {0.6, 0.2, 0.4}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        NSColor* start = NSColor::create(0.2, 0.4, 0.6, 1);
        panel->setColor(start);
        CFRelease(start);
        QXModalSession* s = begin();
        c.steps(shown);
        runOut(s);
        EXPECT_FALSE(panel->isVisible());
        cfExpectColour(*panel, c.colour);
    }
}

TEST_F(ColorForm, AScriptedColourStillWinsOverTheScreen) {
    qxpanels::script(qxpanels::ColorAnswer{std::array<CGFloat, 4>{0.1, 0.2, 0.3, 1}, {}});
    QXModalSession* s = NSAppBeginModalSessionForWindow(panel);
    EXPECT_EQ(shown, nullptr) << "a window showed";
    runOut(s);
    cfExpectColour(*panel, {0.1, 0.2, 0.3});
}

TEST(ColorConversions, RgbHsvAndHexCodesOfKnownColours) {
    struct Case {
        Rgb3 rgb;
        Rgb3 hsv;
        char const* hex;
    } const cases[] = {
        {{1, 0, 0}, {0, 1, 1}, "#FF0000"},     {{0, 1, 0}, {120, 1, 1}, "#00FF00"},
        {{0, 0, 1}, {240, 1, 1}, "#0000FF"},   {{1, 1, 0}, {60, 1, 1}, "#FFFF00"},
        {{1, 0, 1}, {300, 1, 1}, "#FF00FF"},   {{0, 0, 0}, {0, 0, 0}, "#000000"},
        {{1, 1, 1}, {0, 0, 1}, "#FFFFFF"},     {{0.5, 0.25, 0.25}, {0, 0.5, 0.5}, "#804040"},
        {{0.2, 0.4, 0.6}, {210, 2.0 / 3, 0.6}, "#336699"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.hex);
        Rgb3 const hsv = qxpanels::hsvOf(c.rgb[0], c.rgb[1], c.rgb[2]);
        Rgb3 const back = qxpanels::rgbOf(c.hsv[0], c.hsv[1], c.hsv[2]);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(hsv[i], c.hsv[i], 1e-6);
            EXPECT_NEAR(back[i], c.rgb[i], 1e-6);
        }
        EXPECT_EQ(qxpanels::hexOf({c.rgb[0], c.rgb[1], c.rgb[2], 1}), c.hex);
        auto const parsed = qxpanels::parseHex(c.hex);
        ASSERT_TRUE(parsed.has_value());
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR((*parsed)[i], c.rgb[i], 0.5 / 255 + 1e-6);
    }
    for (char const* bad : {"", "#", "12345", "#1234567", "gg0000", "#12 345"})
        EXPECT_FALSE(qxpanels::parseHex(bad).has_value()) << bad;
    EXPECT_TRUE(qxpanels::parseHex(" 0a0B0c ").has_value());
}
