/*
 * Parses bytes into a property list and then queries the values in it. readPlist hands its caller
 * a reference to release; walkPlist borrows a value and recurses through arrays and dictionaries,
 * passing results to use so that the calls are not optimised away. walkPlist accepts null, so the
 * result of a failed parse can be passed straight on.
 */
#include "tests/fuzz/support/fuzz_plist.h"

#include <vector>

#include "platform/corefoundation/CFArray.h"
#include "platform/corefoundation/CFData.h"
#include "platform/corefoundation/CFDate.h"
#include "platform/corefoundation/CFDictionary.h"
#include "platform/corefoundation/CFNumber.h"
#include "platform/corefoundation/CFString.h"
#include "tests/fuzz/support/fuzz_target.h"

namespace qxfuzz {

namespace {

void walkNumber(CFNumberRef n) {
    std::int8_t i8;
    std::int16_t i16;
    std::int32_t i32;
    std::int64_t i64;
    float f;
    double d;
    // Each conversion is asked for whatever the number's own type is, so narrowing ones run too,
    // such as 300 into eight bits. Only the returned flag is used; the outputs are not read, since
    // a failed conversion may leave them unset.
    use(CFNumberGetValue(n, kCFNumberSInt8Type, &i8));
    use(CFNumberGetValue(n, kCFNumberSInt16Type, &i16));
    use(CFNumberGetValue(n, kCFNumberSInt32Type, &i32));
    use(CFNumberGetValue(n, kCFNumberSInt64Type, &i64));
    use(CFNumberGetValue(n, kCFNumberFloatType, &f));
    use(CFNumberGetValue(n, kCFNumberDoubleType, &d));
}

void walk(CFTypeRef value, int depth) {
    if (!value) return;
    use(CFHash(value));
    use(CFEqual(value, value));
    // The copied description is owned here and must be released, unlike the elements, keys and
    // values below, which are borrowed from their container.
    if (CFStringRef description = CFCopyDescription(value)) CFRelease(description);
    const CFTypeID type = CFGetTypeID(value);
    if (type == CFNumberGetTypeID()) {
        walkNumber(static_cast<CFNumberRef>(value));
    } else if (type == CFStringGetTypeID()) {
        char buffer[64];
        use(CFStringGetCString(static_cast<CFStringRef>(value), buffer, sizeof buffer, kCFStringEncodingUTF8));
        use(CFStringGetLength(static_cast<CFStringRef>(value)));
    } else if (type == CFDataGetTypeID()) {
        use(CFDataGetLength(static_cast<CFDataRef>(value)));
    } else if (type == CFDateGetTypeID()) {
        use(CFDateGetAbsoluteTime(static_cast<CFDateRef>(value)));
    } else if (type == CFArrayGetTypeID()) {
        const auto array = static_cast<CFArrayRef>(value);
        for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) walk(CFArrayGetValueAtIndex(array, i), depth + 1);
    } else if (type == CFDictionaryGetTypeID()) {
        const auto dict = static_cast<CFDictionaryRef>(value);
        const auto count = static_cast<std::size_t>(CFDictionaryGetCount(dict));
        // Both vectors get their full size first, because the call below writes through raw
        // pointers and is not told how much room there is.
        std::vector<const void*> keys(count), values(count);
        CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
        for (std::size_t i = 0; i < count; ++i) {
            walk(keys[i], depth + 1);
            walk(values[i], depth + 1);
            use(CFDictionaryGetValue(dict, keys[i]));
        }
    }
}

} // namespace

CFPropertyListRef readPlist(const std::uint8_t* data, std::size_t size, CFOptionFlags options) {
    CFDataRef bytes = CFDataCreate(nullptr, data, static_cast<CFIndex>(size));
    if (!bytes) return nullptr;
    CFErrorRef error = nullptr;
    CFPropertyListRef plist = CFPropertyListCreateWithData(nullptr, bytes, options, nullptr, &error);
    // The error stays null unless the parse sets it. It and the data are released on success and
    // failure alike, which leaves plist as the one reference still held.
    if (error) CFRelease(error);
    CFRelease(bytes);
    return plist;
}

void walkPlist(CFTypeRef value) { walk(value, 0); }

} // namespace qxfuzz
