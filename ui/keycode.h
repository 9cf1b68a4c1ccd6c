#pragma once
// One key stroke as the platform reports it; the editor receives it wrapped
// in a std::any from the host adapter.
#include <cstdint>

namespace KRUi {

struct KeyCode {
    enum Modifier : std::uint32_t { Shift = 1, Control = 2, Option = 4, Command = 8 };

    std::uint32_t key = 0;      // the platform's virtual key code
    char32_t character = 0;     // the character the key produces, 0 for none
    std::uint32_t modifiers = 0;

    constexpr bool operator==(KeyCode const&) const = default;
};

} // namespace KRUi
