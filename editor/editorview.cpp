#include "editor/editorview.h"

#include "foundation/filename.h"
#include "sampler/quillo.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/styledpanel.h"

#include <algorithm>
#include <string>

namespace QX::Ui {

namespace {

// The window's content until the sampler's own panels stand: the product's
// name and version on the skin's ground, at the smallest editor size.
class EditorFrame : public KRUi::Frame {
public:
    static constexpr KRUi::Point MinimalSize{1024, 768};

    explicit EditorFrame(KRLib::ProductInfo const& product) {
        body_ = KRLib::make_ref<KRUi::StyledPanel>(KRLib::make_ref<KRUi::FlowLayout>(), KRUi::ResizeBoth,
                                                   std::initializer_list<std::string>{"editor"});
        std::string const title = product.name + " " + std::to_string(product.major) + "." +
                                  std::to_string(product.minor) + "." + std::to_string(product.patch);
        auto label = KRLib::make_ref<KRUi::Label>(title);
        body_->addChild(label);
        addChild(body_);
    }
    KRUi::Point minimalSize() const override {
        KRUi::Point const own = KRUi::Frame::minimalSize();
        return {std::max(own.x, MinimalSize.x), std::max(own.y, MinimalSize.y)};
    }

protected:
    void onSizeChanged() override { body_->area(KRUi::Rect(KRUi::Point(), area().size()), true, true); }

private:
    KRLib::Ref<KRUi::StyledPanel> body_;
};

KRLib::FS::Paths skinFolders(Quillo const& q) {
    KRLib::FS::Paths paths;
    paths.append(KRLib::FS::Path(q.appDir.str()).add("skins").str());
    if (!q.installDir.empty()) paths.append(KRLib::FS::Path(q.installDir.str()).add("skins").str());
    return paths;
}

} // namespace

EditorView::EditorView(Quillo& instance)
    : SkinnedUi(&instance, instance.settings->knobMode, skinFolders(instance), "default.skin", true),
      instance_(instance) {
    if (!instance.settings->skin.empty() && instance.settings->skin != defaultSkinName())
        skin(instance.settings->skin);
}

KRLib::Ref<KRUi::Frame> EditorView::createFrame() {
    auto f = KRLib::make_ref<EditorFrame>(instance_.product());
    applySkin(f.get(), false);
    return f;
}

} // namespace QX::Ui
