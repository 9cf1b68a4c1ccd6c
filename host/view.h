#pragma once
// `qxhost view`: the plug-in's own view, opened as a digital audio
// workstation opens it (the Cocoa view information names a bundle and a
// view-factory class; an object of that class makes the view for the
// instance), put into a window of the host, painted by the run loop and
// written out as a PNG image of the window's content. With "--x11" the
// window also shows on the X display, where it is used: it stays up until
// it is closed (or for "--seconds"), and all the while the instance plays
// in real time to the sound card (see live.h), from the keyboard strip and
// the editor's previews, the MIDI keyboards of "--midi-in", and the MIDI
// file, notes and input file of the options; "-o OUT.wav" records what
// was played. Off the display the window plays for "--seconds", or for
// what the options give to play. With "--state-out" the instance's state
// is written once the window has closed, so that what a person built in
// the window plays later with "render --state-in".
#include "host/session.h"
#include "platform/appkit/appkittypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qxhost {

// The host's window around the plug-in's view, as a workstation opens it:
// the view comes from an object of the factory class that the instance's
// Cocoa view information names, and fills the window's content; where the
// screen has no room for all of it, the window takes what room there is and
// scroll bars reach the rest. The window shows (on the X display too, once
// connected) when made. Main thread only.
class ViewWindow {
public:
    // `offered` is the size handed to the view factory.
    ViewWindow(AudioUnit unit, std::string const& title, CGSize offered);
    ~ViewWindow();
    ViewWindow(ViewWindow const&) = delete;
    ViewWindow& operator=(ViewWindow const&) = delete;

    id window() const { return window_; }
    id view() const { return view_; }
    // False once the window was closed (by the user, or `close`); a window
    // ordered out or hidden by someone else is still open.
    bool open() const;
    // An open window that was ordered out without a close shows again,
    // once no modal session runs: only its close takes it off the screen.
    void keepShown();
    // The window's content as painted now.
    struct Picture {
        std::vector<std::uint8_t> png;
        std::size_t width = 0, height = 0; // pixels
    };
    Picture picture() const;
    // The window's content follows the view's size, as a host's window
    // follows the view of a plug-in that resized it (a size choice, a pane
    // that needs more room), as far as the screen's visible frame has room
    // for the window: the rest of a larger view is scrolled to. The window
    // follows by itself when the view's frame changes, before the run loop
    // next paints; a change of the screen's room waits for a call.
    void followView();
    // Takes the view out and closes the window: the plug-in's editor closes
    // as it does when a host closes its window.
    void close();

private:
    id view_ = nullptr, window_ = nullptr;
    id scroll_ = nullptr; // the window's content view, around the plug-in's
    bool closed_ = false;
    // The window itself was closed (its close notification came).
    bool windowClosed_ = false;
    // The view's frame changed since the window last followed it: heard by
    // `watch_`, followed by `follower_` before the loop paints or waits.
    bool moved_ = false;
    id watch_ = nullptr;
    CFRunLoopObserverRef follower_ = nullptr;
    // What the window was last fitted to: while the view, the window and
    // the screen's room stay as they were, there is nothing to follow.
    struct Followed {
        NSRect view, window, screen;
    };
    std::optional<Followed> followed_;
};

// Uses -o, --x11, --seconds, --width, --height and --state-out of the
// options, and those of the render that plays while the window is up.
void showView(Session& session, HostBundle const& bundle, Options const& options);

} // namespace qxhost
