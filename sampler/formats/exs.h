#pragma once
// EXS instruments: chunk records (instrument header, zones, groups, samples
// and one parameter block) turned into a program. Every field is read
// within its record and the file; samples are looked up by name inside the
// instrument's folder and the search folders only.
#include <string>
#include <string_view>

#include "foundation/ref.h"
#include "sampler/formats/sfz.h"
#include "sampler/program.h"

namespace QX {

// std::runtime_error "Invalid file tag", "Invalid chunk", "eof",
// "Unexpected parameter count" or "Could not load wave".
KRLib::Ref<Program> importEXS(const std::string& file, SFZSources& sources);
// The same over bytes already read; `file` names the instrument and its folder.
KRLib::Ref<Program> importEXS(const std::string& file, std::string_view bytes, SFZSources& sources);

} // namespace QX
