#pragma once
// The editor object of a plug-in instance: made by the instance, lives as
// long as it, holds the editor's history and selections whether a view is
// open or not. The view is a frame of the smallest editor size until the
// window's panels are built on it. Main thread only.
#include "editor/editor.h"
#include "sampler/instanceeditor.h"

namespace KRUi {
class Frame;
}

namespace QX::Ui {

class Ui : public QX::InstanceEditor, public Editor {
public:
    static constexpr int Width = 1024;
    static constexpr int Height = 768;

    explicit Ui(Quillo& instance);
    ~Ui() override;

    void implOpen(void* parent, bool) override;
    void implClose() override;
    bool implSize(int& w, int& h) override;
    bool implCheckSize(int&, int&) override { return false; }
    bool implResize(int, int) override { return false; }
    void* wnd() const override;

private:
    KRLib::Ref<KRUi::Frame> frame_;
};

// Makes every instance made from now on get this editor object.
void install_editor();

} // namespace QX::Ui
