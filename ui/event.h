#pragma once
// The input records the platform fills and the frame delivers: mouse, key,
// text input and wheel. The sender is the component an event is delivered
// to; positions are in the coordinates of that component's area. A handler
// sets `consumed` to stop further processing.
#include "ui/baseobject.h"
#include "ui/geometry.h"
#include "ui/keycode.h"

#include <cstdint>
#include <string>

namespace KRUi {

enum class MouseButton : std::uint8_t { None = 0, Left = 1, Middle = 2, Right = 3, Fourth = 4, Fifth = 5 };

// Flag bits of a button state; the modifier bits are those of KeyCode.
enum ButtonFlag : std::uint16_t {
    DoubleClick = 0x001,
    LeftButton = 0x002,
    MiddleButton = 0x004,
    RightButton = 0x008,
    FourthButton = 0x010,
    FifthButton = 0x020,
    AnyButton = 0x03E,
};

struct ButtonState {
    std::uint16_t flags = 0;
    MouseButton button = MouseButton::None;
    constexpr bool any(std::uint16_t mask) const { return flags & mask; }
    constexpr bool operator==(ButtonState const&) const = default;
};

namespace Event {
inline constexpr Code MousePressed = code("MOUSPRES");
inline constexpr Code MouseReleased = code("MOUSRELE");
inline constexpr Code MouseClicked = code("MOUSCLCK");
inline constexpr Code MouseMoved = code("MOUSMOVE");
inline constexpr Code MouseDragged = code("MOUSDRAG");
inline constexpr Code MouseEntered = code("MOUSENTR");
inline constexpr Code MouseExited = code("MOUSEXIT");
inline constexpr Code WheelX = code("MWHLSCRX");
inline constexpr Code WheelY = code("MWHLSCRY");
inline constexpr Code KeyDown = code("KEY DOWN");
inline constexpr Code KeyUp = code("KEY UP  ");
inline constexpr Code KeyInput = code("KEY INPU");
inline constexpr Code InputText = code("INPUTEXT");
inline constexpr Code FocusGained = code("FCUSGAIN");
inline constexpr Code FocusLost = code("FCUSLOST");
// The eight characters of a code, for messages and tests.
std::string name(Code c);
} // namespace Event

struct MouseEvent {
    Component* sender = nullptr;
    Event::Code code = 0;
    Point position;
    bool consumed = false;
    ButtonState buttons;
};

struct KeyEvent {
    Component* sender = nullptr;
    Event::Code code = 0;
    bool consumed = false;
    KeyCode key;
};

struct InputEvent {
    Component* sender = nullptr;
    Event::Code code = 0;
    bool consumed = false;
    std::u32string text;
};

struct MouseWheelEvent {
    Component* sender = nullptr;
    Event::Code code = 0;
    Point position;
    double delta = 0;
    std::uint16_t flags = 0;
    bool consumed = false;
};

} // namespace KRUi
