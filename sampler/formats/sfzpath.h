#pragma once
// Where a file named inside a foreign instrument may be found: inside the
// instrument's folder or one of the search folders, never through "..", an
// absolute path outside them, or anything but a regular file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QX {

// The first folder of `roots` under which `reference` names a regular file,
// as that file's path; nothing when none does or the reference is unsafe.
// Backslashes count as separators, as instruments written on other systems
// use them.
std::optional<std::string> resolveInstrumentFile(std::string_view reference, const std::vector<std::string>& roots);

// Whether the reference may be looked up at all.
bool safeInstrumentReference(std::string_view reference);

} // namespace QX
