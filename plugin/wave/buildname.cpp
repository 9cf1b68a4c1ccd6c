#include "plugin/wave/buildname.h"

#include <algorithm>

namespace ZEZuvu {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Where the digits of a whole-text match of .*\s\((\d+)\) lie, scanned by
// hand: the text ends in "(" digits ")" after a white-space character, and
// nothing before it is a line break (which "." does not match).
bool numbered(const std::string& s, std::size_t& first, std::size_t& last) {
    if (s.size() < 4 || s.back() != ')') return false;
    std::size_t i = s.size() - 1;
    while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') --i;
    if (i == s.size() - 1 || i < 2 || s[i - 1] != '(' || !isSpace(s[i - 2])) return false;
    if (std::any_of(s.begin(), s.begin() + std::ptrdiff_t(i - 2), [](char c) { return c == '\n' || c == '\r'; }))
        return false;
    first = i;
    last = s.size() - 1;
    return true;
}

// Decimal text plus one, of any length.
std::string increment(std::string digits) {
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return digits;
        }
        digits[i] = '0';
    }
    return "1" + digits;
}

} // namespace

std::string BuildName(const std::string& candidate, const std::function<bool(const std::string&)>& taken) {
    std::string name = candidate;
    while (taken(name)) {
        std::size_t first, last;
        if (numbered(name, first, last))
            name = name.substr(0, first) + increment(name.substr(first, last - first)) + name.substr(last);
        else
            name = candidate + " (1)";
    }
    return name;
}

std::string BuildName(const std::string& candidate, const std::vector<Wave::Loop>& loops) {
    return BuildName(candidate, [&](const std::string& n) {
        return std::any_of(loops.begin(), loops.end(), [&](const Wave::Loop& l) { return l.name == n; });
    });
}

} // namespace ZEZuvu
