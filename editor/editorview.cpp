#include "editor/editorview.h"

#include "foundation/filename.h"
#include "sampler/quillo.h"
#include "sampler/settings.h"

#include <cstdint>

namespace QX::Ui {

namespace {

// The installation's skins first, then the user's own: a skin of the same
// name that the user put in their folder does not hide the installed one.
KRLib::FS::Paths skinFolders(Quillo const& q) {
    KRLib::FS::Paths paths;
    if (!q.installDir.empty()) paths.append(KRLib::FS::Path(q.installDir.str()).add("skins").str());
    paths.append(KRLib::FS::Path(q.appDir.str()).add("skins").str());
    return paths;
}

// "uiSize" holds the width in its upper 16 bits (signed) and the height in
// its lower 16 bits.
KRUi::Point wanted_size(QX::Settings const& s) {
    const auto packed = std::uint32_t(s.uiSize.value());
    return {double(std::int16_t(packed >> 16)), double(packed & 0xFFFF)};
}

} // namespace

// The skin the settings name is taken only once the settings panel has
// seen it load ("skinFileVerified"): a skin that broke an earlier window
// is not tried again at every start. The skin folders are searched either
// way: the bundle's resources are the last of them, so the default skin is
// found there as a resource lookup would find it, and also by an editor
// made outside a bundle over the folders of KRUI_SKINS_PATHS.
EditorView::EditorView(Quillo& instance, WindowParts& parts)
    : SkinnedUi(&instance, instance.settings->knobMode, skinFolders(instance), "default.skin", true),
      instance_(instance), parts_(parts) {
    if (bool(instance.settings->skinFileVerified) && !instance.settings->skin.empty())
        skin(instance.settings->skin);
}

// Whatever follows the settings catches up with the restored window.
void EditorView::applyState() {
    SkinnedUi::applyState();
    parts_.editor.notify(Editor::State::Settings, Editor::EditChange);
}

KRLib::Ref<KRUi::Frame> EditorView::createFrame() {
    KRLib::Ref<QXFrame> f = build_window(parts_);
    applySkin(f.get(), false);
    return f;
}

KRUi::Point EditorView::implSize() {
    KRUi::Point const minimal = PluginEditorUi::implSize();
    if (minimal == KRUi::Point() || !frame) return minimal;
    return window_size(minimal, parts_.size.value(), wanted_size(*instance_.settings), frame->screenSize());
}

} // namespace QX::Ui
