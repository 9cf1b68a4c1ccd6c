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

// A file that an instrument names, wherever it leads: a relative reference
// is tried under each of `roots` in turn, an absolute one stands as it is.
// Only regular files are found; links are followed.
struct InstrumentFile {
    enum class State { Found, Missing, Refused };
    State state = State::Missing;
    // The file found, or where the reference points from the first root.
    std::string path;
};
InstrumentFile locateInstrumentFile(std::string_view reference, const std::vector<std::string>& roots);

} // namespace QX
