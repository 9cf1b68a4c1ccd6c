// Digest transforms over libcrypto's EVP interface.
#include <openssl/evp.h>

#include <string>

#include "platform/corefoundation/cfobject.h"
#include "platform/corefoundation/cfstring_impl.h"
#include "platform/security/SecTransform.h"

namespace {

// The object behind the SecTransformRef: creation sets md, SecTransformSetAttribute fills input,
// SecTransformExecute reads both. md points at a table libcrypto owns and is not freed; input
// holds one retain, given back in the destructor.
struct Transform : __SecTransform, cf::Object {
    static constexpr const char* kClassName = "SecTransform";
    const EVP_MD* md = nullptr;
    CFDataRef input = nullptr;
    ~Transform() {
        if (input) CFRelease(input);
    }
    // Identity, not content: two transforms with the same digest and input still differ. hash uses
    // the address too, so equal objects hash alike.
    static Boolean equal(const Transform& a, const Transform& b) { return &a == &b; }
    static CFHashCode hash(const Transform& t) { return reinterpret_cast<CFHashCode>(&t); }
    static std::string describe(const Transform&) { return "<SecTransform>"; }
};

// error may be null, and then nothing is built. Otherwise the caller owns the CFError stored
// there.
void fail(CFErrorRef* error, OSStatus code, const char* message) {
    if (!error) return;
    CFStringRef text = cf::makeString(message);
    const void* keys[] = {kCFErrorDescriptionKey};
    const void* values[] = {text};
    CFDictionaryRef info = CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                              &kCFTypeDictionaryValueCallBacks);
    *error = CFErrorCreate(nullptr, kCFErrorDomainOSStatus, code, info);
    // The type callbacks made the dictionary retain text, and the error keeps what it needs of
    // info, so both local references can go.
    CFRelease(info);
    CFRelease(text);
}

} // namespace

extern "C" {

CFStringRef __SecDigestMD5(void) { return CFSTR("MD5"); }
CFStringRef __SecDigestSHA1(void) { return CFSTR("SHA1"); }
CFStringRef __SecDigestSHA2(void) { return CFSTR("SHA2"); }
CFStringRef __SecTransformInputAttributeName(void) { return CFSTR("INPUT"); }

// digestLength counts bits and 0 asks for the default: SHA2 with 0 or 256 gives SHA-256, while MD5
// with 160 leaves md null and ends in errSecParam.
SecTransformRef SecDigestTransformCreate(CFTypeRef digestType, CFIndex digestLength, CFErrorRef* error) {
    const EVP_MD* md = nullptr;
    if (CFEqual(digestType, kSecDigestMD5)) md = digestLength == 0 || digestLength == 128 ? EVP_md5() : nullptr;
    else if (CFEqual(digestType, kSecDigestSHA1)) md = digestLength == 0 || digestLength == 160 ? EVP_sha1() : nullptr;
    else if (CFEqual(digestType, kSecDigestSHA2)) {
        switch (digestLength) {
        case 0: case 256: md = EVP_sha256(); break;
        case 224: md = EVP_sha224(); break;
        case 384: md = EVP_sha384(); break;
        case 512: md = EVP_sha512(); break;
        default: break;
        }
    }
    if (!md) {
        fail(error, errSecParam, "unsupported digest type or length");
        return nullptr;
    }
    auto* t = cf::create<Transform>();
    t->md = md;
    return t;
}

Boolean SecTransformSetAttribute(SecTransformRef transform, CFStringRef key, CFTypeRef value, CFErrorRef* error) {
    auto* t = cf::asMutable<Transform>(transform);
    if (!t || !CFEqual(key, kSecTransformInputAttributeName) || CFGetTypeID(value) != CFDataGetTypeID()) {
        fail(error, errSecParam, "the transform takes data as its input");
        return false;
    }
    // Retain comes before release so that setting the same data again can't drop its last
    // reference in between.
    CFRetain(value);
    if (t->input) CFRelease(t->input);
    t->input = static_cast<CFDataRef>(value);
    return true;
}

// Reads the input without consuming it, so a transform can run again; the caller owns the returned
// data.
CFTypeRef SecTransformExecute(SecTransformRef transform, CFErrorRef* error) {
    const auto* t = cf::as<Transform>(transform);
    if (!t || !t->input) {
        fail(error, errSecParam, "the transform has no input");
        return nullptr;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    const UInt8* bytes = CFDataGetBytePtr(t->input);
    // Empty input may come with a null byte pointer; this gives libcrypto a real address while the
    // length stays 0, so the result is the digest of the empty message.
    static const UInt8 none = 0;
    if (!EVP_Digest(bytes ? bytes : &none, std::size_t(CFDataGetLength(t->input)), digest, &size, t->md, nullptr)) {
        fail(error, errSecUnimplemented, "digest failed");
        return nullptr;
    }
    return CFDataCreate(nullptr, digest, CFIndex(size));
}

}
