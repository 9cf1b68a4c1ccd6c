#pragma once
// The wave list of a program slot's editor: a table of every wave of the
// bank (the wave table model) that shows and drives the slot editor's wave
// selection and deletes the selected waves on the forward Delete key and
// on a cut, which also puts them on the clipboard. Rows dragged within the
// list reorder the bank's waves, waves dragged from
// another instance's list arrive as copies, dropped wave files join the
// bank and may take the place of the wave of the row they land on, and
// dragged waves leave as their files, with a Standard MIDI File of slice
// notes for every sliced one. Every drop is one undo step. Main thread only.
#include "editor/core/sloteditor.h"
#include "editor/transfer/maploader.h"
#include "editor/transfer/selectionlisttransferhandler.h"
#include "foundation/log.h"
#include "sampler/droplayout.h"
#include "ui/scrollpane.h"
#include "ui/table.h"

#include <memory>

namespace QX::Ui {

class WaveList : public KRUi::ScrollPane {
public:
    class WaveModel;
    class WaveListTransferHandler;

    explicit WaveList(SlotEditor& editor);
    ~WaveList() override;

    KRUi::Table& table() const;
    WaveModel& model() const;
    // "Wave List": the list's own log, which its table's edit timer writes.
    static KRLib::Logger& logger();
};

class WaveList::WaveListTransferHandler final
    : public SelectionListTransferHandler<QX::Wave, SlotEditor::WaveSelection> {
public:
    using Base = SelectionListTransferHandler<QX::Wave, SlotEditor::WaveSelection>;

    explicit WaveListTransferHandler(SlotEditor& editor);

    // Waves of the editor's lists as the base takes them; otherwise what
    // the map loader can load (wave files, or waves and wave matrices of
    // another list), which is kept while the drag stays over the table.
    KRUi::Transfer supports(KRUi::TransferSupport& d) const override;
    KRUi::Transfer update(KRUi::TransferSupport& d) const override;
    KRUi::Transfer import(KRUi::TransferSupport& d) const override;
    void imported(KRUi::TransferSupport& d, KRUi::Transfer action) const override;
    std::unique_ptr<KRUi::Transferable> create(KRUi::Component* c) const override;

protected:
    // A cut deletes the waves as the Delete key does: the regions and cells
    // that played them play no wave, so none plays a wave the bank no
    // longer lists, and the one undo step gives both back.
    void cut(Items const& gone) const override;

private:
    static bool items(KRUi::TransferSupport const& d);
    void forget() const;
    // Lets the first loaded wave take the target wave's place in every
    // mapping and in the bank, as the user's setting allows.
    void replace(KRLib::Ref<QX::Wave> const& target, RegionRef const& loaded) const;

    SlotEditor& slot_;
    mutable MapLoader loader_;
    mutable QX::MapSources pending_;
};

} // namespace QX::Ui
