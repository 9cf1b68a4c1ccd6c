/*
 * Declares the clock and date objects; adding the constant to their seconds gives Unix time, 0
 * becoming 978307200.
 */
#pragma once
// Points in time: seconds since 2001-01-01 00:00:00 UTC.
#include "platform/corefoundation/CFBase.h"

constexpr CFTimeInterval kCFAbsoluteTimeIntervalSince1970 = 978307200.0;

extern "C" {
CFAbsoluteTime CFAbsoluteTimeGetCurrent(void);
CFDateRef CFDateCreate(CFAllocatorRef alloc, CFAbsoluteTime at);
CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef date);
}
