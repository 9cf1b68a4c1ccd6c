/*
 * Runs drags inside the process and defines the item class they carry. begin() cancels a running
 * session, builds the new one, which writes the items' writers to a pasteboard and asks the source
 * for its operation mask, and then tells the observer. moveTo() tracks the destination and the
 * operation it accepts; drop(), cancel() and droppedElsewhere() finish through end(). Calls into a
 * destination can end and destroy the session, so a shared flag is checked before members are used
 * again. The running session, the observer and the current event are process-wide.
 */
#include "platform/pasteboard/dragging.h"

namespace {

struct DragItem {
    id writer = nullptr; // retained
    std::optional<CGRect> frame;
    id contents = nullptr; // retained
};

Ivar dragItemIvar() {
    static Ivar const ivar = class_getInstanceVariable(NSDraggingItemClass(), "_item");
    return ivar;
}

// The ivar holds just a pointer, found at its offset in the object. It is null from allocation
// until dragItemInit sets it.
DragItem*& dragItemSlot(id self) { return *reinterpret_cast<DragItem**>(reinterpret_cast<char*>(self) + ivar_getOffset(dragItemIvar())); }

id dragItemInit(id self, SEL, id writer) {
    auto* item = new DragItem;
    item->writer = objc_retain(writer);
    dragItemSlot(self) = item;
    return self;
}

void dragItemDealloc(id self, SEL) {
    // Null when the object was allocated but never initialized.
    if (DragItem* item = dragItemSlot(self)) {
        objc_release(item->writer);
        objc_release(item->contents);
        delete item;
    }
    // Comes last, as the root's dealloc frees the object.
    objc::msgSuper<void>(self, NSObjectClass(), sel_registerName("dealloc"));
}

void dragItemSetFrame(id self, SEL, CGRect frame, id contents) {
    DragItem* item = dragItemSlot(self);
    item->frame = frame;
    // Retained before the old contents are released, since both may be the same object.
    if (contents) objc_retain(contents);
    objc_release(item->contents);
    item->contents = contents;
}

id dragItemWriter(id self, SEL) { return dragItemSlot(self)->writer; }
CGRect dragItemFrame(id self, SEL) { return dragItemSlot(self)->frame.value_or(CGRect{{0, 0}, {0, 0}}); }
BOOL dragItemHasFrame(id self, SEL) { return dragItemSlot(self)->frame.has_value(); }
id dragItemContents(id self, SEL) { return dragItemSlot(self)->contents; }

Class dragMakeItemClass() {
    using objc::signature;
    Class cls = objc_allocateClassPair(NSObjectClass(), "NSDraggingItem", 0);
    // Alignment 3 means 2^3 = 8 bytes. The ivar must be added before objc_registerClassPair, after
    // which class_addIvar refuses.
    class_addIvar(cls, "_item", sizeof(DragItem*), 3, "^v");
    auto add = [&](char const* name, auto f, std::string const& types) {
        class_addMethod(cls, sel_registerName(name), reinterpret_cast<IMP>(f), types.c_str());
    };
    add("initWithPasteboardWriter:", dragItemInit, signature<id, id, SEL, id>());
    add("dealloc", dragItemDealloc, signature<void, id, SEL>());
    add("setDraggingFrame:contents:", dragItemSetFrame, signature<void, id, SEL, CGRect, id>());
    add("item", dragItemWriter, signature<id, id, SEL>());
    add("draggingFrame", dragItemFrame, signature<CGRect, id, SEL>());
    add("hasDraggingFrame", dragItemHasFrame, signature<BOOL, id, SEL>());
    add("imageContents", dragItemContents, signature<id, id, SEL>());
    objc_registerClassPair(cls);
    return cls;
}

std::optional<dragging::MouseEvent>& dragCurrentEvent() {
    static std::optional<dragging::MouseEvent> e;
    return e;
}

dragging::SessionObserver*& dragObserver() {
    static dragging::SessionObserver* o = nullptr;
    return o;
}

// Owns the running session; null when no drag is running.
std::unique_ptr<dragging::DraggingSession>& dragRunning() {
    static std::unique_ptr<dragging::DraggingSession> s;
    return s;
}

} // namespace

Class NSDraggingItemClass() {
    static Class const cls = dragMakeItemClass();
    return cls;
}

Protocol* NSDraggingSourceProtocol() {
    static Protocol* const p = [] {
        if (Protocol* existing = objc_getProtocol("NSDraggingSource")) return existing;
        Protocol* made = objc_allocateProtocol("NSDraggingSource");
        objc_registerProtocol(made);
        return made;
    }();
    return p;
}

namespace dragging {

void observeSessions(SessionObserver* observer) { dragObserver() = observer; }

std::optional<MouseEvent> currentEvent() { return dragCurrentEvent(); }
void setCurrentEvent(std::optional<MouseEvent> e) { dragCurrentEvent() = e; }

DraggingSession& DraggingSession::begin(void* view, id items, MouseEvent const& event, id source) {
    if (auto& running = dragRunning()) running->cancel();
    dragRunning().reset(new DraggingSession(view, items, event, source));
    DraggingSession& began = *dragRunning();
    // Told only once the session is installed, so current() already returns it.
    if (SessionObserver* o = dragObserver()) o->began(began);
    return began;
}

DraggingSession* DraggingSession::current() { return dragRunning().get(); }

DraggingSession::DraggingSession(void* view, id items, MouseEvent const& event, id source)
    : view_(view), origin_(event.locationInWindow), source_(objc_retain(source)), location_(event.locationInWindow) {
    pasteboard_ = objc::msg<id>(NSPasteboardClass(), "pasteboardWithUniqueName");
    objc::msg<NSInteger>(pasteboard_, "clearContents");
    CFMutableArrayRef writers = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    auto a = reinterpret_cast<CFArrayRef>(items);
    // A null items array gives a session without items.
    for (CFIndex i = 0; a && i < CFArrayGetCount(a); ++i) {
        id item = CFBridgingId(CFArrayGetValueAtIndex(a, i));
        items_.push_back(objc_retain(item));
        CFArrayAppendValue(writers, objc::msg<id>(item, "item"));
    }
    objc::msg<BOOL>(pasteboard_, "writeObjects:", CFBridgingId(writers));
    CFRelease(writers);
    // Asked from within the constructor, before the session is installed, so current() does not
    // return it yet.
    mask_ = objc::msg<NSUInteger>(source_, "draggingSession:sourceOperationMaskForDraggingContext:", id(nullptr),
                                  NSInteger(NSDraggingContextWithinApplication));
}

// A member function still on the stack holds its own copy of alive_ and sees the change.
DraggingSession::~DraggingSession() {
    *alive_ = false;
    for (id item : items_) objc_release(item);
    objc_release(source_);
}

DraggingInfo DraggingSession::info() const { return DraggingInfo{mask_, pasteboard_, location_}; }

// After each call into a destination: a session that ended meanwhile
// touches nothing of its own.
void DraggingSession::moveTo(DraggingDestination* destination, CGPoint location) {
    // A copy of the shared pointer, so the flag can still be read after the session is destroyed.
    auto const alive = alive_;
    location_ = location;
    if (destination != destination_) {
        if (destination_) destination_->draggingExited(info());
        if (!*alive) return;
        // Set before the call, so that a cancel from within draggingEntered sends draggingExited
        // to this destination.
        destination_ = destination;
        const NSUInteger accepted = destination ? destination->draggingEntered(info()) : NSDragOperationNone;
        if (*alive) accepted_ = accepted;
    } else if (destination_) {
        const NSUInteger accepted = destination_->draggingUpdated(info());
        if (*alive) accepted_ = accepted;
    }
}

NSUInteger DraggingSession::drop() {
    auto const alive = alive_;
    NSUInteger op = NSDragOperationNone;
    try {
        if (destination_ && (accepted_ & mask_) != 0) {
            // Only operations that both sides allow count: accepted 17 (copy and move) with mask 1
            // (copy) gives 1. A refused perform leaves op at none.
            const NSUInteger offered = accepted_ & mask_;
            if (destination_->performDragOperation(info())) op = offered;
        } else if (destination_) {
            destination_->draggingExited(info());
        }
    } catch (...) {
        // A destination that fails still ends the drag.
        if (*alive) end(NSDragOperationNone);
        throw;
    }
    // Ended meanwhile: its source has heard of its end already.
    if (!*alive) return NSDragOperationNone;
    // This can destroy the session, so the result is kept in a local.
    end(op);
    return op;
}

void DraggingSession::cancel() {
    auto const alive = alive_;
    if (destination_) destination_->draggingExited(info());
    if (*alive) end(NSDragOperationNone);
}

void DraggingSession::droppedElsewhere(NSUInteger operation) {
    auto const alive = alive_;
    if (destination_) destination_->draggingExited(info());
    // The mask limits what the other program reports: 16 (move) with mask 1 (copy) gives 0, none.
    if (*alive) end(operation & mask_);
}

void DraggingSession::end(NSUInteger operation) {
    destination_ = nullptr;
    // The source may start the next drag when it hears of this one's end.
    std::unique_ptr<DraggingSession> self;
    // Ownership moves to a local, which empties the running slot but keeps this session alive
    // until end() returns. After that no member may be used.
    if (dragRunning().get() == this) self = std::move(dragRunning());
    if (SessionObserver* o = dragObserver(); o && self) o->ended(*this);
    objc::msg<void>(source_, "draggingSession:endedAtPoint:operation:", id(nullptr), location_, operation);
}

} // namespace dragging
