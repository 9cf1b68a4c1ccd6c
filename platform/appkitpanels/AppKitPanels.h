#pragma once
// Stand-ins for the AppKit panels the toolkit shows modally: pop-up menus,
// alerts, the colour panel and the open and save panels, as objects of our
// runtime. A panel that runs answers, in this order:
//   1. from the script a test has set (which entry, which button, which
//      colour, which files), when its next answer is of the panel's kind;
//   2. through its on-screen form, when panels show on screen (`onScreen`:
//      an X display is connected, or a test asked for the forms headless):
//      a window the person at the screen answers with the mouse and keys
//      (panelwindow.h; menus in menutracking.cpp, alerts in alertform.cpp);
//   3. otherwise as a person pressing Escape would: a menu is dismissed, an
//      alert answered by its cancelling button, never by its first one.
// A panel runs in its run-loop mode, which it leaves on every path, also
// when the script throws.
#include "platform/appkit/appkittypes.h"
#include "platform/coregraphics/CoreGraphics.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/objc/objc.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

enum : NSModalResponse { NSAlertFirstButtonReturn = 1000 };
typedef NSUInteger NSAlertStyle;
enum : NSAlertStyle { NSAlertStyleWarning = 0, NSAlertStyleInformational = 1, NSAlertStyleCritical = 2 };
enum : NSInteger { NSControlStateValueMixed = -1, NSControlStateValueOff = 0, NSControlStateValueOn = 1 };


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
    // The buttons Return and Escape press, by position (extras of the
    // stand-in, which the dialog builder sets): by default the first
    // button takes Return, and Escape the one titled "Cancel", else the
    // last one. Escape's button also answers an alert nobody answers.
    std::optional<std::size_t> returnButton, escapeButton;
    NSAlert();
    ~NSAlert();
    static NSAlert* create(); // +1
    NSButton* addButtonWithTitle(std::string title);
    std::size_t defaultIndex() const;
    std::size_t cancelIndex() const;
    // The response of the button at the position: its tag, or its position
    // from NSAlertFirstButtonReturn when its tag is 0.
    NSModalResponse responseOf(std::size_t index) const;
    // Runs the alert modally (script, screen, or Escape's button); the
    // pressed button's response. An alert without buttons gets "OK".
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
    // Tracks the menu with its top-left corner at the location, or with
    // the item's row there: a point of the view, or of the screen (the
    // platform's, y up) without one; kept on the screen. A pick sends the
    // item's action to its target (an "addObject:" to a mutable array
    // appends the item). True when an item was picked.
    bool popUpMenuPositioningItem(NSMenuItem* item, CGPoint location, id view);
};

struct NSColorPanel : objc_object {
    NSColor* current = nullptr; // retained
    bool visible = false;
    // The colours the panel offers as swatches (an extra of the stand-in:
    // the toolkit's chooser hands it the caller's presets); none: its own.
    std::vector<std::array<CGFloat, 4>> swatches;
    ~NSColorPanel();
    static NSColorPanel* sharedColorPanel();
    void setColor(NSColor* c);
    NSColor* color() const { return current; }
    bool isVisible() const { return visible; }
};

// A modal session for a panel: begin enters the modal-panel mode (and,
// with no colour scripted, shows the panel on the screen when panels show
// there), end leaves it. A run asks the script once; on the screen it is
// one round of the panel's window, which the person closes.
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

// Whether a panel that no script answers shows its on-screen form: while an
// X display is connected (unless an OffScreenScope holds the panels back),
// or while a test holds an OnScreenScope (the forms then run headless,
// driven through the driver).
bool onScreen();
class OnScreenScope {
public:
    OnScreenScope();
    ~OnScreenScope();
    OnScreenScope(OnScreenScope const&) = delete;
    OnScreenScope& operator=(OnScreenScope const&) = delete;
};
// For a test that shows its windows on a display for something else (a
// drag, a drop): a question nobody there expects (the warning of an editor
// that finds no skin in a test program) takes its headless answer instead
// of waiting for a person. An OnScreenScope still shows the forms.
class OffScreenScope {
public:
    OffScreenScope();
    ~OffScreenScope();
    OffScreenScope(OffScreenScope const&) = delete;
    OffScreenScope& operator=(OffScreenScope const&) = delete;
};
// Calls `hook` once, with its window, when the next on-screen form has shown
// and drawn itself, inside the form's loop: a headless test drives the form
// from there (posting the driver's events, taking the window's picture).
void whenShown(std::function<void(id window)> hook);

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

// The application's favourite folders (an editor's places), shown by the
// file panels under the home folder, the root and the mounted volumes.
// Asked each time a panel opens; with several sources set (one per editor
// that is open), the one set last speaks. A token for taking it away.
struct UserPlace {
    std::string name; // empty: the folder's own name
    std::string path;
};
using PlacesSource = std::function<std::vector<UserPlace>()>;
std::size_t addPlacesSource(PlacesSource source);
void removePlacesSource(std::size_t token);

// A path's bytes as the panels show them: a name on Linux may hold bytes
// that are no UTF-8 (a name in Latin-1), each of which shows as U+FFFD;
// well-formed UTF-8 stays as it is.
std::string readableText(std::string_view bytes);
// The bytes of a file URL's path, which name the file on disk whether or
// not they are UTF-8; empty for none.
std::string pathOf(CFURLRef url);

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
