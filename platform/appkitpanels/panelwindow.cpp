// Panel windows: one view class that draws its form and hands it the input.
#include "platform/appkitpanels/panelwindow.h"

#include "platform/appkit/appkit_impl.h"
#include "platform/appkit/x11.h"
#include "platform/appkitpanels/AppKitPanels.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qxpanels {

namespace {

struct PwViewState {
    // The view can outlive its PanelWindow if something else retains it, so the handlers below
    // check this for null before using it.
    PanelForm* form = nullptr; // not owned; cleared when the window goes
};
appkit::StateSlot<PwViewState> pwViewState;

PanelForm* pwForm(id view) { return pwViewState(view).form; }

// Serves all the mouse selectors registered below; mouseOf tells presses, drags and wheel turns
// apart by the event's type, not by the selector.
void pwMouse(id self, SEL, id event) {
    if (PanelForm* f = pwForm(self)) f->mouse(mouseOf(event, self));
}

void pwKey(id self, SEL, id event) {
    if (PanelForm* f = pwForm(self)) f->key(keyOf(event));
}

Class pwViewClass() {
    // The static makes the class once, at the first panel window; a class name can be registered
    // only once with the runtime.
    static Class const cls = [] {
        Class c = objc_allocateClassPair(NSViewClass(), "QXPanelView", 0);
        // Added before objc_registerClassPair, since the runtime accepts new instance variables
        // only while a class is being built.
        pwViewState.add(c, "_qxPanelView");
        // With y running down from the top, the view's coordinates match those of frame(), so
        // toScreen and fromScreen only add and subtract.
        appkit::addMethod(c, "isFlipped", +[](id, SEL) -> BOOL { return YES; });
        // An opaque view promises to cover what it is asked to draw, so a form has to fill the
        // whole dirty rectangle.
        appkit::addMethod(c, "isOpaque", +[](id, SEL) -> BOOL { return YES; });
        // Without this the view could not become first responder and the form would get no keys.
        appkit::addMethod(c, "acceptsFirstResponder", +[](id, SEL) -> BOOL { return YES; });
        // The click that activates the window also reaches the form, instead of only bringing the
        // window forward.
        appkit::addMethod(c, "acceptsFirstMouse:", +[](id, SEL, id) -> BOOL { return YES; });
        appkit::addMethod(c, "drawRect:", +[](id self, SEL, NSRect dirty) {
            PanelForm* f = pwForm(self);
            id context = objc::msg<id>(NSGraphicsContextClass(), "currentContext");
            if (!f || !context) return;
            Painter p(objc::msg<CGContextRef>(context, "CGContext"));
            f->draw(p, dirty);
        });
        for (char const* name : {"mouseDown:", "mouseUp:", "mouseDragged:", "mouseMoved:", "mouseExited:", "rightMouseDown:",
                                 "rightMouseUp:", "rightMouseDragged:", "otherMouseDown:", "otherMouseUp:",
                                 "otherMouseDragged:", "scrollWheel:"})
            appkit::addMethod(c, name, pwMouse);
        // Empty on purpose, like flagsChanged: below: the default would pass the event on to the
        // next responder.
        appkit::addMethod(c, "mouseEntered:", +[](id, SEL, id) {});
        appkit::addMethod(c, "keyDown:", pwKey);
        appkit::addMethod(c, "keyUp:", pwKey);
        appkit::addMethod(c, "flagsChanged:", +[](id, SEL, id) {});
        // The view is its window's delegate: the close box asks the form.
        appkit::addMethod(c, "windowShouldClose:", +[](id self, SEL, id) -> BOOL {
            PanelForm* f = pwForm(self);
            // Once the form is gone nothing objects to closing.
            return !f || f->closeRequested();
        });
        appkit::addMethod(c, "dealloc", +[](id self, SEL) {
            // The state goes first, because the superclass's dealloc frees the object that holds
            // it.
            pwViewState.destroy(self);
            objc::msgSuper<void>(self, NSViewClass(), sel_registerName("dealloc"));
        });
        objc_registerClassPair(c);
        pwViewState.resolve(c, "_qxPanelView");
        return c;
    }();
    return cls;
}

// The platform measures y up from the bottom, the panels down from the top of the main screen.
// Subtracting from this value converts either way: on a screen 1080 high, platform y 1000 is 80
// from the top.
CGFloat pwScreenTop() {
    NSRect const s = objc::msg<NSRect>(objc::msg<id>(NSScreenClass(), "mainScreen"), "frame");
    return s.origin.y + s.size.height;
}

std::u16string pwText(id string) {
    // NSString and CFString are toll-free bridged, so the pointer can be used as it is. Lengths
    // count UTF-16 units.
    auto s = static_cast<CFStringRef>(static_cast<void const*>(string));
    if (!s) return {};
    std::u16string out(std::size_t(CFStringGetLength(s)), u'\0');
    if (!out.empty()) CFStringGetCharacters(s, CFRangeMake(0, CFIndex(out.size())), reinterpret_cast<UniChar*>(out.data()));
    return out;
}

// A count and not a flag, as is pwHeldBack, so that scopes can nest: the inner one's end leaves
// the outer one in force.
int& pwForced() {
    static int n = 0;
    return n;
}

int& pwHeldBack() {
    static int n = 0;
    return n;
}

std::function<void(id)>& pwHook() {
    static std::function<void(id)> hook;
    return hook;
}

} // namespace

// ---- screen coordinates

CGRect screenArea() {
    NSRect const s = objc::msg<NSRect>(objc::msg<id>(NSScreenClass(), "mainScreen"), "visibleFrame");
    // The platform's origin is the lower left corner, ours the upper left, so the top edge is what
    // gets converted. With a screen 1080 high and a visible frame at y 40, 1010 high, the result
    // starts at 1080 - 1050 = 30.
    return CGRectMake(s.origin.x, pwScreenTop() - (s.origin.y + s.size.height), s.size.width, s.size.height);
}

CGPoint fromPlatform(NSPoint p) { return CGPointMake(p.x, pwScreenTop() - p.y); }
NSPoint toPlatform(CGPoint p) { return NSMakePoint(p.x, pwScreenTop() - p.y); }

CGPoint screenPoint(id event) {
    NSPoint const at = objc::msg<NSPoint>(event, "locationInWindow");
    id window = objc::msg<id>(event, "window");
    // An event without a window already gives its location in screen coordinates.
    return fromPlatform(window ? objc::msg<NSPoint>(window, "convertBaseToScreen:", at) : at);
}

PanelMouse mouseOf(id event, id view) {
    PanelMouse m;
    switch (NSEventType(objc::msg<NSUInteger>(event, "type"))) {
    case NSEventTypeLeftMouseDown:
    case NSEventTypeRightMouseDown:
    // All three buttons share a kind; `button` tells them apart.
    case NSEventTypeOtherMouseDown: m.kind = PanelMouse::Down; break;
    case NSEventTypeLeftMouseUp:
    case NSEventTypeRightMouseUp:
    case NSEventTypeOtherMouseUp: m.kind = PanelMouse::Up; break;
    case NSEventTypeLeftMouseDragged:
    case NSEventTypeRightMouseDragged:
    case NSEventTypeOtherMouseDragged: m.kind = PanelMouse::Dragged; break;
    case NSEventTypeScrollWheel: m.kind = PanelMouse::Wheel; break;
    case NSEventTypeMouseExited: m.kind = PanelMouse::Exited; break;
    default: m.kind = PanelMouse::Moved; break;
    }
    m.screen = screenPoint(event);
    NSPoint const inWindow = objc::msg<NSPoint>(event, "locationInWindow");
    // A null source view means window coordinates. Without a view, `at` is simply the screen
    // point.
    m.at = view ? objc::msg<NSPoint>(view, "convertPoint:fromView:", inWindow, static_cast<id>(nullptr)) : m.screen;
    m.button = objc::msg<NSInteger>(event, "buttonNumber");
    m.clicks = objc::msg<NSInteger>(event, "clickCount");
    m.modifiers = objc::msg<NSUInteger>(event, "modifierFlags");
    m.deltaX = objc::msg<CGFloat>(event, "deltaX");
    m.deltaY = objc::msg<CGFloat>(event, "deltaY");
    return m;
}

PanelKey keyOf(id event) {
    PanelKey k;
    k.down = NSEventType(objc::msg<NSUInteger>(event, "type")) != NSEventTypeKeyUp;
    k.characters = pwText(objc::msg<id>(event, "characters"));
    std::u16string const plain = pwText(objc::msg<id>(event, "charactersIgnoringModifiers"));
    // The character without modifiers is preferred because Control changes the other: Control-A
    // types U+0001 but has the key "a". This is a single UTF-16 unit; `characters` keeps the whole
    // text.
    k.key = !plain.empty() ? plain[0] : !k.characters.empty() ? k.characters[0] : u'\0';
    k.modifiers = objc::msg<NSUInteger>(event, "modifierFlags");
    k.repeat = objc::msg<BOOL>(event, "isARepeat");
    return k;
}

// ---- the window

PanelWindow::PanelWindow(Kind kind, CGSize size, PanelForm& form, std::string const& title) : kind_(kind) {
    objc::AutoreleasePool pool;
    NSUInteger const style = kind == Kind::PopUp ? NSUInteger(NSWindowStyleMaskBorderless)
                                                 : NSUInteger(NSWindowStyleMaskTitled | NSWindowStyleMaskClosable);
    CGRect const screen = screenArea();
    // Places the content at the top of the usable screen until moveTo is called. With a top of
    // 1080, an area starting at 30 and a height of 400, the lower edge is at 650 and the upper at
    // 1050.
    NSRect const content = NSMakeRect(0, pwScreenTop() - screen.origin.y - size.height, size.width, size.height);
    window_ = objc::msg<id>(class_createInstance(NSWindowClass(), 0), "initWithContentRect:styleMask:backing:defer:", content,
                            style, NSUInteger(NSBackingStoreBuffered), BOOL(YES));
    view_ = objc::msg<id>(class_createInstance(pwViewClass(), 0), "initWithFrame:", NSMakeRect(0, 0, size.width, size.height));
    // Set before the window gets the view, so that whatever it draws or receives first finds its
    // form.
    pwViewState(view_).form = &form;
    // This object releases the window itself in the destructor; if closing released it as well,
    // that would be one release too many.
    objc::msg<void>(window_, "setReleasedWhenClosed:", BOOL(NO));
    objc::msg<void>(window_, "setContentView:", view_);
    objc::msg<BOOL>(window_, "makeFirstResponder:", view_);
    objc::msg<void>(window_, "setDelegate:", view_);
    objc::msg<void>(window_, "setAcceptsMouseMovedEvents:", BOOL(YES));
    objc::msg<void>(window_, "setRestorable:", BOOL(NO));
    // Pop-ups stand on a higher level than dialogs, so one opened from a dialog appears above it.
    objc::msg<void>(window_, "setLevel:", NSInteger(kind == Kind::PopUp ? NSPopUpMenuWindowLevel : NSModalPanelWindowLevel));
    objc::msg<void>(window_, "setTitle:", appkit::string(title.c_str()));
    // NSTrackingInVisibleRect makes the area follow the view's visible part, so the rectangle is
    // ignored and may be empty, and a resize needs no new area. NSTrackingActiveAlways matters for
    // pop-ups, which show() does not make key.
    id area = objc::msg<id>(class_createInstance(NSTrackingAreaClass(), 0), "initWithRect:options:owner:userInfo:",
                            NSZeroRect,
                            NSUInteger(NSTrackingMouseEnteredAndExited | NSTrackingMouseMoved | NSTrackingActiveAlways |
                                       NSTrackingInVisibleRect),
                            view_, static_cast<id>(nullptr));
    objc::msg<void>(view_, "addTrackingArea:", area);
    objc_release(area);
}

PanelWindow::~PanelWindow() {
    // Order matters: the window closes while the form is still attached, then the form is
    // detached, and the delegate is cleared before the view is released, because a window does not
    // retain its delegate.
    close();
    pwViewState(view_).form = nullptr;
    objc::msg<void>(window_, "setDelegate:", static_cast<id>(nullptr));
    objc_release(view_);
    objc_release(window_);
}

// The content's rectangle, without title bar and border, in the panels' coordinates from the top
// left.
CGRect PanelWindow::frame() const {
    NSRect const f = objc::msg<NSRect>(window_, "frame");
    NSRect const c = objc::msg<NSRect>(window_, "contentRectForFrameRect:", f);
    return CGRectMake(c.origin.x, pwScreenTop() - (c.origin.y + c.size.height), c.size.width, c.size.height);
}

void PanelWindow::moveTo(CGPoint topLeft) {
    CGSize const size = frame().size;
    // Converts the top edge to the platform's lower one: with a top of 1080, y 100 and a height of
    // 400 give 580. Rounding keeps the window on whole points.
    NSRect const content = NSMakeRect(std::round(topLeft.x), std::round(pwScreenTop() - topLeft.y - size.height), size.width,
                                      size.height);
    // setFrameOrigin: wants the corner of the whole frame, so the title bar and border are added
    // back first.
    NSRect const f = objc::msg<NSRect>(window_, "frameRectForContentRect:", content);
    objc::msg<void>(window_, "setFrameOrigin:", f.origin);
}

void PanelWindow::resize(CGSize size) {
    // The top left corner is noted before the size changes and restored after, so the window grows
    // down and to the right whichever corner the platform holds still.
    CGPoint const at = frame().origin;
    objc::msg<void>(window_, "setContentSize:", NSSize{size.width, size.height});
    moveTo(at);
}

// `over` may be null, which centres the panel on the screen.
void PanelWindow::centreOver(id over) {
    CGRect const screen = screenArea();
    CGRect const self = frame();
    CGRect area = screen;
    if (over) {
        NSRect const f = objc::msg<NSRect>(over, "frame");
        NSRect const c = objc::msg<NSRect>(over, "contentRectForFrameRect:", f);
        area = CGRectMake(c.origin.x, pwScreenTop() - (c.origin.y + c.size.height), c.size.width, c.size.height);
    }
    // Centred across, a third of the way down: a dialog stands where the
    // eye is, above the middle.
    CGFloat x = area.origin.x + (area.size.width - self.size.width) / 2;
    // In an area 900 high, a panel of 300 starts (900 - 300) / 3 = 200 below the top. One taller
    // than the area starts level with it.
    CGFloat y = area.origin.y + std::max<CGFloat>(0, (area.size.height - self.size.height) / 3);
    // std::clamp needs its upper bound not below the lower. The inner max sees to that when the
    // panel is larger than the screen, which then starts at the screen's left or top edge.
    x = std::clamp(x, screen.origin.x, std::max(screen.origin.x, CGRectGetMaxX(screen) - self.size.width));
    y = std::clamp(y, screen.origin.y, std::max(screen.origin.y, CGRectGetMaxY(screen) - self.size.height));
    moveTo(CGPointMake(x, y));
    // As a child window the dialog stays above its parent and moves with it. Pop-ups are not
    // attached, and a window cannot be its own child.
    if (over && kind_ == Kind::Dialog && over != window_)
        objc::msg<void>(over, "addChildWindow:ordered:", window_, NSInteger(NSWindowAbove));
}

void PanelWindow::show() {
    // A pop-up comes forward without becoming key, so the keyboard stays with the window that had
    // it.
    if (kind_ == Kind::PopUp) objc::msg<void>(window_, "orderFront:", static_cast<id>(nullptr));
    else objc::msg<void>(window_, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
    objc::msg<void>(window_, "displayIfNeeded");
}

bool PanelWindow::visible() const { return objc::msg<BOOL>(window_, "isVisible"); }

void PanelWindow::close() {
    // Closing twice does nothing, so the destructor can call this whether or not the window was
    // closed before.
    if (!objc::msg<BOOL>(window_, "isVisible")) return;
    objc::AutoreleasePool pool;
    // Unlike performClose:, this does not ask windowShouldClose:, so the form cannot refuse it.
    objc::msg<void>(window_, "close");
}

// Only marks the view; drawRect: runs at the next display pass, so several calls in a row cost one
// drawing.
void PanelWindow::redraw() { objc::msg<void>(view_, "setNeedsDisplay:", BOOL(YES)); }
void PanelWindow::redraw(CGRect r) { objc::msg<void>(view_, "setNeedsDisplayInRect:", NSRect{r.origin, r.size}); }

// For a frame at (100, 50), the view's point (10, 20) is (110, 70) on the screen; fromScreen
// undoes this.
CGPoint PanelWindow::toScreen(CGPoint p) const {
    CGRect const f = frame();
    return CGPointMake(f.origin.x + p.x, f.origin.y + p.y);
}

CGPoint PanelWindow::fromScreen(CGPoint p) const {
    CGRect const f = frame();
    return CGPointMake(p.x - f.origin.x, p.y - f.origin.y);
}

// ---- modal sessions

namespace {
constexpr double pwHeadlessPatience = 60; // as for menus: a headless test that forgot leaves
} // namespace

// The session refers to the window until the destructor ends it, so the PanelWindow must outlive
// this object.
ModalRun::ModalRun(PanelWindow& window)
    : window_(window), app_(objc::msg<id>(NSApplicationClass(), "sharedApplication")),
      session_(objc::msg<NSModalSession>(app_, "beginModalSessionForWindow:", window.window())),
      idleSince_(CFAbsoluteTimeGetCurrent()) {
    objc::msg<void>(window.window(), "displayIfNeeded");
    // Called last, when the session has begun and the window is drawn, so a hook can work with a
    // panel that is really up.
    shownHook(window.window());
}

ModalRun::~ModalRun() { objc::msg<void>(app_, "endModalSession:", session_); }

// One turn of the modal loop: handle what has arrived, then wait for the next event or a deadline.
// Any result but NSModalResponseContinue ends the run; `gone` is returned when the window is no
// longer visible or a headless run has idled too long.
NSModalResponse ModalRun::round(NSModalResponse gone, std::optional<double> wait) {
    objc::AutoreleasePool pool;
    NSModalResponse const r = objc::msg<NSInteger>(app_, "runModalSession:", session_);
    if (r != NSModalResponseContinue) return r;
    bool const headless = !appkit::x11::connected();
    double const now = CFAbsoluteTimeGetCurrent();
    // 1e300 stands for no deadline. Headless, with idleSince_ at 1000, now at 1010 and a wait of
    // 0.5, the deadline is the smaller of 1060 and 1010.5.
    double until = headless ? idleSince_ + pwHeadlessPatience : 1e300;
    if (wait) until = std::min(until, now + *wait);
    id const date = until >= 1e300 ? objc::msg<id>(NSDateClass(), "distantFuture")
                                   : objc::msg<id>(NSDateClass(), "dateWithTimeIntervalSinceReferenceDate:", until);
    // The event is only waited for, not taken from the queue (dequeue is NO); runModalSession:
    // handles it in the next round.
    id const e = objc::msg<id>(app_, "nextEventMatchingMask:untilDate:inMode:dequeue:", NSEventMaskAny, date,
                               NSModalPanelRunLoopMode, BOOL(NO));
    if (e) idleSince_ = CFAbsoluteTimeGetCurrent();
    if (!window_.visible()) return gone;
    // The end of a short `wait` is not enough to give up: the full patience must have passed since
    // the last event.
    if (headless && !e && CFAbsoluteTimeGetCurrent() >= idleSince_ + pwHeadlessPatience) return gone;
    return NSModalResponseContinue;
}

// `gone` must differ from NSModalResponseContinue, or the loop would not end when the window goes.
NSModalResponse ModalRun::run(NSModalResponse gone) {
    NSModalResponse r = NSModalResponseContinue;
    while ((r = round(gone)) == NSModalResponseContinue) {}
    return r;
}

void shownHook(id window) {
    // The hook is taken out before it is called, so it runs for one window only and may itself set
    // a hook for the next.
    auto hook = std::exchange(pwHook(), nullptr);
    if (hook) hook(window);
}

// Forcing outweighs holding back: inside an OnScreenScope this is true even without an X
// connection or within an OffScreenScope.
bool onScreen() { return pwForced() > 0 || (appkit::x11::connected() && pwHeldBack() == 0); }

OnScreenScope::OnScreenScope() { ++pwForced(); }
OnScreenScope::~OnScreenScope() { --pwForced(); }
OffScreenScope::OffScreenScope() { ++pwHeldBack(); }
OffScreenScope::~OffScreenScope() { --pwHeldBack(); }

// Holds one hook: a new one replaces any still waiting, and an empty function cancels it.
void whenShown(std::function<void(id window)> hook) { pwHook() = std::move(hook); }

} // namespace qxpanels
