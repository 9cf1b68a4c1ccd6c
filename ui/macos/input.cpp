// The input methods of the frame's view: native events to the toolkit's
// records and the frame's dispatchers.
#include "ui/macos/platformframe.h"

#include "foundation/nssupport.h"
#include "platform/appkit/AppKit.h"
#include "ui/macos/dragging.h"
#include "ui/transferhandler.h"

#include <memory>

#include <vector>

namespace KRUi {

// Turns the events AppKit sends to the frame's view into mouse, wheel, key, text and drag records
// and hands them to the Frame's dispatchers. registerFrameInputMethods ties the handlers to their
// selectors, and each handler finds its Frame through an instance variable of the view. Further
// instance variables carry state from call to call: two counters for key handling and the transfer
// object that the entry, moves, exit and drop of one drag share. A key press goes through stages,
// first as a raw key, then as text, then as an action, and moves to the next responder if none of
// them takes it. C++ exceptions from the dispatchers are caught here and reported through
// PlatformFrame::onException.
struct PlatformFrameAccess;

namespace {

constexpr char const* kInputFailure = "Exception in event processing";

// The accessor is static, so it is set up on the first call and reused. The view must be an
// instance of PlatformFrame::viewClass(), which has to declare a variable of exactly this name and
// type; the same holds for the other accessors here.
PlatformFrame* inputPframe(id view) {
    static KRLib::ObjC::IVarAccess<PlatformFrame*> a(PlatformFrame::viewClass(), "_pframe");
    return a(view);
}
// Key presses not yet matched by a release. Returned by reference, so callers count directly in
// the view's variable.
int& inputKeycount(id view) {
    static KRLib::ObjC::IVarAccess<int> a(PlatformFrame::viewClass(), "_keycount");
    return a(view);
}
// Tells inputKeyDown whether text was taken: inputInsertText raises it, possibly from inside
// interpretKeyEvents:, where no return value could come back.
int& inputCharcount(id view) {
    static KRLib::ObjC::IVarAccess<int> a(PlatformFrame::viewClass(), "_charcount");
    return a(view);
}
// Null when the view has no PlatformFrame, so handlers must be ready for events that arrive
// without a frame.
Frame* inputFrame(id view) {
    PlatformFrame* p = inputPframe(view);
    return p ? p->frame() : nullptr;
}

// A null source view makes convertPoint:fromView: read the point as window coordinates, which is
// what locationInWindow delivers.
Point inputPosition(id view, id event) {
    NSPoint const w = objc::msg<NSPoint>(event, "locationInWindow");
    NSPoint const v = objc::msg<NSPoint>(view, "convertPoint:fromView:", w, static_cast<id>(nullptr));
    return {v.x, v.y};
}

// Runs body and stops any C++ exception here, since the callers are entered from AppKit, whose
// frames must not be unwound by it. After a throw the rest of body is skipped, but the handler
// continues behind the guard with whatever the record holds by then.
template <class F>
void inputGuard(Frame* f, F&& body) {
    try {
        body();
    } catch (...) {
        PlatformFrame::onException(f, kInputFailure);
    }
}

bool inputMouse(id view, id event, Event::Code code) {
    Frame* f = inputFrame(view);
    if (!f) return false;
    // A handler may close the window or drop the frame; this reference keeps the object alive
    // until the event is finished. The other handlers hold one for the same reason.
    KRLib::Ref<Frame> keep(f);
    MouseEvent e{f, code, inputPosition(view, event), false, nsButtons(event)};
    inputGuard(f, [&] {
        // Activation comes before the dispatch, so listeners to the press already see an activated
        // frame.
        if (code == Event::MousePressed) f->activate(true);
        f->dispatchMouseEvent(e);
    });
    return e.consumed;
}

void inputDown(id self, SEL, id event) {
    // Key events go to the window's first responder, so a press in the view has to claim that role
    // before typing can reach it.
    objc::msg<BOOL>(objc::msg<id>(self, "window"), "makeFirstResponder:", self);
    inputMouse(self, event, Event::MousePressed);
}
// One native release gives two toolkit events, in this order: released, then clicked. The click is
// sent for each release, with no test of how far the pointer moved.
void inputUp(id self, SEL, id event) {
    inputMouse(self, event, Event::MouseReleased);
    inputMouse(self, event, Event::MouseClicked);
}
void inputMoved(id self, SEL, id event) { inputMouse(self, event, Event::MouseMoved); }
void inputDragged(id self, SEL, id event) { inputMouse(self, event, Event::MouseDragged); }
void inputEntered(id self, SEL, id event) { inputMouse(self, event, Event::MouseEntered); }
void inputExited(id self, SEL, id event) { inputMouse(self, event, Event::MouseExited); }

// Replaces the view's tracking area and, if the pointer is already over the view, sends a move at
// once. Without that, content that shifted under a resting pointer would keep its old hover state
// until the mouse moved.
void inputTracking(id self, SEL) {
    Frame* f = inputFrame(self);
    NSPoint const screen = objc::msg<NSPoint>(NSEventClass(), "mouseLocation");
    id window = objc::msg<id>(self, "window");
    NSUInteger options = NSTrackingMouseEnteredAndExited | NSTrackingMouseMoved | NSTrackingActiveAlways |
                         NSTrackingInVisibleRect;
    if (window && f) {
        // The window converts rectangles from screen space, so the pointer travels as the origin
        // of an empty rectangle.
        NSRect const inWindow =
            objc::msg<NSRect>(window, "convertRectFromScreen:", NSRect{screen, {0, 0}});
        NSPoint const local = objc::msg<NSPoint>(self, "convertPoint:fromView:", inWindow.origin, static_cast<id>(nullptr));
        id super = objc::msg<id>(self, "superview");
        // hitTest: expects a point in the superview's coordinates, unlike the event, which needs
        // the view's own; hence two conversions of the same window point.
        NSPoint const inSuper =
            super ? objc::msg<NSPoint>(super, "convertPoint:fromView:", inWindow.origin, static_cast<id>(nullptr)) : inWindow.origin;
        if (objc::msg<id>(self, "hitTest:", inSuper)) {
            KRLib::Ref<Frame> keep(f);
            MouseEvent e{f, Event::MouseMoved, Point(local.x, local.y), false, ButtonState{}};
            inputGuard(f, [&] { f->dispatchMouseEvent(e); });
            // Tells AppKit that the pointer starts inside the new area, so that leaving it is
            // reported even though no entry was seen.
            options |= NSTrackingAssumeInside;
        }
    }
    // Takes the first area and asks for the list again each time, so no index or array is used
    // after a removal has changed it.
    for (;;) {
        CFArrayRef areas = objc::msg<CFArrayRef>(self, "trackingAreas");
        if (!areas || CFArrayGetCount(areas) == 0) break;
        objc::msg<void>(self, "removeTrackingArea:", CFBridgingId(CFArrayGetValueAtIndex(areas, 0)));
    }
    // class_createInstance plays the part of alloc. The view retains the area when it is added, so
    // the autorelease gives up the reference made here.
    id area = objc::msg<id>(class_createInstance(NSTrackingAreaClass(), 0), "initWithRect:options:owner:userInfo:",
                            objc::msg<NSRect>(self, "bounds"), options, self, static_cast<id>(nullptr));
    objc::msg<void>(self, "addTrackingArea:", objc_autorelease(area));
    objc::msgSuper<void>(self, NSViewClass(), sel_registerName("updateTrackingAreas"));
}

// Splits one native scroll into up to two events, horizontal first. An axis with delta 0 sends
// nothing: deltas (0, -3) give a single WheelY of -3. Both share one guard, so an exception from
// the horizontal event also drops the vertical one.
void inputWheel(id self, SEL, id event) {
    Frame* f = inputFrame(self);
    if (!f) return;
    KRLib::Ref<Frame> keep(f);
    Point const p = inputPosition(self, event);
    float const dx = float(objc::msg<CGFloat>(event, "deltaX"));
    float const dy = float(objc::msg<CGFloat>(event, "deltaY"));
    std::uint16_t const flags = nsButtons(event).flags;
    inputGuard(f, [&] {
        if (dx != 0 || dx != dx) {
            MouseWheelEvent e{f, Event::WheelX, p, double(dx), flags, false};
            f->dispatchMouseWheelEvent(e);
        }
        if (dy != 0 || dy != dy) {
            MouseWheelEvent e{f, Event::WheelY, p, double(dy), flags, false};
            f->dispatchMouseWheelEvent(e);
        }
    });
}

// Decodes UTF-8, which is expected to be well formed. The lead byte gives the length and the top
// bits, and each following byte adds six: C3 A9 starts as 3, then 3 << 6 | 0x29 gives 0xE9. A
// sequence cut off at the end of the string yields what was read so far, without reading past the
// end.
std::u32string inputUtf32(std::string const& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char const c = static_cast<unsigned char>(s[i]);
        char32_t cp = c;
        int n = 1;
        if (c >= 0xF0) cp = c & 0x07, n = 4;
        else if (c >= 0xE0) cp = c & 0x0F, n = 3;
        else if (c >= 0xC0) cp = c & 0x1F, n = 2;
        for (int k = 1; k < n && i + std::size_t(k) < s.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(s[i + std::size_t(k)]) & 0x3F);
        i += std::size_t(n);
        out += cp;
    }
    return out;
}

// Offers the text twice: character by character as KeyInput, then whole as InputText. The first
// consumed character ends the method, so neither the remaining characters nor the whole text
// follow. Called by AppKit through insertText: and directly by inputKeyDown.
void inputInsertText(id self, SEL, id text) {
    Frame* f = inputFrame(self);
    if (!f) return;
    KRLib::Ref<Frame> keep(f);
    inputGuard(f, [&] {
        std::u32string const chars = inputUtf32(KRLib::NSWCS(text).str());
        for (char32_t c : chars) {
            KeyEvent k{f, Event::KeyInput, false, KeyCode{0, c, 0}};
            f->dispatchKeyEvent(k);
            if (k.consumed) return;
        }
        InputEvent in{f, Event::InputText, false, chars};
        f->dispatchInputEvent(in);
        if (in.consumed) ++inputCharcount(self);
    });
}

// A key without text of its own (an arrow, Page Up, a function key) reports
// a character of the range the system keeps for such keys: a command to
// interpret, never text for a field to take.
bool inputIsText(id chars) {
    auto const s = static_cast<CFStringRef>(static_cast<const __CFString*>(chars));
    const CFIndex n = chars ? CFStringGetLength(s) : 0;
    for (CFIndex i = 0; i < n; ++i)
        if (const UniChar c = CFStringGetCharacterAtIndex(s, i); c >= 0xF700 && c <= 0xF8FF) return false;
    // Null or empty text is not text either, so a dead key, which has no characters yet, goes on
    // to interpretKeyEvents: and can be composed there.
    return n > 0;
}

void inputKeyDown(id self, SEL, id event) {
    Frame* f = inputFrame(self);
    // Counted before the frame is looked up and before anyone can consume the key, so that
    // inputKeyUp can pair each release with a press seen by this view.
    ++inputKeycount(self);
    if (!f) return;
    KRLib::Ref<Frame> keep(f);
    KeyEvent e{f, Event::KeyDown, false, nsKeyCode(event)};
    inputGuard(f, [&] { f->dispatchKeyEvent(e); });
    if (e.consumed) return;
    // Cleared after the dispatch above, just before the text stage, so that a count left by
    // earlier input isn't taken for this key's text.
    inputCharcount(self) = 0;
    if (id chars = objc::msg<id>(event, "characters"); inputIsText(chars)) {
        inputInsertText(self, nullptr, chars);
    } else {
        // interpretKeyEvents: wants an NSArray, which a CFArray can stand for. The call may come
        // back into inputInsertText before it returns; the array is ours to release afterwards.
        const void* one[] = {event};
        CFArrayRef events = CFArrayCreate(nullptr, one, 1, &kCFTypeArrayCallBacks);
        objc::msg<void>(self, "interpretKeyEvents:", events);
        CFRelease(events);
    }
    if (inputCharcount(self) != 0) return;
    // Actions such as shortcuts come after text, so a key that a field took as text doesn't
    // trigger one as well. The record from the key-down stage is reused; its consumed flag is
    // still false here.
    inputGuard(f, [&] { f->dispatchActions(e); });
    if (!e.consumed) objc::msg<void>(objc::msg<id>(self, "nextResponder"), "keyDown:", event);
}

// A release is dispatched only against a counted press. If the key went down while another view
// had the focus, the count is 0 here and the release goes straight to the next responder.
void inputKeyUp(id self, SEL, id event) {
    Frame* f = inputFrame(self);
    if (f && inputKeycount(self) > 0) {
        --inputKeycount(self);
        KRLib::Ref<Frame> keep(f);
        KeyEvent e{f, Event::KeyUp, false, nsKeyCode(event)};
        inputGuard(f, [&] { f->dispatchKeyEvent(e); });
        if (e.consumed) return;
    }
    objc::msg<void>(objc::msg<id>(self, "nextResponder"), "keyUp:", event);
}

// ---- drags coming in

std::unique_ptr<MacDragTransferSupport>& inputDrag(id view) {
    static KRLib::ObjC::IVarAccess<std::unique_ptr<MacDragTransferSupport>> a(PlatformFrame::viewClass(), "_drag");
    return a(view);
}

// The name is the selector of an NSCursor class method, such as "arrowCursor".
void inputCursor(char const* name) { objc::msg<void>(objc::msg<id>(NSCursorClass(), name), "set"); }

// Asks the window where the pointer is now instead of reading an event, as the drag handlers have
// no event to hand. Without a window the result is the default point.
Point inputDragPosition(id view) {
    id window = objc::msg<id>(view, "window");
    if (!window) return {};
    NSPoint const w = objc::msg<NSPoint>(window, "mouseLocationOutsideOfEventStream");
    NSPoint const v = objc::msg<NSPoint>(view, "convertPoint:fromView:", w, static_cast<id>(nullptr));
    return {v.x, v.y};
}

dragging::DraggingInfo inputDraggingInfo(id view, id sender) {
    NSPoint const at = objc::msg<NSPoint>(view, "convertPoint:fromView:", objc::msg<NSPoint>(sender, "draggingLocation"),
                                          static_cast<id>(nullptr));
    return {objc::msg<NSUInteger>(sender, "draggingSourceOperationMask"), objc::msg<id>(sender, "draggingPasteboard"), at};
}

// The default covers Copy and any other value of Transfer, so a new enumerator would be shown as a
// copy until it gets its own case.
NSUInteger inputDragOperation(Transfer a) {
    switch (a) {
    case Transfer::None: return NSDragOperationNone;
    case Transfer::Move: return NSDragOperationMove;
    case Transfer::Link: return NSDragOperationLink;
    default: return NSDragOperationCopy;
    }
}

// While a modal window runs, drops go to it alone: the drop that opened it
// (files dropped on the slot column open the mapping dialog) may still be
// under way in a window below, and a second one there would end the first.
bool inputDropRefused(id view) {
    id modal = objc::msg<id>(NSApp, "modalWindow");
    return modal && modal != objc::msg<id>(view, "window");
}

// Entering and moving: the operation the toolkit chose for the drag.
NSUInteger inputDragStep(id self, id sender, Event::Code code) {
    Frame* f = inputFrame(self);
    if (!f) return NSDragOperationNone;
    KRLib::Ref<Frame> keep(f);
    try {
        if (inputDropRefused(self)) {
            inputCursor("operationNotAllowedCursor");
            return NSDragOperationNone;
        }
        auto& drag = inputDrag(self);
        if (code == DragDropEvent::Enter) {
            // Replaces whatever an earlier drag left behind. The source's mask and pasteboard are
            // read here once; later moves work on this same object.
            drag = std::make_unique<MacDragTransferSupport>(TransferMode::DragAndDrop, inputDraggingInfo(self, sender));
            inputCursor("operationNotAllowedCursor");
        }
        // A move that no entry announced has nothing to describe it.
        NSUInteger answer = NSDragOperationNone;
        if (drag) {
            DragDropEvent e{nullptr, code, drag.get(), inputDragPosition(self)};
            f->dispatchDragDropEvent(e);
            // Read after the dispatch, because the toolkit's handlers answer by way of the
            // transfer object's action.
            answer = inputDragOperation(drag->action);
        }
        if (answer == NSDragOperationNone) inputCursor("operationNotAllowedCursor");
        return answer;
    } catch (...) {
        PlatformFrame::onException(f, kInputFailure);
        return NSDragOperationNone;
    }
}

NSUInteger inputDraggingEntered(id self, SEL, id sender) { return inputDragStep(self, sender, DragDropEvent::Enter); }
NSUInteger inputDraggingUpdated(id self, SEL, id sender) { return inputDragStep(self, sender, DragDropEvent::Move); }

void inputDraggingExited(id self, SEL, id) {
    Frame* f = inputFrame(self);
    KRLib::Ref<Frame> keep(f);
    try {
        inputCursor("arrowCursor");
        auto& drag = inputDrag(self);
        if (!f || !drag) return;
        DragDropEvent e{nullptr, DragDropEvent::Exit, drag.get(), inputDragPosition(self)};
        f->dispatchDragDropEvent(e);
    } catch (...) {
        PlatformFrame::onException(f, kInputFailure);
    }
}

BOOL inputPerformDrag(id self, SEL, id) {
    Frame* f = inputFrame(self);
    KRLib::Ref<Frame> keep(f);
    // The drag is over whatever the drop does; what runs inside the drop (a
    // dialog, another drag) finds the view without one.
    std::unique_ptr<MacDragTransferSupport> const drag = std::move(inputDrag(self));
    BOOL accepted = NO;
    try {
        if (f && drag && !inputDropRefused(self)) {
            DragDropEvent e{nullptr, DragDropEvent::Drop, drag.get(), inputDragPosition(self)};
            f->dispatchDragDropEvent(e);
            accepted = drag->action != Transfer::None ? YES : NO;
        }
    } catch (...) {
        PlatformFrame::onException(f, kInputFailure);
        accepted = NO;
    }
    // Reached on acceptance, refusal and exception alike, so the "not allowed" cursor set during
    // the drag never outlives the drop.
    inputCursor("arrowCursor");
    return accepted;
}

} // namespace

// Appends selector and function pairs to the caller's list. The left, right and other variants
// share one handler, since nsButtons finds the button from the event's type.
void registerFrameInputMethods(std::vector<KRLib::ObjC::Method>& m) {
    using KRLib::ObjC::Method;
    for (char const* s : {"mouseDown:", "rightMouseDown:", "otherMouseDown:"}) m.emplace_back(s, inputDown);
    for (char const* s : {"mouseUp:", "rightMouseUp:", "otherMouseUp:"}) m.emplace_back(s, inputUp);
    for (char const* s : {"mouseMoved:", "rightMouseMoved:", "otherMouseMoved:"}) m.emplace_back(s, inputMoved);
    for (char const* s : {"mouseDragged:", "rightMouseDragged:", "otherMouseDragged:"}) m.emplace_back(s, inputDragged);
    m.emplace_back("mouseEntered:", inputEntered);
    m.emplace_back("mouseExited:", inputExited);
    m.emplace_back("updateTrackingAreas", inputTracking);
    m.emplace_back("scrollWheel:", inputWheel);
    m.emplace_back("keyDown:", inputKeyDown);
    m.emplace_back("keyUp:", inputKeyUp);
    m.emplace_back("insertText:", inputInsertText);
    m.emplace_back("draggingEntered:", inputDraggingEntered);
    m.emplace_back("draggingUpdated:", inputDraggingUpdated);
    m.emplace_back("draggingExited:", inputDraggingExited);
    m.emplace_back("performDragOperation:", inputPerformDrag);
}

// Works out which button the event itself is about, then lets the other overload add held buttons
// and modifiers. Moves, drags and scrolls fall to the default and carry MouseButton::None.
ButtonState nsButtons(id event) {
    auto const type = objc::msg<NSUInteger>(event, "type");
    MouseButton button = MouseButton::None;
    bool press = false;
    switch (type) {
    case NSEventTypeLeftMouseDown: press = true; [[fallthrough]];
    case NSEventTypeLeftMouseUp: button = MouseButton::Left; break;
    case NSEventTypeRightMouseDown: press = true; [[fallthrough]];
    case NSEventTypeRightMouseUp: button = MouseButton::Right; break;
    case NSEventTypeOtherMouseDown: press = true; [[fallthrough]];
    case NSEventTypeOtherMouseUp: {
        auto const n = objc::msg<NSInteger>(event, "buttonNumber");
        // AppKit numbers buttons from 0, with 0 and 1 for left and right, so the others start at
        // 2. A sixth button or beyond becomes None, and its press is dropped, since it would have
        // no bit to set.
        button = n == 2 ? MouseButton::Middle : n == 3 ? MouseButton::Fourth : n == 4 ? MouseButton::Fifth : MouseButton::None;
        if (button == MouseButton::None) press = false;
        break;
    }
    default: break;
    }
    std::uint16_t bits = 0;
    if (button != MouseButton::None) {
        // clickCount is valid for mouse button events alone, hence the test on button around it.
        // Only a count of exactly 2 is marked, so a third quick click isn't a second double click.
        if (objc::msg<NSInteger>(event, "clickCount") == 2) bits |= DoubleClick;
        // pressedMouseButtons reports the state at the time of the call, not of the event. Adding
        // the bit here keeps the button in its own press event even if it is already up again.
        if (press) bits |= std::uint16_t(1u << unsigned(button));
    }
    return nsButtons(objc::msg<NSUInteger>(NSEventClass(), "pressedMouseButtons"),
                     objc::msg<NSUInteger>(event, "modifierFlags"), bits, button);
}

ButtonState nsButtons(unsigned long pressed, unsigned long flags, std::uint16_t initial, MouseButton button) {
    std::uint16_t bits = initial;
    switch (pressed) {
    // Control with the left button counts as a right click, the Mac's convention for one-button
    // mice. The mask is compared as a whole: with two buttons held, such as 3, no case applies and
    // the button bits are those in initial.
    case 1: bits |= (flags & NSEventModifierFlagControl) ? RightButton : LeftButton; break;
    case 2: bits |= RightButton; break;
    case 4: bits |= MiddleButton; break;
    case 8: bits |= FourthButton; break;
    case 16: bits |= FifthButton; break;
    default: break;
    }
    if (flags & NSEventModifierFlagShift) bits |= ModShift;
    if (flags & NSEventModifierFlagOption) bits |= ModOption;
    if (flags & NSEventModifierFlagControl) bits |= ModControlKey;
    if (flags & NSEventModifierFlagCommand) bits |= ModCommand;
    return ButtonState{bits, button};
}

// Fills either key, for a key with a virtual code, or character, for the rest. The character is
// tried first and the hardware key code second. If the event has no single character, as with a
// dead key, both stay at their defaults and just the modifiers are set.
KeyCode nsKeyCode(id event) {
    KeyCode k;
    CFStringRef chars = static_cast<CFStringRef>(static_cast<const __CFString*>(objc::msg<id>(event, "charactersIgnoringModifiers")));
    if (chars && CFStringGetLength(chars) == 1) {
        char16_t const c = char16_t(CFStringGetCharacterAtIndex(chars, 0));
        std::uint32_t vk = 0;
        // AppKit's F1 to F12 are consecutive characters and map to consecutive codes from 40: F5
        // is 0xF708, so 40 + 4 = 44.
        if (c >= 0xF704 && c <= 0xF70F) vk = 40 + (c - 0xF704);
        else switch (c) {
            case 0xF700: vk = VKUp; break;
            case 0xF701: vk = VKDown; break;
            case 0xF702: vk = VKLeft; break;
            case 0xF703: vk = VKRight; break;
            case 0xF727: vk = VKInsert; break;
            case 0xF728: vk = VKDelete; break;
            case 0xF729: vk = VKHome; break;
            case 0xF72B: vk = VKEnd; break;
            case 0xF72C: vk = VKPageUp; break;
            case 0xF72D: vk = VKPageDown; break;
            case 0xF730: vk = VKPause; break;
            case 0xF738: vk = VKPrint; break;
            case 0xF739: vk = VKClear; break;
            case 0xF740: vk = VKNext; break;
            case 0xF741: vk = VKSelect; break;
            case 0xF746: vk = VKHelp; break;
            case 8:
            case 127: vk = VKBackspace; break;
            case 9:
            // Shift-Tab arrives as character 25 instead of 9; both become VKTab, and ModShift
            // tells them apart.
            case 25: vk = VKTab; break;
            case 13: vk = VKReturn; break;
            case 27: vk = VKEscape; break;
            case 32: vk = VKSpace; break;
            default: break;
            }
        if (!vk) {
            // Keypad keys produce the same characters as the main keys, so only the hardware code
            // can separate them. This runs after the character table has found nothing.
            switch (objc::msg<unsigned short>(event, "keyCode")) {
            case 65: vk = VKPadDecimal; break;
            case 67: vk = VKPadMultiply; break;
            case 69: vk = VKPadAdd; break;
            case 75: vk = VKPadDivide; break;
            case 76: vk = VKEnter; break;
            case 78: vk = VKPadSubtract; break;
            case 82: case 83: case 84: case 85: case 86: case 87: case 88: case 89:
                // Key codes 82 to 89 give 24 to 31, for example 87 gives 24 + 5 = 29. The hardware
                // codes skip 90, so the last two, 91 and 92, have cases of their own to continue
                // with 32 and 33.
                vk = 24 + (objc::msg<unsigned short>(event, "keyCode") - 82u);
                break;
            case 91: vk = 32; break;
            case 92: vk = 33; break;
            default: break;
            }
        }
        if (vk) k.key = vk;
        else k.character = (c >= 'a' && c <= 'z') ? char32_t(c - 'a' + 'A') : char32_t(c);
    }
    auto const flags = objc::msg<NSUInteger>(event, "modifierFlags");
    if (flags & NSEventModifierFlagShift) k.modifiers |= ModShift;
    if (flags & NSEventModifierFlagCommand) k.modifiers |= ModCommand;
    if (flags & NSEventModifierFlagOption) k.modifiers |= ModOption;
    if (flags & NSEventModifierFlagControl) k.modifiers |= ModControlKey;
    return k;
}

} // namespace KRUi
