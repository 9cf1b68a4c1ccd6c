#pragma once
// The trigger conditions of the groups selected in a program slot: whether
// they are in force, the round-robin counter source, the note-on sequence,
// the random window, the modulation-source window, the tempo window and
// the six keys of the key switch. Every control shows the active group's
// value and writes every selected group; a group without conditions gets a
// default record as soon as a value is written to it, and "Remove" deletes
// the records of all selected groups. All but "Enabled" work only while the
// active group's conditions are enabled. One undo step per gesture. Main
// thread only.
#include "editor/core/sloteditor.h"
#include "editor/core/valuebinding.h"
#include "sampler/group.h"
#include "ui/panel.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace QX::Ui {

class KeySwitchEditor : public KRUi::Panel, public WidgetController<QX::KeySwitch, Editor> {
public:
    explicit KeySwitchEditor(SlotEditor& editor);
    ~KeySwitchEditor() override;

    // The record read in place of a missing one; never written.
    static QX::KeySwitch const& dummy_switch();

private:
    void remove();
    // The gestures of a control, as the controller's transactions; one that
    // leaves the selected groups' conditions as they were takes back what
    // it recorded, since records have no equality that the snapshot could
    // drop an unchanged one by.
    template <class W>
    KRLib::Ref<W> watch(KRLib::Ref<W> widget);
    void onEdit(KRUi::WidgetEvent const& e);
    bool unchanged() const;

    SlotEditor& slot_;
    std::unique_ptr<ChangeBinding<std::function<bool()>, bool>> enabling_;
    // The selected groups and copies of their records as the open gesture
    // found them, and the count of actions recorded before it opened.
    std::vector<std::pair<QX::GroupRef, KRLib::copy_ptr<QX::KeySwitch>>> before_;
    std::size_t mark_ = 0;
    std::vector<KRLib::notification_registration> watching_;
};

} // namespace QX::Ui
