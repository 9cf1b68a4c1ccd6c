#pragma once
// The region map's transfer handler. While a drag of waves, wave matrices,
// regions or audio files moves over the map it lays the dropped sounds out
// where they would go (by root key from the key under the pointer, side by
// side with Option flipping the fixed option, as velocity layers with
// Command, up to the key under the pointer with Shift) and the map paints
// that; a single sound over a region would give that region its sound. The
// drop makes the regions, asks whether a sliced wave is laid out slice by
// slice, remaps them through the automatic-mapping dialog when the option
// says so, and adds them to the current group: one undo step. Out of the
// map (the clipboard) go the selected regions. Main thread only.
#include "editor/mapping/mapview.h"
#include "editor/transfer/maploader.h"
#include "editor/transfer/selectionlisttransferhandler.h"
#include "ui/transferhandler.h"

#include <memory>

namespace QX::Ui {

class RegionEditor::MappingHandler : public KRUi::TransferHandler {
public:
    explicit MappingHandler(MapView& view);
    ~MappingHandler() override;

    KRUi::Transfer supports(KRUi::TransferSupport& d) const override;
    // Lays the sounds out again; the action chosen when the drag entered.
    KRUi::Transfer update(KRUi::TransferSupport& d) const override;
    KRUi::Transfer import(KRUi::TransferSupport& d) const override;
    // After every drop and when the drag leaves: the options the drag's
    // keys changed are back.
    void imported(KRUi::TransferSupport& d, KRUi::Transfer action) const override;
    std::unique_ptr<KRUi::Transferable> create(KRUi::Component* c) const override;
    void exported(KRUi::TransferSupport& d, KRUi::Transfer action) const override;

private:
    void layout(KRUi::TransferSupport& d) const;
    // The drop itself, which leaves the drop state empty.
    KRUi::Transfer take(KRUi::TransferSupport& d) const;
    // Sources whose files carry no root take the one their names give.

    MapView& view_;
    SlotEditor& slot_;
    std::unique_ptr<MapLoader> loader_;
    KRLib::Ref<SelectionListTransferHandler<QX::Region>> regions_;
};

} // namespace QX::Ui
