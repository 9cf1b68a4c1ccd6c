#pragma once
// The plug-in editor base with skins: a skin is a style-sheet file chosen by
// name and looked for in a list of skin folders (the given ones, then those
// of KRUI_SKINS_PATHS, then the bundle's resources). The chosen skin is read
// once and applied to the editor's frame; a skin that does not load is
// reported and the default skin is tried instead, so the editor always
// opens. For skin authors, KRUI_SKINS_DEBUG=1 adds Command-R (read the skin
// again) and Command-P / Command-Shift-P (write the component tree with its
// styles to an XML file in the temporary folder).
//
// The concrete editor supplies the frame's content (createFrame and
// destroyFrame). Main thread only.
#include "foundation/filename.h"
#include "foundation/ref.h"
#include "plugin/plugineditorui.h"
#include "ui/skin/skin.h"

#include <string>
#include <vector>

namespace ZEZuvu::Uix {

class SkinnedUi : public PluginEditorUi {
public:
    SkinnedUi(AudioPlugin* plugin, KnobMode knobMode, KRLib::FS::Paths const& skinPaths,
              std::string const& defaultSkin, bool searchPaths);
    ~SkinnedUi() override;

    // Chooses a skin by name (a file name, a path or a bundle resource name);
    // the next applySkin reads it.
    void skin(std::string const& name);
    std::string const& skinName() const noexcept { return skinName_; }
    std::string const& defaultSkinName() const noexcept { return defaultSkinName_; }
    KRLib::Ref<KRUi::Skin> const& loadedSkin() const noexcept { return skin_; }
    KRLib::FS::Paths const& skinPaths() const noexcept { return skinPaths_; }
    bool searchesPaths() const noexcept { return searchPaths_; }
    // The default skin name, then every "*.skin" file in the skin folders.
    std::vector<std::string> const& skins() const noexcept { return skins_; }

    virtual void scanSkins();
    // Reads the skin when none is loaded or on reload, then styles the frame
    // with it. Failures are reported, never thrown.
    virtual void applySkin(KRUi::Frame* frame, bool reload);
    virtual void applySkin(bool reload);
    // Writes the frame's component tree with its styles; returns the file's
    // path (empty without a frame).
    virtual std::string dumpStructure(bool boundDirectives);
    void onUiOpen() override;

    // The file a skin name resolves to, as applySkin reads it; empty when it
    // would be read as a bundle resource.
    std::string resolveSkin(std::string const& name) const;

private:
    void loadSkin();

    KRLib::Ref<KRUi::Skin> skin_;
    KRLib::FS::Paths skinPaths_;
    std::string skinName_;
    std::string defaultSkinName_;
    std::vector<std::string> skins_;
    bool searchPaths_;
};

// Whether the skin debugging keys are on: KRUI_SKINS_DEBUG is "1" or "true"
// in any letter case.
bool skinDebugging();

} // namespace ZEZuvu::Uix
