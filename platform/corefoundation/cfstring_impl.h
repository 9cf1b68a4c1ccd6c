#pragma once
// The string type and UTF helpers shared inside the stand-in.
#include <string>
#include <string_view>

#include "platform/corefoundation/CFString.h"
#include "platform/corefoundation/cfobject.h"

namespace cf {

struct String : __CFString, Object {
    static constexpr const char* kClassName = "__NSCFString";
    std::u16string units;
    std::string utf8; // valid when `wellFormed`
    bool wellFormed = true;

    explicit String(std::u16string u);
    static void addMethods(Class cls);
    static Boolean equal(const String& a, const String& b) { return a.units == b.units; }
    static CFHashCode hash(const String& s);
    static std::string describe(const String& s) { return s.utf8; }
};

// Null for malformed UTF-8.
bool utf8ToUtf16(std::string_view in, std::u16string& out);
// Lone surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view in);
CFStringRef makeString(std::string_view utf8);
// The UTF-8 text of a string; empty for null or for another type.
std::string text(CFStringRef s);

} // namespace cf
