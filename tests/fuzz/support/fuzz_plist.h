#pragma once
// Property lists as the Core Foundation stand-in reads them, and a walk
// over every value that asks what hosts and the adapter ask of them.
#include <cstddef>
#include <cstdint>

#include "platform/corefoundation/CFPropertyList.h"

namespace qxfuzz {

// A new reference, or null when the bytes are no property list.
CFPropertyListRef readPlist(const std::uint8_t* data, std::size_t size, CFOptionFlags options);

// Hashes, compares, describes and converts every value below `value`.
void walkPlist(CFTypeRef value);

} // namespace qxfuzz
