#pragma once
// The "LOG_LEVELS" rule language: comma-separated pattern=LEVEL rules, the
// pattern made of letters, digits, '_' and '*' (any text), compared with a
// logger's whole name regardless of letter case.
#include <string>
#include <string_view>
#include <vector>

#include "foundation/log.h"

namespace KRLib {

struct LogRule {
    std::string pattern;
    Logger::Level level;
};

// Rules in the order written; malformed rules are skipped.
std::vector<LogRule> parseLogRules(std::string_view value);
bool matchLogPattern(std::string_view pattern, std::string_view name);

} // namespace KRLib
