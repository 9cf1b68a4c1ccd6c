#pragma once
// UUIDs: 16 bytes in the order of their text form.
#include "platform/corefoundation/CFBase.h"

struct CFUUIDBytes {
    UInt8 byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7;
    UInt8 byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15;
};

extern "C" {
// A random (version 4) UUID from the system's random source.
CFUUIDRef CFUUIDCreate(CFAllocatorRef alloc);
// The 8-4-4-4-12 hexadecimal form in either letter case; null otherwise.
CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef alloc, CFStringRef uuidStr);
CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef alloc, CFUUIDBytes bytes);
// Upper-case hexadecimal, 36 characters.
CFStringRef CFUUIDCreateString(CFAllocatorRef alloc, CFUUIDRef uuid);
CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid);
}
