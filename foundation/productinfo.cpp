#include "foundation/productinfo.h"

#include <string>

#include "foundation/bundle.h"
#include "foundation/coresupport.h"
#include "foundation/format.h"
#include "platform/objc/message.h"

namespace KRLib {
namespace {

std::string stringValue(CFDictionaryRef dict, const char* key) {
    auto k = makeCFString(key);
    CFTypeRef v = dict ? CFDictionaryGetValue(dict, k.get()) : nullptr;
    return CFGetTypeID(v) == CFStringGetTypeID() ? CFWCS(static_cast<CFStringRef>(v)).str() : std::string();
}

} // namespace

std::uint32_t fourCharCode(const std::string& text) {
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < 4; ++i)
        code |= std::uint32_t(i < text.size() ? static_cast<unsigned char>(text[i]) : 0) << (24 - 8 * i);
    return code;
}

ProductInfo::ProductInfo() : ProductInfo(Bundle::globalBundle()) {}

ProductInfo::ProductInfo(const Bundle& bundle) {
    objc::AutoreleasePool pool;
    CFDictionaryRef info = CFBundleGetInfoDictionary(bundle.get());
    name = stringValue(info, "CFBundleName");
    vendor = stringValue(info, "vendor");
    displayName = stringValue(info, "CFBundleDisplayName");
    buildDate = stringValue(info, "CFBuildDate");
    identifier = stringValue(info, "CFBundleIdentifier");
    vendorUrl = stringValue(info, "vendorurl");
    vendorEmail = stringValue(info, "vendoremail");
    std::string subtypeText = stringValue(info, "CFBundleSignature");
    std::string manufacturerText = stringValue(info, "vendortag");
    auto key = makeCFString("AudioComponents");
    CFTypeRef components = CFDictionaryGetValue(info, key.get());
    if (CFGetTypeID(components) == CFArrayGetTypeID() && CFArrayGetCount(static_cast<CFArrayRef>(components)) > 0) {
        CFTypeRef first = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(components), 0);
        if (CFGetTypeID(first) == CFDictionaryGetTypeID()) {
            auto component = static_cast<CFDictionaryRef>(first);
            manufacturerText = stringValue(component, "manufacturer");
            displayName = stringValue(component, "name");
            subtypeText = stringValue(component, "subtype");
        }
    }
    uuid = UUID(stringValue(info, "productuuid"));
    const std::string version = stringValue(info, "CFBundleShortVersionString");
    const unsigned long minutes = std::stoul(stringValue(info, "CFBundleVersion"));
    const unsigned long days = minutes / 1440, minute = minutes % 1440;
    build = std::uint32_t(days * 65536 + minute);
    versionText = version + " " + std::to_string(days) + "." + std::to_string(minute);
    int a = 0, b = 0, c = 0;
    tscscanf(version, "%d.%d.%d", &a, &b, &c);
    major = a;
    minor = b;
    patch = c;
    subtype = fourCharCode(subtypeText);
    manufacturer = fourCharCode(manufacturerText);
}

} // namespace KRLib
