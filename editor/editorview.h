#pragma once
// The editor's window as the skinned plug-in editor makes it: the skin named
// in the user's settings ("Skin") looked for in the user's and the
// computer's "skins" folders, then in the bundle's resources, and the
// default look when it cannot be read. The window is the editor window with
// its head bar, slot area and setup area, sized by the editor's UI size.
// Main thread only.
#include "editor/window/mainwindow.h"
#include "plugin/uikit/skinnedui.h"

namespace QX {
class Quillo;
}

namespace QX::Ui {

class EditorView final : public ZEZuvu::Uix::SkinnedUi {
public:
    EditorView(Quillo& instance, WindowParts& parts);
    KRLib::Ref<KRUi::Frame> createFrame() override;
    void destroyFrame() override {}
    // Restores the window's view state, then tells the editor's listeners
    // that the settings apply to it.
    void applyState() override;
    using PluginEditorUi::implSize;
    KRUi::Point implSize() override;

    QXFrame* window() const { return dynamic_cast<QXFrame*>(frame.get()); }

private:
    Quillo& instance_;
    WindowParts& parts_;
};

} // namespace QX::Ui
