/*
 * Starts native drags out of a component and describes drags that come in. For a drag out, a class
 * registered at run time serves as the source: drag() makes an instance, hands it the offered
 * operations and a DragEnd, and begins the session. The platform later asks the instance for its
 * mask and tells it the end, which goes on to the handler's exported. For a drag in, the operation
 * mask and the pasteboard become a transfer description.
 */
#include "ui/macos/dragging.h"

#include "foundation/future.h"
#include "foundation/log.h"
#include "foundation/nssupport.h"
#include "ui/component.h"
#include "ui/frame.h"
#include "ui/macos/bitmapimpl.h"
#include "ui/transferhandler.h"

#include <exception>

namespace KRUi {

namespace {

// The offered operations, whatever the description still allows.
constexpr NSUInteger DragOffered = NSDragOperationCopy | NSDragOperationMove | NSDragOperationLink;

// What the handler's exported needs when the drag ends, long after drag()
// returned and its caller's description is gone.
struct DragEnd {
    // Counted references keep the handler and the component alive until the source lets go of
    // them.
    KRLib::Ref<TransferHandler> handler;
    KRLib::Ref<Component> component;
    Transfers actions;
    TransferMode mode = TransferMode::DragAndDrop;
    unsigned long operation = 0;
};

KRLib::Logger& dragLogger() {
    static KRLib::Logger l("PlatformFrame");
    return l;
}

struct MacDragSourceRuntime {
    // Declared before the accessors, which are built from it and look up their fields in it.
    KRLib::ObjC::Class cls;
    KRLib::ObjC::IVarAccess<unsigned long*> result;
    KRLib::ObjC::IVarAccess<unsigned long> ops;
    KRLib::ObjC::IVarAccess<std::unique_ptr<DragEnd>> end;
    MacDragSourceRuntime();
};

// Declared early, as the methods below need the runtime and its constructor needs the methods.
MacDragSourceRuntime& macDragSource();

id dragSourceInit(id self, SEL, unsigned long* result, unsigned long ops) {
    auto& rt = macDragSource();
    rt.result(self) = result;
    rt.ops(self) = ops;
    return self;
}

NSUInteger dragSourceMask(id self, SEL, id, NSInteger) { return macDragSource().ops(self); }

// Anything but None and a plain Move counts as a copy, a link too.
Transfer dragActionOf(unsigned long operation) {
    if (operation == NSDragOperationNone) return Transfer::None;
    return operation == NSDragOperationMove ? Transfer::Move : Transfer::Copy;
}

void dragSourceEnded(id self, SEL, id, CGPoint, NSUInteger operation) {
    auto& rt = macDragSource();
    if (unsigned long* place = rt.result(self)) *place = operation;
    // Empty until drag() has stored it, after the init.
    std::unique_ptr<DragEnd> const& end = rt.end(self);
    if (!end || !end->handler) return;
    // The platform calls this method, and a C++ exception must not run through its frames; it ends
    // in the log.
    try {
        TransferSupport d;
        d.component = end->component.get();
        d.actions = end->actions;
        d.mode = end->mode;
        end->handler->exported(d, dragActionOf(operation));
    } catch (...) {
        if (dragLogger().level() >= KRLib::Logger::ERROR)
            dragLogger().error("Exception at the end of a drag: {}", KRLib::Async::detail::messageOf(std::current_exception()));
    }
}

MacDragSourceRuntime::MacDragSourceRuntime()
    : cls(KRLib::ObjC::UniqueName("MacDragSource"), NSObjectClass(), {NSDraggingSourceProtocol()},
          {KRLib::ObjC::FieldT<unsigned long*>("_result"), KRLib::ObjC::FieldT<unsigned long>("_ops"),
           KRLib::ObjC::FieldT<std::unique_ptr<DragEnd>>("_end")},
          {KRLib::ObjC::Method("initWithResultPointer:ops:", dragSourceInit),
           KRLib::ObjC::Method("draggingSession:sourceOperationMaskForDraggingContext:", dragSourceMask),
           KRLib::ObjC::Method("draggingSession:endedAtPoint:operation:", dragSourceEnded)}),
      result(cls.get(), "_result"), ops(cls.get(), "_ops"), end(cls.get(), "_end") {}

MacDragSourceRuntime& macDragSource() {
    static MacDragSourceRuntime rt;
    return rt;
}

} // namespace

Class MacDragSourceClass() { return macDragSource().cls.get(); }

// Returns Copy when a native drag began (its end comes later, to the
// handler's exported), None when there was no mouse event to drag from.
Transfer DragSupport::drag(TransferHandler const& handler, TransferSupport const& support, std::unique_ptr<Transferable> t) {
    objc::AutoreleasePool pool;
    auto const event = dragging::currentEvent();
    // A session needs the mouse event that started it, so a call outside a press or a drag begins
    // nothing.
    if (!event || (event->type != dragging::LeftMouseDown && event->type != dragging::LeftMouseDragged))
        return Transfer::None;

    auto& rt = macDragSource();
    id source = objc_autorelease(objc::msg<id>(rt.cls.get(), "alloc"));
    auto end = std::make_unique<DragEnd>();
    end->handler = KRLib::Ref<TransferHandler>(const_cast<TransferHandler*>(&handler));
    end->component = support.component;
    end->actions = support.actions;
    end->mode = support.mode;
    // The address is taken while end still owns the struct; the move below hands over the owner
    // and leaves that address valid.
    objc::msg<id>(source, "initWithResultPointer:ops:", &end->operation, static_cast<unsigned long>(DragOffered));
    rt.end(source) = std::move(end);

    void* view = support.component && support.component->frame() ? support.component->frame()->windowHandle() : nullptr;
    // The event gives the pointer in the window; the drag frame is the view's.
    CGPoint pointer = event->locationInWindow;
    id image = nullptr;
    Point imageSize;
    if (support.image) {
        if (auto const& impl = support.image->impl()) image = CFBridgingId(impl->image());
        imageSize = support.image->size();
        // Without a view the pointer stays in window coordinates.
        if (view) pointer = objc::msg<CGPoint>(static_cast<id>(view), "convertPoint:fromView:", pointer, static_cast<id>(nullptr));
    }

    id items = get_pasteboard_items(t);
    auto a = reinterpret_cast<CFMutableArrayRef>(items);
    // The array is rewritten in place: each pasteboard writer gives way to a dragging item made
    // with it, at the same index.
    for (CFIndex i = 0; i < CFArrayGetCount(a); ++i) {
        id writer = CFBridgingId(CFArrayGetValueAtIndex(a, i));
        id item = objc_autorelease(objc::msg<id>(NSDraggingItemClass(), "alloc"));
        objc::msg<id>(item, "initWithPasteboardWriter:", writer);
        // The first item carries the image for the whole drag. Pointer (100, 80) and offset (10,
        // 5) put its corner at (90, 75).
        if (i == 0 && image) {
            // The views are flipped: the image's top-left lies the offset
            // up and left of the pointer.
            CGRect const frame{{pointer.x - support.imageOffset.x, pointer.y - support.imageOffset.y},
                               {imageSize.x, imageSize.y}};
            objc::msg<void>(item, "setDraggingFrame:contents:", frame, image);
        }
        CFArraySetValueAtIndex(a, i, item);
    }

    dragging::DraggingSession::begin(view, items, *event, source);
    return Transfer::Copy;
}

// Copy and Link bits give {Copy, Link}; bits of other operations are dropped, and a mask of 0
// gives an empty set.
Transfers MacDragTransferSupport::actions_of(NSUInteger mask) {
    Transfers out;
    if (mask & NSDragOperationCopy) out.insert(Transfer::Copy);
    if (mask & NSDragOperationMove) out.insert(Transfer::Move);
    if (mask & NSDragOperationLink) out.insert(Transfer::Link);
    return out;
}

MacDragTransferSupport::MacDragTransferSupport(TransferMode m, dragging::DraggingInfo const& info)
    : data_(MacTransferable(info.pasteboard)) {
    mode = m;
    actions = actions_of(info.sourceOperationMask);
    // Points into this object, so it is valid just as long as the description itself stays alive
    // and in place.
    transferable = &data_;
}

} // namespace KRUi
