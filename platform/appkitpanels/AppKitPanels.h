#pragma once
// Stand-ins for the AppKit panels the toolkit shows modally: pop-up menus,
// alerts, the colour panel and the open and save panels, as objects of our
// runtime. There is no screen: each panel, when it runs, answers from the
// script a test has set (which entry, which button, which colour, which
// files); with no script it is dismissed the way a user pressing Escape (or
// Return, for an alert) would. A panel runs in its run-loop mode, which it
// leaves on every path, also when the script throws.
#include "platform/appkit/appkittypes.h"
#include "platform/coregraphics/CoreGraphics.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/objc/objc.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

enum : NSModalResponse { NSAlertFirstButtonReturn = 1000 };
typedef NSUInteger NSAlertStyle;
enum : NSAlertStyle { NSAlertStyleWarning = 0, NSAlertStyleInformational = 1, NSAlertStyleCritical = 2 };
enum : NSInteger { NSControlStateValueOff = 0, NSControlStateValueOn = 1 };


// The run-loop mode the panels are in (the default mode when none runs).
CFStringRef QXPanelsRunLoopMode();
std::size_t QXPanelsModalDepth();

// Enters a mode for its scope.
class QXPanelsModeScope {
public:
    explicit QXPanelsModeScope(CFStringRef mode);
    ~QXPanelsModeScope();
    QXPanelsModeScope(QXPanelsModeScope const&) = delete;
    QXPanelsModeScope& operator=(QXPanelsModeScope const&) = delete;
};

struct NSImage : objc_object {
    CGImageRef image = nullptr;
    CGSize size{0, 0};
    ~NSImage();
    static NSImage* create(CGImageRef image, CGSize size); // +1
};

struct NSColor : objc_object {
    std::array<CGFloat, 4> rgba{0, 0, 0, 1};
    static NSColor* create(CGFloat r, CGFloat g, CGFloat b, CGFloat a); // +1
};

struct NSButton : objc_object {
    std::string title;
    std::string keyEquivalent;
    NSInteger tag = 0;
    NSInteger state = NSControlStateValueOff;
    static NSButton* create(std::string title); // +1
};

struct NSAlert : objc_object {
    std::string messageText;
    std::string informativeText;
    NSAlertStyle alertStyle = NSAlertStyleWarning;
    bool showsSuppressionButton = false;
    std::vector<NSButton*> buttons; // retained, in the order added
    NSButton* suppressionButton;    // retained
    NSAlert();
    ~NSAlert();
    static NSAlert* create(); // +1
    NSButton* addButtonWithTitle(std::string title);
    // The pressed button's tag, or its position from
    // NSAlertFirstButtonReturn when its tag is 0.
    NSModalResponse runModal();
};

struct NSMenu;
struct NSMenuItem : objc_object {
    std::string title;
    std::string keyEquivalent;
    id target = nullptr; // not retained
    SEL action = nullptr;
    NSInteger tag = 0;
    NSInteger indentationLevel = 0;
    NSInteger state = NSControlStateValueOff;
    bool enabled = true;
    bool separator = false;
    NSMenu* submenu = nullptr; // retained
    NSImage* image = nullptr;  // retained
    ~NSMenuItem();
    static NSMenuItem* separatorItem(); // autoreleased
    void setSubmenu(NSMenu* menu);
    void setImage(NSImage* image);
};

struct NSMenu : objc_object {
    std::string title;
    bool autoenablesItems = true;
    std::vector<NSMenuItem*> items; // retained
    CGPoint location{};             // where it was last shown
    ~NSMenu();
    static NSMenu* create(std::string title); // +1
    NSMenuItem* addItemWithTitle(std::string title, SEL action, std::string keyEquivalent);
    void addItem(NSMenuItem* item);
    void setSubmenu(NSMenu* menu, NSMenuItem* item) { item->setSubmenu(menu); }
    // Tracks the menu; a pick sends the item's action to its target (an
    // "addObject:" to a mutable array appends the item). True when an item
    // was picked.
    bool popUpMenuPositioningItem(NSMenuItem* item, CGPoint location, id view);
};

struct NSColorPanel : objc_object {
    NSColor* current = nullptr; // retained
    bool visible = false;
    ~NSColorPanel();
    static NSColorPanel* sharedColorPanel();
    void setColor(NSColor* c);
    NSColor* color() const { return current; }
    bool isVisible() const { return visible; }
};

// A modal session for a panel: begin enters the modal-panel mode, end
// leaves it; a run asks the script once.
struct QXModalSession;
QXModalSession* NSAppBeginModalSessionForWindow(NSColorPanel* panel);
NSModalResponse NSAppRunModalSession(QXModalSession* session);
void NSAppEndModalSession(QXModalSession* session);

// A view of the window system held by a panel: retained while held.
struct QXHeldView {
    QXHeldView() = default;
    QXHeldView(QXHeldView const&) = delete;
    QXHeldView& operator=(QXHeldView const&) = delete;
    ~QXHeldView();
    void reset(id view);
    id get() const noexcept { return view_; }

private:
    id view_ = nullptr;
};

// Plain structures (no virtual functions), so the object header stays first.
struct NSSavePanel : objc_object {
    std::string title;
    std::string message;
    std::string nameFieldStringValue;
    std::vector<std::string> allowedFileTypes; // extensions or type identifiers
    std::string directory;                     // starting folder, empty: the user's home
    id delegate = nullptr;                     // not retained
    bool canCreateDirectories = true;
    std::vector<std::string> chosen; // paths, after a confirmed run
    // Open panels only:
    bool isOpenPanel = false;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    // A folder whose name has an extension is a package, shown as a file
    // that a folder panel cannot choose, unless this is set.
    bool treatsFilePackagesAsDirectories = false;
    // The controls under the panel; retained.
    QXHeldView accessory;
    QXHeldView content;

    static NSSavePanel* savePanel(); // autoreleased
    // The panel's own views, made with it: a search field sits inside.
    id contentView();
    void setAccessoryView(id view) { accessory.reset(view); }
    id accessoryView() const { return accessory.get(); }
    void setDirectoryURL(CFURLRef url);
    NSModalResponse runModal();
    CFURLRef URL() const; // the first chosen path, autoreleased; null when none
    // Whether the user could pick this path in the panel.
    bool enabled(std::string const& path) const;
    // What the panel lists in a folder: the entries it shows enabled, sorted.
    std::vector<std::string> visibleItems(std::string const& folder) const;
};

struct NSOpenPanel : NSSavePanel {
    static NSOpenPanel* openPanel(); // autoreleased
    CFArrayRef URLs() const;         // autoreleased
};

// The preferred type identifier of a MIME type or a four-character type
// code (tag classes below), null when none is known; +1.
extern "C" {
extern const CFStringRef kUTTagClassMIMEType;
extern const CFStringRef kUTTagClassOSType;
extern const CFStringRef kUTTagClassFilenameExtension;
extern const CFStringRef kUTTypeData;
CFStringRef UTTypeCreatePreferredIdentifierForTag(CFStringRef tagClass, CFStringRef tag, CFStringRef conformingTo);
CFStringRef UTCreateStringForOSType(std::uint32_t type);
}

namespace qxpanels {

// What the user does with the next panel that runs. Each answer may first
// look at the panel (and may throw, as a user's action can fail).
struct AlertAnswer {
    std::string button; // its title; empty: the first button
    bool suppress = false;
    std::function<void(NSAlert&)> look;
};
struct MenuAnswer {
    std::vector<std::string> path; // titles from the top menu; empty: dismissed
    std::function<void(NSMenu&)> look;
};
struct ColorAnswer {
    std::optional<std::array<CGFloat, 4>> rgba; // none: closed unchanged
    std::function<void(NSColorPanel&)> look;
};
struct FileAnswer {
    std::vector<std::string> paths; // picked in order; only enabled ones take
    bool confirm = true;
    std::function<void(NSSavePanel&)> look;
};
using Answer = std::variant<AlertAnswer, MenuAnswer, ColorAnswer, FileAnswer>;

void script(Answer a);
void clearScript();
std::size_t pending();

// Asked for the answer when a panel runs while the script is empty: a test
// playing a user who answers whatever comes up. No answer, or one of
// another kind, leaves the panel to its default. An empty responder asks
// nobody.
using Question = std::variant<NSAlert*, NSMenu*, NSColorPanel*, NSSavePanel*>;
using Responder = std::function<std::optional<Answer>(Question)>;
void respond(Responder responder);

} // namespace qxpanels
