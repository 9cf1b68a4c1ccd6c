#include "foundation/logrules.h"

namespace KRLib {

namespace {

// White space as the rule separator "\s*,\s*" knows it.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isWord(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

bool parseRule(std::string_view rule, LogRule& out) {
    const auto eq = rule.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    const std::string_view pattern = rule.substr(0, eq);
    for (char c : pattern)
        if (!isWord(c) && c != '*') return false;
    const std::string_view level = rule.substr(eq + 1);
    for (int l = Logger::NONE; l <= Logger::TRACE; ++l) {
        if (equalsIgnoringCase(level, Logger::name(Logger::Level(l)))) {
            out = {std::string(pattern), Logger::Level(l)};
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<LogRule> parseLogRules(std::string_view value) {
    std::vector<LogRule> rules;
    std::size_t start = 0;
    while (start <= value.size()) {
        auto comma = value.find(',', start);
        if (comma == std::string_view::npos) comma = value.size();
        // The separator swallows the white space on both sides of a comma,
        // but not at the very start or end of the value.
        std::size_t end = comma;
        if (comma < value.size())
            while (end > start && isSpace(value[end - 1])) --end;
        LogRule rule;
        if (parseRule(value.substr(start, end - start), rule)) rules.push_back(std::move(rule));
        if (comma >= value.size()) break;
        start = comma + 1;
        while (start < value.size() && isSpace(value[start])) ++start;
    }
    return rules;
}

// '*' matches any text (including none); everything else one character,
// ignoring case. Backtracking over the last star keeps this linear-ish.
bool matchLogPattern(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && lowerAscii(pattern[p]) == lowerAscii(name[n])) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

} // namespace KRLib
