#pragma once
// The XML layer's diagnostics (refused loads, schema violations).
#include <string>

namespace KRLib::XML::xmllog {

void warn(const std::string& message);

} // namespace KRLib::XML::xmllog
