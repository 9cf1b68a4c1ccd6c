#pragma once
// Real windows on an X display (Xlib), for looking at and clicking into the
// toolkit's windows under Xvfb or on a desktop. The window stand-in stays
// headless (each window draws into its offscreen surface); once connected,
// every visible window also shows as an X window of its content size at its
// place on the screen. After each drawing the rectangles drawn are copied
// from its surface into it, and the rectangles the server asks for
// (exposures) likewise. The X pointer, button, wheel and key events of
// those windows become native events in the application's queue, exactly
// as the test driver posts them. The display's events are read on the main
// run loop, in its common modes.
//
// Keyboard focus: keys go to the window whose X window holds the X
// keyboard focus. The key window follows that focus (another program, or
// the user, focusing one of our windows makes it key; focusing another
// program's window leaves none key), and the X focus follows the key
// window the toolkit chooses.
//
// Off unless asked for: by `connect` (qxhost's "--x11"), or by the
// environment variable "QX_X11" when the application object is made ("1"
// or empty for $DISPLAY, else a display name such as ":5").
//
// Scale: the windows show at 2x (each point two pixels across, the 2x
// pictures the build makes) when the person asks for it as for every
// program of the desktop: GDK_SCALE=2, or the desktop's resolution
// (Xft.dpi among the root window's resources) at 168 dots per inch or
// more; at 1x otherwise. The screen is then half as many points across.
//
// Keys: the Control key of Linux desktops plays the platform's Command key
// (the toolkit's primary modifier), the Super key its Control key, Alt its
// Option key.
#include "platform/appkit/appkittypes.h"

#include <functional>
#include <string>
#include <string_view>

namespace appkit::x11 {

// The resolution from which a desktop's windows are drawn at 2x.
inline constexpr double displayScaleDpi = 168;
// The scale (1 or 2) for the desktop's resources (RESOURCE_MANAGER's text)
// and GDK_SCALE (null when not set): a whole GDK_SCALE decides, else
// Xft.dpi; anything unreadable counts for nothing.
int displayScale(std::string_view resources, char const* gdkScale);

// Opens the display (empty: $DISPLAY) and shows the windows already visible.
// False when no display can be opened or this build has no X support.
bool connect(std::string const& display = {});
bool connected();
// Takes the X windows away and closes the display.
void disconnect();
// Connects when "QX_X11" asks for it; once per process.
void connectFromEnvironment();

// While a menu tracks: the pointer and the keyboard are grabbed for the
// window (once it is mapped), so that every press, motion and key on the
// display reaches us, also over other programs' windows, as on a desktop.
// Ends with ungrabInput, or when the window goes. Nothing without a display.
void grabInput(id window);
void ungrabInput();

// The end of the display under the program's windows. Once the connection
// is lost, Xlib ends the process (after the platform has said so on
// standard error); while a `LastWords` lives, its words run first, once, on
// the main thread inside the X call that failed: they must not use the
// display. Made once the display is open; one at a time.
class LastWords {
public:
    explicit LastWords(std::function<void()> words);
    ~LastWords();
    LastWords(LastWords const&) = delete;
    LastWords& operator=(LastWords const&) = delete;
};

// The character a key of this keysym types, as the platform's key events
// carry it: the function keys in the private range, the rest as Unicode
// (the letters of every keyboard layout's keysyms); 0 for none, and for
// every key in a build without X support.
char16_t keyCharacter(unsigned long keysym);

// The X window that shows a window; 0 when none.
unsigned long windowId(id window);
// True once the X window is mapped and holds the window's current drawing.
bool shown(id window);

} // namespace appkit::x11
