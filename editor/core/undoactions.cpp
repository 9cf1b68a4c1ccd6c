#include "editor/core/undoactions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace QX::Ui {

std::string unqualified_name(std::type_info const& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    const auto colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

} // namespace QX::Ui
