/*
 * Builds the words for undo names: a type's class name without namespaces, and its plural.
 */
#include "editor/core/undoactions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace QX::Ui {

std::string unqualified_name(std::type_info const& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    // When demangling fails, the raw type name is used instead. A demangled QX::Wave becomes Wave.
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    const auto colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string plural_word(std::string word) {
    auto ends = [&word](std::string_view tail) { return word.ends_with(tail); };
    // Tested before the plain x ending, so WaveMatrix gives WaveMatrices and not WaveMatrixes.
    if (ends("ix")) return word.substr(0, word.size() - 2) + "ices";
    if (ends("s")) return word;
    if (ends("x") || ends("ch") || ends("sh")) return word + "es";
    return word + "s";
}

} // namespace QX::Ui
