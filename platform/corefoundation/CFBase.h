#pragma once
// Core Foundation's base: every CF object is an object of the runtime
// (platform/objc), so CFRetain/CFRelease and retain/release are one count and
// a CF reference converts to `id` by a cast. Create and Copy functions return
// a reference the caller owns; Get functions do not.
#include <cstdint>

#include "platform/objc/runtime.h"

typedef unsigned char Boolean;
typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFHashCode;
typedef unsigned long CFOptionFlags;
typedef std::int32_t OSStatus;
typedef std::uint32_t OSType;
typedef std::uint8_t UInt8;
typedef std::uint32_t UInt32;
typedef double CFTimeInterval;
typedef CFTimeInterval CFAbsoluteTime;

struct CFRange {
    CFIndex location;
    CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }

enum CFComparisonResult : CFIndex { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 };
constexpr CFIndex kCFNotFound = -1;

// The object types. Their contents are private to the library.
struct __CFAllocator : objc_object {};
struct __CFString : objc_object {};
struct __CFData : objc_object {};
struct __CFNumber : objc_object {};
struct __CFBoolean : objc_object {};
struct __CFArray : objc_object {};
struct __CFDictionary : objc_object {};
struct __CFURL : objc_object {};
struct __CFUUID : objc_object {};
struct __CFError : objc_object {};
struct __CFDate : objc_object {};
struct __CFBundle : objc_object {};

typedef const void* CFTypeRef;
typedef const __CFAllocator* CFAllocatorRef;
typedef const __CFString* CFStringRef;
typedef __CFString* CFMutableStringRef;
typedef const __CFData* CFDataRef;
typedef __CFData* CFMutableDataRef;
typedef const __CFNumber* CFNumberRef;
typedef const __CFBoolean* CFBooleanRef;
typedef const __CFArray* CFArrayRef;
typedef __CFArray* CFMutableArrayRef;
typedef const __CFDictionary* CFDictionaryRef;
typedef __CFDictionary* CFMutableDictionaryRef;
typedef const __CFURL* CFURLRef;
typedef const __CFUUID* CFUUIDRef;
typedef __CFError* CFErrorRef;
typedef const __CFDate* CFDateRef;
typedef __CFBundle* CFBundleRef;
typedef CFTypeRef CFPropertyListRef;

// There is one allocator, the system's; these name it.
#define kCFAllocatorDefault ((CFAllocatorRef) nullptr)
#define kCFAllocatorSystemDefault ((CFAllocatorRef) nullptr)

extern "C" {
CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);
CFTypeRef CFAutorelease(CFTypeRef cf);
CFIndex CFGetRetainCount(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);
Boolean CFEqual(CFTypeRef a, CFTypeRef b);
CFHashCode CFHash(CFTypeRef cf);
// A readable form of the value, for diagnostics.
CFStringRef CFCopyDescription(CFTypeRef cf);

CFTypeID CFStringGetTypeID(void);
CFTypeID CFDataGetTypeID(void);
CFTypeID CFNumberGetTypeID(void);
CFTypeID CFBooleanGetTypeID(void);
CFTypeID CFArrayGetTypeID(void);
CFTypeID CFDictionaryGetTypeID(void);
CFTypeID CFURLGetTypeID(void);
CFTypeID CFUUIDGetTypeID(void);
CFTypeID CFErrorGetTypeID(void);
CFTypeID CFDateGetTypeID(void);
CFTypeID CFBundleGetTypeID(void);
}

// Bridging between CF references and runtime objects.
inline id CFBridgingId(CFTypeRef cf) { return const_cast<id>(static_cast<const objc_object*>(cf)); }
