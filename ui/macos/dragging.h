#pragma once
// Native drag and drop: dragging out of a component (DragSupport::drag,
// transferhandler.h) and the transfer description of a drag coming in.
// Main thread only.
#include "ui/macos/pasteboard.h"
#include "ui/transfer.h"

#include "platform/pasteboard/dragging.h"

namespace KRUi {

// The description the view makes for a drag entering it: the actions the
// source allows and the data of the dragging pasteboard; the frame and the
// drop handler fill in the rest.
class MacDragTransferSupport : public TransferSupport {
public:
    MacDragTransferSupport(TransferMode mode, dragging::DraggingInfo const& info);
    static Transfers actions_of(NSUInteger operationMask);

private:
    ConvertingTransferable<MacTransferable> data_;
};

// The runtime class of the dragging sources.
Class MacDragSourceClass();

} // namespace KRUi
