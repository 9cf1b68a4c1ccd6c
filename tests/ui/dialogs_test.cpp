// Message boxes and the colour chooser, answered by the panels' script.
#include "platform/appkitpanels/AppKitPanels.h"
#include "ui/dialogs.h"
#include "ui/macos/dialogs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace KRUi;
using namespace KRUi::Dialogs;

namespace {

// Copies of what an alert showed, taken while it was up, so they can be checked after show has
// returned.
struct DlAlertSeen {
    std::string title, body;
    // Starts at a value that no test expects, so an alert that was never looked at does not pass
    // for a match.
    NSAlertStyle style = 99;
    std::vector<std::string> buttons, keys;
    std::vector<NSInteger> tags;
    bool suppression = false;
};

// Scripts an answer that presses the button with this caption and may tick the check box. seen is
// kept as a pointer and filled during show, so it has to live until then; null means nobody looks.
qxpanels::AlertAnswer dlPress(std::string button, DlAlertSeen* seen = nullptr, bool suppress = false) {
    return {std::move(button), suppress, [seen](NSAlert& a) {
                if (!seen) return;
                seen->title = a.messageText;
                seen->body = a.informativeText;
                seen->style = a.alertStyle;
                seen->suppression = a.showsSuppressionButton;
                // Appends in the order of the buttons without clearing first, so each box needs a
                // fresh DlAlertSeen.
                for (auto* b : a.buttons) {
                    seen->buttons.push_back(b->title);
                    seen->keys.push_back(b->keyEquivalent);
                    seen->tags.push_back(b->tag);
                }
            }};
}

// The script is shared by the whole process, so the fixture checks after every test that nothing
// is left over.
class DlTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Every scripted answer must have been used. An unused one means that a box the test
        // expected never opened.
        EXPECT_EQ(qxpanels::pending(), 0u);
        // Comes after the check, so that a failed test cannot pass its answers on to the next one.
        qxpanels::clearScript();
        EXPECT_EQ(QXPanelsModalDepth(), 0u);
    }
};

} // namespace

TEST_F(DlTest, ButtonsGetTheirCaptionsIdsAndKeys) {
    DlAlertSeen seen;
    // The answer has to be queued before show, which does not return until the box has been
    // answered.
    qxpanels::script(dlPress("No", &seen));
    Builder box;
    box.title("Replace?").body("It exists.", Icon::Question);
    box.button(Button::Yes).button(Button::No).button(Button(7));
    // The first ampersand marks the following letter as the key, in lower case, and is dropped;
    // later ones stay, so "a&b&c" shows "ab&c" with key b. One at the very end has no letter to
    // mark and just disappears.
    box.button("Yes to &All", 0).button("N&o to All", 0).button("End&", 0).button("a&b&c", 3).button("&&", 5);
    Result const r = box.show(nullptr);
    EXPECT_EQ(r, Button::No);
    EXPECT_EQ(seen.title, "Replace?");
    EXPECT_EQ(seen.body, "It exists.");
    EXPECT_EQ(seen.style, NSAlertStyleWarning); // a question keeps the alert's own style
    EXPECT_EQ(seen.buttons, (std::vector<std::string>{"Yes", "No", "Cancel", "Yes to All", "No to All", "End", "ab&c", "&"}));
    EXPECT_EQ(seen.keys, (std::vector<std::string>{"", "", "", "a", "o", "", "b", "&"}));
    // Standard buttons get the negative of their value less one, so Button(7) has tag -8. An id of
    // 0 asks for an automatic one, counted from 100 and tagged the same way as -101, -102 and so
    // on. Other ids are used unchanged.
    EXPECT_EQ(seen.tags, (std::vector<NSInteger>{-1, -2, -8, -101, -102, -103, 3, 5}));
    // Negative tags stand for standard and automatic buttons, so a caller's own id may not be
    // negative.
    EXPECT_THROW(box.button("x", -1), std::invalid_argument);
}

TEST_F(DlTest, PressingAButtonReturnsItAndRunsItsAction) {
    int ran = 0;
    qxpanels::script(dlPress("Mine"));
    Builder custom;
    custom.button(Button::Ok).button("Mine", 3, [&] { ++ran; });
    Result const r = custom.show(nullptr);
    EXPECT_EQ(r, Result(3));
    // Tells the caller's id 3 apart from a standard button with the same number.
    EXPECT_FALSE(r.standard);
    EXPECT_EQ(ran, 1);

    // An automatic id acts only through its action.
    qxpanels::script(dlPress("Auto"));
    Builder automatic;
    automatic.button("Auto", 0, [&] { ran += 10; });
    // The first automatic id is 100, and it comes back as a standard result, unlike the 3 above.
    EXPECT_EQ(automatic.show(nullptr), Result(Button(100)));
    EXPECT_EQ(ran, 11);

    // An action that throws leaves show after the box has closed.
    qxpanels::script(dlPress("Boom"));
    Builder failing;
    failing.button("Boom", 4, [] { throw std::runtime_error("action"); });
    // The exception passes through show to the caller. TearDown then finds the modal depth at 0,
    // which shows that the box had closed.
    EXPECT_THROW(failing.show(nullptr), std::runtime_error);
}

TEST_F(DlTest, TheCheckBoxWritesItsStateOnlyWhenAsked) {
    // Starts as true so that the write is visible: the box is left unticked and show stores false.
    bool state = true;
    qxpanels::script(dlPress("Ok"));
    Builder untouched;
    untouched.button(Button::Ok).checkbox("x", &state);
    untouched.show(nullptr);
    EXPECT_FALSE(state);

    DlAlertSeen seen;
    qxpanels::script(dlPress("Ok", &seen, true));
    Builder none;
    // Without a place to store the state no check box is offered, even though the scripted answer
    // would tick it.
    none.button(Button::Ok).checkbox("x", nullptr);
    none.show(nullptr);
    EXPECT_FALSE(seen.suppression);
}

TEST_F(DlTest, ReadyMadeBoxes) {
    struct Case {
        char const* what;
        std::function<void()> run;
        std::string title, body;
        NSAlertStyle style;
        std::vector<std::string> buttons;
    };
    // The rows capture it by reference, so it has to outlive the loop that runs them.
    std::runtime_error const chunk("Invalid chunk");
    // The message of an exception is joined to the caller's text with a full stop and a space. For
    // info the first argument is the body and the second the title, while okCancel takes the title
    // first. Only the question has the informational style.
    std::vector<Case> const cases = {
        {"warn", [] { warn("Careful"); }, "Warning", "Careful", NSAlertStyleWarning, {"Ok"}},
        {"warn of an exception", [&] { warn(chunk, "Could not load"); }, "Warning", "Could not load. Invalid chunk",
         NSAlertStyleWarning, {"Ok"}},
        {"warn of an exception alone", [&] { warn(chunk, ""); }, "Warning", "Invalid chunk", NSAlertStyleWarning, {"Ok"}},
        {"info", [] { info("Done", ""); }, "Info", "Done", NSAlertStyleWarning, {"Ok"}},
        {"info with a title", [] { info("Done", "Saved"); }, "Saved", "Done", NSAlertStyleWarning, {"Ok"}},
        {"question", [] { okCancel("Sure?", "All of it", nullptr); }, "Sure?", "All of it", NSAlertStyleInformational,
         {"Yes", "Cancel"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        DlAlertSeen seen;
        qxpanels::script(dlPress("", &seen));
        c.run();
        EXPECT_EQ(seen.title, c.title);
        EXPECT_EQ(seen.body, c.body);
        EXPECT_EQ(seen.style, c.style);
        EXPECT_EQ(seen.buttons, c.buttons);
    }
}

TEST_F(DlTest, OkCancelIsTrueOnlyForYes) {
    bool again = false;
    qxpanels::script(dlPress("Yes", nullptr, true));
    EXPECT_TRUE(okCancel("t", "m", &again));
    EXPECT_TRUE(again);
    // The answer leaves the box unticked, and again goes back to false: the state is written on
    // Cancel just as on Yes.
    qxpanels::script(dlPress("Cancel"));
    EXPECT_FALSE(okCancel("t", "m", &again));
    EXPECT_FALSE(again);
}

TEST_F(DlTest, ABoxWhoseSessionThrowsLeavesTheModalMode) {
    qxpanels::script(qxpanels::AlertAnswer{"", false, [](NSAlert&) {
                                              // Runs while the alert is up, so it sees the modal
                                              // run loop mode; the check after the throw shows
                                              // that the mode was restored on the way out.
                                              EXPECT_EQ(QXPanelsRunLoopMode(), NSModalPanelRunLoopMode);
                                              throw std::runtime_error("lost");
                                          }});
    EXPECT_THROW(warn("x"), std::runtime_error);
    EXPECT_EQ(QXPanelsRunLoopMode(), NSDefaultRunLoopMode);

    qxpanels::script(qxpanels::ColorAnswer{std::nullopt, [](NSColorPanel&) { throw std::runtime_error("lost"); }});
    EXPECT_THROW(chooseColor(nullptr, Color(1, 2, 3)), std::runtime_error);
    EXPECT_EQ(QXPanelsRunLoopMode(), NSDefaultRunLoopMode);
    // The colour panel is one shared object, so if it stayed open it would still be there for
    // later callers.
    EXPECT_FALSE(NSColorPanel::sharedColorPanel()->isVisible());
}

TEST_F(DlTest, TheColourPanelReturnsWhatItShowsWhenClosed) {
    std::optional<Color> shown;
    qxpanels::script(qxpanels::ColorAnswer{std::array<CGFloat, 4>{1, 0.5, 0, 1}, [&](NSColorPanel& p) {
                                              auto const& c = p.color()->rgba;
                                              // Rounds to the nearest byte. Half of 255 is 127.5,
                                              // which lround takes away from zero to 128, the same
                                              // value the returned colour has.
                                              auto byte = [](CGFloat v) { return std::uint8_t(std::lround(v * 255)); };
                                              shown = Color(byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3]));
                                          }});
    EXPECT_EQ(chooseColor(nullptr, Color(10, 20, 30)), Color(255, 128, 0));
    // The function sees the panel before the scripted colour is set, so it finds the initial
    // colour there.
    EXPECT_EQ(shown, Color(10, 20, 30));
    // Without an initial colour the panel opens with the one it last showed.
    qxpanels::script(qxpanels::ColorAnswer{});
    // Relies on the call above: the scripted answer brings no colour, so the shared panel still
    // holds the one from last time.
    EXPECT_EQ(chooseColor(nullptr, std::nullopt), Color(255, 128, 0));
}

// Return takes the button marked default, else the first; Escape, and a
// box nobody answers, the one that goes back: Cancel, Close or No, else a
// button that does nothing, else the first.
TEST_F(DlTest, TheBoxTellsTheAlertWhichButtonsReturnAndEscapeTake) {
    // An empty function counts as a button that does nothing; some is callable and so counts as
    // one that acts.
    auto const none = Builder::Action();
    auto const some = Builder::Action([] {});
    struct Case {
        char const* what;
        std::function<void(Builder&)> build;
        // Positions in the order in which the buttons were added. With No at 0 and Close at 1
        // Escape takes 1, since Close outranks No whatever their order.
        std::size_t returns, escapes;
    } const cases[] = {
        {"a question", [](Builder& b) { b.button(Button::Yes, true).button(Button::Cancel, false); }, 0, 1},
        {"yes, no and for all",
         [&](Builder& b) {
             // No has an action too but still takes Escape: a standard button that goes back is
             // preferred before it matters whether a button acts.
             b.button(Button::Yes, some).button(Button::No, some).button("Yes to &All", 0, some).button("N&o to All", 0, some);
         },
         0, 1},
        {"close before no", [&](Builder& b) { b.button(Button::No, some).button(Button::Close, some); }, 0, 1},
        {"an unknown value shows and acts as Cancel",
         [](Builder& b) { b.button(Button::No).button(Button(7)).button(Button::Yes); }, 0, 1},
        {"the default marked later", [](Builder& b) { b.button(Button::Cancel).button(Button::Ok, true); }, 1, 0},
        {"a button that does nothing", [&](Builder& b) { b.button(Button::Ok, some).button("Later", 4, none); }, 0, 1},
        {"every button acts: the first", [&](Builder& b) { b.button("&Abort", 0, some).button("&Continue", 0, some); },
         0, 0},
        {"a single one", [](Builder& b) { b.button(Button::Ok, true); }, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // No box here has that many buttons, so the checks fail if the alert is never looked at.
        std::size_t returns = 99, escapes = 99;
        qxpanels::script(qxpanels::AlertAnswer{"", false, [&](NSAlert& a) {
                                                  returns = a.defaultIndex();
                                                  escapes = a.cancelIndex();
                                              }});
        Builder box;
        c.build(box);
        box.show(nullptr);
        EXPECT_EQ(returns, c.returns);
        EXPECT_EQ(escapes, c.escapes);
    }
}

// Headless, with nobody to ask, a box is answered by its cancelling
// button, never by a first button that would act unasked.
TEST_F(DlTest, ABoxNobodyAnswersTakesItsCancellingButton) {
    // Starts as true, so the false below proves that the state is written even when nobody
    // answers.
    bool again = true;
    // Nothing is scripted in this test, so the box has to settle on a button by itself.
    EXPECT_FALSE(okCancel("Clear bank", "Really clear bank? This cannot be undone.", &again));
    EXPECT_FALSE(again);

    std::string ran;
    Builder box;
    box.title("Item already loaded")
        .button(Button::Yes, Builder::Action([&] { ran += "again "; }))
        .button(Button::No, Builder::Action([&] { ran += "keep "; }))
        .button("Yes to &All", 0, [&] { ran += "all "; });
    EXPECT_EQ(box.show(nullptr), Button::No);
    // The button chosen this way runs its action just as if it had been pressed, and the others
    // stay untouched.
    EXPECT_EQ(ran, "keep ");
}
