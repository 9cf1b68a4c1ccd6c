// The panels' run-loop modes, their objects and the script that answers them.
#include "platform/appkitpanels/AppKitPanels.h"

#include "platform/appkit/AppKit.h"
#include "platform/appkit/controls.h"
#include "platform/corefoundation/cfobject.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <stdexcept>


namespace {

std::vector<CFStringRef>& pnModes() {
    static std::vector<CFStringRef> modes;
    return modes;
}

std::deque<qxpanels::Answer>& pnScript() {
    static std::deque<qxpanels::Answer> script;
    return script;
}

qxpanels::Responder& pnResponder() {
    static qxpanels::Responder responder;
    return responder;
}

// The next answer when it is of the panel's kind; none leaves the script
// alone. An empty script asks the responder.
template <class A>
std::optional<A> pnNext(qxpanels::Question panel) {
    auto& s = pnScript();
    if (s.empty() && pnResponder()) {
        std::optional<qxpanels::Answer> a = pnResponder()(panel);
        if (!a || !std::holds_alternative<A>(*a)) return std::nullopt;
        return std::get<A>(std::move(*a));
    }
    if (s.empty() || !std::holds_alternative<A>(s.front())) return std::nullopt;
    A a = std::get<A>(std::move(s.front()));
    s.pop_front();
    return a;
}

template <class T>
struct PnType : cf::Object {
    static Boolean equal(T const& a, T const& b) { return &a == &b; }
    static CFHashCode hash(T const& a) { return CFHashCode(reinterpret_cast<std::uintptr_t>(&a)); }
    static std::string describe(T const&) { return T::kClassName; }
};

#define PN_TYPE_NAMED(T, N)                                                                                            \
    struct T##Type : T, PnType<T##Type> {                                                                              \
        static constexpr const char* kClassName = N;                                                                   \
    }
#define PN_TYPE(T) PN_TYPE_NAMED(T, #T)

PN_TYPE(NSImage);
// The window system registers the colour class its views draw with.
PN_TYPE_NAMED(NSColor, "QXPanelColor");
// The window system registers the button class its accessory views use.
PN_TYPE_NAMED(NSButton, "QXPanelButton");
PN_TYPE(NSAlert);
PN_TYPE(NSMenuItem);
PN_TYPE(NSMenu);
PN_TYPE(NSColorPanel);
PN_TYPE(NSSavePanel);

template <class T>
auto* pnMake() {
    return cf::create<T>();
}

void pnRelease(void const* p) {
    if (p) CFRelease(p);
}

std::string pnLower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

CFURLRef pnFileURL(std::string const& path) {
    CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault, path.c_str(), kCFStringEncodingUTF8);
    bool const folder = std::filesystem::is_directory(path);
    CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, s, kCFURLPOSIXPathStyle, folder);
    CFRelease(s);
    return url;
}

std::string pnExtension(std::string const& path) {
    std::filesystem::path p(path);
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
CFStringRef QXPanelsRunLoopMode() { return pnModes().empty() ? NSDefaultRunLoopMode : pnModes().back(); }
std::size_t QXPanelsModalDepth() { return pnModes().size(); }

namespace qxpanels {
void script(Answer a) { pnScript().push_back(std::move(a)); }
void clearScript() { pnScript().clear(); }
std::size_t pending() { return pnScript().size(); }
void respond(Responder responder) { pnResponder() = std::move(responder); }
} // namespace qxpanels

// ---- small objects

NSImage::~NSImage() { pnRelease(image); }
NSImage* NSImage::create(CGImageRef image, CGSize size) {
    auto* i = pnMake<NSImageType>();
    i->image = image;
    if (image) CFRetain(image);
    i->size = size;
    return i;
}

NSColor* NSColor::create(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    auto* c = pnMake<NSColorType>();
    c->rgba = {r, g, b, a};
    return c;
}

NSButton* NSButton::create(std::string title) {
    auto* b = pnMake<NSButtonType>();
    b->title = std::move(title);
    return b;
}

// ---- alerts

NSAlert::NSAlert() : suppressionButton(NSButton::create("Do not show this message again")) {}
NSAlert::~NSAlert() {
    for (auto* b : buttons) CFRelease(b);
    CFRelease(suppressionButton);
}
NSAlert* NSAlert::create() { return pnMake<NSAlertType>(); }

NSButton* NSAlert::addButtonWithTitle(std::string t) {
    NSButton* b = NSButton::create(std::move(t));
    buttons.push_back(b);
    return b;
}

NSModalResponse NSAlert::runModal() {
    QXPanelsModeScope const modal(NSModalPanelRunLoopMode);
    auto answer = pnNext<qxpanels::AlertAnswer>(this);
    if (answer && answer->look) answer->look(*this);
    if (buttons.empty()) addButtonWithTitle("OK");
    std::size_t index = 0;
    if (answer && !answer->button.empty()) {
        auto it = std::find_if(buttons.begin(), buttons.end(), [&](NSButton* b) { return b->title == answer->button; });
        if (it == buttons.end()) throw std::invalid_argument("No button " + answer->button);
        index = std::size_t(it - buttons.begin());
    }
    if (showsSuppressionButton) suppressionButton->state = answer && answer->suppress ? NSControlStateValueOn : NSControlStateValueOff;
    NSButton const* b = buttons[index];
    return b->tag ? b->tag : NSAlertFirstButtonReturn + NSModalResponse(index);
}

// ---- menus

NSMenuItem::~NSMenuItem() {
    pnRelease(submenu);
    pnRelease(image);
}

NSMenuItem* NSMenuItem::separatorItem() {
    auto* item = pnMake<NSMenuItemType>();
    item->separator = true;
    item->enabled = false;
    return static_cast<NSMenuItem*>(objc_autorelease(item));
}

void NSMenuItem::setSubmenu(NSMenu* menu) {
    if (menu) CFRetain(menu);
    pnRelease(submenu);
    submenu = menu;
}

void NSMenuItem::setImage(NSImage* i) {
    if (i) CFRetain(i);
    pnRelease(image);
    image = i;
}

NSMenu::~NSMenu() {
    for (auto* i : items) CFRelease(i);
}

NSMenu* NSMenu::create(std::string t) {
    auto* m = pnMake<NSMenuType>();
    m->title = std::move(t);
    return m;
}

NSMenuItem* NSMenu::addItemWithTitle(std::string t, SEL action, std::string key) {
    auto* item = pnMake<NSMenuItemType>();
    item->title = std::move(t);
    item->action = action;
    item->keyEquivalent = std::move(key);
    items.push_back(item);
    return item;
}

void NSMenu::addItem(NSMenuItem* item) {
    CFRetain(item);
    items.push_back(item);
}

bool NSMenu::popUpMenuPositioningItem(NSMenuItem*, CGPoint at, id) {
    location = at;
    QXPanelsModeScope const tracking(NSEventTrackingRunLoopMode);
    auto answer = pnNext<qxpanels::MenuAnswer>(this);
    if (!answer) return false;
    if (answer->look) answer->look(*this);
    if (answer->path.empty()) return false;
    NSMenu* menu = this;
    NSMenuItem* picked = nullptr;
    for (std::size_t i = 0; i < answer->path.size(); ++i) {
        if (!menu) throw std::invalid_argument("No submenu for " + answer->path[i]);
        auto it = std::find_if(menu->items.begin(), menu->items.end(),
                               [&](NSMenuItem* m) { return !m->separator && m->title == answer->path[i]; });
        if (it == menu->items.end()) throw std::invalid_argument("No menu item " + answer->path[i]);
        picked = *it;
        menu = picked->submenu;
    }
    // A user can neither pick a disabled item nor one that only opens a submenu.
    if (!picked->enabled || picked->submenu || !picked->action) return false;
    if (picked->target && CFGetTypeID(picked->target) == CFArrayGetTypeID() && picked->action == sel_registerName("addObject:"))
        CFArrayAppendValue(reinterpret_cast<CFMutableArrayRef>(picked->target), picked);
    else if (picked->target)
        objc::msg<void>(picked->target, picked->action, static_cast<id>(picked));
    return true;
}

// ---- the colour panel and modal sessions

NSColorPanel::~NSColorPanel() { pnRelease(current); }

NSColorPanel* NSColorPanel::sharedColorPanel() {
    static NSColorPanel* const shared = [] {
        auto* p = pnMake<NSColorPanelType>();
        p->current = NSColor::create(1, 1, 1, 1);
        return p;
    }();
    return shared;
}

void NSColorPanel::setColor(NSColor* c) {
    if (c) CFRetain(c);
    pnRelease(current);
    current = c;
}

struct QXModalSession {
    NSColorPanel* panel;
    QXPanelsModeScope mode{NSModalPanelRunLoopMode};
};

QXModalSession* NSAppBeginModalSessionForWindow(NSColorPanel* panel) {
    panel->visible = true;
    return new QXModalSession{panel};
}

NSModalResponse NSAppRunModalSession(QXModalSession* session) {
    NSColorPanel& panel = *session->panel;
    auto answer = pnNext<qxpanels::ColorAnswer>(&panel);
    if (answer && answer->look) answer->look(panel);
    if (answer && answer->rgba) {
        auto const& c = *answer->rgba;
        NSColor* color = NSColor::create(c[0], c[1], c[2], c[3]);
        panel.setColor(color);
        CFRelease(color);
    }
    // The user closes the panel after choosing.
    panel.visible = false;
    return NSModalResponseContinue;
}

void NSAppEndModalSession(QXModalSession* session) {
    session->panel->visible = false;
    delete session;
}

// ---- open and save panels

QXHeldView::~QXHeldView() {
    if (view_) objc_release(view_);
}

void QXHeldView::reset(id view) {
    if (view) objc_retain(view);
    if (view_) objc_release(view_);
    view_ = view;
}

// A panel's content as the platform draws it: the browser with the search
// field in its tool bar.
id NSSavePanel::contentView() {
    if (!content.get()) {
        id view = objc::msg<id>(class_createInstance(NSViewClass(), 0), "initWithFrame:", NSMakeRect(0, 0, 600, 400));
        id toolbar = objc::msg<id>(class_createInstance(NSViewClass(), 0), "initWithFrame:", NSMakeRect(0, 0, 600, 30));
        id search =
            objc::msg<id>(class_createInstance(NSSearchFieldClass(), 0), "initWithFrame:", NSMakeRect(400, 4, 190, 22));
        objc::msg<void>(toolbar, "addSubview:", search);
        objc::msg<void>(view, "addSubview:", toolbar);
        content.reset(view);
        for (id v : {search, toolbar, view}) objc_release(v);
    }
    return content.get();
}

NSSavePanel* NSSavePanel::savePanel() { return static_cast<NSSavePanel*>(objc_autorelease(pnMake<NSSavePanelType>())); }

NSOpenPanel* NSOpenPanel::openPanel() {
    auto* p = pnMake<NSSavePanelType>();
    p->isOpenPanel = true;
    return static_cast<NSOpenPanel*>(static_cast<NSSavePanel*>(objc_autorelease(p)));
}

void NSSavePanel::setDirectoryURL(CFURLRef url) {
    CFStringRef path = url ? CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle) : nullptr;
    char buffer[4096] = {};
    directory = path && CFStringGetCString(path, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "";
    pnRelease(path);
}

bool NSSavePanel::enabled(std::string const& path) const {
    bool const folder = std::filesystem::is_directory(path);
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
    bool const package = folder && !pnExtension(path).empty() && !treatsFilePackagesAsDirectories;
    bool const choosable = folder && !package ? canChooseDirectories : canChooseFiles;
    return choosable && pnDelegateAllows(*this, path);
}

std::vector<std::string> NSSavePanel::visibleItems(std::string const& folder) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto const& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string const path = entry.path().string();
        bool const browsable = entry.is_directory() &&
                               (pnExtension(path).empty() || treatsFilePackagesAsDirectories || !isOpenPanel) &&
                               pnDelegateAllows(*this, path);
        if (enabled(path) || browsable) out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

NSModalResponse NSSavePanel::runModal() {
    QXPanelsModeScope const modal(NSModalPanelRunLoopMode);
    chosen.clear();
    auto answer = pnNext<qxpanels::FileAnswer>(this);
    if (!answer) return NSModalResponseCancel;
    if (answer->look) answer->look(*this);
    for (auto const& path : answer->paths) {
        if (!enabled(path)) continue;
        if (!isOpenPanel || !allowsMultipleSelection) chosen.clear();
        chosen.push_back(path);
        if (delegate && objc::msg<BOOL>(delegate, "respondsToSelector:", sel_registerName("panelSelectionDidChange:")))
            objc::msg<void>(delegate, "panelSelectionDidChange:", static_cast<id>(this));
    }
    if (!answer->confirm || chosen.empty()) {
        chosen.clear();
        return NSModalResponseCancel;
    }
    return NSModalResponseOK;
}

CFURLRef NSSavePanel::URL() const {
    if (chosen.empty()) return nullptr;
    return reinterpret_cast<CFURLRef>(objc_autorelease(reinterpret_cast<id>(const_cast<__CFURL*>(pnFileURL(chosen.front())))));
}

CFArrayRef NSOpenPanel::URLs() const {
    CFMutableArrayRef array = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    for (auto const& p : chosen) {
        CFURLRef url = pnFileURL(p);
        CFArrayAppendValue(array, url);
        CFRelease(url);
    }
    return reinterpret_cast<CFArrayRef>(objc_autorelease(reinterpret_cast<id>(array)));
}

// ---- type identifiers

const CFStringRef kUTTagClassMIMEType = CFSTR("public.mime-type");
const CFStringRef kUTTagClassOSType = CFSTR("com.apple.ostype");
const CFStringRef kUTTagClassFilenameExtension = CFSTR("public.filename-extension");
const CFStringRef kUTTypeData = CFSTR("public.data");

CFStringRef UTTypeCreatePreferredIdentifierForTag(CFStringRef tagClass, CFStringRef tag, CFStringRef) {
    if (!tag || !tagClass) return nullptr;
    char buffer[256] = {};
    if (!CFStringGetCString(tag, buffer, sizeof buffer, kCFStringEncodingUTF8)) return nullptr;
    std::string const t = pnLower(buffer);
    for (auto const& e : kPnTypes)
        if ((CFEqual(tagClass, kUTTagClassMIMEType) && t == e.mime) ||
            (CFEqual(tagClass, kUTTagClassFilenameExtension) && t == e.extension))
            return CFStringCreateWithCString(kCFAllocatorDefault, e.identifier, kCFStringEncodingUTF8);
    return nullptr;
}

CFStringRef UTCreateStringForOSType(std::uint32_t type) {
    char const text[5] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0};
    return CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
}
