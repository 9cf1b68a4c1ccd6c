#pragma once
// Product information read from the bundle's Info.plist; read-only once made.
#include <cstdint>
#include <string>

#include "foundation/uuid.h"

namespace KRLib {

class Bundle;

class ProductInfo {
public:
    // From the global bundle.
    ProductInfo();
    explicit ProductInfo(const Bundle& bundle);
    // A record of the given identity alone, for code that runs outside a bundle.
    ProductInfo(std::string name, std::string vendor, std::int32_t major, std::int32_t minor, std::int32_t patch)
        : name(std::move(name)), vendor(std::move(vendor)), major(major), minor(minor), patch(patch) {}

    std::string name;
    std::string vendor;
    std::string displayName;
    std::string versionText; // short version, " ", build day, ".", minute of the day
    std::string buildDate;
    std::string identifier;
    std::string vendorUrl;
    std::string vendorEmail;
    UUID uuid;
    std::uint32_t subtype = 0;
    std::uint32_t manufacturer = 0;
    std::int32_t major = 0, minor = 0, patch = 0;
    std::uint32_t build = 0; // days since 2001-01-01 in the high 16 bits, minute of the day in the low
};

// The first four characters, the first in the most significant byte.
std::uint32_t fourCharCode(const std::string& text);

} // namespace KRLib
