/*
 * Joins the instance's editor to a view that the host opens and closes many times. Most host calls
 * pass straight to view_, while opening and closing also register and remove the file choosers'
 * places. Settings events update the plug-in first and the window only if it is open. A view state
 * is first stored by loadViewState and shown later by applyViewState.
 */
#include "editor/ui.h"

#include "editor/editorview.h"
#include "editor/previewstrip.h"
#include "editor/core/snapshots.h"
#include "editor/curves/modcurveeditor.h"
#include "editor/effects/fxeditor.h"
#include "editor/setup/setuppanel.h"
#include "editor/slots/slotpanel.h"
#include "editor/window/midieditor.h"
#include "sampler/quillo.h"
#include "sampler/settings.h"
#include "ui/fileselector.h"

#include <mutex>
#include <utility>

namespace QX::Ui {

// Members are built in the order the class declares them: parts_ is given midi_, size_ and the
// address of preview_, and view_ is made from parts_, so those declarations must keep their order.
Ui::Ui(Quillo& instance)
    : InstanceEditor(instance), Editor(instance), presets_(instance), midi_(*this),
      preview_(*this, instance.settings->autoplayWavesInBrowser), parts_{*this, midi_, size_, {}, {}, &preview_},
      view_(KRLib::make_ref<EditorView>(instance, parts_)) {
    helpers(Helpers{&preview_, &presets_, &midi_});
    settings_ = events().add([this](Editor::Event const& e) {
        if (e.code == EditChange && e.state == State::Settings) onSettingsChanged();
    });
    // A fresh instance plays at once: a default program in a slot of a
    // default performance. A restored state replaces them.
    if (bool(instance.settings->autoCreateSoundItems)) load(QX::Bank(), true, true);
}

QXFrame* Ui::window() const { return view_->window(); }

// A new UI size or "uiSize" resizes an open window; the tooltips follow
// the settings either way.
void Ui::onSettingsChanged() {
    Plugin& p = Editor::plugin();
    QX::Settings& s = settings();
    // Curves are compared by value, so an equal curve in another object does not take the lock.
    // Settings without a curve leave the plug-in's as it is.
    if (s.velocityCurve && (!p.velocityCurve || !(*s.velocityCurve == *p.velocityCurve))) {
        // The render thread reads the curve.
        std::lock_guard lock(p.processLock);
        p.velocityCurve = s.velocityCurve;
    }
    if (p.quality.value() != s.quality.value()) p.quality = s.quality;
    QXFrame* w = window();
    // What stands above applies with the window closed too; the rest needs an open one.
    if (!w || !view_->open) return;
    KRUi::Point const wanted = view_->implSize();
    // The size setting is compared as well as the points, so a change of it resizes the view even
    // where both sizes come out equal.
    if (wanted != view_->size() || size_.value() != shownSize_) {
        shownSize_ = size_.value();
        view_->resize(wanted);
    }
    w->enableTooltips(bool(settings().enableTooltips));
}

Ui::~Ui() {
    if (view_->frame) implClose();
    // The helpers point at members that are destroyed before the Editor base, so the base must let
    // go of them here.
    helpers(Helpers{});
}

void Ui::implOpen(void* parent, bool flag) {
    view_->width = width;
    view_->height = height;
    view_->hostWindow = parent;
    view_->implOpen(parent, flag);
    // Set only once the view has opened: if implOpen throws, onSettingsChanged still treats the
    // window as closed.
    view_->open = true;
    // The file choosers offer the places of the settings, as they are when
    // a chooser opens.
    if (!places_)
        places_ = KRUi::FileSelector::addPlaces([this] {
            std::vector<KRUi::FileSelector::Place> out;
            for (auto const& p : settings().places)
                if (p) out.push_back({p->name(), p->path()});
            return out;
        });
    view_->onUiOpen();
}

void Ui::implClose() {
    // The exchange zeroes places_, so a second close removes nothing and the next open registers
    // the places again.
    if (places_) KRUi::FileSelector::removePlaces(std::exchange(places_, 0));
    if (view_->open) {
        // Cleared before onUiClose, so a settings change raised during it no longer resizes the
        // window.
        view_->open = false;
        view_->onUiClose();
    }
    // Runs even where open was never set, so a view that failed halfway through opening is taken
    // down too.
    view_->implClose();
    view_->hostWindow = nullptr;
}

bool Ui::implSize(int& w, int& h) { return view_->implSize(w, h); }
bool Ui::implCheckSize(int& w, int& h) { return view_->implCheckSize(w, h); }
bool Ui::implResize(int w, int h) { return view_->implResize(w, h); }
void* Ui::wnd() const { return view_->wnd(); }
double Ui::dpiScale() const { return view_->dpiScale(); }
bool Ui::onKeyDown(std::any const& key) const { return view_->onKeyDown(key); }
bool Ui::onKeyUp(std::any const& key) const { return view_->onKeyUp(key); }
void Ui::onParameterSetFromHost(int index) { view_->onParameterSetFromHost(index); }

std::vector<std::uint8_t> Ui::storeViewState() const {
    view_->updateState();
    return view_->state;
}

void Ui::loadViewState(std::vector<std::uint8_t> state) {
    // Copied before the move below; the other way round viewState would receive a moved-from
    // vector.
    viewState = state;
    view_->state = std::move(state);
}

void Ui::applyViewState() {
    if (!view_->frame || !view_->frame->isOpen()) return;
    // As at opening: a view state that cannot be applied costs the view
    // state, never the window or the bank just loaded.
    try {
        view_->applyState();
    } catch (...) {
        onException();
    }
}

Ui* Ui::find(KRUi::Component const& component) {
    WindowParts* const parts = window_parts(component);
    return parts ? dynamic_cast<Ui*>(&parts->editor) : nullptr;
}

void install_editor() {
    install_snapshots();
    install_curve_editors();
    install_effect_slots();
    set_wave_strip_factory(&make_preview_strip);
    slot_area_factory([](WindowParts& parts) -> KRLib::Ref<KRUi::Component> { return KRLib::make_ref<SlotPanel>(parts.editor, parts.preview); });
    // The reference cast throws std::bad_cast for an Editor that is not a Ui.
    install_setup_page([](Editor& e) -> ZEZuvu::Uix::SkinnedUi& { return dynamic_cast<Ui&>(e).view(); });
    InstanceEditor::installFactory(
        [](Quillo& instance) -> KRLib::Ref<InstanceEditor> { return KRLib::make_ref<Ui>(instance); });
}

} // namespace QX::Ui
