#pragma once
// What is dropped on the program slot column. Program slots dragged by
// their strips move between the views of the current performance (copied
// with the primary modifier, deeply from elsewhere), each drop one undo
// step. Files dropped on the column's free area become a new slot: playing
// the dropped program, or a fresh program whose first group maps the
// dropped waves and matrices over the keys. Files dropped on a view give
// its slot the program or select the wave matrix or wave; those dropped on
// a sub-panel without a handler of its own select what they brought.
// Main thread only.
#include "editor/slots/slotpanel.h"
#include "editor/transfer/globaltransferhandler.h"
#include "editor/transfer/selectionlisttransferhandler.h"

#include <cstdint>
#include <memory>

namespace QX::Ui {

class SlotPanel::SlotTransferHandler : public SelectionListTransferHandler<QX::ProgramSlot, Editor::SlotSelection> {
public:
    using Base = SelectionListTransferHandler<QX::ProgramSlot, Editor::SlotSelection>;

    // The strips' handler (inView) starts drags and takes drops before the
    // view's slot; the column's takes them where they fall between views.
    SlotTransferHandler(Editor& editor, bool inView);

    // Move while a carried slot is in the current performance and moving
    // is allowed, else copy; none without a target or slots.
    KRUi::Transfer update(KRUi::TransferSupport& d) const override;
    KRUi::Transfer supports(KRUi::TransferSupport& d) const override { return update(d); }
    KRUi::Transfer import(KRUi::TransferSupport& d) const override;
    // The selected slot, from a strip, while the performance has two slots.
    std::unique_ptr<KRUi::Transferable> create(KRUi::Component* c) const override;
    // Hides the dragged view while the drag lasts; with the primary
    // modifier held only a copy is offered.
    void source(KRUi::TransferSupport& d) const override;
    void exported(KRUi::TransferSupport& d, KRUi::Transfer action) const override;
    // The insertion position in the current performance's slots, npos for
    // a place that takes no slots.
    std::uint64_t index(KRUi::TransferSupport const& d, bool remap) const override;

    bool inView() const noexcept { return inView_; }

private:
    bool inView_;
    // The view hidden while its strip is dragged.
    mutable KRLib::Ref<KRUi::Component> hidden_;
};

// The handlers of file drops; each takes programs, wave matrices and waves.
// The column's makes a new slot; the view's assigns or selects; the
// sub-panels' (bound to the view) selects.
KRLib::Ref<GlobalTransferHandler> slot_panel_drop(SlotPanel& panel);
KRLib::Ref<GlobalTransferHandler> slot_view_drop(SlotPanel::SlotView& view);
KRLib::Ref<GlobalTransferHandler> slot_pane_drop(SlotPanel::SlotView& view);

} // namespace QX::Ui
