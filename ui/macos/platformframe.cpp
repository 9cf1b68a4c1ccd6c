// The frame's view and window on the platform.
#include "ui/macos/platformframe.h"

#include "foundation/coresupport.h"
#include "foundation/log.h"
#include "foundation/nssupport.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/cursor.h"
#include "ui/idletask.h"
#include "ui/macos/dragging.h"
#include "ui/macos/graphicsimpl.h"
#include "ui/macos/pasteboard.h"

#include <memory>
#include <sstream>

namespace KRUi {
namespace {

// Connects one frame to AppKit through an NSView subclass and an NSWindow subclass, both built at
// run time. open() creates the view and either adds it to a parent view or makes it the content
// view and delegate of a window of its own. AppKit calls then arrive in the pf functions, which
// find the PlatformFrame through the view's "_pframe" variable and pass painting, activation and
// closing on to the Frame. Dropping the view clears that variable, so callbacks that arrive later
// find no frame and do nothing. Rects run downwards as in the flipped view, and screen positions
// are converted to and from AppKit's upward y axis.
KRLib::Logger& pfLogger() {
    static KRLib::Logger l("PlatformFrame");
    return l;
}

// A nil of type id. A bare nullptr would have the type nullptr_t in a call that deduces its
// argument types.
constexpr id pfNil = nullptr;

// No flip is needed, because the view is flipped too: left 10, top 20, right 40, bottom 60 becomes
// origin (10, 20) and size 30 by 40.
NSRect pfRect(Rect const& r) { return NSMakeRect(r.left, r.top, r.width(), r.height()); }

// Walks the superclass chain through the runtime and sends the object no message; null is of no
// kind. Callers use it before they send view messages or read instance variables, which would be
// wrong on an object of another class.
bool pfKindOf(id obj, Class cls) {
    if (!obj) return false;
    for (Class c = object_getClass(obj); c; c = class_getSuperclass(c))
        if (c == cls) return true;
    return false;
}

} // namespace

// The view's instance variables, by name, and what the view methods need of
// the PlatformFrame.
struct PlatformFrameAccess {
    // The accessor is a function static, so the variable is looked up by name on the first call
    // and the view class must exist by then. It returns a reference into the view itself, to be
    // used only while the view lives and only on an instance of viewClass().
    static PlatformFrame*& pframe(id view) {
        static KRLib::ObjC::IVarAccess<PlatformFrame*> a(PlatformFrame::viewClass(), "_pframe");
        return a(view);
    }
    static id& cursor(id view) {
        static KRLib::ObjC::IVarAccess<id> a(PlatformFrame::viewClass(), "_cursor");
        return a(view);
    }
    static int& keycount(id view) {
        static KRLib::ObjC::IVarAccess<int> a(PlatformFrame::viewClass(), "_keycount");
        return a(view);
    }
    static int& charcount(id view) {
        static KRLib::ObjC::IVarAccess<int> a(PlatformFrame::viewClass(), "_charcount");
        return a(view);
    }
    static void setPainting(PlatformFrame* p, bool on) { p->painting_ = on; }
    // The path for a window that AppKit is closing. View and window are let go before the frame
    // hears of it, so closed() finds the platform side already empty. dropWindow() clears the
    // delegate before it sends "close", so that call does not come back here.
    static void windowClosing(PlatformFrame* p) {
        p->dropView();
        p->dropWindow();
        if (p->frame_) p->frame_->closed();
    }
};

void registerFrameInputMethods(std::vector<KRLib::ObjC::Method>& methods);

namespace {

// Null once the view has been dropped or the PlatformFrame has given up its frame, so callers have
// to test the result.
Frame* pfFrameOf(id view) {
    PlatformFrame* p = PlatformFrameAccess::pframe(view);
    return p ? p->frame() : nullptr;
}

// The variables are set before the view joins its parent, because addSubview: can already call
// back into the view's methods. The parent is nil when the view is to become a window's content.
id pfInit(id self, SEL, PlatformFrame* frame, id parent, NSRect rect, BOOL) {
    self = objc::msgSuper<id>(self, NSViewClass(), sel_registerName("initWithFrame:"), rect);
    PlatformFrameAccess::keycount(self) = 0;
    PlatformFrameAccess::charcount(self) = 0;
    PlatformFrameAccess::pframe(self) = frame;
    PlatformFrameAccess::cursor(self) = nullptr;
    if (parent) objc::msg<void>(parent, "addSubview:", self);
    // Drops of every registered flavour are offered to the frame.
    CFMutableArrayRef types = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    // The array's callbacks retain what is appended, so the temporary string may go at the end of
    // the statement.
    for (std::string const& t : MacTransferable::formats()) CFArrayAppendValue(types, KRLib::NSString(t).get());
    objc::msg<void>(self, "registerForDraggedTypes:", static_cast<CFArrayRef>(types));
    CFRelease(types);
    objc::msg<void>(self, "setFocusRingType:", NSInteger(NSFocusRingTypeNone));
    return self;
}

// Activation from the view: one guarded routine.
void pfActivate(id view, bool on) {
    Frame* f = pfFrameOf(view);
    if (!f) return;
    // A C++ exception must not travel through the AppKit code that called the view, so it ends
    // here and goes to the frame's handler.
    try {
        f->activate(on);
    } catch (...) {
        PlatformFrame::onException(f, "Exception in event processing");
    }
}

// True for the view itself as well as for views below it. The class test comes first because the
// first responder may be the window, which does not understand isDescendantOf:.
bool pfInside(id responder, id view) {
    return pfKindOf(responder, NSViewClass()) && objc::msg<BOOL>(responder, "isDescendantOf:", view);
}

void pfDrawRect(id self, SEL, NSRect) {
    PlatformFrame* p = PlatformFrameAccess::pframe(self);
    if (!p || !p->frame()) return;
    try {
        id context = objc::msg<id>(NSGraphicsContextClass(), "currentContext");
        CGContextRef cg = objc::msg<CGContextRef>(context, "CGContext");
        NSRect const b = objc::msg<NSRect>(self, "bounds");
        PlatformGraphics graphics(cg, Rect(Point(b.origin.x, b.origin.y), Point(b.size.width, b.size.height)));
        BeginDraw pass(graphics.graphics());
        bool const saved = p->painting();
        // While this is set, invalidRect() postpones its work and scrollRect() refuses. The former
        // value is put back rather than false, so a nested drawing pass does not end the state of
        // the outer one; the destructor does it even when paint() throws.
        PlatformFrameAccess::setPainting(p, true);
        struct Restore {
            PlatformFrame* p;
            bool saved;
            ~Restore() { PlatformFrameAccess::setPainting(p, saved); }
        } restore{p, saved};
        NSRect const* rects = nullptr;
        NSInteger count = 0;
        // Asks for the separate dirty rectangles, so two small changes in opposite corners do not
        // repaint everything between them. The array belongs to the view and is good only during
        // this drawing call.
        objc::msg<void>(self, "getRectsBeingDrawn:count:", &rects, &count);
        for (NSInteger i = 0; i < count; ++i) {
            Rect const r(Point(rects[i].origin.x, rects[i].origin.y), Point(rects[i].size.width, rects[i].size.height));
            pfLogger().trace("paint {}", r);
            p->frame()->paint(graphics.graphics(), r);
        }
    } catch (...) {
        // No frame: an exception while painting is only logged.
        PlatformFrame::onException(nullptr, "Exception in event processing");
    }
}

// Turns the window's gain or loss of key state into activation of the frame, but only when the
// keyboard focus lies in this view; other views in the same window also have their responders. A
// name other than "did become key", or no note at all, counts as deactivation.
void pfKeyStateChanged(id self, SEL, id note) {
    id window = objc::msg<id>(self, "window");
    CFStringRef name = note ? objc::msg<CFStringRef>(note, "name") : nullptr;
    // The text is built only when it will be logged, since this runs on each key change of the
    // window.
    if (pfLogger().level() >= KRLib::Logger::DEBUG) {
        std::string text = "<null>";
        if (note) {
            id object = objc::msg<id>(note, "object");
            std::ostringstream at;
            at << static_cast<void const*>(object);
            text = (name ? KRLib::NSWCS(CFBridgingId(name)).str() : std::string()) + " " +
                   (object ? object_getClassName(object) : "nil") + "@" + at.str();
        }
        pfLogger().debug("{}", text);
    }
    id responder = objc::msg<id>(window, "firstResponder");
    if (!pfInside(responder, self)) return;
    pfActivate(self, name && CFEqual(name, NSWindowDidBecomeKeyNotification));
}

// Runs when the view enters, changes or leaves a window. The old registrations go first: otherwise
// a view moved from one window to another would still react to the first. With no window it stays
// unregistered.
void pfMovedToWindow(id self, SEL) {
    id center = objc::msg<id>(NSNotificationCenterClass(), "defaultCenter");
    objc::msg<void>(center, "removeObserver:", self);
    id window = objc::msg<id>(self, "window");
    if (!window) return;
    SEL changed = sel_registerName("windowKeyStateChanged:");
    // Passing the window as the object limits the notifications to this window; nil would deliver
    // those of every window in the application.
    objc::msg<void>(center, "addObserver:selector:name:object:", self, changed, NSWindowDidBecomeKeyNotification, window);
    objc::msg<void>(center, "addObserver:selector:name:object:", self, changed, NSWindowDidResignKeyNotification, window);
}

BOOL pfBecomeFirstResponder(id self, SEL) {
    // In a window that is not key yet, activation waits for the notification handled by
    // pfKeyStateChanged. This is the usual course in open(), which makes the view first responder
    // before the window becomes key.
    if (objc::msg<BOOL>(objc::msg<id>(self, "window"), "isKeyWindow")) pfActivate(self, true);
    return YES;
}

BOOL pfResignFirstResponder(id self, SEL) {
    id responder = objc::msg<id>(objc::msg<id>(self, "window"), "firstResponder");
    if (!pfInside(responder, self)) pfActivate(self, false);
    return YES;
}

// Without a frame nothing objects and the window may close. If acceptClose() throws, the answer is
// no, so the window stays open.
BOOL pfShouldClose(id self, SEL, id) {
    Frame* f = pfFrameOf(self);
    try {
        return !f || f->acceptClose();
    } catch (...) {
        PlatformFrame::onException(f, "Exception in event processing");
        return NO;
    }
}

// The pointer is null if the view was dropped before, and then there is nothing left to report.
void pfWillClose(id self, SEL, id) {
    PlatformFrame* p = PlatformFrameAccess::pframe(self);
    if (!p) return;
    try {
        PlatformFrameAccess::windowClosing(p);
    } catch (...) {
        PlatformFrame::onException(p->frame(), "Exception in event processing");
    }
}

// Stores the cursor and makes AppKit rebuild the cursor rectangles, which leads to
// pfResetCursorRects reading the stored value. Without the invalidation the old cursor would
// return at the next mouse move across the view.
void pfSetCursor(id self, SEL, id cursor) {
    PlatformFrameAccess::cursor(self) = cursor;
    id window = objc::msg<id>(self, "window");
    objc::msg<void>(window, "enableCursorRects");
    objc::msg<void>(window, "invalidateCursorRectsForView:", self);
}

void pfResetCursorRects(id self, SEL) {
    if (id c = PlatformFrameAccess::cursor(self))
        objc::msg<void>(self, "addCursorRect:cursor:", objc::msg<NSRect>(self, "bounds"), c);
}

// NSWindow refuses key state to a window without a title bar or resize bar. The override lets such
// a window take the keyboard, for instance one opened with style mask 0.
std::unique_ptr<KRLib::ObjC::Class> pfMakeWindowClass() {
    using KRLib::ObjC::Method;
    return std::make_unique<KRLib::ObjC::Class>(
        KRLib::ObjC::UniqueName("CocoaWindow"), NSWindowClass(), std::vector<Protocol*>{},
        std::vector<KRLib::ObjC::Field>{},
        std::vector<Method>{Method("canBecomeKeyWindow", +[](id, SEL) -> BOOL { return YES; })});
}

// Assembles the method table and then creates the class from it, so input methods have to be added
// before the class is made. The flipped coordinate system declared here is what lets frame
// rectangles pass to AppKit unchanged.
std::unique_ptr<KRLib::ObjC::Class> pfMakeViewClass() {
    using KRLib::ObjC::Method;
    std::vector<Method> methods{
        Method("initWithParentFrameAndRect:parent:frame:carbon:", pfInit),
        Method("windowShouldClose:", pfShouldClose),
        Method("windowWillClose:", pfWillClose),
        Method("windowKeyStateChanged:", pfKeyStateChanged),
        Method("viewDidMoveToWindow", pfMovedToWindow),
        Method("isFlipped", +[](id, SEL) -> BOOL { return YES; }),
        Method("isOpaque", +[](id, SEL) -> BOOL { return NO; }),
        Method("acceptsFirstResponder", +[](id, SEL) -> BOOL { return YES; }),
        Method("canBecomeKeyView", +[](id, SEL) -> BOOL { return YES; }),
        Method("becomeFirstResponder", pfBecomeFirstResponder),
        Method("resignFirstResponder", pfResignFirstResponder),
        Method("acceptsFirstMouse:", +[](id, SEL, id) -> BOOL { return YES; }),
        Method("drawRect:", pfDrawRect),
        Method("setCursor:", pfSetCursor),
        Method("resetCursorRects", pfResetCursorRects),
        // The class's own part of dealloc: the runtime class then destroys
        // the owning fields ("_drag") and reaches NSView's dealloc.
        Method("dealloc", +[](id self, SEL) {
            objc::msg<void>(objc::msg<id>(NSNotificationCenterClass(), "defaultCenter"), "removeObserver:", self);
        }),
    };
    registerFrameInputMethods(methods);
    Protocol* delegate = objc_getProtocol("NSWindowDelegate");
    // The runtime knows a protocol only if some loaded image carries it. An empty one of the same
    // name is registered in that case, so the class can still declare that it conforms.
    if (!delegate) {
        delegate = objc_allocateProtocol("NSWindowDelegate");
        objc_registerProtocol(delegate);
    }
    return std::make_unique<KRLib::ObjC::Class>(
        KRLib::ObjC::UniqueName("CocoaFrame"), NSViewClass(), std::vector<Protocol*>{delegate},
        std::vector<KRLib::ObjC::Field>{KRLib::ObjC::FieldT<PlatformFrame*>("_pframe"), KRLib::ObjC::FieldT<std::unique_ptr<MacDragTransferSupport>>("_drag"),
                                        KRLib::ObjC::FieldT<id>("_cursor"), KRLib::ObjC::FieldT<int>("_keycount"),
                                        KRLib::ObjC::FieldT<int>("_charcount")},
        methods);
}

// Built when the module loads, in this order: logger, window, view.
struct PlatformFrameClasses {
    KRLib::Logger& logger = pfLogger();
    std::unique_ptr<KRLib::ObjC::Class> window = pfMakeWindowClass();
    std::unique_ptr<KRLib::ObjC::Class> view = pfMakeViewClass();
};

// A function static, so a call from another static initialiser still finds the classes built,
// whichever runs first.
PlatformFrameClasses& pfClasses() {
    static PlatformFrameClasses classes;
    return classes;
}

// Refers to the classes once at load time, so they are registered before a first frame is opened.
[[maybe_unused]] PlatformFrameClasses& pfClassesAtLoad = pfClasses();

} // namespace

Class PlatformFrame::viewClass() { return pfClasses().view->get(); }
Class PlatformFrame::windowClass() { return pfClasses().window->get(); }

PlatformFrame::PlatformFrame(Frame* frame) : frame_(frame) {}

PlatformFrame::~PlatformFrame() {
    // Cleared before the drops, so whatever AppKit calls back meanwhile finds no frame.
    // Destruction therefore does not report closed().
    frame_ = nullptr;
    dropView();
    dropWindow();
}

// Call it only from inside a catch block, because it reads the exception being handled. With a
// null frame the error is just logged. A handler that throws in turn is caught too, so nothing
// escapes to the Objective-C caller.
void PlatformFrame::onException(Frame* frame, char const* text) {
    std::ostringstream what;
    ::operator<<(what, std::current_exception());
    pfLogger().error("{}: {}", text, what.str());
    if (frame && frame->exceptionHandler()) {
        try {
            frame->exceptionHandler()();
        } catch (...) {
            pfLogger().error("{}", "exception handler failed");
        }
    }
}

// The local reference keeps the view alive through the messages below. AppKit may hold the view
// longer than that, so its back pointer is cleared first and late drawing or key notifications
// become no-ops. Without a view it does nothing.
void PlatformFrame::dropView() {
    ObjectRef view = std::move(view_);
    if (!view) return;
    PlatformFrameAccess::pframe(view.get()) = nullptr;
    objc::msg<void>(view.get(), "unregisterDraggedTypes");
    objc::msg<void>(view.get(), "removeFromSuperview");
}

void PlatformFrame::dropWindow() {
    ObjectRef window = std::move(window_);
    if (!window) return;
    if (id parent = objc::msg<id>(window.get(), "parentWindow")) objc::msg<void>(parent, "removeChildWindow:", window.get());
    // The delegate is the view, whose windowWillClose: would report the closing. Clearing it
    // before "close" leaves that report to the caller, so it is not made twice.
    objc::msg<void>(window.get(), "setDelegate:", pfNil);
    objc::msg<void>(window.get(), "close");
}

// Can be called on an open frame: the previous view and window are dropped first. The mode decides
// between a view inside the parent and a window of its own, and everything after the early return
// concerns the window alone.
void PlatformFrame::open(Rect const& r, void* parentView, OpenMode mode, CenterRelative centring) {
    id parent = static_cast<id>(parentView);
    parent_ = parent;
    id parentWindow = parent ? objc::msg<id>(parent, "window") : nullptr;
    mode_ = mode;
    // One of the low four bits or 0x80 asks for a window: 0x80 and 1 do, 0x10 does not. In its own
    // window the view starts at (0, 0), while an embedded view keeps the position from r.
    bool const own = (int(mode) & 0x8F) != 0;
    NSRect const frameRect = own ? NSMakeRect(0, 0, r.width(), r.height()) : pfRect(r);
    dropView();
    dropWindow();
    id view = class_createInstance(viewClass(), 0);
    view = objc::msg<id>(view, "initWithParentFrameAndRect:parent:frame:carbon:", this, own ? pfNil : parent, frameRect,
                         BOOL(NO));
    view_ = view;
    // class_createInstance hands over one reference and view_ has taken its own, so the first is
    // given back here. The window below follows the same pattern.
    objc_release(view);
    if (!own) return;
    NSRect content;
    if (parent) {
        // From the parent view's coordinates to its window's (a nil target view means the window),
        // then to the screen. A parent that is in no window gives an empty rectangle.
        NSRect const inWindow = objc::msg<NSRect>(parent, "convertRect:toView:", pfRect(r), pfNil);
        content = parentWindow ? objc::msg<NSRect>(parentWindow, "convertRectToScreen:", inWindow) : NSZeroRect;
    } else {
        content = NSMakeRect(r.left, r.top, r.width(), r.height());
    }
    int const m = int(mode);
    // Bit 0 stays, bit 3 moves down to bit 1, and bit 1 or bit 2 sets the value 4. Mode 9 gives 1
    // | 2 = 3, mode 11 gives 1 | 2 | 4 = 7, and mode 0x80 gives 0.
    NSUInteger const style = NSUInteger((m & 1) | ((m >> 2) & 2) | ((m & 6) ? 4 : 0));
    id window = objc::msg<id>(class_createInstance(windowClass(), 0), "initWithContentRect:styleMask:backing:defer:",
                              content, style, NSUInteger(NSBackingStoreBuffered), BOOL(YES));
    window_ = window;
    objc_release(window);
    // The view has to be in the window before it can become its first responder.
    objc::msg<void>(window, "setContentView:", view);
    objc::msg<BOOL>(window, "makeFirstResponder:", view);
    // The window's lifetime is held by window_. If closing also released it, the reference dropped
    // afterwards would be one too many.
    objc::msg<void>(window, "setReleasedWhenClosed:", BOOL(NO));
    // A caption set before there was a window was only stored; here it takes effect.
    objc::msg<void>(window, "setTitle:", KRLib::NSString(caption_).get());
    objc::msg<void>(window, "setDelegate:", view);
    objc::msg<void>(window, "setAcceptsMouseMovedEvents:", BOOL(YES));
    objc::msg<void>(window, "setRestorable:", BOOL(NO));
    if (parentWindow) objc::msg<void>(parentWindow, "addChildWindow:ordered:", window, NSInteger(NSWindowAbove));
    if (centring != CenterRelative::None) center(centring);
    // What hears the keys move here may close this frame; the window lives
    // until the call returns.
    ObjectRef const keep = window_;
    objc::msg<void>(window, "makeKeyAndOrderFront:", pfNil);
}

// Whether anything was open is noted before the drops, so a second close() reports nothing. The
// frame is told last, when view and window are already gone.
void PlatformFrame::close() {
    bool const had = view_ || window_;
    dropView();
    dropWindow();
    if (had && frame_) frame_->closed();
}

bool PlatformFrame::invalidRect(Rect const& r) {
    if (!view_) return false;
    pfLogger().trace("Invalidate {}", r);
    if (painting_) {
        // The view's dirty region is not touched while it redraws.
        if (frame_) frame_->invoke([this, r] { invalidRect(r); });
        return true;
    }
    objc::msg<void>(view_.get(), "setNeedsDisplayInRect:", pfRect(r));
    // What shows changes: the idle tasks that show it keep their full rate.
    IdleUpdater::shared().stir();
    return true;
}

// False means nothing was moved and the caller has to repaint instead. This only shifts what is
// already drawn; the strip uncovered by the shift is not marked for redrawing here.
bool PlatformFrame::scrollRect(Rect const& r, Point offset) {
    if (!view_ || painting_) return false;
    objc::msg<void>(view_.get(), "scrollRect:by:", pfRect(r), NSMakeSize(offset.x, offset.y));
    return true;
}

void PlatformFrame::update() {
    // Draws the pending dirty areas before it returns, so paint() runs inside this call.
    if (view_) objc::msg<void>(view_.get(), "displayIfNeeded");
}

bool PlatformFrame::mouseCursor(Cursor c) {
    char const* name = "arrowCursor";
    switch (c) {
    case Cursor::ResizeLeftRight: name = "resizeLeftRightCursor"; break;
    case Cursor::ResizeUpDown: name = "resizeUpDownCursor"; break;
    case Cursor::Crosshair:
    case Cursor::CrosshairMove:
    case Cursor::CrosshairSelect: name = "crosshairCursor"; break;
    case Cursor::DragCopy: name = "dragCopyCursor"; break;
    case Cursor::NotAllowed: name = "operationNotAllowedCursor"; break;
    case Cursor::OpenHand: name = "openHandCursor"; break;
    default: break;
    }
    try {
        id cursor = objc::msg<id>(NSCursorClass(), name);
        if (!cursor) return false;
        // Takes effect at once, while setCursor: below stores the cursor for the view's cursor
        // rectangle, so that AppKit shows it again when the mouse comes back. Cursors not listed
        // above fall back to the arrow.
        objc::msg<void>(cursor, "set");
        if (view_) objc::msg<void>(view_.get(), "setCursor:", cursor);
        return true;
    } catch (...) {
        objc::msg<void>(objc::msg<id>(NSCursorClass(), "arrowCursor"), "set");
        return false;
    }
}

// Moves only the keyboard focus to the view. AppKit by itself keeps sending drag events to the
// view in which the button went down.
void PlatformFrame::beginMouseCapture() {
    if (view_) objc::msg<BOOL>(objc::msg<id>(view_.get(), "window"), "makeFirstResponder:", view_.get());
}

Point PlatformFrame::clientSize() const {
    if (!view_) return {};
    NSRect const f = objc::msg<NSRect>(view_.get(), "frame");
    return {f.size.width, f.size.height};
}

void PlatformFrame::clientSize(Point size) {
    if (!view_) return;
    id v = view_.get();
    NSUInteger const mask = objc::msg<NSUInteger>(v, "autoresizingMask");
    // Autoresizing is off while the frame is set and the former mask is put back afterwards. The
    // origin stays as it was.
    objc::msg<void>(v, "setAutoresizingMask:", NSUInteger(0));
    NSRect f = objc::msg<NSRect>(v, "frame");
    f.size = NSMakeSize(size.x, size.y);
    objc::msg<void>(v, "setFrame:", f);
    objc::msg<void>(v, "setAutoresizingMask:", mask);
}

namespace {
// The view's upper left corner in AppKit screen coordinates, where y grows upwards. That corner is
// (0, 0) in a flipped view but (0, 300) in an unflipped one 300 high. Without a window the point
// stays in window coordinates; without a view it is the window's lower left corner.
NSPoint pfScreenPos(id window, id view) {
    if (view) {
        NSRect const f = objc::msg<NSRect>(view, "frame");
        NSPoint p = objc::msg<BOOL>(view, "isFlipped") ? NSMakePoint(0, 0) : NSMakePoint(0, f.size.height);
        p = objc::msg<NSPoint>(view, "convertPoint:toView:", p, pfNil);
        return window ? objc::msg<NSPoint>(window, "convertBaseToScreen:", p) : p;
    }
    if (window) return objc::msg<NSRect>(window, "frame").origin;
    return NSMakePoint(0, 0);
}
} // namespace

Point PlatformFrame::position(bool) const {
    id window = view_ ? objc::msg<id>(view_.get(), "window") : nullptr;
    NSPoint const s = pfScreenPos(window, view_.get());
    // Turns the upward y into a distance from the top: 700 on a screen 1000 high becomes 300.
    return {s.x, screenSize().y - s.y};
}

Point PlatformFrame::screenSize() const {
    // An embedded frame has no window_ of its own and takes the main screen.
    id screen = window_ ? objc::msg<id>(window_.get(), "screen") : objc::msg<id>(NSScreenClass(), "mainScreen");
    NSRect const f = objc::msg<NSRect>(screen, "frame");
    return {f.size.width, f.size.height};
}

// Mirrors y within the screen of the given window, else of the frame's own, else the main one. The
// same call converts both ways: on a screen with origin 0 and height 900, 200 becomes 700 and 700
// becomes 200 again.
Point PlatformFrame::screen(Point p, id window) const {
    id w = window ? window : window_.get();
    id s = w ? objc::msg<id>(w, "screen") : objc::msg<id>(NSScreenClass(), "mainScreen");
    NSRect const f = objc::msg<NSRect>(s, "frame");
    return {p.x, f.origin.y + f.size.height - p.y};
}

// AppKit places a rectangle by its lower left corner, so the bottom edge is the one converted.
// With top 100 and height 50 on a screen 900 high, bottom 150 becomes y 750. The result's top
// therefore holds the lower edge.
Rect PlatformFrame::screen(Rect const& r, id window) const {
    Point const o = screen(r.bottomLeft(), window);
    return Rect(o, r.size());
}

// Without a parent, centring on it falls back to the screen; an embedded frame is left where it
// is. For a parent, the work is done in downward coordinates, and both conversions use the
// parent's window so that they mirror about the same screen.
void PlatformFrame::center(CenterRelative c) {
    if (!window_) return;
    if (c == CenterRelative::Screen || (c == CenterRelative::Parent && !parent_)) {
        objc::msg<void>(window_.get(), "center");
        return;
    }
    if (c != CenterRelative::Parent) return;
    id parentWindow = objc::msg<id>(parent_.get(), "window");
    NSPoint const s = pfScreenPos(parentWindow, parent_.get());
    Point const topLeft = screen(Point(s.x, s.y), parentWindow);
    NSRect const pf = objc::msg<NSRect>(parent_.get(), "frame");
    Rect const parentRect(topLeft, Point(pf.size.width, pf.size.height));
    Rect mine(Point(), clientSize());
    mine.centerInside(parentRect);
    Rect const platform = screen(mine, parentWindow);
    // The rectangle so far describes the content; the window is positioned by its outer frame,
    // which includes the title bar.
    NSRect const frameRect =
        objc::msg<NSRect>(window_.get(), "frameRectForContentRect:", NSMakeRect(platform.left, platform.top, platform.width(), platform.height()));
    objc::msg<void>(window_.get(), "setFrameOrigin:", frameRect.origin);
}

void PlatformFrame::caption(std::string const& text) {
    caption_ = text;
    // The test for window_ matters: an embedded view sits in a window that belongs to its host,
    // and that title must not change.
    if (window_ && view_) objc::msg<void>(objc::msg<id>(view_.get(), "window"), "setTitle:", KRLib::NSString(text).get());
}

// Asks the window for the present position rather than that of the last event. The conversion ends
// in the flipped view, so y counts from its top; without a view or window the result is a default
// point.
Point PlatformFrame::currentMouseLocation() const {
    if (!view_) return {};
    id window = objc::msg<id>(view_.get(), "window");
    if (!window) return {};
    NSPoint const w = objc::msg<NSPoint>(window, "mouseLocationOutsideOfEventStream");
    NSPoint const v = objc::msg<NSPoint>(view_.get(), "convertPoint:fromView:", w, pfNil);
    return {v.x, v.y};
}

ButtonState PlatformFrame::currentMouseButtons() const {
    return nsButtons(objc::msg<NSUInteger>(NSEventClass(), "pressedMouseButtons"),
                     objc::msg<NSUInteger>(NSEventClass(), "modifierFlags"), 0, MouseButton::None);
}

// Finds a frame only when its own view is first responder in the key window; a different kind of
// view nested inside it gives null. The class test has to precede pfFrameOf, which reads an
// instance variable that other classes lack.
Frame* PlatformFrame::focus() {
    id key = objc::msg<id>(appkit::sharedApplication(), "keyWindow");
    id responder = key ? objc::msg<id>(key, "firstResponder") : nullptr;
    if (!pfKindOf(responder, viewClass())) return nullptr;
    return pfFrameOf(responder);
}

} // namespace KRUi
