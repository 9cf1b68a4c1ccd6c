#pragma once
// The base of the transfer handlers of the editor's tables and lists: the
// drag image of the rows under the pointer, and the model row a drop or a
// paste lands on.
#include "ui/transferhandler.h"

#include <cstdint>

namespace QX::Ui {

class TableTransferHandler : public KRUi::TransferHandler {
public:
    static constexpr std::uint64_t npos = ~std::uint64_t(0);

    // Gives a drag the picture of the component's drag area at the pointer.
    void source(KRUi::TransferSupport& d) const override;
    // The model row of a drop (the row count below the last row) or of a
    // paste (the last selected row, else the row count); npos for a drag
    // over no row or a target that is neither a table nor a list.
    virtual std::uint64_t index(KRUi::TransferSupport const& d, bool remap) const;
};

} // namespace QX::Ui
