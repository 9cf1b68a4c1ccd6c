#pragma once
// Akai programs (RIFF form "APRG"): the program's tuning, LFOs and
// modulation assignments, then keygroups whose zones each become a group
// with one region and a sound set of its own; the program's simplify merges
// what came out equal. Every field is read within its chunk and the file;
// samples are the zones' names with ".wav", looked up inside the program's
// folder and the search folders, then asked of the sources' missing-file
// search.
#include <string>
#include <string_view>

#include "foundation/ref.h"
#include "sampler/formats/sfz.h"
#include "sampler/program.h"

namespace QX {

// std::invalid_argument "Not a valid RIFF file" or "Not a valid Akai program
// file"; std::runtime_error "eof" for a file or chunk that ends before the
// bytes its layout holds.
KRLib::Ref<Program> importAKP(const std::string& file, SFZSources& sources);
// The same over bytes already read; `file` names the program and its folder.
KRLib::Ref<Program> importAKP(const std::string& file, std::string_view bytes, SFZSources& sources);

} // namespace QX
