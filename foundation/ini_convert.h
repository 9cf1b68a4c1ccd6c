#pragma once
// Value <-> text conversion of ini values: the library's lexical
// conversions, or until they are built here, the same rules on standard
// streams (classic locale; integers read the base their prefix shows).
#include <ios>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>

#if __has_include("foundation/ustring.h")
#include "foundation/ustring.h"
#define KRLIB_INI_LEXICAL 1
#endif

namespace KRLib::ini_detail {

template <class T>
std::string to_text(const T& value) {
#ifdef KRLIB_INI_LEXICAL
    return KRLib::lexical_cast<std::string>(value);
#else
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
#endif
}

template <class T>
T from_text(const std::string& text) {
#ifdef KRLIB_INI_LEXICAL
    return KRLib::lexical_cast<T>(text);
#else
    if constexpr (std::is_same_v<T, bool>) {
        if (text == "true" || text == "1") return true;
        if (text == "false" || text == "0") return false;
        throw std::invalid_argument(text);
    } else {
        std::istringstream in(text);
        in.imbue(std::locale::classic());
        in.unsetf(std::ios_base::basefield);
        T value{};
        in >> value;
        if (in.fail() || in.bad()) throw std::invalid_argument(text);
        return value;
    }
#endif
}

} // namespace KRLib::ini_detail
