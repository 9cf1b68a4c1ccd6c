#pragma once
// The editor's window as the skinned plug-in editor makes it: the skin named
// in the user's settings ("Skin") looked for in the user's and the
// computer's "skins" folders, then in the bundle's resources, and the
// default look when it cannot be read. Main thread only.
#include "plugin/uikit/skinnedui.h"

namespace QX {
class Quillo;
}

namespace QX::Ui {

class EditorView final : public ZEZuvu::Uix::SkinnedUi {
public:
    explicit EditorView(Quillo& instance);
    KRLib::Ref<KRUi::Frame> createFrame() override;
    void destroyFrame() override {}

private:
    Quillo& instance_;
};

} // namespace QX::Ui
