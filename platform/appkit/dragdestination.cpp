// Dragging information objects and the views that take drags.
#include "platform/appkit/dragdestination.h"
#include "platform/appkit/window_impl.h"

namespace appkit {
namespace {

// What the getters of a dragging information object read. The class has no setters;
// makeDraggingInfo fills the state in right after creating the object.
struct DraggingInfoState {
    NSUInteger mask = 0;
    Strong pasteboard;
    NSPoint location{0, 0};
    id window = nullptr; // not retained: the drag is over it
};
StateSlot<DraggingInfoState> draggingInfoState;

Class makeDraggingInfoClass() {
    Class cls = objc_allocateClassPair(NSObjectClass(), "NSDraggingInfo", 0);
    draggingInfoState.add(cls, "_qxNSDraggingInfo");
    addMethod(cls, "draggingSourceOperationMask", +[](id self, SEL) -> NSUInteger { return draggingInfoState(self).mask; });
    addMethod(cls, "draggingPasteboard", +[](id self, SEL) -> id { return draggingInfoState(self).pasteboard.get(); });
    addMethod(cls, "draggingLocation", +[](id self, SEL) -> NSPoint { return draggingInfoState(self).location; });
    addMethod(cls, "draggingDestinationWindow", +[](id self, SEL) -> id { return draggingInfoState(self).window; });
    addMethod(cls, "dealloc", +[](id self, SEL) {
        draggingInfoState.destroy(self);
        objc::msgSuper<void>(self, NSObjectClass(), sel_registerName("dealloc"));
    });
    objc_registerClassPair(cls);
    draggingInfoState.resolve(cls, "_qxNSDraggingInfo");
    return cls;
}

// True at the first type found in both lists, whatever their order; a missing list meets nothing.
// CFEqual compares contents, so two separate strings with the same text match. Registered A, B
// against offered C, B meets at i = 1, k = 1.
bool dragTypesMeet(CFArrayRef registered, CFArrayRef offered) {
    if (!registered || !offered) return false;
    for (CFIndex i = 0; i < CFArrayGetCount(registered); ++i)
        for (CFIndex k = 0; k < CFArrayGetCount(offered); ++k)
            if (CFEqual(CFArrayGetValueAtIndex(registered, i), CFArrayGetValueAtIndex(offered, k))) return true;
    return false;
}

} // namespace

id makeDraggingInfo(dragging::DraggingInfo const& info, id window) {
    id o = class_createInstance(NSDraggingInfoClass(), 0);
    auto& s = draggingInfoState(o);
    s.mask = info.sourceOperationMask;
    s.pasteboard.reset(info.pasteboard);
    s.location = info.location;
    s.window = window;
    // Gives up the creation reference, so the object lasts until the caller's pool drains unless
    // someone retains it. A caller needs a pool in place.
    return objc_autorelease(o);
}

id dragDestinationView(id window, NSPoint p, id pasteboard) {
    id content = windowOf(window).contentView.get();
    if (!content || !pasteboard) return nullptr;
    auto offered = reinterpret_cast<CFArrayRef>(objc::msg<id>(pasteboard, "types"));
    // Starts at the deepest view under the point and climbs, so an inner view that registered wins
    // over the views around it. A hit test that finds nothing skips the loop and gives null.
    for (id v = objc::msg<id>(content, "hitTest:", p); v; v = objc::msg<id>(v, "superview"))
        if (dragTypesMeet(objc::msg<CFArrayRef>(v, "registeredDraggedTypes"), offered)) return v;
    return nullptr;
}

NSUInteger ViewDraggingDestination::draggingEntered(dragging::DraggingInfo const& info) {
    // The pool ends with this call and takes the information object with it; a view that wants to
    // keep the object has to retain it.
    objc::AutoreleasePool pool;
    id v = view_.get();
    // The answer is remembered as well as returned, because Driver::dragOver reads it through
    // lastOperation after moving the session. A view without the method counts as refusing.
    last_ = responds(v, "draggingEntered:")
                ? objc::msg<NSUInteger>(v, "draggingEntered:", makeDraggingInfo(info, objc::msg<id>(v, "window")))
                : NSUInteger(NSDragOperationNone);
    return last_;
}

NSUInteger ViewDraggingDestination::draggingUpdated(dragging::DraggingInfo const& info) {
    objc::AutoreleasePool pool;
    id v = view_.get();
    // There is no other branch on purpose of the result: if the view entered with 1 and lacks this
    // method, last_ stays 1 and is returned again.
    if (responds(v, "draggingUpdated:"))
        last_ = objc::msg<NSUInteger>(v, "draggingUpdated:", makeDraggingInfo(info, objc::msg<id>(v, "window")));
    return last_;
}

void ViewDraggingDestination::draggingExited(dragging::DraggingInfo const& info) {
    objc::AutoreleasePool pool;
    id v = view_.get();
    // Cleared before the view is told, so lastOperation reports no operation also for a view that
    // has no draggingExited:.
    last_ = NSDragOperationNone;
    if (responds(v, "draggingExited:"))
        objc::msg<void>(v, "draggingExited:", makeDraggingInfo(info, objc::msg<id>(v, "window")));
}

BOOL ViewDraggingDestination::performDragOperation(dragging::DraggingInfo const& info) {
    objc::AutoreleasePool pool;
    id v = view_.get();
    // A view may take part in the drag and still not implement the drop; that counts as a drop not
    // performed.
    if (!responds(v, "performDragOperation:")) return NO;
    return objc::msg<BOOL>(v, "performDragOperation:", makeDraggingInfo(info, objc::msg<id>(v, "window")));
}

// Looks the view up by identity, so a drag that returns to a view gets the same destination with
// its last answer. The list owns the objects through pointers, so a returned address stays valid
// while the list grows, until clear.
ViewDraggingDestination* DraggingDestinations::destinationFor(id view) {
    for (auto const& d : all_)
        if (d->view() == view) return d.get();
    all_.push_back(std::make_unique<ViewDraggingDestination>(view));
    return all_.back().get();
}

} // namespace appkit

Class NSDraggingInfoClass() {
    static Class cls = appkit::makeDraggingInfoClass();
    return cls;
}
