#pragma once
// Drag and drop and the clipboard of the wave matrix grid. Cells, waves
// and audio files dropped on a cell fill that cell with the first of them;
// dropped beside a row they fill the row from the left, below a column
// the column from the bottom, the matrix first growing to as many columns
// (rows) as there are items; a paste fills the current cell. Each drop is
// one undo step. Out of the grid go the selected cells, the current cell's
// wave and the matrix itself; a drag out never takes anything away. Main
// thread only.
#include "editor/matrix/matrixviewimpl.h"
#include "editor/transfer/globaltransferhandler.h"
#include "editor/transfer/selectionlistflavour.h"

#include <memory>
#include <vector>

namespace QX::Ui {

class MatrixView::Impl::MatrixTransferHandler : public GlobalTransferHandler {
public:
    explicit MatrixTransferHandler(MatrixView::Impl& view);
    ~MatrixTransferHandler() override;

    KRUi::Transfer supports(KRUi::TransferSupport& d) const override;
    KRUi::Transfer update(KRUi::TransferSupport& d) const override;
    KRUi::Transfer import(KRUi::TransferSupport& d) const override;
    // The drop highlight goes when the drag leaves or drops.
    void imported(KRUi::TransferSupport& d, KRUi::Transfer action) const override;
    std::unique_ptr<KRUi::Transferable> create(KRUi::Component* c) const override;

private:
    // The cells the items go into, in filling order; growing the matrix
    // first when they fill a row or a column.
    std::vector<QX::Mapping*> targets(KRUi::TransferSupport const& d, std::size_t items) const;
    void placeWaves(KRUi::TransferSupport const& d, std::vector<QX::Wave*> const& waves) const;
    void placeCells(KRUi::TransferSupport const& d, std::vector<QX::Mapping*> const& cells) const;
    // The wave as this bank holds it: itself, or a copy that joins the bank.
    KRLib::Ref<QX::Wave> own(QX::Wave& wave, ForeignCopies& copies) const;
    void assign(QX::Mapping& cell, QX::Mapping next) const;

    // The base's own Impl is no view: the view's type is named in full.
    MatrixView::Impl& view_;
};

} // namespace QX::Ui
