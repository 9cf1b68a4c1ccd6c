#pragma once
// In-process drag and drop of the window system:
//   NSDraggingItem   "initWithPasteboardWriter:", "setDraggingFrame:contents:",
//                    "item", "draggingFrame", "imageContents"
//   the current mouse event of the application (what "currentEvent" gives)
//   dragging sessions: begun on a view with items, the event and a source
//   (protocol NSDraggingSource), moved over destinations by the event loop
//   (or a test), ended by a drop or a cancel, after which the source hears
//   "draggingSession:endedAtPoint:operation:".
// Main thread only.
#include "platform/coregraphics/CGGeometry.h"
#include "platform/pasteboard/pasteboard.h"

#include <memory>
#include <optional>
#include <vector>

enum : NSUInteger {
    NSDragOperationNone = 0,
    NSDragOperationCopy = 1,
    NSDragOperationLink = 2,
    NSDragOperationGeneric = 4,
    NSDragOperationPrivate = 8,
    NSDragOperationMove = 16,
    NSDragOperationDelete = 32,
};
enum : NSInteger { NSDraggingContextOutsideApplication = 0, NSDraggingContextWithinApplication = 1 };

Class NSDraggingItemClass();
Protocol* NSDraggingSourceProtocol();

namespace dragging {

// Event types, as the window system numbers them.
enum : NSUInteger { LeftMouseDown = 1, LeftMouseDragged = 6, KeyDown = 10 };

struct MouseEvent {
    NSUInteger type = 0;
    CGPoint locationInWindow{0, 0};
};
// The event being handled; none outside event handling.
std::optional<MouseEvent> currentEvent();
void setCurrentEvent(std::optional<MouseEvent> e);
// Scope of one event's handling.
class EventScope {
public:
    explicit EventScope(MouseEvent e) : saved_(currentEvent()) { setCurrentEvent(e); }
    ~EventScope() { setCurrentEvent(saved_); }
    EventScope(EventScope const&) = delete;
    EventScope& operator=(EventScope const&) = delete;

private:
    std::optional<MouseEvent> saved_;
};

// What a destination learns of the drag over it.
struct DraggingInfo {
    NSUInteger sourceOperationMask = 0;
    id pasteboard = nullptr;
    CGPoint location{0, 0}; // in the destination's coordinates
};

class DraggingDestination {
public:
    virtual ~DraggingDestination() = default;
    virtual NSUInteger draggingEntered(DraggingInfo const& info) = 0;
    virtual NSUInteger draggingUpdated(DraggingInfo const& info) = 0;
    virtual void draggingExited(DraggingInfo const& info) = 0;
    virtual BOOL performDragOperation(DraggingInfo const& info) = 0;
};

class DraggingSession;

// Who carries the sessions a view begins through a real event loop (the X
// adaptor): told when one begins, and when it ends, before its source
// hears how. One at a time; null for none.
class SessionObserver {
public:
    virtual ~SessionObserver() = default;
    virtual void began(DraggingSession& session) = 0;
    virtual void ended(DraggingSession& session) = 0;
};
void observeSessions(SessionObserver* observer);

class DraggingSession {
public:
    // Writes the items' writers on a drag pasteboard of their own and asks
    // the source for its operations. Replaces (cancels) a running session.
    static DraggingSession& begin(void* view, id items, MouseEvent const& event, id source);
    // The running session, or null.
    static DraggingSession* current();

    ~DraggingSession();
    DraggingSession(DraggingSession const&) = delete;
    DraggingSession& operator=(DraggingSession const&) = delete;

    void* view() const noexcept { return view_; }
    // Where the pointer was in the view's window (base coordinates) when
    // the drag began.
    CGPoint origin() const noexcept { return origin_; }
    id pasteboard() const noexcept { return pasteboard_; }
    NSUInteger sourceOperationMask() const noexcept { return mask_; }
    std::vector<id> const& items() const noexcept { return items_; }
    DraggingInfo info() const;

    // The pointer moved to a point of a destination (null: over nothing).
    void moveTo(DraggingDestination* destination, CGPoint location);
    // Drops where the pointer is and ends the session; the operation.
    NSUInteger drop();
    // Ends without a drop.
    void cancel();
    // Another program took the drop with this operation (none: it refused
    // or never answered); the destination in the process, if any, exits.
    void droppedElsewhere(NSUInteger operation);

private:
    DraggingSession(void* view, id items, MouseEvent const& event, id source);
    void end(NSUInteger operation);

    void* view_;
    CGPoint origin_{0, 0};
    id source_ = nullptr;  // retained
    std::vector<id> items_; // retained
    id pasteboard_ = nullptr;
    NSUInteger mask_ = 0;
    DraggingDestination* destination_ = nullptr;
    CGPoint location_{0, 0};
    NSUInteger accepted_ = NSDragOperationNone;
    // False once the session is gone: a destination's handler may end it
    // (cancel it, begin another drag) while the session calls it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace dragging
