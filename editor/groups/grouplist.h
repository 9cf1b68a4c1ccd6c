#pragma once
// The table of the edited program's groups: one row per group, edited cell
// by cell through the group table model, its rows selected together with
// the slot editor's group selection. Groups dragged onto it reorder, copy
// in from other programs or instances, or move with Option; regions dropped
// on a group row are copied into that group, or moved when they are the
// slot editor's own selected regions. Dragging groups out also offers one
// MIDI file per sliced wave of the current group. Delete removes the
// selected groups. Every drop is one undo step. Main thread only.
#include "editor/core/sloteditor.h"
#include "editor/transfer/selectionlisttransferhandler.h"
#include "foundation/log.h"
#include "ui/scrollpane.h"
#include "ui/table.h"

#include <memory>

namespace QX::Ui {

class GroupList : public KRUi::ScrollPane {
public:
    class GroupModel;
    class GroupListTransferHandler;

    explicit GroupList(SlotEditor& editor);
    ~GroupList() override;

    KRUi::Table& table() const noexcept { return *table_; }
    std::shared_ptr<GroupModel> const& model() const noexcept { return model_; }

private:
    GroupList(SlotEditor& editor, std::shared_ptr<GroupModel> model);

    std::shared_ptr<GroupModel> model_;
    KRLib::Ref<KRUi::Table> table_;
};

// Regions dropped on a group row join that group at its end: copies, or
// the slot editor's own selected regions moved there (copied with
// Command). Dragging out offers the slices of the current group's sliced
// waves as MIDI files.
class GroupList::GroupListTransferHandler : public KRUi::TransferHandler {
public:
    explicit GroupListTransferHandler(SlotEditor& editor);
    ~GroupListTransferHandler() override;

    KRUi::Transfer supports(KRUi::TransferSupport& d) const override;
    KRUi::Transfer update(KRUi::TransferSupport& d) const override { return supports(d); }
    KRUi::Transfer import(KRUi::TransferSupport& d) const override;
    std::unique_ptr<KRUi::Transferable> create(KRUi::Component* c) const override;

private:
    SlotEditor& editor_;
    KRLib::Ref<SelectionListTransferHandler<QX::Region, SlotEditor::RegionSelection>> regions_;
};

// The logger of the group list and its table model.
KRLib::Logger& group_list_logger();

} // namespace QX::Ui
