#pragma once
// Typing through the display's input method: the letters a person forms
// from several keys (a dead accent and then the letter, the Compose key
// and a sequence, or what an input method server commits) reach our
// windows as the characters of one key press, as from a key that types
// them directly. Xlib's own method reads the locale's Compose table; no
// server is needed.
//
// The method is opened once with the display, in the person's locale for
// characters (LC_CTYPE from the environment, or a UTF-8 one when the
// environment names none); the process's locale is left as the host had
// it. Each of our X windows has an input context of its own, which has the
// method's focus while that window holds the keyboard focus. Without a
// method (no locale Xlib supports, XOpenIM fails) everything here does
// nothing, and keys type what their keysyms say, as before.
//
// Only x11.cpp and x11input.cpp include this header; Xlib's types are
// declared here without its macros.
#include <map>
#include <optional>
#include <string>

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;
typedef struct _XIM* XIM;
typedef struct _XIC* XIC;

namespace appkit::x11 {

class InputMethod {
public:
    explicit InputMethod(Display* display);
    ~InputMethod();
    InputMethod(InputMethod const&) = delete;
    InputMethod& operator=(InputMethod const&) = delete;

    // Whether a method is open.
    bool open() const { return im_ != nullptr; }

    // A window of ours made with `eventMask`, or going: its input context
    // is made (the window then also selects what the method needs to see),
    // or destroyed before the window is.
    void windowMade(unsigned long xid, long eventMask);
    void windowGone(unsigned long xid);

    // Every event read from the display passes here first. True when the
    // method took it (a dead key, a key inside a Compose sequence, the
    // method's own traffic): it is then not ours to handle. Keys are
    // filtered for `keyTarget`, the window of ours they go to (the one
    // holding the keyboard focus), whichever window the event names.
    bool filter(XEvent& e, unsigned long keyTarget);

    // A press the method made itself: it hands a finished composition back
    // as a press of no key (keycode 0), whose text `text` gives.
    static bool composed(XEvent const& e);
    // The key whose press the method last took, for the plain character of
    // a composed press (the letter that finished the sequence).
    unsigned lastKeycode() const { return lastKeycode_; }

    // The text a key press types in the window's context (the event's
    // state as the caller wants it read), in UTF-16; nothing without a
    // method or when the press types no text.
    std::optional<std::u16string> text(unsigned long xid, XEvent& press) const;

private:
    void focus(unsigned long xid);
    void unfocus(unsigned long xid);
    void forgetAll();
    static void destroyed(XIM im, char* self, char* unused);

    Display* display_;
    XIM im_ = nullptr;
    unsigned long style_ = 0;
    std::map<unsigned long, XIC> contexts_;
    unsigned long focused_ = 0; // the window whose context has the method's focus
    unsigned lastKeycode_ = 0;
};

// UTF-8 as UTF-16; a byte that starts no well-formed sequence stands for
// U+FFFD.
std::u16string utf16FromUtf8(std::string const& text);

} // namespace appkit::x11
