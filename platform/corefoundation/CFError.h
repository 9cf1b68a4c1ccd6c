#pragma once
// Errors: a domain, a code and a dictionary of details. As runtime objects
// they answer "code", "domain" and "localizedDescription".
#include "platform/corefoundation/CFBase.h"

extern "C" {
CFErrorRef CFErrorCreate(CFAllocatorRef alloc, CFStringRef domain, CFIndex code, CFDictionaryRef userInfo);
CFStringRef CFErrorGetDomain(CFErrorRef err);
CFIndex CFErrorGetCode(CFErrorRef err);
// The localized description of the details, else the description, else a
// text naming the domain and code.
CFStringRef CFErrorCopyDescription(CFErrorRef err);
CFDictionaryRef CFErrorCopyUserInfo(CFErrorRef err);
}

#define kCFErrorDomainOSStatus CFSTR("NSOSStatusErrorDomain")
#define kCFErrorDomainPOSIX CFSTR("NSPOSIXErrorDomain")
#define kCFErrorDomainCocoa CFSTR("NSCocoaErrorDomain")
#define kCFErrorLocalizedDescriptionKey CFSTR("NSLocalizedDescription")
#define kCFErrorDescriptionKey CFSTR("NSDescription")
