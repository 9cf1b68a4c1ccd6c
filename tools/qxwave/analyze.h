#pragma once
// qxwave analyze FILE: root key and fine tune, tempos, onsets and a found
// loop of a wave file, one "key: values" line each.
#include <ostream>
#include <string>

namespace QXWave {

int analyze(const std::string& path, std::ostream& out);

} // namespace QXWave
