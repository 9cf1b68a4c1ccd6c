#pragma once
// Classifies one line of an ini file. The line grammar, as ECMAScript
// regular expressions over the whole line (tested in this order):
//   comment  ^\w*;.*\r?$
//   section  ^\[(.*)\]\r?$
//   entry    ^([^=]+)=(.*)\r?$
// A hand scanner with the same meaning runs in linear time on lines of any
// length ("." matches neither CR nor LF; "[^=]" matches both).
#include <string_view>

namespace KRLib {

struct IniLine {
    enum Kind { Other, Comment, Section, Entry };
    Kind kind = Other;
    std::string_view first;  // section name or key
    std::string_view second; // value
};

IniLine classify_ini_line(std::string_view line) noexcept;

} // namespace KRLib
