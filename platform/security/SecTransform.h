#pragma once
// Digest transforms (MD5, SHA-1, SHA-2) over OpenSSL's libcrypto. A
// transform takes its input as CFData under kSecTransformInputAttributeName
// and, executed, gives the digest as CFData.
#include "platform/corefoundation/CoreFoundation.h"

struct __SecTransform : objc_object {};
typedef const __SecTransform* SecTransformRef;

// Status codes of the Security framework.
constexpr OSStatus errSecParam = -50;
constexpr OSStatus errSecUnimplemented = -4;

extern "C" {
CFStringRef __SecDigestMD5(void);
CFStringRef __SecDigestSHA1(void);
CFStringRef __SecDigestSHA2(void);
CFStringRef __SecTransformInputAttributeName(void);

// digestLength 0 takes the type's default (SHA-2: 256); SHA-2 accepts 224,
// 256, 384 and 512. An unknown type or length gives null and an error.
SecTransformRef SecDigestTransformCreate(CFTypeRef digestType, CFIndex digestLength, CFErrorRef* error);
Boolean SecTransformSetAttribute(SecTransformRef transform, CFStringRef key, CFTypeRef value, CFErrorRef* error);
// The digest (CFData) of the input; null and an error without input.
CFTypeRef SecTransformExecute(SecTransformRef transform, CFErrorRef* error);
}

#define kSecDigestMD5 (__SecDigestMD5())
#define kSecDigestSHA1 (__SecDigestSHA1())
#define kSecDigestSHA2 (__SecDigestSHA2())
#define kSecTransformInputAttributeName (__SecTransformInputAttributeName())
