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

// Whether a document can carry the text as it is: UTF-8 throughout, and no
// control characters, which its attributes would not give back.
bool document_text(std::string_view text);

} // namespace QX
