#include "editor/editorview.h"

#include "foundation/filename.h"
#include "sampler/quillo.h"
#include "sampler/settings.h"

#include <cstdint>

namespace QX::Ui {

namespace {

KRLib::FS::Paths skinFolders(Quillo const& q) {
    KRLib::FS::Paths paths;
    paths.append(KRLib::FS::Path(q.appDir.str()).add("skins").str());
    if (!q.installDir.empty()) paths.append(KRLib::FS::Path(q.installDir.str()).add("skins").str());
    return paths;
}

// "uiSize" holds the width in its upper 16 bits (signed) and the height in
// its lower 16 bits.
KRUi::Point wanted_size(QX::Settings const& s) {
    const auto packed = std::uint32_t(s.uiSize.value());
    return {double(std::int16_t(packed >> 16)), double(packed & 0xFFFF)};
}

} // namespace

EditorView::EditorView(Quillo& instance, WindowParts& parts)
    : SkinnedUi(&instance, instance.settings->knobMode, skinFolders(instance), "default.skin", true),
      instance_(instance), parts_(parts) {
    if (!instance.settings->skin.empty() && instance.settings->skin != defaultSkinName())
        skin(instance.settings->skin);
}

KRLib::Ref<KRUi::Frame> EditorView::createFrame() {
    KRLib::Ref<QXFrame> f = build_window(parts_);
    applySkin(f.get(), false);
    return f;
}

KRUi::Point EditorView::implSize() {
    KRUi::Point const minimal = PluginEditorUi::implSize();
    if (minimal == KRUi::Point() || !frame) return minimal;
    return window_size(minimal, parts_.size.value, wanted_size(*instance_.settings), frame->screenSize());
}

} // namespace QX::Ui
