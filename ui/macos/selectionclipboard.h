#pragma once
// The text a person selected last, which a middle click pastes, in this
// program and in others: on an X display the PRIMARY selection; nothing
// where the platform has no such selection. Main thread only.
#include <optional>
#include <string>

namespace KRUi {

struct SelectionClipboard {
    // Text the person has just selected.
    static void offer(std::string const& text);
    // The text selected last, here or in another program; nothing when no
    // text is selected anywhere.
    static std::optional<std::string> text();
};

} // namespace KRUi
