#pragma once
// What our X windows and the window manager tell each other, kept in one
// place per window. When a window is made it is told what the window is:
// its program (WM_CLASS, _NET_WM_PID, the product's icon), its kind
// (_NET_WM_WINDOW_TYPE), the window it belongs to (WM_TRANSIENT_FOR), its
// sizes (WM_NORMAL_HINTS) and which of the frame's buttons fit it. Back
// comes where the window really stands on the screen: a window manager
// reparents a decorated window into its frame and moves it there, and the
// user moves and resizes the frame, so the place the program last asked
// for says nothing. Each ConfigureNotify (the server's own, relative to
// the frame, and the window manager's synthetic one, relative to the
// root) and ReparentNotify gives the root position anew; everything that
// turns a point between a window and the screen asks here.
//
// Only x11.cpp and x11wm.cpp include this header; Xlib's types are
// declared here without its macros.
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace appkit::x11 {

// A window's place on the X screen: root coordinates, y down, pixels.
struct RootRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(RootRect const&) const = default;
};

// What a window manager's frame adds on each side of a window's content.
struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(FrameExtents const&) const = default;
};

// What a window is, for the window manager.
enum class WindowKind {
    Normal,  // the editor's window and other main windows
    Dialog,  // alerts and panels over a window
    Menu,    // a pop-up menu or list
    Tooltip,
};

struct WindowDescription {
    WindowKind kind = WindowKind::Normal;
    unsigned long transientFor = 0; // the X window it belongs to; 0 for none
    RootRect place;                 // where it is asked to stand
    bool resizable = false;
    int minWidth = 0, minHeight = 0; // the least content size of a resizable window
};

// The product's own icon, as _NET_WM_ICON carries it: for each size its
// width, its height and its pixels (ARGB words, rows top first).
std::vector<unsigned long> productIcon();

class WindowManagerLink {
public:
    explicit WindowManagerLink(Display* display);
    WindowManagerLink(WindowManagerLink const&) = delete;
    WindowManagerLink& operator=(WindowManagerLink const&) = delete;

    // Sets the properties of a window not yet mapped.
    void describe(unsigned long xid, WindowDescription const& d);
    // The sizes a window may take after the program chose a new one: a
    // resizable one keeps its least size, any other only the one it has.
    void sizeHints(unsigned long xid, WindowDescription const& d);
    // A modal session runs for the window or ends: the window manager keeps
    // it above its parent and lets it hold the focus meanwhile.
    void modal(unsigned long xid, bool on, bool mapped);

    // The window's place on the screen after one of its structure events;
    // nothing when the event says nothing new about it (or is not one).
    std::optional<RootRect> configured(XEvent const& e, RootRect const& known);

    // The part of the screen that windows may use (_NET_WORKAREA): the
    // whole screen without a window manager, or when it gives none.
    RootRect workArea() const;
    // The frame the window manager put around a window (_NET_FRAME_EXTENTS);
    // nothing while it has said nothing about it.
    std::optional<FrameExtents> frameExtents(unsigned long xid) const;

private:
    unsigned long atom(char const* name) const;
    // Whether a window manager runs on the screen.
    bool managed() const;
    RootRect rootPlace(unsigned long xid) const;

    Display* display_;
};

} // namespace appkit::x11
