#pragma once
// Presets: one ini file per preset in a folder per kind, subfolders as
// categories. Reads a preset into a table bound to its sound item, writes a
// table back under the item's name, and lists a folder tree by category.
#include "foundation/filename.h"
#include "foundation/ini.h"
#include "plugin/sounditem.h"

#include <string>
#include <unordered_map>

namespace ZEZuvu {

struct InitFilePresetTraits {
    // The preset's table; the item takes its name from "Preset"/"Name" when present.
    static KRLib::IniFile read(SoundItem& item);
    // Stores the table under the item's name (renaming the file to match)
    // and rebinds the item to the written file. A name that would leave the
    // preset folder (a ".." component or a leading separator) is refused.
    static void write(KRLib::IniFile const& table, SoundItem& item);
};

namespace detail {
std::unordered_multimap<std::string, KRLib::FS::Filename> scan(KRLib::FS::Filename const& folder, std::string const&);
}

} // namespace ZEZuvu
