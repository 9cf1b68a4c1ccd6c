#pragma once
// The editor object without its window: what the core's tests need of an
// instance's editor, so that they build and run (also under the thread
// checker) without the editor's panels.
#include "editor/core/editor.h"
#include "editor/core/snapshots.h"
#include "sampler/instanceeditor.h"

namespace editorfixture {

class CoreEditor final : public QX::InstanceEditor, public QX::Ui::Editor {
public:
    static constexpr int Width = 1024;
    static constexpr int Height = 768;

    explicit CoreEditor(QX::Quillo& instance) : InstanceEditor(instance), Editor(instance) {}
    void implOpen(void*, bool) override {}
    void implClose() override {}
    bool implSize(int& w, int& h) override {
        w = Width;
        h = Height;
        return true;
    }
    bool implCheckSize(int&, int&) override { return false; }
    bool implResize(int, int) override { return false; }
    void* wnd() const override { return nullptr; }

    static void install() {
        QX::Ui::install_snapshots();
        QX::InstanceEditor::installFactory(
            [](QX::Quillo& q) -> KRLib::Ref<QX::InstanceEditor> { return KRLib::make_ref<CoreEditor>(q); });
    }
};

} // namespace editorfixture
