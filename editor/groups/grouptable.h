#pragma once
// The table model behind the group list: one row per group of the edited
// program, seventeen columns of its play settings (mute, solo, name,
// volume, pan, transposition, tuning, sound, colour, key tracking, play,
// polyphony and transposer modes, note priority, choke group, output and
// quality). Each cell is edited in place by its column's widget, which
// shows the active group and writes every selected group in one undo step
// per gesture; mute and solo are playing state outside the history. Main
// thread only.
#include "editor/core/edittablemodel.h"
#include "editor/groups/grouplist.h"
#include "editor/mapping/regiontablecolumns.h"
#include "editor/widgets/valuemenus.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "sampler/group.h"
#include "sampler/soloable.h"
#include "ui/button.h"
#include "ui/colorswatch.h"

#include <memory>
#include <ostream>

namespace QX::Ui {

// A sound-parameter set as a cell shows it: its name, "<none>" for none.
struct SoundParamsCell {
    QX::SoundParams const* sound = nullptr;
    bool operator==(SoundParamsCell const&) const = default;
    bool operator<(SoundParamsCell const& o) const;
    friend std::ostream& operator<<(std::ostream& out, SoundParamsCell const& c);
};

class GroupList::GroupModel : public SlotEditTableModel<GroupRef, SlotEditor::GroupSelection> {
public:
    using Base = SlotEditTableModel<GroupRef, SlotEditor::GroupSelection>;
    class SoundParamModel;
    class SoundParamSelection;

    enum Columns : unsigned long {
        Mute, Solo, Name, Volume, Pan, Shift, Tune, Sound, Colour, KeyTracking, PlayMode, PolyMode, Engine,
        Priority, Choke, Output, Quality, Count
    };

    explicit GroupModel(SlotEditor& editor);
    ~GroupModel() override;

    bool editable(KRUi::Cell cell) const override;
    bool shouldEdit(KRUi::Table& table, KRUi::Cell cell, KRUi::ButtonState const& b) const override;
    KRLib::Ref<KRUi::Component> editorComponent(KRUi::Table& table, KRUi::Value const& v, KRUi::Cell cell,
                                                bool editing) override;
    KRLib::Ref<KRUi::Component> prepare(KRUi::Table& table, KRLib::Ref<KRUi::Component> widget) override;

    SlotEditor& slot() const noexcept { return slot_; }

private:
    SlotEditor& slot_;
    KRLib::Ref<KRUi::Button> solo_, mute_;
    KRLib::Ref<KRUi::ColorSwatch> colour_;
    std::unique_ptr<RendererStyle> renderers_;
};

// No sound, then the program's sound-parameter sets.
class GroupList::GroupModel::SoundParamModel : public ChoiceListModel {
public:
    explicit SoundParamModel(SlotEditor& editor) : editor_(editor) {}
    KRUi::Value value(KRUi::Row row) const override;
    KRUi::Row rows() const override { return KRUi::Row(editor_.program().sounds.size() + 1); }

private:
    SlotEditor& editor_;
};

// The row of the active group's set (0 when the program lacks it, none
// without an active group); a choice gives the active group that row's set.
class GroupList::GroupModel::SoundParamSelection : public KRUi::AbstractListSelectionModel {
public:
    explicit SoundParamSelection(SlotEditor& editor) : editor_(editor) {}
    KRUi::Row lastSelected() const override;
    KRUi::Row lowSelected() const override { return lastSelected(); }
    KRUi::Row highSelected() const override { return lastSelected(); }
    bool isSelected(KRUi::Row row) const override { return row != KRUi::NoRow && row == lastSelected(); }
    void select(KRUi::Row row, Select op) override;

private:
    SlotEditor& editor_;
};

} // namespace QX::Ui
