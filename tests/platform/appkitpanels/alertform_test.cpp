// Alerts on the screen, run headless and answered through the driver: the
// keys (Return, Escape, mnemonics, Tab and Space), clicks on the buttons
// and the suppression check box, and the window's close box; and the
// answer of an alert nobody is there to answer.
#include "platform/appkitpanels/paneldraw.h"
#include "tests/platform/appkitpanels/panelsfixture.h"

#include <optional>
#include <vector>

using panelsfixture::OnScreen;

namespace {

// An alert with its buttons (titles and key equivalents).
class AfAlert {
public:
    // Takes ownership of the alert that create() returns; the destructor gives it up again. The
    // style is set to critical here, which is the red icon the picture test looks for.
    AfAlert(std::vector<std::pair<std::string, std::string>> const& buttons, bool suppression = false)
        : alert_(NSAlert::create()) {
        alert_->messageText = "Replace the sample?";
        alert_->informativeText = "A sample of that name is in the bank already. Replacing it changes every zone that "
                                  "plays it; this cannot be undone.";
        alert_->alertStyle = NSAlertStyleCritical;
        alert_->showsSuppressionButton = suppression;
        // The key equivalent is assigned even when it is empty, so an entry with "" replaces
        // whatever key the alert gave that button as it was added.
        for (auto const& [title, key] : buttons) alert_->addButtonWithTitle(title)->keyEquivalent = key;
    }
    ~AfAlert() { CFRelease(alert_); }
    // A copy would hold the same pointer and release the alert a second time.
    AfAlert(AfAlert const&) = delete;
    AfAlert& operator=(AfAlert const&) = delete;
    NSAlert& operator*() const { return *alert_; }
    NSAlert* operator->() const { return alert_; }
    // The position of the pressed button.
    NSInteger run() { return alert_->runModal() - NSAlertFirstButtonReturn; }

private:
    NSAlert* alert_;
};

// Where the alert's buttons stand in its window (right aligned, in order),
// as a person sees them.
NSPoint afButton(NSAlert const& alert, NSRect frame, std::size_t index) {
    // Starts at the right margin, 20 in from the window's edge, and walks leftwards from the last
    // button. The index must be that of an existing button, and the frame that of the window on
    // show.
    CGFloat x = frame.size.width - 20;
    // Visits the last button down to the asked one, taking off each width and a gap of 8 between
    // neighbours. With three buttons and index 1: width of button 2, then 8, then width of button
    // 1, which leaves x at the left edge of button 1.
    for (std::size_t i = alert.buttons.size(); i-- > index;) {
        x -= qxpanels::Painter::buttonSize(alert.buttons[i]->title).width;
        if (i != index) x -= 8;
    }
    CGFloat const w = qxpanels::Painter::buttonSize(alert.buttons[index]->title).width;
    // The middle of the button: y grows downwards here, so the row is 20 above the bottom edge and
    // 12 is half its height of 24.
    return NSMakePoint(x + w / 2, frame.size.height - 20 - 12);
}

// Adds nothing to the fixture but a suite name; owner, shown, frame, picture and driver come from
// it.
class AlertForm : public OnScreen {};

} // namespace

TEST_F(AlertForm, KeysAndClicksPressTheButtons) {
    using Buttons = std::vector<std::pair<std::string, std::string>>;
    // Each way out has its own position, so a result tells which rule applied: 0 for the default,
    // 1 for cancelling, 2 for the mnemonic.
    Buttons const replace = {{"Replace", ""}, {"Cancel", ""}, {"Keep both", "k"}};
    struct Case {
        char const* what;
        Buttons buttons;
        // Left empty, these leave the choice to the alert: the first button for Return, the one
        // titled Cancel for Escape.
        std::optional<std::size_t> returnButton, escapeButton;
        std::function<void(OnScreen&, appkit::Driver&, id, NSAlert const&, NSRect)> steps;
        NSInteger pressed;
    } const cases[] = {
        {"Return takes the first button", replace, {}, {},
         [](OnScreen& t, appkit::Driver&, id w, NSAlert const&, NSRect) { t.key(w, u'\r'); }, 0},
        {"Escape takes the one titled Cancel", replace, {}, {},
         [](OnScreen& t, appkit::Driver&, id w, NSAlert const&, NSRect) { t.key(w, 0x1B); }, 1},
        {"Return takes the button named default", replace, 2, {},
         [](OnScreen& t, appkit::Driver&, id w, NSAlert const&, NSRect) { t.key(w, u'\r'); }, 2},
        {"Escape takes the button named cancelling", {{"Yes", ""}, {"No", ""}}, {}, 1,
         [](OnScreen& t, appkit::Driver&, id w, NSAlert const&, NSRect) { t.key(w, 0x1B); }, 1},
        {"the mnemonic", replace, {}, {},
         [](OnScreen& t, appkit::Driver&, id w, NSAlert const&, NSRect) { t.key(w, u'k'); }, 2},
        {"the mnemonic with Alt", replace, {}, {},
         [](OnScreen& t, appkit::Driver&, id w, NSAlert const&, NSRect) { t.key(w, u'K', NSEventModifierFlagOption); },
         2},
        {"a shortcut is no mnemonic", replace, {}, {},
         [](OnScreen& t, appkit::Driver&, id w, NSAlert const&, NSRect) {
             // Were Command+K taken for the mnemonic, the result would be 2. The Escape after it
             // ends the alert with 1.
             t.key(w, u'k', NSEventModifierFlagCommand);
             t.key(w, 0x1B);
         },
         1},
        {"Tab moves the focus, Space presses", replace, {}, {},
         [](OnScreen& t, appkit::Driver&, id w, NSAlert const&, NSRect) {
             // The focus starts on the default button, 0, so two Tabs bring it to 2.
             t.key(w, u'\t');
             t.key(w, u'\t');
             t.key(w, u' ');
         },
         2},
        // As on the desktop: Return on the button the focus went to presses
        // that one, not the default one (which would replace the file).
        {"Tab moves the focus, Return presses the focused button", replace, {}, {},
         [](OnScreen& t, appkit::Driver&, id w, NSAlert const&, NSRect) {
             t.key(w, u'\t');
             t.key(w, u'\r');
         },
         1},
        {"the arrows move the focus, Return presses", replace, 2, {},
         [](OnScreen& t, appkit::Driver&, id w, NSAlert const&, NSRect) {
             // With button 2 as the default the focus starts there, and one step left reaches 1. A
             // Return that still took the default would give 2.
             t.key(w, NSLeftArrowFunctionKey);
             t.key(w, u'\r');
         },
         1},
        {"the arrows move between the buttons", replace, {}, {},
         [](OnScreen& t, appkit::Driver&, id w, NSAlert const&, NSRect) {
             t.key(w, NSRightArrowFunctionKey);
             t.key(w, u' ');
         },
         1},
        {"a click", replace, {}, {},
         [](OnScreen&, appkit::Driver& d, id w, NSAlert const& a, NSRect f) { d.click(w, afButton(a, f, 2)); }, 2},
        {"a press taken off the button presses nothing", replace, {}, {},
         [](OnScreen& t, appkit::Driver& d, id w, NSAlert const& a, NSRect f) {
             // A press that counted despite the drag would give 0; the Escape is what closes the
             // alert, with 1.
             d.press(w, afButton(a, f, 0));
             d.dragTo(w, NSMakePoint(30, 30));
             d.release(w, NSMakePoint(30, 30));
             t.key(w, 0x1B);
         },
         1},
        {"the close box cancels", replace, {}, {},
         [](OnScreen&, appkit::Driver&, id w, NSAlert const&, NSRect) {
             objc::msg<void>(w, "performClose:", static_cast<id>(nullptr));
         },
         1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        AfAlert alert(c.buttons);
        alert->returnButton = c.returnButton;
        alert->escapeButton = c.escapeButton;
        // The steps have to be handed over before run(), which does not return until the alert is
        // answered. Only the first case expects 0, so the picture's name is passed just once.
        then(c.pressed == 0 ? "alert-critical" : "", [&](id w) { c.steps(*this, driver, w, *alert, frame); });
        EXPECT_EQ(alert.run(), c.pressed);
        EXPECT_FALSE(objc::msg<BOOL>(shown, "isVisible")) << "the alert's window stays";
        EXPECT_EQ(objc::msg<id>(NSApp, "keyWindow"), owner) << "the window it opened over is key again";
    }
}

TEST_F(AlertForm, OpensOverTheKeyWindowAndShowsItsTexts) {
    AfAlert alert({{"Replace", ""}, {"Cancel", ""}});
    then("alert-replace", [&](id w) {
        EXPECT_EQ(objc::msg<id>(NSApp, "keyWindow"), w);
        EXPECT_EQ(objc::msg<id>(w, "parentWindow"), owner);
        // Without an answer from inside the steps, run() below would not return.
        key(w, 0x1B);
    });
    EXPECT_EQ(alert.run(), 1);
    NSRect const over = objc::msg<NSRect>(owner, "frame");
    // Centred across the owner to within one unit, and strictly inside its top and bottom edges.
    EXPECT_NEAR(frame.origin.x + frame.size.width / 2, over.origin.x + over.size.width / 2, 1);
    EXPECT_GT(frame.origin.y, over.origin.y);
    EXPECT_LT(frame.origin.y + frame.size.height, over.origin.y + over.size.height);
    // The message, the wrapped informative text and the buttons are ink on
    // the ground; the icon is red.
    EXPECT_GT(countPixels(picture, KRUi::Rect(84, 15, picture.width - 20, 35), isInk), 50);
    EXPECT_GT(countPixels(picture, KRUi::Rect(84, 40, picture.width - 20, 75), isInk), 200);
    // The texts begin at 84 = 20 margin + 48 icon + 16 gap, so x = 30 falls within the icon.
    EXPECT_TRUE(nearColor(picture.at(30, 44), Rgba{209, 41, 36, 255}, 40));
}

TEST_F(AlertForm, TheSuppressionBoxKeepsWhatThePersonLeft) {
    struct Case {
        char const* what;
        bool click;
        NSInteger state;
    } const cases[] = {{"untouched", false, NSControlStateValueOff}, {"clicked", true, NSControlStateValueOn}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        AfAlert alert({{"Ok", ""}}, true);
        // The click lands at x = 20 + 48 + 16 + 7 = 91, just past the texts' left edge, and 20 +
        // 24 + 18 + 7 = 69 above the bottom, clear of the button row. It comes before the Return,
        // which ends the alert.
        then(c.click ? "alert-suppression" : "", [&](id w) {
            // The box stands left under the texts, above the buttons.
            if (c.click) driver.click(w, NSMakePoint(20 + 48 + 16 + 7, frame.size.height - 20 - 24 - 18 - 7));
            key(w, u'\r');
        });
        EXPECT_EQ(alert.run(), 0);
        // Read after the window has closed; the alert, and its check box with it, lives until the
        // end of this round.
        EXPECT_EQ(alert->suppressionButton->state, c.state);
    }
}

// With nobody at a screen, an alert is answered as Escape answers it:
// never by a first button that would act unasked.
TEST(AlertHeadless, AnAlertNobodyAnswersTakesItsCancellingButton) {
    // In the second case the named button is neither first nor last, so both fallbacks would fail
    // it. For a single button, the last is also the first, hence 0.
    struct Case {
        char const* what;
        std::vector<std::string> buttons;
        std::optional<std::size_t> escapeButton;
        NSInteger pressed;
    } const cases[] = {
        {"the one titled Cancel", {"Clear", "Cancel"}, {}, 1},
        {"the one named cancelling", {"Yes", "No", "Yes to all"}, 1, 1},
        {"the last without either", {"Abort", "Retry"}, {}, 1},
        {"a single one", {"OK"}, {}, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts without buttons and adds them by title alone, so the key equivalents stay as the
        // alert sets them.
        AfAlert alert({});
        for (auto const& b : c.buttons) alert->addButtonWithTitle(b);
        alert->escapeButton = c.escapeButton;
        // No steps are queued here: run() has to come back by itself.
        EXPECT_EQ(alert.run(), c.pressed);
    }
}
