#pragma once
#include <string>

#include "platform/corefoundation/CFBase.h"

namespace cf {
// An error of the Cocoa domain with the message as its description.
CFErrorRef plistError(CFIndex code, const std::string& message);
} // namespace cf
