// The window manager's side of our X windows: the properties that say what
// each window is, and the real place each one stands.
#include "platform/appkit/x11wm.h"

#if QX_APPKIT_X11

#include "platform/coregraphics/CoreGraphics.h"
#include "platform/pasteboard/pasteboardx11.h"

// Xlib's macros stay inside this file: it is kept out of the unity batches.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace appkit::x11 {
namespace {

// The program's name and class, as desktops group and label windows.
constexpr char const* wmInstance = "quillo";
constexpr char const* wmClass = "Quillo";

// The sizes the icon is drawn at: a title bar's, a task list's and a
// switcher's.
constexpr int wmIconSizes[] = {16, 32, 48};

// The frame's buttons and actions of the Motif hints, which every common
// window manager reads: a dialog has no minimise or maximise button, and
// a window of a fixed size no maximise button.
constexpr unsigned long mwmHintsFunctions = 1, mwmFuncResize = 2, mwmFuncMove = 4, mwmFuncMinimize = 8,
                        mwmFuncMaximize = 16, mwmFuncClose = 32;

// _NET_WM_STATE's message actions.
constexpr long netWmStateRemove = 0, netWmStateAdd = 1;

// One size of the icon: a rounded square in the skin's accent blue with a
// pale wave across it, in ARGB words that are not premultiplied.
void wmDrawIcon(int size, std::vector<unsigned long>& out) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, std::size_t(size), std::size_t(size), 8, 0, space,
                                           CGBitmapInfo(kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little));
    CGColorSpaceRelease(space);
    if (!c) return;
    const CGFloat s = size, r = s * 0.22;
    CGMutablePathRef body = CGPathCreateMutable();
    CGPathMoveToPoint(body, nullptr, r, 0);
    CGPathAddArc(body, nullptr, s - r, r, r, -M_PI / 2, 0, false);
    CGPathAddArc(body, nullptr, s - r, s - r, r, 0, M_PI / 2, false);
    CGPathAddArc(body, nullptr, r, s - r, r, M_PI / 2, M_PI, false);
    CGPathAddArc(body, nullptr, r, r, r, M_PI, 3 * M_PI / 2, false);
    CGPathCloseSubpath(body);
    CGContextAddPath(c, body);
    CGContextSetRGBFillColor(c, 0.18, 0.45, 0.78, 1);
    CGContextFillPath(c);
    CGPathRelease(body);
    // One period of a decaying wave, as a sampled sound looks.
    CGContextSetRGBStrokeColor(c, 0.93, 0.96, 1, 1);
    CGContextSetLineWidth(c, std::max<CGFloat>(1.5, s / 14));
    CGContextSetLineCap(c, kCGLineCapRound);
    CGContextBeginPath(c);
    const int steps = 4 * size;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const double x = s * (0.16 + 0.68 * t);
        const double y = s * (0.5 + 0.3 * std::exp(-2.2 * t) * std::sin(2 * M_PI * 2.5 * t));
        if (i == 0) CGContextMoveToPoint(c, x, y);
        else CGContextAddLineToPoint(c, x, y);
    }
    CGContextStrokePath(c);
    CGImageRef image = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    if (!image) return;
    CFDataRef data = CGDataProviderCopyData(CGImageGetDataProvider(image));
    const std::size_t stride = CGImageGetBytesPerRow(image);
    CGImageRelease(image);
    if (!data) return;
    out.push_back(static_cast<unsigned long>(size));
    out.push_back(static_cast<unsigned long>(size));
    const auto* bytes = CFDataGetBytePtr(data);
    // The surface's rows run bottom first (y up).
    for (int row = size - 1; row >= 0; --row)
        for (int col = 0; col < size; ++col) {
            std::uint32_t word;
            std::memcpy(&word, bytes + std::size_t(row) * stride + 4 * std::size_t(col), 4);
            const unsigned a = word >> 24;
            auto plain = [a](unsigned v) { return a ? std::min(255u, (v * 255 + a / 2) / a) : 0u; };
            out.push_back(static_cast<unsigned long>(a << 24 | plain((word >> 16) & 0xFF) << 16 |
                                                     plain((word >> 8) & 0xFF) << 8 | plain(word & 0xFF)));
        }
    CFRelease(data);
}

char const* wmTypeName(WindowKind k) {
    switch (k) {
    case WindowKind::Dialog: return "_NET_WM_WINDOW_TYPE_DIALOG";
    case WindowKind::Menu: return "_NET_WM_WINDOW_TYPE_POPUP_MENU";
    case WindowKind::Tooltip: return "_NET_WM_WINDOW_TYPE_TOOLTIP";
    case WindowKind::Normal: break;
    }
    return "_NET_WM_WINDOW_TYPE_NORMAL";
}

} // namespace

std::vector<unsigned long> productIcon() {
    std::vector<unsigned long> out;
    for (int size : wmIconSizes) wmDrawIcon(size, out);
    return out;
}

WindowManagerLink::WindowManagerLink(Display* display) : display_(display) {}

unsigned long WindowManagerLink::atom(char const* name) const { return XInternAtom(display_, name, False); }

void WindowManagerLink::describe(unsigned long xid, WindowDescription const& d) {
    const Window w = Window(xid);
    XClassHint klass{const_cast<char*>(wmInstance), const_cast<char*>(wmClass)};
    XSetClassHint(display_, w, &klass);
    const long pid = long(getpid());
    XChangeProperty(display_, w, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char const*>(&pid), 1);
    // Menus and tooltips never take the focus; every other window takes it
    // when the window manager gives it.
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = d.kind == WindowKind::Normal || d.kind == WindowKind::Dialog;
    hints.initial_state = NormalState;
    XSetWMHints(display_, w, &hints);
    const long type = long(atom(wmTypeName(d.kind)));
    XChangeProperty(display_, w, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char const*>(&type), 1);
    if (d.transientFor) XSetTransientForHint(display_, w, Window(d.transientFor));
    static const std::vector<unsigned long> icon = productIcon();
    XChangeProperty(display_, w, atom("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char const*>(icon.data()), int(icon.size()));
    if (d.kind == WindowKind::Normal || d.kind == WindowKind::Dialog) {
        unsigned long functions = mwmFuncMove | mwmFuncClose;
        if (d.kind == WindowKind::Normal) functions |= mwmFuncMinimize;
        if (d.resizable) functions |= mwmFuncResize | (d.kind == WindowKind::Normal ? mwmFuncMaximize : 0);
        const long mwm[5] = {long(mwmHintsFunctions), long(functions), 0, 0, 0};
        const Atom motif = atom("_MOTIF_WM_HINTS");
        XChangeProperty(display_, w, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char const*>(mwm), 5);
    }
    sizeHints(xid, d);
}

void WindowManagerLink::sizeHints(unsigned long xid, WindowDescription const& d) {
    XSizeHints hints{};
    hints.flags = USPosition | USSize | PMinSize | PMaxSize | PWinGravity;
    hints.x = d.place.x;
    hints.y = d.place.y;
    hints.width = d.place.width;
    hints.height = d.place.height;
    // The place asked for is the window's own, not its frame's.
    hints.win_gravity = StaticGravity;
    if (d.resizable) {
        hints.min_width = std::min(d.place.width, std::max(1, d.minWidth));
        hints.min_height = std::min(d.place.height, std::max(1, d.minHeight));
        hints.max_width = hints.max_height = 32767;
    } else {
        hints.min_width = hints.max_width = d.place.width;
        hints.min_height = hints.max_height = d.place.height;
    }
    XSetWMNormalHints(display_, Window(xid), &hints);
}

void WindowManagerLink::modal(unsigned long xid, bool on, bool mapped) {
    const Window w = Window(xid);
    const Atom state = atom("_NET_WM_STATE"), modalState = atom("_NET_WM_STATE_MODAL");
    if (mapped && managed()) {
        // A mapped window's state is its window manager's: it is asked.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = on ? netWmStateAdd : netWmStateRemove;
        e.xclient.data.l[1] = long(modalState);
        e.xclient.data.l[3] = 1; // from a normal program
        XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
        return;
    }
    // Read when the window is mapped, and by anyone who looks.
    if (on) {
        const long value = long(modalState);
        XChangeProperty(display_, w, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char const*>(&value),
                        1);
    } else {
        XDeleteProperty(display_, w, state);
    }
}

bool WindowManagerLink::managed() const {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display_, DefaultRootWindow(display_), atom("_NET_SUPPORTING_WM_CHECK"), 0, 1,
                                          False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                       data && count == 1;
    if (data) XFree(data);
    return found;
}

RootRect WindowManagerLink::rootPlace(unsigned long xid) const {
    pasteboard::x11::ErrorStretch gone(display_);
    XWindowAttributes a{};
    int x = 0, y = 0;
    Window child = 0;
    if (!XGetWindowAttributes(display_, Window(xid), &a) ||
        !XTranslateCoordinates(display_, Window(xid), DefaultRootWindow(display_), 0, 0, &x, &y, &child))
        return {};
    return {x, y, a.width, a.height};
}

std::optional<RootRect> WindowManagerLink::configured(XEvent const& e, RootRect const& known) {
    RootRect now;
    if (e.type == ConfigureNotify && e.xconfigure.send_event) {
        // The window manager's word, in root coordinates.
        now = {e.xconfigure.x, e.xconfigure.y, e.xconfigure.width, e.xconfigure.height};
    } else if (e.type == ConfigureNotify || e.type == ReparentNotify) {
        // The server's, relative to the parent, which may be a frame: the
        // root position is asked for.
        now = rootPlace(e.xany.window);
        if (now.width <= 0 || now.height <= 0) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (now == known) return std::nullopt;
    return now;
}

RootRect WindowManagerLink::workArea() const {
    const int screen = DefaultScreen(display_);
    RootRect whole{0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, DefaultRootWindow(display_), atom("_NET_WORKAREA"), 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) != Success || !data)
        return whole;
    RootRect area = whole;
    if (format == 32 && count >= 4) {
        const auto* v = reinterpret_cast<long const*>(data);
        area = {int(v[0]), int(v[1]), int(v[2]), int(v[3])};
    }
    XFree(data);
    if (area.width <= 0 || area.height <= 0) return whole;
    return area;
}

std::optional<FrameExtents> WindowManagerLink::frameExtents(unsigned long xid) const {
    pasteboard::x11::ErrorStretch gone(display_);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, Window(xid), atom("_NET_FRAME_EXTENTS"), 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success || !data)
        return std::nullopt;
    std::optional<FrameExtents> out;
    if (format == 32 && count == 4) {
        const auto* v = reinterpret_cast<long const*>(data);
        // A frame of thousands of pixels is no frame a person sees.
        auto edge = [](long e) { return int(std::clamp(e, 0L, 1000L)); };
        out = FrameExtents{edge(v[0]), edge(v[1]), edge(v[2]), edge(v[3])};
    }
    XFree(data);
    return out;
}

} // namespace appkit::x11

#endif
