// The file chooser on the platform's open and save panels, with a delegate
// of our runtime that filters by the selector's file types and reports
// selections and plays to the listener.
#include "foundation/log.h"
#include "foundation/nssupport.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "ui/fileselector.h"

#include <filesystem>

namespace KRUi {

namespace {

std::string fsPathOf(CFURLRef url) {
    if (!url) return {};
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    std::string out = path ? KRLib::CFWCS(path).str() : std::string();
    if (path) CFRelease(path);
    return out;
}

id fsInit(id self, SEL, FileSelector* selector, FileSelectCallbacks* callbacks, NSSavePanel* panel);
void fsDealloc(id self, SEL);
BOOL fsShouldEnable(id self, SEL, id panel, id url);
void fsSelectionDidChange(id self, SEL, id panel);
void fsStop(id self, SEL);
void fsStart(id self, SEL, id url);

KRLib::ObjC::Class const& fsDelegateClass() {
    static KRLib::ObjC::Class const cls(
        KRLib::ObjC::UniqueName("CocoaDelegate"), NSObjectClass(), {},
        {KRLib::ObjC::FieldT<FileSelector*>("_selector"), KRLib::ObjC::FieldT<FileSelectCallbacks*>("_callbacks"),
         KRLib::ObjC::FieldT<NSSavePanel*>("_panel"), KRLib::ObjC::FieldT<id>("_timer"), KRLib::ObjC::FieldT<id>("_progress"),
         KRLib::ObjC::FieldT<id>("_play"), KRLib::ObjC::FieldT<id>("_search"), KRLib::ObjC::FieldT<int>("_playToken")},
        {KRLib::ObjC::Method("initWithFileSelector:callbacks:panel:", fsInit), KRLib::ObjC::Method("dealloc", fsDealloc),
         KRLib::ObjC::Method("panel:shouldEnableURL:", fsShouldEnable),
         KRLib::ObjC::Method("panelSelectionDidChange:", fsSelectionDidChange), KRLib::ObjC::Method("stop", fsStop),
         KRLib::ObjC::Method("start:", fsStart)});
    return cls;
}

// Resolved by name; a name the class lacks throws "Could not resolve variable ".
template <class T>
T& fsVar(id self, char const* name) {
    return KRLib::ObjC::IVarAccess<T>(fsDelegateClass().get(), name)(self);
}

[[maybe_unused]] bool const fsRegistered = (fsDelegateClass(), true);

id fsInit(id self, SEL, FileSelector* selector, FileSelectCallbacks* callbacks, NSSavePanel* panel) {
    self = objc::msgSuper<id>(self, NSObjectClass(), sel_registerName("init"));
    if (!self) return self;
    fsVar<FileSelector*>(self, "_selector") = selector;
    fsVar<FileSelectCallbacks*>(self, "_callbacks") = callbacks;
    fsVar<NSSavePanel*>(self, "_panel") = panel;
    fsVar<int>(self, "_playToken") = -1;
    fsVar<id>(self, "_play") = nullptr;
    fsVar<id>(self, "_progress") = nullptr;
    fsVar<id>(self, "_timer") = nullptr;
    return self;
}

void fsDealloc(id self, SEL op) {
    objc::msg<void>(self, "stop");
    objc::msgSuper<void>(self, NSObjectClass(), op);
}

BOOL fsShouldEnable(id self, SEL, id, id urlId) {
    auto const& selector = *fsVar<FileSelector*>(self, "_selector");
    std::string const path = fsPathOf(reinterpret_cast<CFURLRef>(urlId));
    std::string_view const ext = KRLib::FS::ext(KRLib::FS::file(path));
    if (ext.size() <= 1 || ext == "/" || selector.types.empty()) return YES;
    // A folder leads to files whatever its name.
    if (std::filesystem::is_directory(path)) return YES;
    for (auto const* t : selector.types)
        if (*t == path) return YES;
    return NO;
}

void fsSelectionDidChange(id self, SEL, id panel) {
    auto* callbacks = fsVar<FileSelectCallbacks*>(self, "_callbacks");
    if (!callbacks) return;
    auto& selector = *fsVar<FileSelector*>(self, "_selector");
    CFURLRef url = static_cast<NSSavePanel*>(panel)->URL();
    callbacks->fileSelected(selector, fsPathOf(url));
    if (selector.autoplay) objc::msg<void>(self, "start:", reinterpret_cast<id>(const_cast<__CFURL*>(url)));
    else if (fsVar<int>(self, "_playToken") >= 0) objc::msg<void>(self, "stop");
}

void fsStart(id self, SEL, id url) {
    objc::msg<void>(self, "stop");
    auto* callbacks = fsVar<FileSelectCallbacks*>(self, "_callbacks");
    if (!callbacks) return;
    int const token = callbacks->beginPlay(*fsVar<FileSelector*>(self, "_selector"), fsPathOf(reinterpret_cast<CFURLRef>(url)));
    fsVar<int>(self, "_playToken") = token;
    // Without a progress bar there is nothing to follow the play with.
}

void fsStop(id self, SEL) {
    int& token = fsVar<int>(self, "_playToken");
    if (token >= 0)
        if (auto* callbacks = fsVar<FileSelectCallbacks*>(self, "_callbacks"))
            callbacks->endPlay(*fsVar<FileSelector*>(self, "_selector"), token);
    token = -1;
}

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
            panel.allowedFileTypes.push_back(KRLib::CFWCS(id).str());
            CFRelease(id);
        }
    }
}

} // namespace

bool FileSelector::run(FileSelectCallbacks* callbacks) {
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
        if (!KRLib::FS::isDir(folder)) folder = std::filesystem::path(folder).parent_path().string();
        panel->directory = folder;
    }
    id delegate = nullptr;
    if (mode != Folder) {
        delegate = objc::msg<id>(objc::msg<id>(fsDelegateClass().get(), "alloc"), "initWithFileSelector:callbacks:panel:",
                                 this, callbacks, panel);
        objc_autorelease(delegate);
        panel->delegate = delegate;
    }
    NSModalResponse response = NSModalResponseCancel;
    try {
        response = panel->runModal();
    } catch (...) {
        if (delegate) objc::msg<void>(delegate, "stop");
        throw;
    }
    if (delegate) objc::msg<void>(delegate, "stop");
    if (response == NSModalResponseOK) {
        if (mode == Save) files.emplace_back(fsPathOf(panel->URL()));
        else {
            CFArrayRef urls = static_cast<NSOpenPanel*>(panel)->URLs();
            for (CFIndex i = 0; i < CFArrayGetCount(urls); ++i)
                files.emplace_back(fsPathOf(static_cast<CFURLRef>(CFArrayGetValueAtIndex(urls, i))));
        }
    }
    if (callbacks) callbacks->selectionDone(*this, response == NSModalResponseOK);
    return response == NSModalResponseOK;
}

} // namespace KRUi
