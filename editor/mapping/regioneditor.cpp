#include "editor/mapping/regioneditor.h"

#include "editor/core/sloteditor.h"
#include "editor/mapping/mapview.h"
#include "sampler/settings.h"

#include <utility>

namespace QX::Ui {

namespace {

constexpr KRUi::StyleFlags RegionEditorScrolling =
    KRUi::ScrollPane::HorizontalFlag | KRUi::ScrollPane::VerticalFlag | KRUi::ScrollPane::ThrowFlag;

} // namespace

RegionEditor::RegionEditor(SlotEditor& slot, Preview const* preview)
    : ZoomScrollPane(KRUi::Tag{}, KRLib::make_ref<MapView>(slot, preview), RegionEditorScrolling) {
    view_ = dynamic_cast<MapView*>(component());
    bind(*view_);
    styleclass(StyleClass);
    settings_ = slot.events().add([this](Editor::Event const& e) {
        if (e.code != Editor::EditChange || e.state != Editor::State::Settings) return;
        bool const on = bool(view_->slot().settings().autoRemapOnDrop);
        if (view_->current.automap == on) return;
        // A drag under way gives its options back at its end: this one too.
        view_->current.automap = view_->backup.automap = on;
        view_->notifications.notify();
    });
}

RegionEditor::~RegionEditor() = default;

bool RegionEditor::allGroups() const { return view_->allGroups; }

void RegionEditor::allGroups(bool on) {
    if (view_->allGroups == on) return;
    view_->allGroups = on;
    view_->invalid();
}

bool RegionEditor::grid() const { return view_->grid; }

void RegionEditor::grid(bool on) {
    if (view_->grid == on) return;
    view_->grid = on;
    view_->invalid();
}

bool RegionEditor::fixed() const { return view_->current.fixed; }
void RegionEditor::fixed(bool on) { view_->current.fixed = on; }
bool RegionEditor::velocity() const { return view_->current.velocity; }
void RegionEditor::velocity(bool on) { view_->current.velocity = on; }
bool RegionEditor::inverse() const { return view_->current.inverse; }
void RegionEditor::inverse(bool on) { view_->current.inverse = on; }
bool RegionEditor::automap() const { return view_->current.automap; }

void RegionEditor::automap(bool on) {
    bool const was = std::exchange(view_->current.automap, on);
    QX::Settings& settings = view_->slot().settings();
    if (bool(settings.autoRemapOnDrop) != on) {
        settings.autoRemapOnDrop = on;
        // The maps of the other slots' panels show and drop by it too.
        view_->slot().notify(Editor::State::Settings, Editor::EditChange);
    }
    // What shows the option reads it again, the switch that set it too: it
    // then hears the next change made elsewhere.
    if (was != on) view_->notifications.notify();
}

KRLib::Notifications<>& RegionEditor::notifications() const { return view_->notifications; }

} // namespace QX::Ui
