#include "sampler/instanceeditor.h"

#include "sampler/quillo.h"

#include <atomic>

namespace QX {

namespace {
std::atomic<InstanceEditor::Factory>& editorFactory() {
    static std::atomic<InstanceEditor::Factory> f{nullptr};
    return f;
}
} // namespace

InstanceEditor::InstanceEditor(Quillo& q) : ZEZuvu::PluginEditor(&q, ZEZuvu::KnobMode::Host), instance(q) {}

void InstanceEditor::beginProgress(std::string const& title) { logger_.info("{}", title); }

void InstanceEditor::progress(std::string const& text, double fraction) {
    logger_.debug("{} {}%", text, int(fraction * 100));
}

void InstanceEditor::endProgress() { logger_.debug("done"); }

void InstanceEditor::installFactory(Factory factory) { editorFactory().store(factory); }

KRLib::Ref<InstanceEditor> InstanceEditor::make(Quillo& q) {
    if (Factory f = editorFactory().load()) return f(q);
    return KRLib::make_ref<HeadlessEditor>(q);
}

} // namespace QX
