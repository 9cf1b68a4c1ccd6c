// The display's input method for our windows (Xlib's XIM).
#include "platform/appkit/x11input.h"

#include <clocale>
#include <cstring>
#include <vector>

#if QX_APPKIT_X11

// Xlib's macros (None, True, ...) stay inside this file: it is kept out of
// the unity batches.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace appkit::x11 {

namespace {

bool plainLocale(char const* name) {
    return !name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

// The input style we take: the method draws no preedit text or status of
// its own, and we show none (the letter appears once it is formed).
unsigned long chooseStyle(XIM im) {
    XIMStyles* styles = nullptr;
    if (XGetIMValues(im, XNQueryInputStyle, &styles, nullptr) != nullptr || !styles) return 0;
    unsigned long chosen = 0;
    for (unsigned long const want : {XIMPreeditNothing | XIMStatusNothing, XIMPreeditNone | XIMStatusNone}) {
        for (unsigned short i = 0; i < styles->count_styles && !chosen; ++i)
            if (styles->supported_styles[i] == want) chosen = want;
        if (chosen) break;
    }
    XFree(styles);
    return chosen;
}

} // namespace

InputMethod::InputMethod(Display* display) : display_(display) {
    // The method reads the Compose table of the locale for characters in
    // force when it opens. A host that set none runs in "C": the person's
    // locale is taken from the environment, else a UTF-8 one, whose table
    // has every sequence; the host's own setting is put back afterwards.
    char const* const current = std::setlocale(LC_CTYPE, nullptr);
    std::string const before = current ? current : "C";
    bool const changed = plainLocale(current);
    if (changed && plainLocale(std::setlocale(LC_CTYPE, ""))) std::setlocale(LC_CTYPE, "C.UTF-8");
    if (XSupportsLocale()) {
        char const* const modifiers = XSetLocaleModifiers(nullptr);
        std::string const previous = modifiers ? modifiers : "";
        // "": the method the person chose (XMODIFIERS), else Xlib's own.
        if (XSetLocaleModifiers("")) im_ = XOpenIM(display_, nullptr, nullptr, nullptr);
        XSetLocaleModifiers(previous.c_str());
    }
    if (changed) std::setlocale(LC_CTYPE, before.c_str());
    if (!im_) return;
    style_ = chooseStyle(im_);
    if (!style_) {
        XCloseIM(im_);
        im_ = nullptr;
        return;
    }
    // A method server that goes away takes its contexts with it.
    XIMCallback gone{reinterpret_cast<XPointer>(this), &InputMethod::destroyed};
    XSetIMValues(im_, XNDestroyCallback, &gone, nullptr);
}

InputMethod::~InputMethod() {
    for (auto const& [xid, ic] : contexts_) XDestroyIC(ic);
    contexts_.clear();
    if (im_) XCloseIM(im_);
}

void InputMethod::destroyed(XIM, char* self, char*) { static_cast<InputMethod*>(static_cast<void*>(self))->forgetAll(); }

void InputMethod::forgetAll() {
    // Xlib has freed the contexts with the method.
    contexts_.clear();
    focused_ = 0;
    im_ = nullptr;
}

void InputMethod::windowMade(unsigned long xid, long eventMask) {
    if (!im_ || contexts_.count(xid)) return;
    XIC ic = XCreateIC(im_, XNInputStyle, style_, XNClientWindow, Window(xid), XNFocusWindow, Window(xid), nullptr);
    if (!ic) return;
    long wanted = 0;
    if (XGetICValues(ic, XNFilterEvents, &wanted, nullptr) == nullptr && (wanted & ~eventMask))
        XSelectInput(display_, Window(xid), eventMask | wanted);
    // Focused only while the window holds the keyboard focus.
    XUnsetICFocus(ic);
    contexts_.emplace(xid, ic);
}

void InputMethod::windowGone(unsigned long xid) {
    auto it = contexts_.find(xid);
    if (it == contexts_.end()) return;
    if (focused_ == xid) focused_ = 0;
    XDestroyIC(it->second);
    contexts_.erase(it);
}

void InputMethod::focus(unsigned long xid) {
    if (focused_ == xid) return;
    auto it = contexts_.find(xid);
    if (it == contexts_.end()) return;
    if (focused_) unfocus(focused_);
    XSetICFocus(it->second);
    focused_ = xid;
}

void InputMethod::unfocus(unsigned long xid) {
    if (focused_ != xid) return;
    if (auto it = contexts_.find(xid); it != contexts_.end()) XUnsetICFocus(it->second);
    focused_ = 0;
}

bool InputMethod::filter(XEvent& e, unsigned long keyTarget) {
    if (!im_) return false;
    switch (e.type) {
    case FocusIn:
        // Grabs lend the keyboard for a while; they do not move the focus.
        if (e.xfocus.mode != NotifyGrab && e.xfocus.mode != NotifyUngrab) focus(e.xfocus.window);
        break;
    case FocusOut:
        if (e.xfocus.mode != NotifyGrab && e.xfocus.mode != NotifyUngrab && e.xfocus.detail != NotifyInferior)
            unfocus(e.xfocus.window);
        break;
    case KeyPress:
    case KeyRelease: {
        Window const target = contexts_.count(keyTarget) ? Window(keyTarget) : e.xkey.window;
        // Keys reach a window the server has not (yet) told us has the
        // focus: its context takes them.
        focus(target);
        unsigned const keycode = e.xkey.keycode;
        bool const taken = XFilterEvent(&e, target) == True;
        if (taken && e.type == KeyPress && keycode) lastKeycode_ = keycode;
        return taken;
    }
    default: break;
    }
    return XFilterEvent(&e, 0) == True;
}

bool InputMethod::composed(XEvent const& e) { return e.type == KeyPress && e.xkey.keycode == 0; }

std::optional<std::u16string> InputMethod::text(unsigned long xid, XEvent& press) const {
    if (!im_ || press.type != KeyPress) return std::nullopt;
    auto it = contexts_.find(xid);
    if (it == contexts_.end()) return std::nullopt;
    std::vector<char> buffer(64);
    KeySym keysym = 0;
    Status status = 0;
    int length = Xutf8LookupString(it->second, &press.xkey, buffer.data(), int(buffer.size()), &keysym, &status);
    if (status == XBufferOverflow && length > 0) {
        buffer.resize(std::size_t(length));
        length = Xutf8LookupString(it->second, &press.xkey, buffer.data(), int(buffer.size()), &keysym, &status);
    }
    if ((status != XLookupChars && status != XLookupBoth) || length <= 0) return std::nullopt;
    return utf16FromUtf8(std::string(buffer.data(), std::size_t(length)));
}

} // namespace appkit::x11

#endif

namespace appkit::x11 {

std::u16string utf16FromUtf8(std::string const& text) {
    std::u16string out;
    auto const* s = reinterpret_cast<unsigned char const*>(text.data());
    std::size_t const n = text.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char const b = s[i];
        std::size_t extra = 0;
        char32_t c = 0, least = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, least = 0x10000;
        } else {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        bool ok = i + extra < n || extra == 0;
        for (std::size_t k = 1; ok && k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (s[i + k] & 0x3F);
        }
        if (!ok || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
        i += extra + 1;
    }
    return out;
}

} // namespace appkit::x11
