/*
 * Runs the digest transform over known inputs and compares the results as lower-case hex. The
 * helper walks the whole path of creating the transform, setting its input, executing it and
 * releasing what it got. The second test drives the same calls into their error returns, for a bad
 * length and for a transform without input.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/security/Security.h"

namespace {

std::string hexDigest(CFTypeRef type, CFIndex length, const std::string& input) {
    CFErrorRef error = nullptr;
    SecTransformRef t = SecDigestTransformCreate(type, length, &error);
    EXPECT_TRUE(t && !error);
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(input.data()), CFIndex(input.size()));
    EXPECT_TRUE(SecTransformSetAttribute(t, kSecTransformInputAttributeName, data, &error));
    // Execute runs after this release, so the test relies on the transform keeping the input alive
    // itself.
    CFRelease(data);
    auto digest = static_cast<CFDataRef>(SecTransformExecute(t, &error));
    CFRelease(t);
    std::string hex;
    for (CFIndex i = 0; i < CFDataGetLength(digest); ++i) {
        static const char* d = "0123456789abcdef";
        // High nibble first: byte 0x90 gives "9", then "0".
        hex += d[CFDataGetBytePtr(digest)[i] >> 4];
        hex += d[CFDataGetBytePtr(digest)[i] & 15];
    }
    CFRelease(digest);
    return hex;
}

} // namespace

TEST(SecDigestTransform, GivesTheStandardDigests) {
    EXPECT_EQ(hexDigest(kSecDigestMD5, 0, "abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(hexDigest(kSecDigestSHA1, 0, "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hexDigest(kSecDigestSHA2, 256, ""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Length 0 yields the 256-bit form: 32 bytes, hence 64 digits.
    EXPECT_EQ(hexDigest(kSecDigestSHA2, 0, "abc").size(), 64u);
}

TEST(SecDigestTransform, RefusesUnknownTypesAndMissingInput) {
    CFErrorRef error = nullptr;
    EXPECT_EQ(SecDigestTransformCreate(kSecDigestSHA2, 100, &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(CFErrorGetCode(error), errSecParam);
    CFRelease(error);
    // Cleared so that the assertion below can pass only on a new error.
    error = nullptr;
    SecTransformRef t = SecDigestTransformCreate(kSecDigestSHA1, 0, nullptr);
    EXPECT_EQ(SecTransformExecute(t, &error), nullptr);
    ASSERT_TRUE(error);
    CFRelease(error);
    CFRelease(t);
}
