#include "foundation/ini_line.h"

namespace KRLib {

namespace {

bool is_word(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Matches ".*\r?$" against the text: no line terminator except one final CR,
// which is not part of the match of ".*".
bool dot_star_to_end(std::string_view s, std::string_view* matched) noexcept {
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    if (s.find_first_of("\r\n") != std::string_view::npos) return false;
    if (matched) *matched = s;
    return true;
}

} // namespace

IniLine classify_ini_line(std::string_view line) noexcept {
    IniLine out;
    std::size_t i = 0;
    while (i < line.size() && is_word(line[i])) ++i;
    if (i < line.size() && line[i] == ';' && dot_star_to_end(line.substr(i + 1), nullptr)) {
        out.kind = IniLine::Comment;
        return out;
    }
    std::string_view t = line;
    if (!t.empty() && t.back() == '\r') t.remove_suffix(1);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']' &&
        t.substr(1, t.size() - 2).find_first_of("\r\n") == std::string_view::npos) {
        out.kind = IniLine::Section;
        out.first = t.substr(1, t.size() - 2);
        return out;
    }
    std::size_t eq = line.find('=');
    std::string_view value;
    if (eq != std::string_view::npos && eq > 0 && dot_star_to_end(line.substr(eq + 1), &value)) {
        out.kind = IniLine::Entry;
        out.first = line.substr(0, eq);
        out.second = value;
    }
    return out;
}

} // namespace KRLib
