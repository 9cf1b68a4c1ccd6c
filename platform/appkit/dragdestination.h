#pragma once
// Drags over windows, as the window system runs them: the dragging
// information a destination view is handed, and the views a dragging
// session's pointer reaches.
//   NSDraggingInfo  draggingSourceOperationMask -> NSUInteger;
//                   draggingPasteboard -> id; draggingLocation -> NSPoint
//                   (window base coordinates); draggingDestinationWindow -> id
//   A destination view implements any of draggingEntered:(id info) ->
//   NSUInteger, draggingUpdated:(id info) -> NSUInteger, draggingExited:(id
//   info) and performDragOperation:(id info) -> BOOL. A view takes part when
//   it registered for a dragged type that the drag's pasteboard holds; a view
//   without draggingUpdated: keeps the answer of its draggingEntered:.
// Main thread only.
#include "platform/appkit/appkit_impl.h"
#include "platform/pasteboard/dragging.h"

#include <memory>
#include <vector>

Class NSDraggingInfoClass();

namespace appkit {

// A new dragging information object (autoreleased).
id makeDraggingInfo(dragging::DraggingInfo const& info, id window);

// The view that receives a drag at a point of the window (base
// coordinates): the view under the point, or the nearest of its superviews,
// that registered for one of the pasteboard's types; null when none did.
id dragDestinationView(id window, NSPoint windowPoint, id pasteboard);

// A view as the destination of a dragging session. The session's locations
// are window base coordinates.
class ViewDraggingDestination : public dragging::DraggingDestination {
public:
    explicit ViewDraggingDestination(id view) : view_(view) {}
    id view() const { return view_.get(); }
    // The operation the view answered last (entered or updated).
    NSUInteger lastOperation() const { return last_; }

    NSUInteger draggingEntered(dragging::DraggingInfo const& info) override;
    NSUInteger draggingUpdated(dragging::DraggingInfo const& info) override;
    void draggingExited(dragging::DraggingInfo const& info) override;
    BOOL performDragOperation(dragging::DraggingInfo const& info) override;

private:
    Strong view_;
    NSUInteger last_ = 0;
};

// The destinations one drag reached, one per view. The session may point
// at one until it ends, so they are kept until then.
class DraggingDestinations {
public:
    ViewDraggingDestination* destinationFor(id view);
    bool empty() const { return all_.empty(); }
    void clear() { all_.clear(); }

private:
    std::vector<std::unique_ptr<ViewDraggingDestination>> all_;
};

} // namespace appkit
