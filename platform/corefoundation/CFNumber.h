#pragma once
// Numbers (integers up to 64 bits and floating-point) and the two booleans.
#include "platform/corefoundation/CFBase.h"

typedef CFIndex CFNumberType;
enum : CFNumberType {
    kCFNumberSInt8Type = 1, kCFNumberSInt16Type = 2, kCFNumberSInt32Type = 3, kCFNumberSInt64Type = 4,
    kCFNumberFloat32Type = 5, kCFNumberFloat64Type = 6, kCFNumberCharType = 7, kCFNumberShortType = 8,
    kCFNumberIntType = 9, kCFNumberLongType = 10, kCFNumberLongLongType = 11, kCFNumberFloatType = 12,
    kCFNumberDoubleType = 13, kCFNumberCFIndexType = 14, kCFNumberNSIntegerType = 15, kCFNumberCGFloatType = 16,
};

extern "C" {
CFNumberRef CFNumberCreate(CFAllocatorRef alloc, CFNumberType type, const void* valuePtr);
// SInt64Type for integers, Float64Type for floating-point values.
CFNumberType CFNumberGetType(CFNumberRef number);
Boolean CFNumberIsFloatType(CFNumberRef number);
// False when the value does not fit the type exactly (the stored value is
// still converted).
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr);
CFComparisonResult CFNumberCompare(CFNumberRef a, CFNumberRef b, void* context);

CFBooleanRef __CFBooleanTrue(void);
CFBooleanRef __CFBooleanFalse(void);
Boolean CFBooleanGetValue(CFBooleanRef boolean);
}

#define kCFBooleanTrue (__CFBooleanTrue())
#define kCFBooleanFalse (__CFBooleanFalse())
