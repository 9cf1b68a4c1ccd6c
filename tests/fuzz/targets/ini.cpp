// Ini files (settings, presets): read, queried as the settings are, written
// and read again. What is written reads back to the same text.
#include <cstdlib>
#include <exception>
#include <sstream>

#include "foundation/ini.h"
#include "tests/fuzz/support/fuzz_target.h"

namespace {

std::string iniText(const KRLib::IniFile& ini) {
    std::ostringstream out;
    ini.write(out);
    return out.str();
}

void queryIni(const KRLib::IniFile& ini, const std::string& section) {
    // The keys come from the file itself, so each lookup below asks for an entry that exists, and
    // what varies is whether its value converts.
    for (const auto& [key, value] : ini.entries(section)) {
        qxfuzz::use(value.size());
        // Each conversion has its own try: a value such as "abc" that fails as an int must still
        // be asked for as a double and a bool.
        try {
            qxfuzz::use(ini.get_type<int>(section, key));
        } catch (const std::exception&) {
        }
        try {
            qxfuzz::use(ini.get_type<double>(section, key));
        } catch (const std::exception&) {
        }
        try {
            qxfuzz::use(ini.get_type<bool>(section, key, false));
        } catch (const std::exception&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in{std::string(qxfuzz::text(data, size))};
    const KRLib::IniFile ini(in);
    for (const char* section : {"", "General", "Settings", "Preset"}) queryIni(ini, section);
    const std::string written = iniText(ini);
    std::istringstream again(written);
    // The comparison is between two written texts, not with the input, whose layout need not
    // survive the first read. No try surrounds this, so an exception here ends the run as a
    // mismatch does.
    if (iniText(KRLib::IniFile(again)) != written) std::abort();
    return 0;
}
