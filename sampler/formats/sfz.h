#pragma once
// Instruments in SFZ, the plain-text sampler format: every region becomes a
// group of its own with its own sound set, and the program's simplify merges
// what came out equal. Regions inherit the opcodes of their group, master
// and global headers. Sample paths count from the instrument's folder and
// then the search folders, wherever they lead; only regular files are read.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ref.h"
#include "sampler/formats/sfzscanner.h"
#include "sampler/program.h"
#include "sampler/wave.h"

namespace QX {

struct SFZSources {
    // Folders searched after the instrument's own; default_path adds to it.
    std::vector<std::string> searchPaths;
    // Loads the wave of a resolved sample file; Wave::none() or an exception
    // when it cannot.
    std::function<KRLib::Ref<Wave>(const std::string& file)> loadWave;
    // Where a sample not found in those folders is now, asked of the
    // loader's search paths and missing-file finder; nothing (and the
    // sample reported as left out) when nobody knows.
    std::function<std::optional<std::string>(const std::string& reference)> findMissing;
    Sfz::FileReader readFile = Sfz::readTextFile;
};

// Throws the scanner's and the conversions' errors, and std::runtime_error
// "Invalid filter type : " for a filter type that SFZ does not know.
KRLib::Ref<Program> importSFZ(const std::string& file, SFZSources& sources);

} // namespace QX
