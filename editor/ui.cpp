#include "editor/ui.h"

#include "editor/snapshots.h"

#include "sampler/quillo.h"
#include "ui/frame.h"

namespace QX::Ui {

Ui::Ui(Quillo& instance) : InstanceEditor(instance), Editor(instance) {}

Ui::~Ui() {
    if (frame_) frame_->close();
}

void Ui::implOpen(void* parent, bool) {
    if (!frame_) frame_ = KRLib::make_ref<KRUi::Frame>();
    frame_->open(KRUi::Rect(KRUi::Point(), KRUi::Point(Width, Height)), parent, KRUi::OpenMode::Child,
                 KRUi::CenterRelative::None);
}

void Ui::implClose() {
    if (!frame_) return;
    KRLib::Ref<KRUi::Frame> frame = std::move(frame_);
    frame->close();
}

bool Ui::implSize(int& w, int& h) {
    w = Width;
    h = Height;
    return true;
}

void* Ui::wnd() const { return frame_ ? frame_->windowHandle() : nullptr; }

void install_editor() {
    install_snapshots();
    InstanceEditor::installFactory(
        [](Quillo& instance) -> KRLib::Ref<InstanceEditor> { return KRLib::make_ref<Ui>(instance); });
}

} // namespace QX::Ui
