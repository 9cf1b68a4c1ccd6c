#pragma once
// Events: the platform's event record, and the state of the pointer and the
// keyboard that its class methods report (mouseLocation, pressedMouseButtons,
// modifierFlags), which the event source (driver or X11) keeps up to date.
//
// NSEvent selectors: type -> NSUInteger; locationInWindow -> NSPoint;
// modifierFlags -> NSUInteger; timestamp -> double; window -> id;
// windowNumber -> NSInteger; clickCount, buttonNumber -> NSInteger;
// deltaX, deltaY -> CGFloat; characters, charactersIgnoringModifiers -> id
// (CF string); keyCode -> unsigned short; isARepeat -> BOOL; data1 -> NSInteger.
#include "platform/appkit/appkittypes.h"

#include <string>

enum NSEventType : NSUInteger {
    NSEventTypeLeftMouseDown = 1,
    NSEventTypeLeftMouseUp = 2,
    NSEventTypeRightMouseDown = 3,
    NSEventTypeRightMouseUp = 4,
    NSEventTypeMouseMoved = 5,
    NSEventTypeLeftMouseDragged = 6,
    NSEventTypeRightMouseDragged = 7,
    NSEventTypeMouseEntered = 8,
    NSEventTypeMouseExited = 9,
    NSEventTypeKeyDown = 10,
    NSEventTypeKeyUp = 11,
    NSEventTypeFlagsChanged = 12,
    NSEventTypeAppKitDefined = 13,
    NSEventTypeSystemDefined = 14,
    NSEventTypeApplicationDefined = 15,
    NSEventTypePeriodic = 16,
    NSEventTypeCursorUpdate = 17,
    NSEventTypeScrollWheel = 22,
    NSEventTypeOtherMouseDown = 25,
    NSEventTypeOtherMouseUp = 26,
    NSEventTypeOtherMouseDragged = 27,
};
constexpr NSUInteger NSEventMaskFromType(NSEventType t) { return NSUInteger(1) << t; }
constexpr NSUInteger NSEventMaskAny = std::numeric_limits<NSUInteger>::max();

enum : NSUInteger {
    NSEventModifierFlagCapsLock = 1u << 16,
    NSEventModifierFlagShift = 1u << 17,
    NSEventModifierFlagControl = 1u << 18,
    NSEventModifierFlagOption = 1u << 19,
    NSEventModifierFlagCommand = 1u << 20,
    NSEventModifierFlagNumericPad = 1u << 21,
    NSEventModifierFlagFunction = 1u << 23,
};

// Function-key characters of key events.
enum : char16_t {
    NSUpArrowFunctionKey = 0xF700,
    NSDownArrowFunctionKey = 0xF701,
    NSLeftArrowFunctionKey = 0xF702,
    NSRightArrowFunctionKey = 0xF703,
    NSF1FunctionKey = 0xF704,
    NSInsertFunctionKey = 0xF727,
    NSDeleteFunctionKey = 0xF728,
    NSHomeFunctionKey = 0xF729,
    NSEndFunctionKey = 0xF72B,
    NSPageUpFunctionKey = 0xF72C,
    NSPageDownFunctionKey = 0xF72D,
};

namespace appkit {

// One event, as a source builds it. `location` is in the window's base
// coordinates (or on the screen without a window).
struct EventRecord {
    NSEventType type = NSEventTypeApplicationDefined;
    NSPoint location{0, 0};
    NSUInteger modifierFlags = 0;
    double timestamp = 0;
    id window = nullptr;
    NSInteger clickCount = 0;
    NSInteger buttonNumber = 0;
    CGFloat deltaX = 0;
    CGFloat deltaY = 0;
    std::u16string characters;
    std::u16string charactersIgnoringModifiers;
    unsigned short keyCode = 0;
    bool isARepeat = false;
    NSInteger data1 = 0;
    // The pointer and keyboard as they were when the event happened; the
    // application makes them current while it dispatches the event.
    bool carriesState = false;
    NSPoint screenLocation{0, 0};
    NSUInteger pressedMouseButtons = 0;
};

// A new event (retained once: the caller owns it).
id makeEvent(EventRecord const& record);
EventRecord const& eventRecord(id event);

// The pointer and keyboard state the class methods report.
struct InputState {
    NSPoint mouseLocation{0, 0}; // screen coordinates
    NSUInteger pressedMouseButtons = 0; // bit n: platform button n
    NSUInteger modifierFlags = 0;
};
InputState& inputState();

} // namespace appkit
