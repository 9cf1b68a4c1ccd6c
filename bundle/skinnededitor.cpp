/*
 * Gives a sampler instance an editor whose window is drawn by a skinned view. Once the factory is
 * installed, each call of it makes an editor object, which creates its view at once and keeps it
 * until destroyed. Opening copies size and parent window into the view, and the remaining window,
 * key and parameter calls are passed straight on. The view builds its frame on request, and the
 * saved view state travels through the editor in both directions.
 */
#include "bundle/skinnededitor.h"

#include "foundation/filename.h"
#include "plugin/uikit/skinnedui.h"
#include "sampler/instanceeditor.h"
#include "sampler/quillo.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/styledpanel.h"

#include <algorithm>
#include <string>

namespace QX {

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
    // Takes the larger value per axis: a content minimum of 1200 x 600 gives 1200 x 768.
    KRUi::Point minimalSize() const override {
        KRUi::Point const own = KRUi::Frame::minimalSize();
        return {std::max(own.x, MinimalSize.x), std::max(own.y, MinimalSize.y)};
    }

protected:
    // The rectangle starts at the origin, not at the frame's own position, because the body is
    // placed inside the frame.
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

class SkinnedView final : public ZEZuvu::Uix::SkinnedUi {
public:
    // The base starts on the default skin, so a second skin is loaded only if the settings name a
    // different one. The product is held by reference and has to outlive the view.
    explicit SkinnedView(Quillo& q)
        : SkinnedUi(&q, q.settings->knobMode, skinFolders(q), "default.skin", true), product_(q.product()) {
        if (!q.settings->skin.empty() && q.settings->skin != defaultSkinName()) skin(q.settings->skin);
    }
    KRLib::Ref<KRUi::Frame> createFrame() override {
        auto f = KRLib::make_ref<EditorFrame>(product_);
        applySkin(f.get(), false);
        return f;
    }
    // The view keeps no reference of its own to the frame it handed out, so there is nothing to
    // drop here.
    void destroyFrame() override {}

private:
    KRLib::ProductInfo const& product_;
};

// The instance's editor object, its view made by the skinned editor.
class SkinnedInstanceEditor final : public InstanceEditor {
public:
    explicit SkinnedInstanceEditor(Quillo& q) : InstanceEditor(q), ui_(KRLib::make_ref<SkinnedView>(q)) {}
    // Closing has to happen here, while the view still exists: the member is gone by the time the
    // base destructor runs.
    ~SkinnedInstanceEditor() override {
        if (ui_->frame) implClose();
    }

    // The view works from its own copies of size and parent, so they are set before it opens. It
    // is marked open and notified only after the window call has returned.
    void implOpen(void* parent, bool flag) override {
        ui_->width = width;
        ui_->height = height;
        ui_->hostWindow = parent;
        ui_->implOpen(parent, flag);
        ui_->open = true;
        ui_->onUiOpen();
    }
    // The reverse of opening: the view hears of the close before its window is taken down.
    // Clearing the flag first means a repeated close sends no second notification.
    void implClose() override {
        if (ui_->open) {
            ui_->open = false;
            ui_->onUiClose();
        }
        ui_->implClose();
        ui_->hostWindow = nullptr;
    }
    bool implSize(int& w, int& h) override { return ui_->implSize(w, h); }
    bool implCheckSize(int& w, int& h) override { return ui_->implCheckSize(w, h); }
    bool implResize(int w, int h) override { return ui_->implResize(w, h); }
    void* wnd() const override { return ui_->wnd(); }
    double dpiScale() const override { return ui_->dpiScale(); }
    bool onKeyDown(std::any const& key) const override { return ui_->onKeyDown(key); }
    bool onKeyUp(std::any const& key) const override { return ui_->onKeyUp(key); }
    void onParameterSetFromHost(int index) override { ui_->onParameterSetFromHost(index); }

    // The stored bytes are refreshed first; otherwise the copy would show the view as it was at
    // the last update.
    std::vector<std::uint8_t> storeViewState() const override {
        ui_->updateState();
        return ui_->state;
    }
    // The editor's copy is taken before the move, which leaves the argument without its contents.
    void loadViewState(std::vector<std::uint8_t> state) override {
        viewState = state;
        ui_->state = std::move(state);
    }

private:
    KRLib::Ref<SkinnedView> ui_;
};

} // namespace

void installSkinnedEditor() {
    InstanceEditor::installFactory(
        [](Quillo& q) -> KRLib::Ref<InstanceEditor> { return KRLib::make_ref<SkinnedInstanceEditor>(q); });
}

} // namespace QX
