/*
 * Gives an instance its editor: the one from the installed factory, or else a headless one. The
 * base class only logs progress, and the headless editor opens an empty frame of fixed size inside
 * the host's window.
 */
#include "sampler/instanceeditor.h"

#include "sampler/quillo.h"
#include "ui/frame.h"

#include <atomic>

namespace QX {

namespace {
// A local static is built on first use, so a factory can be installed even during static
// initialisation.
std::atomic<InstanceEditor::Factory>& editorFactory() {
    static std::atomic<InstanceEditor::Factory> f{nullptr};
    return f;
}
} // namespace

InstanceEditor::InstanceEditor(Quillo& q) : ZEZuvu::PluginEditor(&q, ZEZuvu::KnobMode::Host), instance(q) {}

void InstanceEditor::beginProgress(std::string const& title) { logger_.info("{}", title); }

void InstanceEditor::progress(std::string const& text, double fraction) {
    // The fraction runs from 0 to 1 and is cut, not rounded: 0.256 logs as 25%.
    logger_.debug("{} {}%", text, int(fraction * 100));
}

void InstanceEditor::endProgress() { logger_.debug("done"); }

void InstanceEditor::installFactory(Factory factory) { editorFactory().store(factory); }

KRLib::Ref<InstanceEditor> InstanceEditor::make(Quillo& q) {
    if (Factory f = editorFactory().load()) return f(q);
    return KRLib::make_ref<HeadlessEditor>(q);
}

HeadlessEditor::~HeadlessEditor() {
    if (frame_) frame_->close();
}

void HeadlessEditor::implOpen(void* parent, bool) {
    if (!frame_) frame_ = KRLib::make_ref<KRUi::Frame>();
    frame_->open(KRUi::Rect(KRUi::Point(), KRUi::Point(Width, Height)), parent, KRUi::OpenMode::Child,
                 KRUi::CenterRelative::None);
}

void HeadlessEditor::implClose() {
    if (!frame_) return;
    // The local reference keeps the frame alive until close returns, while frame_ is already given
    // up.
    KRLib::Ref<KRUi::Frame> frame = std::move(frame_);
    frame->close();
}

bool HeadlessEditor::implSize(int& w, int& h) {
    w = Width;
    h = Height;
    return true;
}

void* HeadlessEditor::wnd() const { return frame_ ? frame_->windowHandle() : nullptr; }

} // namespace QX
