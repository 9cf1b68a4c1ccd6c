#include "foundation/xmllog.h"

#include <iostream>

namespace KRLib::XML::xmllog {

void warn(const std::string& message) {
    std::string line = "[XML] WARN " + message + "\n";
    std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cerr.flush();
}

} // namespace KRLib::XML::xmllog
