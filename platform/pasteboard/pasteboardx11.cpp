/*
 * Moves pasteboard data to and from other programs through X selections; without QX_PASTEBOARD_X11
 * the same functions exist but reach no display. Two connections share the work: a detached thread
 * owns the selections and answers requests, while the calling thread reads what other programs
 * offer. Publishing leaves the offers under a mutex, wakes the thread through a pipe and waits,
 * for a bounded time, until they are served; reading first finds out who holds the selection.
 * Large data goes both ways in INCR pieces, each step driven by a property notice. Displays are
 * opened through openDisplay(), which installs the Xlib error handlers that the error stretches
 * rely on.
 */
#include "platform/pasteboard/pasteboardx11.h"

#if !QX_PASTEBOARD_X11

namespace pasteboard::x11 {
// Without X11, reads answer nullopt or an empty list and publishing does nothing, so callers can
// use one set of functions in both builds.
_XDisplay* openDisplay(char const*) { return nullptr; }
bool available() { return false; }
void publish(Entries) {}
void publishSelection(std::string const&) {}
std::optional<std::string> selectionText() { return std::nullopt; }
std::optional<std::vector<std::string>> foreignTypes() { return std::nullopt; }
std::optional<Bytes> foreignData(std::string const&) { return std::nullopt; }
std::vector<std::string> pathsOfUriList(Bytes const&) { return {}; }
Bytes fileListOfPaths(std::vector<std::string> const&) { return {}; }
std::vector<std::string> targetsOfType(std::string const&) { return {}; }
Bytes targetData(std::string const&, Bytes bytes) { return bytes; }
std::vector<std::pair<std::string, std::string>> dragTargets(std::vector<std::string> const&) { return {}; }
Bytes targetData(std::string const&, std::string const&, Bytes bytes) { return bytes; }
Outgoing::Outgoing(_XDisplay* display) : display_(display) {}
void Outgoing::write(unsigned long, unsigned long, unsigned long, Bytes const&) {}
bool Outgoing::changed(unsigned long, unsigned long, int) { return false; }
void Outgoing::forget(unsigned long, unsigned long) {}
void Outgoing::dropStalled() {}
Incoming::Incoming(_XDisplay* display, unsigned long window, unsigned long property)
    : display_(display), window_(window), property_(property) {}
// Failing at once keeps a caller from waiting for pieces that cannot come.
Incoming::State Incoming::answered() { return state_ = State::Failed; }
Incoming::State Incoming::changed(unsigned long, int) { return state_; }
ErrorStretch::ErrorStretch(_XDisplay* display) : display_(display), first_(0), outer_(nullptr) {}
ErrorStretch::~ErrorStretch() = default;
bool ErrorStretch::failed() { return failed_; }
bool ErrorStretch::take(_XDisplay*, unsigned long) { return false; }
} // namespace pasteboard::x11

#else

#include "platform/corefoundation/CoreFoundation.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace pasteboard::x11 {

namespace {

// These strings must equal NSPasteboardTypeString, NSPasteboardTypeHTML and NSFilenamesPboardType,
// as types are compared by their text.
constexpr char const* X11TextType = "public.utf8-plain-text";
constexpr char const* X11HtmlType = "public.html";
constexpr char const* X11FilesType = "NSFilenamesPboardType";
// Other programs answer at once; a bound keeps a hung one from hanging us.
constexpr int X11ReplyMillis = 3000;
// Data larger than a request may hold travels in pieces (INCR): a piece is
// at most this, as other toolkits send them; smaller data goes in one
// property, as it always did.
constexpr std::size_t X11PieceCap = 262144;
// A piece transfer whose other side took none of its pieces for this long
// is given up: the program has gone or hung.
constexpr auto X11PieceWait = std::chrono::seconds(30);
// What another program hands over in pieces is taken up to this much
// (far beyond any text or list of files); past it the paste is refused.
constexpr std::size_t X11GatherCap = std::size_t(256) << 20;

// The X targets a pasteboard type is offered as, best first.
std::vector<std::string> x11TargetsOf(std::string const& type) {
    // The order counts: foreignData() takes the first of these that the owner lists, so
    // UTF8_STRING is tried long before STRING, which holds only Latin-1.
    if (type == X11TextType) return {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"};
    if (type == X11HtmlType) return {"text/html"};
    if (type == X11FilesType) return {"text/uri-list"};
    // Such types travel under their own name, so x11TypeOf() gives back the same string. A type
    // that matches nothing here gets no target and is not offered to X programs at all.
    if (type.rfind("com.", 0) == 0 || type == "public.url") return {type};
    return {};
}

// The pasteboard type of an X target, empty when it has none.
std::string x11TypeOf(std::string const& target) {
    // Searching the forward table keeps both directions in agreement. Several targets lead to one
    // type ("text/plain" and "TEXT" both mean text), so a caller that builds a list must drop
    // duplicates.
    for (char const* t : {X11TextType, X11HtmlType, X11FilesType}) {
        auto const targets = x11TargetsOf(t);
        if (std::find(targets.begin(), targets.end(), target) != targets.end()) return t;
    }
    if (target.rfind("com.", 0) == 0 || target == "public.url") return target;
    return {};
}

std::string x11Hex(unsigned char c) {
    // The upper four bits choose the first digit and the lower four the second: a space, 0x20,
    // gives "%20". The parameter is unsigned so that bytes from 0x80 up still index within the
    // table.
    static char const digits[] = "0123456789ABCDEF";
    return {'%', digits[c >> 4], digits[c & 15]};
}

// file:// URIs of paths, one a line as text/uri-list wants them.
Bytes x11UriList(std::vector<std::string> const& paths) {
    std::string out;
    for (auto const& p : paths) {
        out += "file://";
        for (unsigned char c : p) {
            bool const plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               std::strchr("/-._~", c);
            out += plain ? std::string(1, char(c)) : x11Hex(c);
        }
        out += "\r\n";
    }
    return Bytes(out.begin(), out.end());
}

// Whether a file URI's host is this machine: none, "localhost" or its name.
bool x11LocalHost(std::string const& host) {
    if (host.empty() || host == "localhost") return true;
    // Zeroed, with one byte held back from gethostname(), so the name ends in a NUL even when it
    // was cut. If the call fails, the host counts as another machine.
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 && host == name;
}

std::vector<std::string> x11PathsOfUriList(Bytes const& bytes) {
    std::vector<std::string> paths;
    // Some programs count the NUL that ends their text.
    std::string text(bytes.begin(), bytes.end());
    if (auto const nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // After a last line without a newline this lies past the end of the text, which ends the
        // loop.
        pos = end + 1;
        // Both CR LF and plain LF line ends are accepted.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("file://", 0) != 0) continue;
        std::string rest = line.substr(7);
        // A file of another machine, or no path at all, is no file here.
        auto const slash = rest.find('/');
        if (slash == std::string::npos || !x11LocalHost(rest.substr(0, slash))) continue;
        rest = rest.substr(slash);
        std::string path;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            auto hex = [](char c) -> int {
                if (c >= '0' && c <= '9') return c - '0';
                if (c >= 'a' && c <= 'f') return c - 'a' + 10;
                if (c >= 'A' && c <= 'F') return c - 'A' + 10;
                return -1;
            };
            // Only a "%" followed by two hex digits is decoded, as "%20" to 2 * 16 + 0 = 32, a
            // space. Something like "%zz", or a "%" too near the end, is kept as it stands.
            if (rest[i] == '%' && i + 2 < rest.size() + 0 && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
                path += char(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
                // Skips the two digits; the loop's own step skips the "%".
                i += 2;
            } else {
                path += rest[i];
            }
        }
        // A path holding a NUL would stand for the file named by its start.
        if (!path.empty() && path.find('\0') == std::string::npos) paths.push_back(path);
    }
    return paths;
}

std::vector<std::string> x11PathsOfPlist(Bytes const& bytes);

// Only file lists change form, from a property list to text/uri-list; the bytes of other types
// pass through.
Bytes x11TargetData(std::string const& type, Bytes bytes) {
    return type == X11FilesType ? x11UriList(x11PathsOfPlist(bytes)) : bytes;
}

Bytes x11Latin1(Bytes const& utf8);

// Also serves the targets that dragTargets() adds for files offered as text: the paths "/a" and
// "/b" become "/a\n/b\n", and go through x11Latin1() as well when the target is STRING.
Bytes x11TargetData(std::string const& type, std::string const& target, Bytes bytes) {
    if (type == X11FilesType && target == "text/uri-list") return x11TargetData(type, std::move(bytes));
    if (type == X11FilesType) {
        std::string text;
        for (auto const& p : x11PathsOfPlist(bytes)) text += p + "\n";
        bytes.assign(text.begin(), text.end());
    }
    return target == "STRING" ? x11Latin1(bytes) : bytes;
}

std::vector<std::pair<std::string, std::string>> x11DragTargets(std::vector<std::string> const& types) {
    std::vector<std::pair<std::string, std::string>> out;
    // The first type to claim a target keeps it, so the order of `types` decides between two types
    // that share one.
    auto offer = [&](std::string const& target, std::string const& type) {
        if (std::none_of(out.begin(), out.end(), [&](auto const& o) { return o.first == target; }))
            out.emplace_back(target, type);
    };
    for (auto const& type : types)
        for (auto const& target : x11TargetsOf(type)) offer(target, type);
    // Files dragged without any text are also offered under the text targets, with the file type
    // as their source, so that a program taking only text gets the paths. Real text in the drag
    // keeps those targets for itself.
    bool const text = std::find(types.begin(), types.end(), X11TextType) != types.end();
    if (!text && std::find(types.begin(), types.end(), X11FilesType) != types.end())
        for (auto const& target : x11TargetsOf(X11TextType)) offer(target, X11FilesType);
    return out;
}

std::string x11Text(CFStringRef s) {
    // The size is the worst case for this length plus the closing NUL, so the buffer is usually
    // too long and is cut to the real text afterwards. A failed conversion gives an empty string.
    CFIndex const n = CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
    std::string out(std::size_t(n), '\0');
    if (!CFStringGetCString(s, out.data(), n, kCFStringEncodingUTF8)) return {};
    out.resize(std::strlen(out.c_str()));
    return out;
}

// STRING is Latin-1: UTF-8 text turned into it, a character beyond it as
// "?"; and back.
Bytes x11Latin1(Bytes const& utf8) {
    Bytes out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char const c = utf8[i];
        // The lead byte tells the length: 110xxxxx is 2 bytes, 1110xxxx is 3, 11110xxx is 4. A
        // stray continuation byte counts as 1 and comes out as "?" below.
        std::size_t const n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // Lead bytes up to 0xC3 cover Latin-1: 0xC3 0xA9 gives 3 << 6 | 0x29 = 0xE9, "é". From
        // 0xC4 on the character is U+0100 or higher and has no place there.
        if (n == 2 && i + 1 < utf8.size() && c <= 0xC3) out.push_back(std::uint8_t((c & 0x1F) << 6 | (utf8[i + 1] & 0x3F)));
        else out.push_back(n == 1 && c < 0x80 ? c : std::uint8_t('?'));
        // Steps over the whole character, so it leaves one "?" and not one per byte. The bound
        // stops at the end when the last character is cut short.
        i += std::min(n, utf8.size() - i);
    }
    return out;
}

std::string x11Utf8OfLatin1(Bytes const& latin1) {
    std::string out;
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out += char(c);
        } else {
            // Every Latin-1 byte from 0x80 up takes exactly two bytes in UTF-8: 0xE9 becomes 0xC3
            // 0xA9.
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Expects an array of strings. Bytes that are no property list, or one with another root, give no
// paths, and elements that are not strings are left out.
std::vector<std::string> x11PathsOfPlist(Bytes const& bytes) {
    std::vector<std::string> paths;
    CFDataRef data = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
    CFPropertyListRef plist = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
    CFRelease(data);
    if (!plist) return paths;
    if (CFGetTypeID(plist) == CFArrayGetTypeID()) {
        auto a = static_cast<CFArrayRef>(plist);
        for (CFIndex i = 0; i < CFArrayGetCount(a); ++i) {
            auto v = static_cast<CFTypeRef>(CFArrayGetValueAtIndex(a, i));
            if (v && CFGetTypeID(v) == CFStringGetTypeID()) paths.push_back(x11Text(static_cast<CFStringRef>(v)));
        }
    }
    // Releases the array together with its strings; the elements were only borrowed, so they are
    // not released one by one.
    CFRelease(plist);
    return paths;
}

Bytes x11PlistOfPaths(std::vector<std::string> const& paths) {
    CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (auto const& p : paths) {
        // Bytes that are not valid UTF-8 make no string, and that path is left out of the list.
        CFStringRef s = CFStringCreateWithBytes(nullptr, reinterpret_cast<UInt8 const*>(p.data()), CFIndex(p.size()),
                                                kCFStringEncodingUTF8, false);
        if (s) {
            CFArrayAppendValue(a, s);
            // The array retains what is appended, so the reference from the creation is given up
            // here.
            CFRelease(s);
        }
    }
    CFDataRef d = CFPropertyListCreateData(nullptr, a, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    CFRelease(a);
    if (!d) return {};
    Bytes out(CFDataGetBytePtr(d), CFDataGetBytePtr(d) + CFDataGetLength(d));
    CFRelease(d);
    return out;
}

// The bytes of a window's property, deleting it; its type in `type` (None
// when there is no such property). Nullopt when it cannot be read whole:
// a list cut short would name other files.
std::optional<Bytes> x11TakeProperty(Display* d, Window w, Atom property, Atom* type) {
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 4-byte units, so one call reads up to 64 MB. The server deletes the
    // property only when it was read to its end, which is why the case of bytes left over deletes
    // it separately below.
    if (XGetWindowProperty(d, w, property, 0, 0x1000000, True, AnyPropertyType, type, &format, &count, &after, &data) !=
        Success)
        return std::nullopt;
    Bytes out;
    if (data) {
        // Xlib hands 32-bit items as longs.
        std::size_t const unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
        out.assign(data, data + count * unit);
        XFree(data);
    }
    if (after != 0) {
        XDeleteProperty(d, w, property);
        return std::nullopt;
    }
    return out;
}

// One connection with a small window of its own, which is never mapped: it owns selections for the
// answering side and receives the data for the reading side.
struct X11Connection {
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = 0, primary = 0, targets = 0, property = 0, atomType = 0, incr = 0;

    bool open() {
        display = openDisplay(nullptr);
        if (!display) return false;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        clipboard = XInternAtom(display, "CLIPBOARD", False);
        primary = XA_PRIMARY;
        targets = XInternAtom(display, "TARGETS", False);
        property = XInternAtom(display, "QUILLO_CLIPBOARD", False);
        atomType = XA_ATOM;
        incr = XInternAtom(display, "INCR", False);
        // Incoming pieces are announced by PropertyNotify events on this window; without this mask
        // gather() would hear of none and run into its deadline.
        XSelectInput(display, window, PropertyChangeMask);
        XFlush(display);
        return true;
    }
    // Asks the server on each call. The text from Xlib must be freed with XFree, so it is copied
    // first; an unknown atom gives an empty name.
    std::string name(Atom a) const {
        char* n = XGetAtomName(display, a);
        std::string out = n ? n : "";
        if (n) XFree(n);
        return out;
    }
};

// The side that owns the selections (the clipboard, and the text selected
// last) and answers requests: its own thread and connection.
class X11Owner {
public:
    using Offers = std::vector<std::pair<std::string, Bytes>>;

    bool start() {
        if (!connection_.open()) return false;
        if (::pipe(wake_) != 0) return false;
        // Made before the thread starts, since run() uses it from its first round on.
        outgoing_ = std::make_unique<Outgoing>(connection_.display);
        thread_ = std::thread([this] { run(); });
        thread_.detach(); // lives as long as the process
        return true;
    }

    // Hands the offers to the thread and waits until it has served them. A second publish before
    // the thread wakes replaces the offers of the same selection, and one round of take() then
    // serves both.
    void publish(Atom selection, Offers offers) {
        std::unique_lock lock(mutex_);
        pending_[selection] = std::move(offers);
        ++generation_;
        auto const want = generation_;
        char const c = 1;
        // The byte ends the thread's poll(). The mutex is still held, so take() can start only
        // once the wait below releases it.
        [[maybe_unused]] auto const n = ::write(wake_[1], &c, 1);
        // Waiting means that owned() already tells of the claim when publish() returns. After a
        // timeout the offers stay pending and the thread still takes them when it gets there.
        cv_.wait_for(lock, std::chrono::milliseconds(X11ReplyMillis), [&] { return served_ >= want; });
    }

    bool owned(Atom selection) const {
        std::lock_guard lock(mutex_);
        auto it = held_.find(selection);
        return it != held_.end() && it->second.owned;
    }
    // Not the opposite of owned(): a selection that was not claimed yet is neither owned nor lost.
    // It turns true when another program takes over and false again with the next successful
    // claim.
    bool lost(Atom selection) const {
        std::lock_guard lock(mutex_);
        auto it = held_.find(selection);
        return it != held_.end() && it->second.lost;
    }
    Window window() const { return connection_.window; }

private:
    struct Held {
        bool owned = false, lost = false;
    };

    void run() {
        Display* d = connection_.display;
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        for (;;) {
            // Xlib may have read events into its queue already, and poll() on the socket would not
            // report those, so the queue is emptied before sleeping.
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == SelectionRequest) answer(e.xselectionrequest);
                else if (e.type == PropertyNotify)
                    outgoing_->changed(e.xproperty.window, e.xproperty.atom, e.xproperty.state);
                else if (e.type == SelectionClear) {
                    // The main thread reads held_ through owned() and lost(), so even this thread
                    // writes it under the mutex.
                    std::lock_guard lock(mutex_);
                    Held& h = held_[e.xselectionclear.selection];
                    h.owned = false;
                    h.lost = true;
                }
            }
            outgoing_->dropStalled();
            // While pieces are on their way, wake now and then to give up
            // on a requestor that went away.
            ::poll(fds, 2, outgoing_->busy() ? 1000 : -1);
            if (fds[1].revents & POLLIN) {
                char buf[16];
                // The bytes carry no meaning of their own: take() serves whatever is pending, so
                // one read may swallow several wakes, and a wake with nothing pending does no
                // harm.
                [[maybe_unused]] auto const n = ::read(wake_[0], buf, sizeof buf);
                take();
            }
        }
    }

    // A selection held already only changes what it offers; one held by
    // another program is taken.
    void take() {
        std::unique_lock lock(mutex_);
        auto pending = std::move(pending_);
        pending_.clear();
        // Read under the same lock as the offers. A publish that arrives while the lock is
        // released below gets a higher number and keeps waiting for the next round.
        auto const gen = generation_;
        std::vector<Atom> claim;
        for (auto& [selection, offers] : pending) {
            offers_[selection] = std::move(offers);
            if (!held_[selection].owned) claim.push_back(selection);
        }
        // The round trips to the server run without the lock, so owned() and lost() on the main
        // thread need not wait for them.
        lock.unlock();
        std::vector<std::pair<Atom, bool>> claimed;
        for (Atom selection : claim) {
            XSetSelectionOwner(connection_.display, selection, connection_.window, CurrentTime);
            // XSetSelectionOwner reports no outcome, so the server is asked who holds the
            // selection now.
            claimed.emplace_back(selection, XGetSelectionOwner(connection_.display, selection) == connection_.window);
        }
        XFlush(connection_.display);
        lock.lock();
        for (auto const& [selection, mine] : claimed) {
            held_[selection].owned = mine;
            if (mine) held_[selection].lost = false;
        }
        // Set after the claims are noted, so a publisher that is let go finds held_ up to date.
        served_ = gen;
        cv_.notify_all();
    }

    // Writes the wanted data into a property of the requestor's window and then tells it so.
    // TARGETS is answered with the list of offered targets, any other target with the bytes stored
    // under its name.
    void answer(XSelectionRequestEvent const& r) {
        Display* d = connection_.display;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = d;
        reply.requestor = r.requestor;
        reply.selection = r.selection;
        reply.target = r.target;
        reply.time = r.time;
        // None is the refusal. It is replaced only once a property was written, so a target that
        // is not offered is turned down.
        reply.property = None;
        // A requestor that names no property gets the data in one named after the target.
        Atom const property = r.property == None ? r.target : r.property;
        // The requestor may have gone meanwhile: nobody is left to answer.
        ErrorStretch gone(d);
        std::string const target = connection_.name(r.target);
        Offers const& offers = offers_[r.selection];
        if (r.target == connection_.targets) {
            // Atom is a long integer, the layout Xlib expects for items of format 32, so the
            // vector can be handed over as it is.
            std::vector<Atom> atoms{connection_.targets};
            for (auto const& [name, bytes] : offers) atoms.push_back(XInternAtom(d, name.c_str(), False));
            XChangeProperty(d, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char const*>(atoms.data()), int(atoms.size()));
            reply.property = property;
        } else {
            for (auto const& [name, bytes] : offers)
                if (name == target) {
                    outgoing_->write(r.requestor, property, r.target, bytes);
                    reply.property = property;
                    break;
                }
        }
        // Sent after the property is written, because the requestor reads the property as soon as
        // this event arrives.
        XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        // When the window has gone, a transfer in pieces that write() has just begun is dropped at
        // once instead of waiting for the stall limit.
        if (gone.failed()) outgoing_->forget(r.requestor, property);
    }

    X11Connection connection_;
    // The read end, polled by the thread, and the write end, used by publish().
    int wake_[2] = {-1, -1};
    std::thread thread_;
    // Guards pending_, held_, generation_ and served_, which both threads use.
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::map<Atom, Offers> pending_, offers_; // offers_: the thread's own
    std::map<Atom, Held> held_;
    // The number of the latest publish and that of the latest one served; a publisher waits until
    // the second reaches its own number.
    unsigned long generation_ = 0, served_ = 0;
    std::unique_ptr<Outgoing> outgoing_; // the thread's own
};

// Reads another program's clipboard on the calling (main) thread.
class X11Reader {
public:
    bool start() { return connection_.open(); }

    // The data of a target; nullopt when refused or when no answer came.
    std::optional<Bytes> convert(Atom selection, Atom target) {
        Display* d = connection_.display;
        // What earlier requests left queued says nothing of this one.
        for (XEvent e; XCheckTypedWindowEvent(d, connection_.window, PropertyNotify, &e);) {}
        // Removes what an abandoned request may have left, so gather() does not take old data for
        // this answer.
        XDeleteProperty(d, connection_.window, connection_.property);
        XConvertSelection(d, selection, target, connection_.property, connection_.window, CurrentTime);
        XFlush(d);
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(X11ReplyMillis);
        for (;;) {
            XEvent e;
            while (XCheckTypedWindowEvent(d, connection_.window, SelectionNotify, &e)) {
                // A late answer to an earlier request that was given up.
                if (e.xselection.selection != selection || e.xselection.target != target) continue;
                // The owner has refused this target, so there is nothing to wait for.
                if (e.xselection.property == None) return std::nullopt;
                return gather();
            }
            if (!waitUntil(deadline)) return std::nullopt;
        }
    }

    Window owner(Atom selection) { return XGetSelectionOwner(connection_.display, selection); }
    X11Connection& connection() { return connection_; }

private:
    // Waits for the connection to have something to read; false once the
    // deadline passed.
    bool waitUntil(std::chrono::steady_clock::time_point deadline) {
        // True only means "look again": poll() may have timed out or brought an unrelated event,
        // and a later call then finds the deadline passed.
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fd{ConnectionNumber(connection_.display), POLLIN, 0};
        ::poll(&fd, 1, int(left.count()));
        XPending(connection_.display);
        return true;
    }

    // The answer named our property: its data, whole or in pieces, each
    // piece within the bound of the one before. Nullopt when the owner
    // stops sending or sends too much.
    std::optional<Bytes> gather() {
        Display* d = connection_.display;
        Incoming in(d, connection_.window, connection_.property);
        Incoming::State state = in.answered();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(X11ReplyMillis);
        while (state == Incoming::State::Pieces) {
            // The deadline moves only when a piece was added, not for other notices. Pieces
            // arriving after 2, 4 and 6 seconds are all taken, although the whole lasts longer
            // than X11ReplyMillis.
            std::size_t const had = in.pieces();
            for (XEvent e; state == Incoming::State::Pieces &&
                           XCheckTypedWindowEvent(d, connection_.window, PropertyNotify, &e);)
                state = in.changed(e.xproperty.atom, e.xproperty.state);
            if (in.pieces() != had)
                deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(X11ReplyMillis);
            if (state == Incoming::State::Pieces && !waitUntil(deadline)) return std::nullopt;
        }
        if (state == Incoming::State::Failed) return std::nullopt;
        return in.take();
    }

    X11Connection connection_;
};

struct X11Bridge {
    X11Owner owner;
    X11Reader reader;
    bool ok = false;
    std::string selected; // the text offered as PRIMARY, the main thread's
    X11Bridge() {
        char const* display = std::getenv("DISPLAY");
        // The tests run in order, so without DISPLAY no connection is tried and no thread started.
        // The bridge is built once, so the outcome holds for the rest of the process.
        ok = display && *display && owner.start() && reader.start();
    }
};

X11Bridge& x11Bridge() {
    static X11Bridge* bridge = new X11Bridge; // its thread outlives static destruction
    return *bridge;
}

bool x11Foreign(X11Bridge& b, Atom selection) {
    if (!b.ok || b.owner.owned(selection)) return false;
    Window const w = b.reader.owner(selection);
    // The server can name our window before take() has noted the claim in held_, so owned() alone
    // would not settle it.
    if (w == b.owner.window()) return false;
    // With no owner, the selection is still foreign if another program had taken it from us: it
    // then counts as empty, not as ours. If it was not taken from us, it is not foreign.
    return w != None || b.owner.lost(selection);
}

std::vector<Atom> x11Targets(X11Bridge& b, Atom selection) {
    std::vector<Atom> out;
    if (b.reader.owner(selection) == None) return out;
    auto bytes = b.reader.convert(selection, b.reader.connection().targets);
    if (!bytes) return out;
    // x11TakeProperty() stores 32-bit items as longs, so the count divides by sizeof(long): with
    // 8-byte longs, 24 bytes are 3 atoms.
    auto const* atoms = reinterpret_cast<long const*>(bytes->data());
    for (std::size_t i = 0; i < bytes->size() / sizeof(long); ++i) out.push_back(Atom(atoms[i]));
    return out;
}

// The innermost open error stretch of this thread: Xlib calls the error
// handler on the thread that reads the connection's answers, the one that
// made the requests.
ErrorStretch*& x11InnermostStretch() {
    thread_local ErrorStretch* innermost = nullptr;
    return innermost;
}

// Reports errors that no stretch expected and lets the program go on, where Xlib's default handler
// would end it.
int x11NoteError(Display* d, XErrorEvent* e) {
    if (ErrorStretch::take(d, e->serial)) return 0;
    char what[256] = "";
    XGetErrorText(d, e->error_code, what, sizeof what);
    std::fprintf(stderr, "[AppKit] WARN the X request %u.%u failed: %s (resource 0x%lx)\n", unsigned(e->request_code),
                 unsigned(e->minor_code), what, e->resourceid);
    return 0;
}

int x11ConnectionLost(Display* d) {
    // Saved first, since the calls that print the message may change errno.
    int const why = errno;
    std::fprintf(stderr, "[AppKit] ERROR the connection to the X display '%s' is lost (%s): the program ends\n",
                 DisplayString(d), why ? std::strerror(why) : "the server closed it");
    std::fflush(stderr);
    return 0; // Xlib ends the program
}

} // namespace

Outgoing::Outgoing(_XDisplay* display) : display_(display) {
    // Xlib's limit is in 4-byte units; the request's own fields take some.
    long const units = XMaxRequestSize(display);
    // A limit of 65535 units gives 65535 * 4 - 100 = 262040 bytes, just under the cap. A larger
    // limit is held to X11PieceCap, and a limit that is tiny or unknown is raised to 4096.
    piece_ = std::clamp<std::size_t>(units > 0 ? std::size_t(units) * 4 - 100 : 0, 4096, X11PieceCap);
}

void Outgoing::write(unsigned long requestor, unsigned long property, unsigned long type, Bytes const& bytes) {
    Display* d = display_;
    if (bytes.size() <= piece_) {
        XChangeProperty(d, Window(requestor), Atom(property), Atom(type), 8, PropModeReplace, bytes.data(),
                        int(bytes.size()));
        return;
    }
    // A new request for the same window and property replaces the transfer still running there, so
    // the two cannot mix their pieces.
    forget(requestor, property);
    // Selected before the property changes, so no deletion is missed.
    XSelectInput(d, Window(requestor), PropertyChangeMask);
    // The announcement carries the total size, as one item of format 32 and therefore a long.
    long const size = long(bytes.size());
    XChangeProperty(d, Window(requestor), Atom(property), XInternAtom(d, "INCR", False), 32, PropModeReplace,
                    reinterpret_cast<unsigned char const*>(&size), 1);
    // No data goes out yet. The requestor deletes the announcement when it is ready, and changed()
    // answers that deletion with the first piece.
    transfers_.push_back({requestor, property, type, bytes, 0, std::chrono::steady_clock::now()});
}

// Answers whether the window has a transfer at all, even when this notice calls for nothing.
bool Outgoing::changed(unsigned long window, unsigned long atom, int state) {
    if (std::none_of(transfers_.begin(), transfers_.end(), [&](Transfer const& t) { return t.requestor == window; }))
        return false;
    auto it = std::find_if(transfers_.begin(), transfers_.end(),
                           [&](Transfer const& t) { return t.requestor == window && t.property == atom; });
    // Our own writes raise notices too, with another state; only a deletion means that the last
    // piece was taken.
    if (state != PropertyDelete || it == transfers_.end()) return true;
    // With pieces of 262040, 600000 bytes go as 262040, 262040, 75920 and finally 0, the empty
    // piece that tells the reader it has everything.
    std::size_t const n = std::min(piece_, it->bytes.size() - it->sent);
    ErrorStretch gone(display_);
    XChangeProperty(display_, Window(it->requestor), Atom(it->property), Atom(it->type), 8, PropModeReplace,
                    it->bytes.data() + it->sent, int(n));
    it->sent += n;
    it->asked = std::chrono::steady_clock::now();
    // The empty piece is written: the transfer is over.
    if (n == 0 || gone.failed()) forget(it->requestor, it->property);
    return true;
}

void Outgoing::forget(unsigned long requestor, unsigned long property) {
    auto const was = transfers_.size();
    std::erase_if(transfers_, [&](Transfer const& t) { return t.requestor == requestor && t.property == property; });
    // Nothing was removed, so the events selected on that window are left alone.
    if (transfers_.size() == was) return;
    // Another property of the same window may still be in transfer and needs the notices, so they
    // are switched off only with its last one.
    if (std::none_of(transfers_.begin(), transfers_.end(), [&](Transfer const& t) { return t.requestor == requestor; })) {
        ErrorStretch gone(display_);
        XSelectInput(display_, Window(requestor), NoEventMask);
    }
}

void Outgoing::dropStalled() {
    auto const now = std::chrono::steady_clock::now();
    // Collected first, because forget() erases from transfers_, which the loop is still walking
    // through.
    std::vector<std::pair<unsigned long, unsigned long>> stalled;
    for (Transfer const& t : transfers_)
        if (now - t.asked > X11PieceWait) stalled.emplace_back(t.requestor, t.property);
    for (auto const& [w, p] : stalled) forget(w, p);
}

Incoming::Incoming(_XDisplay* display, unsigned long window, unsigned long property)
    : display_(display), window_(window), property_(property) {}

// Has to come before changed(), which ignores notices until the announcement was read here.
Incoming::State Incoming::answered() {
    Atom type = 0;
    auto bytes = x11TakeProperty(display_, Window(window_), Atom(property_), &type);
    if (!bytes) return state_ = State::Failed;
    if (type != None && type == XInternAtom(display_, "INCR", False)) {
        asked_ = true; // deleting the announcement asked for the first piece
        return state_ = State::Pieces;
    }
    bytes_ = std::move(*bytes);
    return state_ = State::Done;
}

Incoming::State Incoming::changed(unsigned long atom, int state) {
    // Taking a piece deletes the property and so raises a notice of its own; only a new value can
    // bring data.
    if (!asked_ || state_ != State::Pieces || atom != property_ || state != PropertyNewValue) return state_;
    Atom type = 0;
    auto piece = x11TakeProperty(display_, Window(window_), Atom(property_), &type);
    if (!piece) return state_ = State::Failed;
    // A notice whose piece was read with an earlier one.
    if (type == None) return state_;
    // A property that exists but is empty ends the transfer, unlike a missing one, which only
    // means there is nothing to read now.
    if (piece->empty()) return state_ = State::Done;
    // bytes_ is not allowed to grow past the cap, so this subtraction cannot wrap around.
    if (piece->size() > X11GatherCap - bytes_.size()) {
        std::fprintf(stderr, "[AppKit] WARN data of more than %zu MB from another program was refused\n",
                     X11GatherCap >> 20);
        bytes_.clear();
        return state_ = State::Failed;
    }
    bytes_.insert(bytes_.end(), piece->begin(), piece->end());
    // gather() compares this count to see that the owner is still sending, and extends its
    // deadline.
    ++pieces_;
    return state_;
}

ErrorStretch::ErrorStretch(_XDisplay* display)
    : display_(display), first_(NextRequest(display)), outer_(x11InnermostStretch()) {
    // The chain holds this object's address and the destructor restores the outer one, so
    // stretches must end in the reverse order of their start, as local variables do.
    x11InnermostStretch() = this;
}

ErrorStretch::~ErrorStretch() {
    // Errors arrive later than the requests that cause them. Waiting for the server while the
    // stretch is still in the chain lets the last ones find it.
    XSync(display_, False);
    x11InnermostStretch() = outer_;
}

bool ErrorStretch::failed() {
    // Without this round trip an error of the latest request might not have arrived yet, and the
    // answer would be false too early.
    XSync(display_, False);
    return failed_;
}

bool ErrorStretch::take(_XDisplay* display, unsigned long serial) {
    // Searches from the inside out for a stretch that had begun when the request was made. With an
    // outer stretch from serial 100 and an inner one from 120, an error at 125 goes to the inner
    // and one at 110 to the outer.
    for (ErrorStretch* s = x11InnermostStretch(); s; s = s->outer_)
        if (s->display_ == display && serial >= s->first_) {
            s->failed_ = true;
            return true;
        }
    return false;
}

Display* openDisplay(char const* name) {
    // The handlers hold for the whole process, so they are set once, before the first connection
    // is opened here.
    static bool const handled = [] {
        XSetErrorHandler(&x11NoteError);
        XSetIOErrorHandler(&x11ConnectionLost);
        return true;
    }();
    (void)handled;
    // A Unix socket whose listener has a full queue refuses with EAGAIN at
    // once; the server is there and takes the client once it catches up.
    constexpr int attempts = 250;
    // At most 249 pauses lie between the 250 attempts, so the caller is held for about 5 seconds
    // of waiting.
    constexpr auto pause = std::chrono::milliseconds(20);
    for (int k = 1;; ++k) {
        // Cleared so that an EAGAIN left from earlier is not taken for the result of this attempt.
        errno = 0;
        if (Display* d = XOpenDisplay(name)) return d;
        if (errno != EAGAIN || k == attempts) return nullptr;
        std::this_thread::sleep_for(pause);
    }
}

bool available() { return x11Bridge().ok; }

namespace {

// What X programs are offered of the entries: each type under its targets,
// text as Latin-1 where they ask for STRING.
X11Owner::Offers x11Offers(Entries entries) {
    X11Owner::Offers offers;
    for (auto& [type, bytes] : entries) {
        // Converted once for each entry, so a file list is already text/uri-list when its target
        // is filled in below. If two entries share a target, the first one keeps it.
        Bytes const data = x11TargetData(type, std::move(bytes));
        for (auto const& target : x11TargetsOf(type))
            if (std::none_of(offers.begin(), offers.end(), [&](auto const& o) { return o.first == target; }))
                offers.emplace_back(target, target == "STRING" ? x11Latin1(data) : data);
    }
    return offers;
}

} // namespace

void publish(Entries entries) {
    auto& b = x11Bridge();
    if (!b.ok) return;
    // Atoms belong to the server, not to a connection, so one looked up by the reader is valid for
    // the owner's thread as well.
    b.owner.publish(b.reader.connection().clipboard, x11Offers(std::move(entries)));
}

void publishSelection(std::string const& text) {
    auto& b = x11Bridge();
    // Empty text leaves the earlier selection on offer.
    if (!b.ok || text.empty()) return;
    // Kept so that selectionText() can answer from here while we are the owner, without a request
    // to our own thread.
    b.selected = text;
    b.owner.publish(b.reader.connection().primary,
                    x11Offers({{X11TextType, Bytes(text.begin(), text.end())}}));
}

std::optional<std::string> selectionText() {
    auto& b = x11Bridge();
    if (!b.ok) return std::nullopt;
    // The server's word on who has it: another program's selection may be
    // newer than the owner's thread has heard.
    Atom const primary = b.reader.connection().primary;
    Window const owner = b.reader.owner(primary);
    if (owner == b.owner.window()) return b.selected;
    if (owner == None) return std::nullopt;
    Display* d = b.reader.connection().display;
    // UTF-8 first, as it can hold all characters. Each attempt may wait for X11ReplyMillis, so an
    // owner that does not respond costs the caller that time twice.
    if (auto bytes = b.reader.convert(primary, XInternAtom(d, "UTF8_STRING", False)))
        return std::string(bytes->begin(), bytes->end());
    if (auto bytes = b.reader.convert(primary, XA_STRING)) return x11Utf8OfLatin1(*bytes);
    return std::nullopt;
}

std::optional<std::vector<std::string>> foreignTypes() {
    auto& b = x11Bridge();
    Atom const clipboard = b.reader.connection().clipboard;
    // Nullopt says that no other program holds the clipboard, while an empty list says that one
    // does, or did, and offers nothing known here.
    if (!x11Foreign(b, clipboard)) return std::nullopt;
    std::vector<std::string> types;
    for (Atom a : x11Targets(b, clipboard)) {
        std::string const t = x11TypeOf(b.reader.connection().name(a));
        if (!t.empty() && std::find(types.begin(), types.end(), t) == types.end()) types.push_back(t);
    }
    return types;
}

std::optional<Bytes> foreignData(std::string const& type) {
    auto& b = x11Bridge();
    Atom const clipboard = b.reader.connection().clipboard;
    if (!x11Foreign(b, clipboard)) return std::nullopt;
    std::vector<std::string> offered;
    for (Atom a : x11Targets(b, clipboard)) offered.push_back(b.reader.connection().name(a));
    for (auto const& target : x11TargetsOf(type)) {
        // Only targets the owner has listed are asked for, which avoids round trips that would end
        // in a refusal.
        if (std::find(offered.begin(), offered.end(), target) == offered.end()) continue;
        auto bytes = b.reader.convert(clipboard, XInternAtom(b.reader.connection().display, target.c_str(), False));
        // A target that was listed but then refused or left unanswered gives way to the next best
        // one.
        if (!bytes) continue;
        // Files arrive as URIs and are turned into the property list form that x11PathsOfPlist()
        // reads on the way out.
        if (type == X11FilesType) return x11PlistOfPaths(x11PathsOfUriList(*bytes));
        return bytes;
    }
    return std::nullopt;
}

} // namespace pasteboard::x11

namespace pasteboard::x11 {
// These functions only pass on to the ones in the unnamed namespace; they need neither a display
// nor the bridge.
std::vector<std::string> pathsOfUriList(Bytes const& bytes) { return x11PathsOfUriList(bytes); }
Bytes fileListOfPaths(std::vector<std::string> const& paths) { return x11PlistOfPaths(paths); }
std::vector<std::string> targetsOfType(std::string const& type) { return x11TargetsOf(type); }
Bytes targetData(std::string const& type, Bytes bytes) { return x11TargetData(type, std::move(bytes)); }
std::vector<std::pair<std::string, std::string>> dragTargets(std::vector<std::string> const& types) {
    return x11DragTargets(types);
}
Bytes targetData(std::string const& type, std::string const& target, Bytes bytes) {
    return x11TargetData(type, target, std::move(bytes));
}
} // namespace pasteboard::x11

#endif
