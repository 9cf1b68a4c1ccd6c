#pragma once
// One key stroke: the platform's virtual key (0 for none), the character it
// produces (0 for none) and the modifier bits. The editor receives it
// wrapped in a std::any from the host adapter. A key code is used whole as
// the key of an action map.
#include <cstdint>

namespace KRUi {

// The modifier bits shared with the mouse button state.
enum Modifier : std::uint16_t {
    ModNone = 0,
    ModShift = 0x040,
    ModOption = 0x080,    // the toolkit's alt
    ModControlKey = 0x100,
    ModCommand = 0x200,   // the toolkit's control: the shortcut modifier
};

// Virtual keys.
enum VirtualKey : std::uint8_t {
    VKBackspace = 1,
    VKTab = 2,
    VKClear = 3,
    VKReturn = 4,
    VKPause = 5,
    VKEscape = 6,
    VKSpace = 7,
    VKNext = 8,
    VKEnd = 9,
    VKHome = 10,
    VKLeft = 11,
    VKUp = 12,
    VKRight = 13,
    VKDown = 14,
    VKPageUp = 15,
    VKPageDown = 16,
    VKSelect = 17,
    VKPrint = 18,
    VKEnter = 19,
    VKInsert = 21,
    VKDelete = 22,
    VKHelp = 23,
    VKPad0 = 24, // to 33: keypad 9
    VKPadMultiply = 34,
    VKPadAdd = 35,
    VKPadSubtract = 37,
    VKPadDecimal = 38,
    VKPadDivide = 39,
    VKF1 = 40, // to 51: F12
};

struct KeyCode {
    std::uint32_t key = 0;      // the virtual key
    char32_t character = 0;     // the character the key produces, 0 for none
    std::uint32_t modifiers = 0;

    constexpr bool operator==(KeyCode const&) const = default;
    constexpr bool control() const { return modifiers & ModCommand; }
    constexpr bool alt() const { return modifiers & ModOption; }
    constexpr bool shift() const { return modifiers & ModShift; }
    constexpr bool any(std::uint32_t mask) const { return modifiers & mask; }
};

} // namespace KRUi
