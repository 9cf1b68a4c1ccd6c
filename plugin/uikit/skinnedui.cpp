/*
 * Finds, loads and applies the skin of a plug-in editor. The constructor completes the search
 * folders before it scans them for the list of choices. Choosing a skin only records its name;
 * applySkin later resolves that name to a file or a resource, loads it and hands it to the frame,
 * falling back to the default skin on failure. With skin debugging on, opening the editor adds
 * shortcuts that reload the skin or write out its structure.
 */
#include "plugin/uikit/skinnedui.h"

#include "foundation/bundle.h"
#include "foundation/env.h"
#include "foundation/file.h"
#include "foundation/productinfo.h"
#include "foundation/resourceid.h"
#include "foundation/url.h"
#include "plugin/audioplugin.h"
#include "ui/keycode.h"
#include "ui/skin/lookandfeel.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string_view>

namespace ZEZuvu::Uix {

namespace {

// The whole name matches ".*\.skin".
bool isSkinFile(std::string_view name) {
    // The newline test is there because "." in that pattern matches no line break; a bare ".skin"
    // passes.
    return name.size() >= 5 && name.substr(name.size() - 5) == ".skin" && name.find('\n') == std::string_view::npos;
}

// The busy cursor while a skin is read, the default one afterwards.
struct BusyCursor {
    KRUi::Frame& frame;
    explicit BusyCursor(KRUi::Frame& f) : frame(f) { frame.mouseCursor(KRUi::Cursor(1)); }
    ~BusyCursor() { frame.mouseCursor(KRUi::Cursor::None); }
};

} // namespace

bool skinDebugging() { return bool(KRLib::EnvVar("KRUI_SKINS_DEBUG")); }

SkinnedUi::SkinnedUi(AudioPlugin* plugin, KnobMode knobMode, KRLib::FS::Paths const& skinPaths,
                     std::string const& defaultSkin, bool searchPaths)
    : PluginEditorUi(plugin, knobMode), skinPaths_(skinPaths), skinName_(defaultSkin), defaultSkinName_(defaultSkin),
      searchPaths_(searchPaths) {
    KRLib::EnvVar const extra("KRUI_SKINS_PATHS");
    if (!extra.empty()) {
        KRLib::FS::Paths const more(extra.value());
        for (std::string const& folder : more.folders()) skinPaths_.append(folder);
    }
    try {
        skinPaths_.append(KRLib::Bundle::globalBundle().resources().path());
    } catch (std::exception const&) {
        // Code running outside a bundle has no resources folder to search.
    }
    scanSkins();
}

SkinnedUi::~SkinnedUi() = default;

// Takes effect at the next applySkin, which loads because skin_ is null. Searching is switched on
// again since an earlier fallback may have switched it off.
void SkinnedUi::skin(std::string const& name) {
    skinName_ = name;
    skin_ = nullptr;
    searchPaths_ = true;
}

void SkinnedUi::scanSkins() {
    std::vector<std::string> found{defaultSkinName_};
    std::vector<std::string> stack(skinPaths_.folders().begin(), skinPaths_.folders().end());
    // Folders reached again through links are not scanned twice.
    std::set<std::string> visited;
    while (!stack.empty()) {
        std::string const folder = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        std::filesystem::path const real = std::filesystem::canonical(folder, ec);
        // When the real path can't be determined, the folder is scanned anyway, without the check
        // for repeats.
        if (!ec && !visited.insert(real.string()).second) continue;
        for (KRLib::FS::DirectoryIterator it(folder), end; it != end; ++it) {
            std::string const& name = it->name;
            if (name == "." || name == "..") continue;
            std::string const path = KRLib::FS::Path(folder).add(name).str();
            if (it->isDir()) stack.push_back(path);
            // The default skin is listed first, wherever its file lies;
            // a skin in several folders is one choice.
            else if (isSkinFile(name) && std::find(found.begin(), found.end(), name) == found.end())
                found.push_back(name);
        }
    }
    // Replaced only after the whole scan, so an exception on the way leaves the former list in
    // place.
    skins_ = std::move(found);
}

std::string SkinnedUi::resolveSkin(std::string const& name) const {
    KRLib::FS::Filename file(name);
    // A name that is itself a folder is searched for too, and a hit replaces it; without one the
    // folder is tried as a bundle below.
    if (!file.isFile() && searchPaths_) {
        if (auto hit = skinPaths_.resolve(KRLib::FS::file(name), KRLib::FS::Paths::File)) file = KRLib::FS::Filename(*hit);
    }
    if (file.isDir()) {
        // A skin packaged as a bundle folder holds a sheet of its own name
        // among its resources.
        try {
            KRLib::Bundle const bundle(file.path());
            KRLib::FS::Filename const inside(KRLib::FS::Path(bundle.resources().path()).add(file.file()).str());
            if (inside.isFile()) file = inside;
        } catch (std::exception const&) {
        }
    }
    // Empty means that no file was found, which loadSkin takes as the cue to read the name as a
    // resource.
    return file.isFile() ? file.path() : std::string();
}

void SkinnedUi::loadSkin() {
    std::string const file = resolveSkin(skinName_);
    if (!file.empty()) {
        skin_ = KRLib::make_ref<KRUi::Skin>(KRLib::URL(KRLib::FS::Filename(file)));
    } else {
        std::string const name = skinName_; // the resource id refers to these characters
        skin_ = KRLib::make_ref<KRUi::Skin>(KRLib::ResourceID(std::string_view(name)).url());
    }
}

// A loaded skin is reused unless reload is set. Otherwise each failure changes one thing before
// the next attempt, so the loop ends: a broken "A.skin" with default "B.skin" tries A, then B
// through the search folders, then B without them, and then gives up. The name stays at the
// default after a fallback.
void SkinnedUi::applySkin(KRUi::Frame* f, bool reload) {
    if (!f) return;
    if (skin_ && !reload) {
        f->skin(skin_);
        return;
    }
    for (;;) {
        try {
            {
                // The inner scope puts the cursor back before the frame takes the skin, and also
                // before the handler runs when loading throws.
                BusyCursor busy(*f);
                loadSkin();
            }
            // Inside the try as well, so a skin the frame rejects with an exception falls back
            // like one that fails to load.
            f->skin(skin_);
            return;
        } catch (...) {
            onException();
            if (skinName_ != defaultSkinName_) {
                skinName_ = defaultSkinName_;
            } else if (searchPaths_) {
                searchPaths_ = false;
            } else {
                return; // the frame keeps the look it had
            }
        }
    }
}

void SkinnedUi::applySkin(bool reload) {
    applySkin(frame.get(), reload);
    resize();
}

// Returns the path of the written file, or an empty string without a frame. A failed write throws
// before keep() is reached.
std::string SkinnedUi::dumpStructure(bool boundDirectives) {
    if (!frame) return {};
    std::string const product = plugin ? plugin->product().name : std::string("Skin");
    KRLib::FS::TempFile file(product + ".xml");
    KRLib::Ref<KRUi::Skin> const s = skin_ ? skin_ : KRUi::LookAndFeel::get().skin();
    {
        std::ofstream out(file.path(), std::ios::out | std::ios::trunc);
        if (!out) throw std::runtime_error("Could not write " + file.path());
        s->print(*frame, out, boundDirectives);
        // Buffered output may fail only when flushed, so the stream is tested again afterwards.
        // The block then closes it before the path is handed out.
        out.flush();
        if (!out) throw std::runtime_error("Could not write " + file.path());
    }
    file.keep();
    return file.path();
}

void SkinnedUi::onUiOpen() {
    // The setting is read at each opening, so a change to it shows the next time the editor opens.
    if (!frame || !skinDebugging()) return;
    using KRUi::KeyCode;
    auto const when = KRUi::Component::WhenAncestorOfFocused;
    // Passing true makes applySkin read the skin again even though one is loaded, so edits to its
    // file show in the open editor.
    frame->addAction(KeyCode{0, U'R', KRUi::ModCommand}, [this](KRUi::Component&) { applySkin(true); }, when);
    frame->addAction(KeyCode{0, U'P', KRUi::ModCommand}, [this](KRUi::Component&) { dumpStructure(false); }, when);
    frame->addAction(KeyCode{0, U'P', KRUi::ModCommand | KRUi::ModShift},
                     [this](KRUi::Component&) { dumpStructure(true); }, when);
}

} // namespace ZEZuvu::Uix
