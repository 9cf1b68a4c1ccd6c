// The panels' run-loop modes, the script that answers them, their small
// objects, the colour panel and the open and save panels.
#include "platform/appkitpanels/panels_impl.h"

#include "platform/appkitpanels/colorform.h"
#include "platform/appkitpanels/fileform.h"

#include "platform/appkit/AppKit.h"
#include "platform/appkit/controls.h"
#include "platform/corefoundation/cfobject.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace pn = qxpanels::detail;

namespace {

// The stack of run-loop modes, innermost last. QXPanelsModeScope pushes in its constructor and
// pops the last entry in its destructor, so scopes have to end in the reverse order of their
// start. The strings are not retained: a mode must outlive its scope.
std::vector<CFStringRef>& pnModes() {
    static std::vector<CFStringRef> modes;
    return modes;
}

std::string pnLower(std::string s) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char holding a byte of UTF-8 may be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Whether the path leads to a folder; false for what cannot be reached (a
// link that leads round in a circle, a folder nobody may look into).
bool pnIsFolder(std::string const& path) {
    std::error_code ec;
    // The overload with an error code reports failure as false where the other would throw.
    return std::filesystem::is_directory(path, ec);
}

// From the path's bytes: a name on Linux need not be UTF-8 (one in Latin-1
// is not), and taking it as text would lose it.
CFURLRef pnFileURL(std::string const& path) {
    // The last argument marks a folder's URL as one, judged by what is on disk now; a path that
    // does not exist yet counts as a file. The caller owns the URL and releases it.
    return CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, reinterpret_cast<UInt8 const*>(path.data()),
                                                   CFIndex(path.size()), pnIsFolder(path));
}

std::string pnExtension(std::string const& path) {
    std::filesystem::path p(path);
    // A trailing slash leaves no file name: "/a/Foo.app/" becomes "/a/Foo.app" and so still gives
    // "app". The extension comes back without its dot, and a name such as ".profile" has none.
    if (!p.has_filename()) p = p.parent_path();
    std::string const e = p.extension().string();
    return e.empty() ? e : e.substr(1);
}

struct PnUTEntry {
    char const* identifier;
    char const* mime;
    char const* extension;
};
constexpr PnUTEntry kPnTypes[] = {
    {"com.microsoft.waveform-audio", "audio/wav", "wav"}, {"public.aiff-audio", "audio/aiff", "aiff"},
    {"org.xiph.flac", "audio/flac", "flac"},              {"org.xiph.ogg-vorbis", "audio/ogg", "ogg"},
    {"public.xml", "text/xml", "xml"},                    {"public.plain-text", "text/plain", "txt"},
};

// Without a delegate every path is allowed. The URL lives for this one question, so a delegate
// that wants to keep it must retain it.
bool pnDelegateAllows(NSSavePanel const& panel, std::string const& path) {
    if (!panel.delegate) return true;
    CFURLRef url = pnFileURL(path);
    BOOL const yes = objc::msg<BOOL>(panel.delegate, "panel:shouldEnableURL:", static_cast<id>(const_cast<NSSavePanel*>(&panel)),
                                     reinterpret_cast<id>(const_cast<__CFURL*>(url)));
    CFRelease(url);
    return yes;
}

} // namespace

QXPanelsModeScope::QXPanelsModeScope(CFStringRef mode) { pnModes().push_back(mode); }
QXPanelsModeScope::~QXPanelsModeScope() { pnModes().pop_back(); }
// Outside every scope this is the default mode; with nested scopes the innermost wins.
CFStringRef QXPanelsRunLoopMode() { return pnModes().empty() ? NSDefaultRunLoopMode : pnModes().back(); }
std::size_t QXPanelsModalDepth() { return pnModes().size(); }

namespace qxpanels {
namespace detail {
std::deque<Answer>& scriptQueue() {
    static std::deque<Answer> script;
    return script;
}
// Examples: "public.xml" gives "xml", "sesx" comes back unchanged, and "com.example.thing", which
// has a dot but is not in the table, gives the empty string.
std::string typeExtension(std::string const& type) {
    for (auto const& e : kPnTypes)
        if (type == e.identifier) return e.extension;
    // Anything else is an extension already (a pattern of the caller's).
    return type.find('.') == std::string::npos ? type : std::string();
}
Responder& responder() {
    static Responder responder;
    return responder;
}
} // namespace detail
// Answers are taken from the front, in the order given. One meant for another kind of panel is not
// skipped: next() leaves it there and returns nothing, without asking the responder, until a panel
// of its kind comes.
void script(Answer a) { detail::scriptQueue().push_back(std::move(a)); }
// Empties the queue only; a responder set with respond() stays and is asked from then on.
void clearScript() { detail::scriptQueue().clear(); }
std::size_t pending() { return detail::scriptQueue().size(); }
void respond(Responder responder) { detail::responder() = std::move(responder); }

// The path is never longer than the URL's text, whose escapes it decodes.
std::string pathOf(CFURLRef url) {
    CFURLRef absolute = url ? CFURLCopyAbsoluteURL(url) : nullptr;
    if (!absolute) return {};
    // One byte more than the text, for the terminating zero. Escapes only shrink: "%C3%A9" is six
    // characters of the URL but two bytes of the path.
    std::vector<char> buffer(std::size_t(CFStringGetLength(CFURLGetString(absolute))) + 1);
    bool const ok =
        CFURLGetFileSystemRepresentation(absolute, true, reinterpret_cast<UInt8*>(buffer.data()), CFIndex(buffer.size()));
    CFRelease(absolute);
    return ok ? std::string(buffer.data()) : std::string();
}
} // namespace qxpanels

// ---- small objects

NSImage::~NSImage() { pn::release(image); }
NSImage* NSImage::create(CGImageRef image, CGSize size) {
    auto* i = pn::make<pn::NSImageType>();
    i->image = image;
    // The object holds its own reference, given back in the destructor; the caller's stays the
    // caller's. A null image is accepted.
    if (image) CFRetain(image);
    i->size = size;
    return i;
}

NSColor* NSColor::create(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    auto* c = pn::make<pn::NSColorType>();
    c->rgba = {r, g, b, a};
    return c;
}

NSButton* NSButton::create(std::string title) {
    auto* b = pn::make<pn::NSButtonType>();
    b->title = std::move(title);
    return b;
}

// ---- the colour panel and modal sessions

NSColorPanel::~NSColorPanel() { pn::release(current); }

// Made at the first call and kept for the life of the program, starting with opaque white. The
// reference from NSColor::create passes straight to `current`, so nothing is released here.
NSColorPanel* NSColorPanel::sharedColorPanel() {
    static NSColorPanel* const shared = [] {
        auto* p = pn::make<pn::NSColorPanelType>();
        p->current = NSColor::create(1, 1, 1, 1);
        return p;
    }();
    return shared;
}

void NSColorPanel::setColor(NSColor* c) {
    // Retain comes before release: if the colour passed is already the current one and the panel
    // holds its last reference, the other order would destroy it. Null leaves the panel without a
    // colour.
    if (c) CFRetain(c);
    pn::release(current);
    current = c;
}

// Lives from NSAppBeginModalSessionForWindow to NSAppEndModalSession. Its `mode` member keeps the
// modal mode on the stack all that time, also between runs; `screen` is declared after it and so
// is destroyed while the mode still holds.
struct QXModalSession {
    explicit QXModalSession(NSColorPanel* p) : panel(p) {}
    NSColorPanel* panel;
    QXPanelsModeScope mode{NSModalPanelRunLoopMode};
    std::unique_ptr<qxpanels::ColorPanelRun> screen; // the panel's window, when it shows
    std::optional<qxpanels::ColorAnswer> answer;     // what the script (or the responder) answers
    bool asked = false;
};

QXModalSession* NSAppBeginModalSessionForWindow(NSColorPanel* panel) {
    panel->visible = true;
    // Made before the answer is fetched, so a responder called from next() already finds the modal
    // mode in force.
    auto* session = new QXModalSession(panel);
    // A scripted answer wins over the screen.
    session->answer = pn::next<qxpanels::ColorAnswer>(panel);
    if (!session->answer && qxpanels::onScreen()) {
        try {
            session->screen = qxpanels::showColorPanel(*panel);
        } catch (...) {
            // Deleting the session pops its mode; left alone, the modal mode would stay on the
            // stack after the failure.
            delete session;
            throw;
        }
    }
    return session;
}

NSModalResponse NSAppRunModalSession(QXModalSession* session) {
    if (session->screen) return session->screen->round();
    NSColorPanel& panel = *session->panel;
    // The first run takes what the session began with; a later one asks again.
    auto answer = session->asked ? pn::next<qxpanels::ColorAnswer>(&panel) : std::move(session->answer);
    session->asked = true;
    // `look` runs before the colour is set, so it sees the panel as it was.
    if (answer && answer->look) answer->look(panel);
    if (answer && answer->rgba) {
        auto const& c = *answer->rgba;
        NSColor* color = NSColor::create(c[0], c[1], c[2], c[3]);
        panel.setColor(color);
        // setColor has taken its own reference; this gives back the one from create.
        CFRelease(color);
    }
    // The user closes the panel after choosing.
    panel.visible = false;
    // The response is the same whatever was answered; the cleared `visible` flag is what shows
    // that the panel closed.
    return NSModalResponseContinue;
}

// The window goes first, then the flag, then the session with its mode. The session pointer is
// invalid afterwards.
void NSAppEndModalSession(QXModalSession* session) {
    session->screen.reset();
    session->panel->visible = false;
    delete session;
}

// ---- open and save panels

QXHeldView::~QXHeldView() {
    if (view_) objc_release(view_);
}

void QXHeldView::reset(id view) {
    // Retained first, as in NSColorPanel::setColor, so that resetting to the view already held
    // does not destroy it.
    if (view) objc_retain(view);
    if (view_) objc_release(view_);
    view_ = view;
}

// A panel's content as the platform draws it: the browser with the search
// field in its tool bar.
id NSSavePanel::contentView() {
    // Built at the first request and kept in `content`; later calls return the same view.
    if (!content.get()) {
        id view = objc::msg<id>(class_createInstance(NSViewClass(), 0), "initWithFrame:", NSMakeRect(0, 0, 600, 400));
        id toolbar = objc::msg<id>(class_createInstance(NSViewClass(), 0), "initWithFrame:", NSMakeRect(0, 0, 600, 30));
        id search =
            objc::msg<id>(class_createInstance(NSSearchFieldClass(), 0), "initWithFrame:", NSMakeRect(400, 4, 190, 22));
        objc::msg<void>(toolbar, "addSubview:", search);
        objc::msg<void>(view, "addSubview:", toolbar);
        content.reset(view);
        // Each view still carries the reference from its creation. By now the parents hold the
        // inner two and `content` holds the outer one, so these can go.
        for (id v : {search, toolbar, view}) objc_release(v);
    }
    return content.get();
}

NSSavePanel* NSSavePanel::savePanel() { return static_cast<NSSavePanel*>(objc_autorelease(pn::make<pn::NSSavePanelType>())); }

NSOpenPanel* NSOpenPanel::openPanel() {
    // Both kinds of panel are the same object type; `isOpenPanel`, not the class, is what the
    // shared methods go by. The panel is autoreleased, so a caller that keeps it must retain it.
    auto* p = pn::make<pn::NSSavePanelType>();
    p->isOpenPanel = true;
    return static_cast<NSOpenPanel*>(static_cast<NSSavePanel*>(objc_autorelease(p)));
}

void NSSavePanel::setDirectoryURL(CFURLRef url) {
    directory = qxpanels::pathOf(url);
}

// A save panel refuses existing folders and, when types are listed, takes only matching names:
// "Notes.XML" gives "xml", which fits an allowed "xml" directly or "public.xml" through the table.
// An open panel goes by kind and then asks the delegate.
bool NSSavePanel::enabled(std::string const& path) const {
    bool const folder = pnIsFolder(path);
    if (!isOpenPanel) {
        if (folder) return false;
        if (allowedFileTypes.empty()) return true;
        std::string const ext = pnLower(pnExtension(path));
        for (auto const& t : allowedFileTypes) {
            if (pnLower(t) == ext) return true;
            for (auto const& e : kPnTypes)
                if (t == e.identifier && ext == e.extension) return true;
        }
        return false;
    }
    // A folder whose name has an extension counts as a package and is chosen like a file: "Songs"
    // needs canChooseDirectories, "Songs.bundle" needs canChooseFiles unless packages are treated
    // as directories.
    bool const package = folder && !pnExtension(path).empty() && !treatsFilePackagesAsDirectories;
    bool const choosable = folder && !package ? canChooseDirectories : canChooseFiles;
    return choosable && pnDelegateAllows(*this, path);
}

std::vector<std::string> NSSavePanel::visibleItems(std::string const& folder) const {
    std::vector<std::string> out;
    std::error_code ec;
    // If the folder cannot be opened, the error code makes this an end iterator and the list stays
    // empty.
    for (auto const& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string const path = entry.path().string();
        // A folder that cannot be chosen is still listed if it can be entered. In an open panel
        // that leaves out packages; a save panel shows them too.
        bool const browsable = pnIsFolder(path) &&
                               (pnExtension(path).empty() || treatsFilePackagesAsDirectories || !isOpenPanel) &&
                               pnDelegateAllows(*this, path);
        if (enabled(path) || browsable) out.push_back(entry.path().filename().string());
    }
    // The file system gives entries in no set order. The comparison is by bytes, so "Z" comes
    // before "a".
    std::sort(out.begin(), out.end());
    return out;
}

NSModalResponse NSSavePanel::runModal() {
    QXPanelsModeScope const modal(NSModalPanelRunLoopMode);
    // Cleared at the start, so a cancelled run cannot leave the choice of an earlier one behind.
    chosen.clear();
    auto answer = pn::next<qxpanels::FileAnswer>(this);
    if (!answer) return qxpanels::onScreen() ? qxpanels::runFilePanel(*this) : NSModalResponseCancel;
    if (answer->look) answer->look(*this);
    for (auto const& path : answer->paths) {
        if (!enabled(path)) continue;
        // Unless several may be chosen, each accepted path replaces the one before: from "a" and
        // "b" only "b" remains, though the delegate hears of both.
        if (!isOpenPanel || !allowsMultipleSelection) chosen.clear();
        chosen.push_back(path);
        if (delegate && objc::msg<BOOL>(delegate, "respondsToSelector:", sel_registerName("panelSelectionDidChange:")))
            objc::msg<void>(delegate, "panelSelectionDidChange:", static_cast<id>(this));
    }
    // Confirming with nothing accepted counts as cancelling.
    if (!answer->confirm || chosen.empty()) {
        chosen.clear();
        return NSModalResponseCancel;
    }
    return NSModalResponseOK;
}

CFURLRef NSSavePanel::URL() const {
    if (chosen.empty()) return nullptr;
    // pnFileURL returns a reference we own; autoreleasing hands it over, so the caller must not
    // release it.
    return reinterpret_cast<CFURLRef>(objc_autorelease(reinterpret_cast<id>(const_cast<__CFURL*>(pnFileURL(chosen.front())))));
}

CFArrayRef NSOpenPanel::URLs() const {
    CFMutableArrayRef array = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    for (auto const& p : chosen) {
        CFURLRef url = pnFileURL(p);
        CFArrayAppendValue(array, url);
        // The array retains what it is given, so our reference goes. With nothing chosen the
        // result is an empty array, not null as from URL().
        CFRelease(url);
    }
    return reinterpret_cast<CFArrayRef>(objc_autorelease(reinterpret_cast<id>(array)));
}

// ---- type identifiers

const CFStringRef kUTTagClassMIMEType = CFSTR("public.mime-type");
const CFStringRef kUTTagClassOSType = CFSTR("com.apple.ostype");
const CFStringRef kUTTagClassFilenameExtension = CFSTR("public.filename-extension");
const CFStringRef kUTTypeData = CFSTR("public.data");

// Only MIME types and file extensions are looked up; a tag of another class gives null. The third
// argument is ignored, and the caller owns the returned string.
CFStringRef UTTypeCreatePreferredIdentifierForTag(CFStringRef tagClass, CFStringRef tag, CFStringRef) {
    if (!tag || !tagClass) return nullptr;
    char buffer[256] = {};
    // Fails for a tag that needs more than 255 bytes of UTF-8, as the last of the 256 is for the
    // terminator.
    if (!CFStringGetCString(tag, buffer, sizeof buffer, kCFStringEncodingUTF8)) return nullptr;
    std::string const t = pnLower(buffer);
    for (auto const& e : kPnTypes)
        if ((CFEqual(tagClass, kUTTagClassMIMEType) && t == e.mime) ||
            (CFEqual(tagClass, kUTTagClassFilenameExtension) && t == e.extension))
            return CFStringCreateWithCString(kCFAllocatorDefault, e.identifier, kCFStringEncodingUTF8);
    return nullptr;
}

CFStringRef UTCreateStringForOSType(std::uint32_t type) {
    // The highest byte comes first: 0x57415645 gives "WAVE". A zero byte ends the string early.
    char const text[5] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0};
    return CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
}
