#pragma once
// The on-screen form of a panel: a window of the window-system stand-in
// whose one view hands its drawing and its input to a C++ form. Every
// panel that shows itself (a pop-up menu, an alert, the open and save
// panels, the colour panel) is a PanelForm in a PanelWindow, drawn with
// the helpers of paneldraw.h.
//
// How to build a panel's form on it:
//   1. Derive from PanelForm: `draw` paints the whole form with a Painter
//      (ground first), `mouse` and `key` take the input that reaches the
//      window (positions in the view: top-left origin, y down), and
//      `closeRequested` answers the window's close box.
//   2. Make a PanelWindow of the kind that fits (PopUp for menus and lists
//      that float over a window and never take the keyboard focus, Dialog
//      for modal panels with a title bar that hold the focus), of the
//      form's size; place it (centreOver, moveTo) and `show` it.
//   3. Run its loop: a modal panel runs a modal session for `window()` in
//      NSModalPanelRunLoopMode (the window's events reach the form through
//      its view; a form ends the session with stopModalWithCode:); a menu
//      tracks the events itself in NSEventTrackingRunLoopMode. Call
//      `shownHook(window())` once the window shows, so that a headless test
//      can drive the form. After the loop, `close` the window.
//   4. After changing what the form shows, `redraw` (the window draws
//      before the loop waits).
// Whether a panel shows its form at all, or answers from the test script,
// is `onScreen` (AppKitPanels.h).
//
// On an X display the PopUp kind is an override-redirect window (placed
// by us, above the others, never focused by the window manager) and the
// Dialog kind a decorated one, transient for the window it is centred
// over.
#include "platform/appkit/AppKit.h"
#include "platform/appkitpanels/paneldraw.h"

#include <functional>
#include <optional>
#include <string>

namespace qxpanels {

// The screen as the panels see it: origin at the top left, y down.
CGRect screenArea();
// Between the platform's screen points (y up) and the panels' (y down).
CGPoint fromPlatform(NSPoint screen);
NSPoint toPlatform(CGPoint screen);
// Where an event happened, in the panels' screen coordinates.
CGPoint screenPoint(id event);

struct PanelMouse {
    enum Kind { Down, Up, Moved, Dragged, Wheel, Exited };
    Kind kind = Moved;
    CGPoint at{};     // in the view
    CGPoint screen{}; // in the panels' screen coordinates
    NSInteger button = 0; // 0 left, 1 right, 2 middle
    NSInteger clicks = 1;
    NSUInteger modifiers = 0;
    CGFloat deltaX = 0, deltaY = 0; // the wheel: positive is up and left
};
PanelMouse mouseOf(id event, id view);

struct PanelKey {
    char16_t key = 0;           // without modifiers (function keys as the platform gives them)
    std::u16string characters;  // as typed
    NSUInteger modifiers = 0;
    bool repeat = false;
    bool down = true;
};
PanelKey keyOf(id event);

class PanelForm {
public:
    virtual ~PanelForm() = default;
    virtual void draw(Painter& p, CGRect dirty) = 0;
    virtual void mouse(PanelMouse const&) {}
    virtual void key(PanelKey const&) {}
    // The window's close box (or the window manager's close): whether the
    // window may close now.
    virtual bool closeRequested() { return true; }
};

class PanelWindow {
public:
    enum class Kind { PopUp, Dialog };
    PanelWindow(Kind kind, CGSize size, PanelForm& form, std::string const& title = {});
    ~PanelWindow();
    PanelWindow(PanelWindow const&) = delete;
    PanelWindow& operator=(PanelWindow const&) = delete;

    id window() const noexcept { return window_; }
    id view() const noexcept { return view_; }
    Kind kind() const noexcept { return kind_; }

    // The content on the screen, in the panels' screen coordinates.
    CGRect frame() const;
    void moveTo(CGPoint topLeft);
    void resize(CGSize size);
    // Centred over a window (a little above the middle, as dialogs open),
    // or over the screen when there is none; kept on the screen.
    void centreOver(id window);
    // Orders the window in; a Dialog also becomes the key window.
    void show();
    bool visible() const;
    void close();
    void redraw();
    void redraw(CGRect r);

    CGPoint toScreen(CGPoint inView) const;
    CGPoint fromScreen(CGPoint screen) const;

private:
    Kind kind_;
    id window_ = nullptr; // retained
    id view_ = nullptr;   // retained
};

// A modal session over a panel's window, run round by round: a round hands
// out the events queued for the session, then waits for the next one of
// the modal-panel mode (the X display's, a timer's), so the run loop keeps
// turning while the panel is up. Headless, with nobody to end it, a
// session left alone for a minute of the clock ends as if the window went.
// Beginning makes the window key and calls the shown hook.
class ModalRun {
public:
    explicit ModalRun(PanelWindow& window);
    ~ModalRun();
    ModalRun(ModalRun const&) = delete;
    ModalRun& operator=(ModalRun const&) = delete;
    // NSModalResponseContinue while the session runs; the code a form
    // stopped it with (stopModalWithCode:); `gone` once the window went.
    // `wait`: the longest wait for an event, in seconds (none: no limit).
    NSModalResponse round(NSModalResponse gone, std::optional<double> wait = std::nullopt);
    // Rounds until the session ends.
    NSModalResponse run(NSModalResponse gone);

private:
    PanelWindow& window_;
    id app_;
    NSModalSession session_;
    double idleSince_;
};

// The hook that headless tests set (whenShown in AppKitPanels.h): called
// once, with the window, by the first form that shows after it was set.
void shownHook(id window);

} // namespace qxpanels
