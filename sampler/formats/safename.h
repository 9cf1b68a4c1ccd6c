#pragma once
// Item names turned into names of files inside a chosen folder: never a
// path of their own, never a way out of the folder.
#include <string>
#include <string_view>

namespace QX {

// Separators, control characters, ":" and bytes that are not UTF-8 become
// "_"; a name of only dots ("", ".", "..") becomes "_" followed by it; at
// most 200 bytes are kept.
std::string safe_file_name(std::string_view name);

} // namespace QX
