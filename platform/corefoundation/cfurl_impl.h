#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/corefoundation/CFURL.h"

namespace cf {
// The decoded path of a file URL, or nothing for other URLs.
std::optional<std::string> filePath(CFURLRef url);
CFURLRef fileURL(std::string_view absolutePath, bool isDirectory);
} // namespace cf
