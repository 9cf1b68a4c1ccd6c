// The file chooser on the platform's open and save panels, with a delegate
// of our runtime that filters by the selector's file types and reports
// selections and plays to the listener.
#include "foundation/log.h"
#include "foundation/nssupport.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/controls.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "ui/fileselector.h"
#include "ui/layout.h"
#include "ui/macos/nslayout.h"

#include <filesystem>
#include <string>
#include <vector>

namespace KRUi {

namespace {

// Seconds, used both as the delay before the first tick and as the period: 0.005 asks for up to
// 200 progress updates a second.
constexpr double FsPlayInterval = 0.005;

// Declared ahead because the class table below takes their addresses. After self and the selector,
// the parameters must match the arguments sent with each message.
id fsInit(id self, SEL, FileSelector* selector, FileSelectCallbacks* callbacks, NSSavePanel* panel);
void fsDealloc(id self, SEL);
BOOL fsShouldEnable(id self, SEL, id panel, id url);
void fsSelectionDidChange(id self, SEL, id panel);
void fsStop(id self, SEL);
void fsStart(id self, SEL, id url);
void fsPlayButton(id self, SEL, id sender);
void fsPreviewButton(id self, SEL, id sender);
void fsContentButton(id self, SEL, id sender);
void fsSearchButton(id self, SEL, id sender);
void fsAutoplayButton(id self, SEL, id sender);
void fsPlayTimer(id self, SEL, id timer);

// Builds the delegate class on the first call and returns the same one afterwards. The field names
// here are the strings that fsVar looks up, and the method names are the selectors sent by the
// buttons, the timer and the panel, so a rename must be made on both sides.
KRLib::ObjC::Class const& fsDelegateClass() {
    static KRLib::ObjC::Class const cls(
        KRLib::ObjC::UniqueName("CocoaDelegate"), NSObjectClass(), {},
        {KRLib::ObjC::FieldT<FileSelector*>("_selector"), KRLib::ObjC::FieldT<FileSelectCallbacks*>("_callbacks"),
         KRLib::ObjC::FieldT<NSSavePanel*>("_panel"), KRLib::ObjC::FieldT<id>("_timer"), KRLib::ObjC::FieldT<id>("_progress"),
         KRLib::ObjC::FieldT<id>("_play"), KRLib::ObjC::FieldT<id>("_search"), KRLib::ObjC::FieldT<int>("_playToken")},
        {KRLib::ObjC::Method("initWithFileSelector:callbacks:panel:", fsInit), KRLib::ObjC::Method("dealloc", fsDealloc),
         KRLib::ObjC::Method("panel:shouldEnableURL:", fsShouldEnable),
         KRLib::ObjC::Method("panelSelectionDidChange:", fsSelectionDidChange), KRLib::ObjC::Method("stop", fsStop),
         KRLib::ObjC::Method("start:", fsStart), KRLib::ObjC::Method("playButton:", fsPlayButton),
         KRLib::ObjC::Method("previewButton:", fsPreviewButton), KRLib::ObjC::Method("contentButton:", fsContentButton),
         KRLib::ObjC::Method("searchButton:", fsSearchButton), KRLib::ObjC::Method("autoplayButton:", fsAutoplayButton),
         KRLib::ObjC::Method("playTimer:", fsPlayTimer)});
    return cls;
}

// Resolved by name; a name the class lacks throws "Could not resolve variable ".
template <class T>
T& fsVar(id self, char const* name) {
    // The reference leads to the field inside the object, so an assignment through it stores a
    // bare pointer and retains nothing.
    return KRLib::ObjC::IVarAccess<T>(fsDelegateClass().get(), name)(self);
}

// Initialising this constant registers the class while the program's statics are set up, before a
// panel asks for it.
[[maybe_unused]] bool const fsRegistered = (fsDelegateClass(), true);

// Stores the run's selector, callbacks and panel as borrowed pointers; callbacks may be null, and
// the methods that use them check for that.
id fsInit(id self, SEL, FileSelector* selector, FileSelectCallbacks* callbacks, NSSavePanel* panel) {
    self = objc::msgSuper<id>(self, NSObjectClass(), sel_registerName("init"));
    if (!self) return self;
    fsVar<FileSelector*>(self, "_selector") = selector;
    fsVar<FileSelectCallbacks*>(self, "_callbacks") = callbacks;
    fsVar<NSSavePanel*>(self, "_panel") = panel;
    // Has to be set by hand: alloc leaves zeroes, and 0 counts as a play in progress.
    fsVar<int>(self, "_playToken") = -1;
    fsVar<id>(self, "_play") = nullptr;
    fsVar<id>(self, "_progress") = nullptr;
    fsVar<id>(self, "_timer") = nullptr;
    return self;
}

// Stops first, because the timer holds a bare pointer to this object and must be gone before the
// memory is.
void fsDealloc(id self, SEL op) {
    objc::msg<void>(self, "stop");
    objc::msgSuper<void>(self, NSObjectClass(), op);
}

// Decides whether the panel offers an entry. An extension of at most one character, or a selector
// without types, lets the entry through before the disk is touched; otherwise a folder or a match
// with one of the types is needed.
BOOL fsShouldEnable(id self, SEL, id, id urlId) {
    auto const& selector = *fsVar<FileSelector*>(self, "_selector");
    std::string const path = qxpanels::pathOf(reinterpret_cast<CFURLRef>(urlId));
    std::string_view const ext = KRLib::FS::ext(KRLib::FS::file(path));
    if (ext.size() <= 1 || ext == "/" || selector.types.empty()) return YES;
    // A folder leads to files whatever its name.
    std::error_code ec;
    // The error code form does not throw; a path that cannot be examined counts as no folder and
    // goes on to the type check.
    if (std::filesystem::is_directory(path, ec)) return YES;
    for (auto const* t : selector.types)
        if (*t == path) return YES;
    return NO;
}

// Tells the listener about the new selection before any play starts. With autoplay on, start: ends
// the previous play itself; with it off, a play of the earlier selection is ended here.
void fsSelectionDidChange(id self, SEL, id panel) {
    auto* callbacks = fsVar<FileSelectCallbacks*>(self, "_callbacks");
    if (!callbacks) return;
    auto& selector = *fsVar<FileSelector*>(self, "_selector");
    CFURLRef url = static_cast<NSSavePanel*>(panel)->URL();
    callbacks->fileSelected(selector, qxpanels::pathOf(url));
    if (selector.autoplay) objc::msg<void>(self, "start:", reinterpret_cast<id>(const_cast<__CFURL*>(url)));
    else if (fsVar<int>(self, "_playToken") >= 0) objc::msg<void>(self, "stop");
}

// Begins a play of the given file and a timer that follows it. Stopping first keeps one token and
// one timer at most, since both fields are overwritten below.
void fsStart(id self, SEL, id url) {
    objc::msg<void>(self, "stop");
    auto* callbacks = fsVar<FileSelectCallbacks*>(self, "_callbacks");
    if (!callbacks) return;
    int const token = callbacks->beginPlay(*fsVar<FileSelector*>(self, "_selector"),
                                           qxpanels::pathOf(reinterpret_cast<CFURLRef>(url)));
    // Stored before the check for a progress bar, so that a play without one still gets its
    // endPlay from stop.
    fsVar<int>(self, "_playToken") = token;
    id progress = fsVar<id>(self, "_progress");
    // Without a progress bar there is nothing to follow the play with.
    if (token == -1 || !progress) return;
    // The null retain and release callbacks mean that the timer does not keep the delegate alive;
    // stop has to invalidate it while the delegate still exists.
    CFRunLoopTimerContext context{0, self, nullptr, nullptr, nullptr};
    CFRunLoopTimerRef timer = CFRunLoopTimerCreate(
        kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + FsPlayInterval, FsPlayInterval, 0, 0,
        [](CFRunLoopTimerRef t, void* info) { objc::msg<void>(static_cast<id>(info), "playTimer:", reinterpret_cast<id>(t)); },
        &context);
    fsVar<id>(self, "_timer") = reinterpret_cast<id>(timer); // the creation's reference is the delegate's
    // Fires while the panel runs modally.
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, NSModalPanelRunLoopMode);
    if (id play = fsVar<id>(self, "_play")) objc::msg<void>(play, "setTitle:", KRLib::NSString("  Stop  ").get());
    objc::msg<void>(progress, "setDoubleValue:", 0.0);
    objc::msg<void>(progress, "startAnimation:", self);
}

// Ends the play, resets the controls and drops the timer. It may run again at any time: a second
// call finds token -1 and no timer, so it sends no endPlay and merely resets the controls.
void fsStop(id self, SEL) {
    int& token = fsVar<int>(self, "_playToken");
    if (token >= 0)
        if (auto* callbacks = fsVar<FileSelectCallbacks*>(self, "_callbacks"))
            callbacks->endPlay(*fsVar<FileSelector*>(self, "_selector"), token);
    token = -1;
    if (id progress = fsVar<id>(self, "_progress")) {
        objc::msg<void>(progress, "setDoubleValue:", 0.0);
        objc::msg<void>(progress, "stopAnimation:", self);
    }
    if (id play = fsVar<id>(self, "_play")) objc::msg<void>(play, "setTitle:", KRLib::NSString("  Play  ").get());
    // A reference, so that the null assigned below reaches the field and the next stop does not
    // release the timer twice.
    if (id& timer = fsVar<id>(self, "_timer")) {
        auto* t = reinterpret_cast<CFRunLoopTimerRef>(timer);
        // Invalidating takes the timer off the run loop; the release then gives up the reference
        // kept since its creation.
        CFRunLoopTimerInvalidate(t);
        CFRelease(t);
        timer = nullptr;
    }
}

// Asks the listener for the position on each tick. A negative answer means the play is over and
// stops everything; other answers are fractions, so 0.25 puts the bar at 25 of 100.
void fsPlayTimer(id self, SEL, id) {
    int const token = fsVar<int>(self, "_playToken");
    auto* callbacks = fsVar<FileSelectCallbacks*>(self, "_callbacks");
    if (!callbacks || token < 0) return;
    double const position = callbacks->playPosition(*fsVar<FileSelector*>(self, "_selector"), token);
    if (position < 0) {
        objc::msg<void>(self, "stop");
        return;
    }
    if (id progress = fsVar<id>(self, "_progress")) {
        objc::msg<void>(progress, "setDoubleValue:", position * 100);
        objc::msg<void>(progress, "displayIfNeeded");
    }
}

// One button toggles: a token of 0 or more means playing, so the click stops. Otherwise it starts
// the panel's current URL, or does nothing when there is none.
void fsPlayButton(id self, SEL, id) {
    if (fsVar<int>(self, "_playToken") >= 0) {
        objc::msg<void>(self, "stop");
        return;
    }
    if (CFURLRef url = fsVar<NSSavePanel*>(self, "_panel")->URL())
        objc::msg<void>(self, "start:", reinterpret_cast<id>(const_cast<__CFURL*>(url)));
}

// Any state but 0 counts as checked, the mixed state included; a null sender counts as unchecked.
bool fsChecked(id sender) { return sender && objc::msg<NSInteger>(sender, "state") != 0; }

// Only records the choice: autoplay is read at the next change of selection, so ticking the box
// starts nothing by itself.
void fsAutoplayButton(id self, SEL, id sender) { fsVar<FileSelector*>(self, "_selector")->autoplay = fsChecked(sender); }
void fsPreviewButton(id self, SEL, id sender) { fsVar<FileSelector*>(self, "_selector")->preview = fsChecked(sender); }
void fsContentButton(id self, SEL, id sender) { fsVar<FileSelector*>(self, "_selector")->copyContent = fsChecked(sender); }

// Searches for the selected path or, with nothing selected, for the file part of the selector's
// name.
void fsSearchButton(id self, SEL, id) {
    std::string text = qxpanels::pathOf(fsVar<NSSavePanel*>(self, "_panel")->URL());
    if (text.empty()) text = std::string(KRLib::FS::file(fsVar<FileSelector*>(self, "_selector")->name));
    id search = fsVar<id>(self, "_search");
    if (!search) return;
    // The field holds text: a path that is no UTF-8 searches for what it shows.
    objc::msg<void>(search, "setStringValue:", KRLib::NSString(qxpanels::readableText(text)).get());
    // Setting the text alone sends no action; the click makes the field act on it.
    objc::msg<void>(search, "performClick:", self);
}

// The last search field of a depth-first walk; a search field is not entered.
void fsFindSearchField(id view, id& found) {
    // Climbs the superclasses, so that a subclass of the search field is recognised too.
    for (Class c = object_getClass(view); c; c = class_getSuperclass(c))
        if (c == NSSearchFieldClass()) {
            found = view;
            return;
        }
    CFArrayRef subviews = objc::msg<CFArrayRef>(view, "subviews");
    for (CFIndex i = 0; subviews && i < CFArrayGetCount(subviews); ++i)
        fsFindSearchField(static_cast<id>(const_cast<void*>(CFArrayGetValueAtIndex(subviews, i))), found);
}

// The new view belongs to the autorelease pool, so it lasts beyond the run's pool only if
// something else retains it.
id fsControl(Class cls, NSRect frame) {
    id v = objc::msg<id>(class_createInstance(cls, 0), "initWithFrame:", frame);
    return objc_autorelease(v);
}

// Makes a check box or a push button that sends the action to the delegate. A control does not
// retain its target, and the action must be one of the methods registered in the class table.
id fsButton(id delegate, char const* title, char const* action, bool checkBox, bool state) {
    id b = fsControl(NSButtonClass(), NSMakeRect(0, 0, 30, 30));
    if (checkBox) {
        objc::msg<void>(b, "setButtonType:", NSInteger(NSButtonTypeSwitch));
        objc::msg<void>(b, "setBordered:", BOOL(NO));
        objc::msg<void>(b, "setState:", NSInteger(state ? 1 : 0));
    } else {
        objc::msg<void>(b, "setBezelStyle:", NSInteger(NSBezelStyleRounded));
    }
    objc::msg<void>(b, "setTitle:", KRLib::NSString(title).get());
    objc::msg<void>(b, "setTarget:", delegate);
    objc::msg<void>(b, "setAction:", sel_registerName(action));
    return b;
}

// The controls under the panel, in one row from the right.
void fsAccessory(FileSelector& s, FileSelectCallbacks* callbacks, NSSavePanel& panel, id delegate) {
    id container = fsControl(NSViewClass(), NSMakeRect(0, 0, 30, 30));
    NSLayout row(container, KRLib::make_ref<FlowLayout>(AlignBits::Right | AlignBits::Middle, 5, Point{5, 5}));
    // Search needs an open panel, a name to look for and a search field in the panel. The walk
    // runs before the accessory is installed, so it sees the panel's own views.
    if ((s.extensions & FileSelector::Search) && s.mode == FileSelector::Open && !s.name.empty()) {
        id search = nullptr;
        fsFindSearchField(panel.contentView(), search);
        if (search) {
            fsVar<id>(delegate, "_search") = search;
            row.add(fsButton(delegate, " Search ", "searchButton:", false, false));
        }
    }
    // Each check box starts from the selector's flag, and its action writes back to the same flag,
    // so the choice outlasts the panel.
    if (s.extensions & FileSelector::CopyContent)
        row.add(fsButton(delegate, "Copy content", "contentButton:", true, s.copyContent));
    if (s.extensions & FileSelector::Preview) row.add(fsButton(delegate, "Preview", "previewButton:", true, s.preview));
    // Without callbacks nothing could play, so these controls are left out even when the extension
    // is requested.
    if ((s.extensions & FileSelector::Play) && callbacks) {
        row.add(fsButton(delegate, "Autoplay", "autoplayButton:", true, s.autoplay));
        id play = fsButton(delegate, "  Play  ", "playButton:", false, false);
        fsVar<id>(delegate, "_play") = play;
        row.add(play);
        id progress = fsControl(NSProgressIndicatorClass(), NSMakeRect(0, 0, 100, 18));
        objc::msg<void>(progress, "setMinValue:", 0.0);
        // Matches the factor of 100 that fsPlayTimer applies to the position.
        objc::msg<void>(progress, "setMaxValue:", 100.0);
        objc::msg<void>(progress, "setIndeterminate:", BOOL(NO));
        fsVar<id>(delegate, "_progress") = progress;
        row.add(progress);
    }
    row.layout();
    objc::msg<void>(container, "setAutoresizingMask:", NSUInteger(17));
    panel.setAccessoryView(container);
}

// Translates each file type by the first description it has: MIME type, then OS type, then its
// patterns. The first two become type identifiers, while patterns are appended as they are.
void fsAllowedTypes(NSSavePanel& panel, std::vector<FileType const*> const& types) {
    for (auto const* t : types) {
        CFStringRef id = nullptr;
        if (!t->mimeType.empty()) {
            auto mime = KRLib::makeCFString(t->mimeType);
            id = UTTypeCreatePreferredIdentifierForTag(kUTTagClassMIMEType, mime.get(), kUTTypeData);
        } else if (t->osType) {
            CFStringRef code = UTCreateStringForOSType(t->osType);
            id = UTTypeCreatePreferredIdentifierForTag(kUTTagClassOSType, code, kUTTypeData);
            CFRelease(code);
        } else {
            panel.allowedFileTypes.insert(panel.allowedFileTypes.end(), t->patterns.begin(), t->patterns.end());
        }
        if (id) {
            // The text is taken before the release, since the identifier came from a create
            // function and is ours to give up.
            panel.allowedFileTypes.push_back(KRLib::CFWCS(id).str());
            CFRelease(id);
        }
    }
}

} // namespace

// Wraps the source so that its places are converted whenever the panels call it. An empty function
// yields an empty list instead of throwing, and the returned token is what removePlaces expects.
std::size_t FileSelector::addPlaces(std::function<std::vector<Place>()> source) {
    return qxpanels::addPlacesSource([source = std::move(source)] {
        std::vector<qxpanels::UserPlace> out;
        if (source)
            for (Place const& p : source()) out.push_back({p.name, p.path});
        return out;
    });
}

void FileSelector::removePlaces(std::size_t token) { qxpanels::removePlacesSource(token); }

// Sets up the panel for the mode, runs it modally and appends the chosen paths to files, which is
// not cleared first, so entries from an earlier run stay. Returns true only when the user
// confirmed.
bool FileSelector::run(FileSelectCallbacks* callbacks) {
    // Declared first so that it drains last, after the delegate has been stopped and the listener
    // has heard the result.
    objc::AutoreleasePool pool;
    NSSavePanel* panel = nullptr;
    if (mode == Save) {
        panel = NSSavePanel::savePanel();
    } else if (mode == Folder) {
        panel = NSOpenPanel::openPanel();
        panel->canChooseDirectories = true;
        panel->canChooseFiles = false;
        // A folder is a folder whatever its name: none counts as a package.
        panel->treatsFilePackagesAsDirectories = true;
    } else {
        panel = NSOpenPanel::openPanel();
        panel->canChooseFiles = true;
        panel->canCreateDirectories = false;
        panel->allowsMultipleSelection = multiple;
    }
    // Only saving hands the types to the panel; when opening, the delegate's fsShouldEnable does
    // the filtering.
    if (mode == Save) {
        if (!name.empty()) panel->nameFieldStringValue = std::string(KRLib::FS::file(name));
        if (!types.empty()) fsAllowedTypes(*panel, types);
    }
    if (!title.empty()) {
        panel->title = title;
        panel->message = title;
    }
    if (!path.empty()) {
        std::string folder = path;
        // A path to a file opens the folder around it: /a/b.txt gives /a.
        if (!KRLib::FS::isDir(folder)) folder = std::filesystem::path(folder).parent_path().string();
        panel->directory = folder;
    }
    id delegate = nullptr;
    // Choosing folders uses no delegate, hence no type filter, no selection reports and no
    // accessory; selectionDone is still sent at the end.
    if (mode != Folder) {
        delegate = objc::msg<id>(objc::msg<id>(fsDelegateClass().get(), "alloc"), "initWithFileSelector:callbacks:panel:",
                                 this, callbacks, panel);
        objc_autorelease(delegate);
        panel->delegate = delegate;
        if (extensions != 0) fsAccessory(*this, callbacks, *panel, delegate);
    }
    // The accessory's controls go with the panel, whichever of the two the
    // pool releases first: the delegate forgets them once the run ends.
    auto finish = [delegate] {
        if (!delegate) return;
        // Must precede the clearing, because stop resets the title and the bar through these
        // fields. The later stop from dealloc then finds them null.
        objc::msg<void>(delegate, "stop");
        for (char const* name : {"_play", "_progress", "_search"}) fsVar<id>(delegate, name) = nullptr;
    };
    NSModalResponse response = NSModalResponseCancel;
    // An exception from the modal run also has to end the play and the timer before it travels on.
    try {
        response = panel->runModal();
    } catch (...) {
        finish();
        throw;
    }
    // Running this before the results are read means the listener gets endPlay ahead of
    // selectionDone.
    finish();
    if (response == NSModalResponseOK) {
        if (mode == Save) files.emplace_back(qxpanels::pathOf(panel->URL()));
        else {
            CFArrayRef urls = static_cast<NSOpenPanel*>(panel)->URLs();
            for (CFIndex i = 0; i < CFArrayGetCount(urls); ++i)
                files.emplace_back(qxpanels::pathOf(static_cast<CFURLRef>(CFArrayGetValueAtIndex(urls, i))));
        }
    }
    // Sent after a cancel as well, with false, and only once files has been filled, so the
    // listener can read the paths from the selector.
    if (callbacks) callbacks->selectionDone(*this, response == NSModalResponseOK);
    return response == NSModalResponseOK;
}

} // namespace KRUi
