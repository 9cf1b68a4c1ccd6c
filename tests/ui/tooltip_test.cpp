// Tooltips of a frame on the virtual clock: when the native tooltip window
// shows, what it shows and where, and what hides it.
#include "ui/frame.h"
#include "ui/macos/platformframe.h"
#include "ui/menu.h"
#include "ui/tooltipsupport.h"

#include "foundation/nssupport.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "platform/corefoundation/CFArray.h"
#include "platform/corefoundation/CFClock.h"
#include "platform/appkitpanels/paneldraw.h"
#include "tests/support/imagefiles.h"
#include "tests/support/widgetwindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace KRUi;

namespace KRUi {
// Declared by hand, not through a header, so the signature and namespace must match the definition
// or the tests do not link. The tests take a null result to mean that no tip is on screen.
id tooltipWindow(Tooltips const& t);
}

namespace {

// Has a tooltip text but answers none, counting the questions.
class TipShy : public Component {
public:
    TipShy() { tooltip("later"); }
    std::string tooltipAt(Point, Rect&) const override {
        ++asked;
        return {};
    }
    mutable int asked = 0;
};

class Tooltip : public testing::Test {
protected:
    // The order matters: the component tree is complete before the frame opens, and the support is
    // fetched after tooltips are enabled, since the frame has none while they are off. The final
    // flush settles what opening the window queued.
    void SetUp() override {
        // The input state does not belong to the fixture, so a pointer position left by one test
        // would carry over to the next. The new one lies far from the window opened below.
        appkit::inputState() = appkit::InputState{NSMakePoint(-10000, -10000), 0, 0};
        panel = KRLib::make_ref<Component>();
        button = KRLib::make_ref<Component>();
        panel->tooltip("Panel");
        button->tooltip("Button");
        // Plain components take the pointer only when told to.
        panel->mouseEnabled(true);
        button->mouseEnabled(true);
        frame->addChild(panel);
        panel->addChild(button);
        panel->area(Rect(10, 10, 110, 90), true, true);
        // Areas are relative to the parent: the button covers 30 to 70 by 30 to 50 in the frame's
        // content, so a pointer at (35, 35) is 5 points inside it on both axes.
        button->area(Rect(20, 20, 60, 40), true, true);
        frame->open(Rect(Point(100, 100), Point(200, 120)), nullptr, OpenMode::Titled, CenterRelative::None);
        window = objc::msg<id>(static_cast<id>(frame->windowHandle()), "window");
        frame->enableTooltips(true);
        support = frame->tooltipSupport();
        driver.flush();
    }
    void TearDown() override { frame->close(); }

    // Hands the event straight to the support, past the driver, so a test picks component,
    // position and flags itself. Calling it again for the same component serves as a pointer move.
    void enter(Component& c, Point local, std::uint16_t flags = 0) {
        support->mouseEvent(MouseEvent{&c, Event::MouseEntered, local, false, ButtonState{flags, MouseButton::None}});
    }
    id tip() const { return tooltipWindow(support->tooltips()); }
    // Reads the text from the first subview of the tip's content view. Without subviews the result
    // is empty, so a comparison fails instead of indexing an empty array.
    std::string tipText() const {
        id content = objc::msg<id>(tip(), "contentView");
        auto subviews = objc::msg<CFArrayRef>(content, "subviews");
        if (!subviews || CFArrayGetCount(subviews) == 0) return {};
        id field = static_cast<id>(const_cast<void*>(CFArrayGetValueAtIndex(subviews, 0)));
        return KRLib::NSWCS(objc::msg<id>(field, "stringValue")).str();
    }

    // Members are built in this order and destroyed in reverse, so the clock exists before the
    // driver and the frame and outlives both.
    cf::VirtualClock clock;
    appkit::Driver driver;
    KRLib::Ref<Frame> frame = KRLib::make_ref<Frame>();
    KRLib::Ref<Component> panel, button;
    TooltipSupport* support = nullptr;
    id window = nullptr;
};

} // namespace

TEST_F(Tooltip, RestingOnAComponentShowsItsTipAfterOneSecond) {
    driver.moveTo(window, NSMakePoint(35, 35));
    driver.flush();
    EXPECT_EQ(support->state(), TooltipSupport::ShowPending);
    EXPECT_EQ(support->current(), button.get());
    // The two runs put the checks at 0.99 and 1.01 seconds, either side of the one-second delay.
    driver.run(0.99);
    EXPECT_EQ(tip(), nullptr);
    driver.run(0.02);
    ASSERT_NE(tip(), nullptr);
    EXPECT_EQ(support->state(), TooltipSupport::JustShown);
    EXPECT_EQ(tipText(), "Button");
    driver.run(0.1);
    EXPECT_EQ(support->state(), TooltipSupport::Shown);
    EXPECT_FALSE(support->timer().running());

    // 10 points right of and below the component's bottom-left corner,
    // the text's size plus 20 wide and 1 high.
    Rect const r = support->validArea();
    // Screen coordinates grow upwards, so the tip's top edge is origin.y plus height, and 10
    // points below the anchor is anchor.y minus 10.
    NSPoint const anchor = appkit::Driver::toScreen(window, NSMakePoint(r.left, r.bottom));
    NSRect const f = objc::msg<NSRect>(tip(), "frame");
    EXPECT_NEAR(f.origin.x, anchor.x + 10, 1e-9);
    EXPECT_NEAR(f.origin.y + f.size.height, anchor.y - 10, 1e-9);
    EXPECT_GT(f.size.width, 20);
    EXPECT_GT(f.size.height, 1);
    EXPECT_EQ(objc::msg<NSInteger>(tip(), "level"), 25);
    EXPECT_NEAR(objc::msg<CGFloat>(tip(), "alphaValue"), 0.8, 1e-9);

    driver.leave();
    driver.flush();
    EXPECT_EQ(tip(), nullptr);
    EXPECT_EQ(support->state(), TooltipSupport::Idle);
}

// A tip already on screen shortens the wait for the next component. Until that wait ends the old
// text stays: at 0.049 seconds it is still "Button", at 0.051 it is "Panel".
TEST_F(Tooltip, NeighbourShowsFiftyMillisecondsIntoTheGrace) {
    enter(*button, {5, 5});
    driver.run(1.0);
    driver.run(0.1);
    ASSERT_EQ(support->state(), TooltipSupport::Shown);
    enter(*panel, {50, 50});
    EXPECT_EQ(support->state(), TooltipSupport::ShowPending);
    EXPECT_EQ(support->current(), panel.get());
    EXPECT_EQ(tipText(), "Button");
    driver.run(0.049);
    EXPECT_EQ(tipText(), "Button");
    driver.run(0.002);
    EXPECT_EQ(support->state(), TooltipSupport::JustShown);
    EXPECT_EQ(tipText(), "Panel");
}

// The first question comes at 1.0 seconds and the repeats at 1.1, 1.2 and 1.3, so 1.301 seconds
// give 4. The extra millisecond keeps the checks off the exact tick.
TEST_F(Tooltip, EmptyTextIsAskedAgainEveryHundredMilliseconds) {
    auto shy = KRLib::make_ref<TipShy>();
    frame->addChild(shy);
    shy->area(Rect(150, 10, 190, 30), true, true);
    enter(*shy, {5, 5});
    driver.run(1.001);
    EXPECT_EQ(shy->asked, 1);
    EXPECT_EQ(support->state(), TooltipSupport::ShowPending);
    driver.run(0.3);
    EXPECT_EQ(shy->asked, 4);
    EXPECT_EQ(tip(), nullptr);
}

TEST_F(Tooltip, RemovingThePendingComponentCancelsTheTip) {
    enter(*button, {5, 5});
    ASSERT_EQ(support->state(), TooltipSupport::ShowPending);
    // The component stays referenced past its removal, so the cancelling must come from leaving
    // the tree and not from its destruction.
    KRLib::Ref<Component> keep = button;
    panel->removeChild(button.get());
    EXPECT_EQ(support->state(), TooltipSupport::Idle);
    EXPECT_EQ(support->current(), nullptr);
    driver.run(1.5);
    EXPECT_EQ(tip(), nullptr);
}

// The second enter repeats the position and changes nothing but the flags, so distance moved
// cannot be what hides the tip. No time runs before the checks: the hiding is immediate.
TEST_F(Tooltip, ModifierOrButtonHidesAShownTip) {
    struct Case {
        char const* name;
        std::uint16_t flags;
    };
    for (Case const& c : {Case{"shift", ModShift}, Case{"left button", LeftButton}}) {
        SCOPED_TRACE(c.name);
        enter(*button, {5, 5});
        driver.run(1.2);
        ASSERT_NE(tip(), nullptr);
        enter(*button, {5, 5}, c.flags);
        EXPECT_EQ(support->state(), TooltipSupport::Idle);
        EXPECT_EQ(tip(), nullptr);
        support->clear();
    }
}

TEST_F(Tooltip, SmallMovesKeepTheTipALargerOneHidesItAfterTheGrace) {
    // Positions are in the panel's content, where the button's area is.
    enter(*button, {25, 25});
    enter(*button, {25, 25}); // pending: the position is noted only
    driver.run(1.2);
    ASSERT_EQ(support->state(), TooltipSupport::Shown);
    // 1.5 points on both axes are within the tolerance. The next move ends 7 points right of where
    // the pointer rested and starts the hiding, which is over after 0.21 seconds at the latest.
    enter(*button, {26.5, 26.5});
    EXPECT_EQ(support->state(), TooltipSupport::Shown);
    enter(*button, {32, 26.5});
    EXPECT_EQ(support->state(), TooltipSupport::HidePending);
    EXPECT_NE(tip(), nullptr);
    driver.run(0.21);
    EXPECT_EQ(support->state(), TooltipSupport::Idle);
    EXPECT_EQ(tip(), nullptr);
}

// Deactivating hides the tip without time passing. Once tooltips are disabled the fixture's
// support pointer is no longer valid, so nothing may use it from there on; TearDown touches just
// the frame.
TEST_F(Tooltip, DeactivationHidesAndDisablingDestroysTheSupport) {
    enter(*button, {5, 5});
    driver.run(1.2);
    ASSERT_NE(tip(), nullptr);
    frame->activate(false);
    EXPECT_EQ(tip(), nullptr);
    frame->activate(true);
    frame->enableTooltips(false);
    EXPECT_EQ(frame->tooltipSupport(), nullptr);
}

// The tip shows its text on the pale ground, each line as written (a line
// too long for a tooltip broken at words), its window the text's size plus
// 20 wide and 1 high, and stays on the screen at the screen's edges.
TEST_F(Tooltip, TheTipShowsItsTextSizedToItsLinesAndStaysOnTheScreen) {
    qxpanels::FontMetrics const m = qxpanels::metrics(qxpanels::FontRole::Small);
    CGFloat const line = m.lineHeight();
    // Two such words with one space between them leave a single place to break, hence at least two
    // lines.
    std::string const longLine(90, 'w');
    struct Case {
        char const* what;
        std::string text;
        Rect at;
        CGFloat width;  // of the text; 0: as wide as a tooltip's line
        int lines;      // at least
    } const cases[] = {
        {"one line", "Filter cutoff", Rect(20, 20, 60, 40), qxpanels::textWidth("Filter cutoff", qxpanels::FontRole::Small), 1},
        {"lines as written", "Glide mode:\n - Held: glides between held notes\n - All: glides\n",
         Rect(20, 20, 60, 40), qxpanels::textWidth(" - Held: glides between held notes", qxpanels::FontRole::Small), 3},
        {"a line too long", longLine + " " + longLine, Rect(20, 20, 60, 40), 0, 2},
        {"at the screen's corner", "Near the corner", Rect(1800, 940, 1850, 975), 0, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Called on the tooltip object directly, so neither the delay nor the support's states
        // play a part.
        support->tooltips().showTooltip(c.at, c.text, Tooltips::Icon::None, {});
        ASSERT_NE(tip(), nullptr);
        NSRect const f = objc::msg<NSRect>(tip(), "frame");
        // A width of 0 marks a text whose width is not known beforehand; 520 is 500 for the text
        // plus the 20 around it.
        if (c.width > 0) EXPECT_NEAR(f.size.width, c.width + 20, 1);
        else EXPECT_LE(f.size.width, 520);
        // This text ends in a line break, and a height of 3 lines plus 1 shows that the break adds
        // no empty fourth line. Going through std::string compares characters; two char pointers
        // would compare addresses.
        if (c.what == std::string("lines as written")) EXPECT_NEAR(f.size.height, 3 * line + 1, 1);
        else EXPECT_GE(f.size.height, c.lines * line + 1 - 0.5);
        NSRect const screen = objc::msg<NSRect>(objc::msg<id>(NSScreenClass(), "mainScreen"), "visibleFrame");
        EXPECT_GE(f.origin.x, screen.origin.x);
        EXPECT_GE(f.origin.y, screen.origin.y);
        EXPECT_LE(f.origin.x + f.size.width, screen.origin.x + screen.size.width);
        EXPECT_LE(f.origin.y + f.size.height, screen.origin.y + screen.size.height);

        // Draws what is still pending, which the image copied next could otherwise lack.
        objc::msg<void>(tip(), "displayIfNeeded");
        CGImageRef image = appkit::copyWindowImage(tip());
        TestImage const shot = pixelsOf(image);
        CGImageRelease(image);
        if (c.what == std::string("lines as written")) writeFile(WidgetWindow::pictureFolder() + "/tooltip.png", writePng(shot));
        EXPECT_TRUE(nearColor(shot.at(3, 3), Rgba{0xFF, 0xF5, 0xC2, 0xFF}, 4)) << "the pale ground";
        EXPECT_GT(countPixels(shot, Rect(0, 0, shot.width, shot.height), isInk), 20 * c.lines) << "the text";
        support->tooltips().hideTooltip();
    }
}

// A pop-up menu that opens over a component while its tooltip is pending
// or shown: the press that opens it hides the tip and drops the one waited
// for, and no tip comes up while the menu tracks, also when keys opened
// it (no press).
TEST_F(Tooltip, NoTipShowsWhileAPopUpMenuTracks) {
    auto menu = KRLib::make_ref<Menu>();
    menu->add("Copy", [] {});
    menu->add("Cut", [] {});
    menu->tooltip("Edit menu");
    frame->addChild(menu);
    menu->area(Rect(130, 10, 190, 30), true, true);
    NSPoint const over = NSMakePoint(160, 20);
    struct Case {
        char const* what;
        double rest; // seconds the pointer rests on the menu first
        std::function<void()> open;
    } const cases[] = {
        {"a press while the tip is pending", 0.5, [&] { driver.click(window, over);
             driver.flush();
         }},
        {"a press while the tip shows", 1.2, [&] { driver.click(window, over);
             driver.flush();
         }},
        {"keys while the tip is pending", 0.5, [&] { menu->popup(); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        driver.moveTo(window, over);
        driver.flush();
        ASSERT_EQ(support->current(), menu.get());
        driver.run(c.rest);
        // tipWhileOpen starts true so that the test also fails when the callback does not run.
        bool looked = false, tipWhileOpen = true;
        // Has to be set before the menu opens: the callback runs inside the menu's own loop, while
        // the call that opened it has not yet returned.
        qxpanels::script(qxpanels::MenuAnswer{{}, [&](NSMenu&) {
                                                  // Longer than the tip's delay, inside the menu's loop.
                                                  tipWhileOpen = tip() != nullptr;
                                                  driver.run(1.5);
                                                  tipWhileOpen = tipWhileOpen || tip() != nullptr;
                                                  looked = true;
                                              }});
        c.open();
        EXPECT_TRUE(looked) << "the menu did not open";
        EXPECT_FALSE(tipWhileOpen);
        EXPECT_EQ(support->state(), TooltipSupport::Idle);
        // The pointer leaves so that the next case's move enters the menu afresh and starts a new
        // wait.
        driver.leave();
        driver.flush();
        driver.run(0.5);
    }
}
