#include "editor/mapping/regioneditor.h"

#include "editor/core/sloteditor.h"
#include "editor/mapping/mapview.h"
#include "sampler/settings.h"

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
    view_->current.automap = on;
    view_->slot().settings().autoRemapOnDrop = on;
}

KRLib::Notifications<>& RegionEditor::notifications() const { return view_->notifications; }

} // namespace QX::Ui
