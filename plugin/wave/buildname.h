#pragma once
// Unique names for new items: "New Loop", then "New Loop (1)", "New Loop (2)".
#include <functional>
#include <string>
#include <vector>

#include "plugin/wave/wavedata.h"

namespace ZEZuvu {

// The candidate when no name equals it; otherwise the number in its last
// " (n)" raised by one, or " (1)" appended, until no name equals it.
std::string BuildName(const std::string& candidate, const std::function<bool(const std::string&)>& taken);
std::string BuildName(const std::string& candidate, const std::vector<Wave::Loop>& loops);

} // namespace ZEZuvu
