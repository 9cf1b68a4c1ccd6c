/*
 * Checks how CFURL moves between file paths, raw bytes, strings and escaped URL text, and how a
 * relative URL is joined to its base. Each created or copied object goes into a CFHold, and
 * results are compared as UTF-8 text.
 */
#include <gtest/gtest.h>

#include "tests/platform/corefoundation/cftest.h"

TEST(CFURL, FilePathsRoundTripThroughEscapedText) {
    CFHold<CFStringRef> path(CFStringCreateWithCString(nullptr, "/tmp/a b/100%#?\xC3\xA9", kCFStringEncodingUTF8));
    CFHold<CFURLRef> url(CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true));
    // Each byte of é is escaped by itself, as %C3%A9. The last slash comes from the directory
    // flag, since the path has none.
    EXPECT_EQ(utf8(CFURLGetString(url)), "file:///tmp/a%20b/100%25%23%3F%C3%A9/");
    EXPECT_TRUE(CFURLHasDirectoryPath(url));
    CFHold<CFStringRef> back(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
    // Neither the escapes nor the added slash may show in the path that comes back.
    EXPECT_TRUE(CFEqual(back, path));
    CFHold<CFURLRef> child(CFURLCreateCopyAppendingPathComponent(nullptr, url, CFSTR("x.txt"), false));
    CFHold<CFStringRef> childPath(CFURLCopyFileSystemPath(child, kCFURLPOSIXPathStyle));
    EXPECT_EQ(utf8(childPath), "/tmp/a b/100%#?\xC3\xA9/x.txt");
}

TEST(CFURL, BytesAreEscapedWhereStringsAreRefused) {
    const std::string text = "https://example.org/a b";
    CFHold<CFURLRef> fromBytes(CFURLCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                                    CFIndex(text.size()), kCFStringEncodingUTF8, nullptr));
    EXPECT_EQ(utf8(CFURLGetString(fromBytes)), "https://example.org/a%20b");
    CFHold<CFStringRef> s(CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8));
    // A space is not legal in a URL, and this call does not escape it as the bytes call does.
    EXPECT_EQ(CFURLCreateWithString(nullptr, s, nullptr), nullptr);
    CFHold<CFStringRef> scheme(CFURLCopyScheme(fromBytes));
    EXPECT_EQ(utf8(scheme), "https");
    CFHold<CFStringRef> none(CFURLCopyFileSystemPath(fromBytes, kCFURLPOSIXPathStyle));
    EXPECT_EQ(none.get(), nullptr);
}

TEST(CFURL, RelativeUrlsResolveAgainstTheirBase) {
    CFHold<CFURLRef> base(CFURLCreateWithString(nullptr, CFSTR("file:///data/bank/"), nullptr));
    CFHold<CFURLRef> rel(CFURLCreateWithString(nullptr, CFSTR("waves/kick.wav"), base));
    CFHold<CFURLRef> abs(CFURLCopyAbsoluteURL(rel));
    EXPECT_EQ(utf8(CFURLGetString(abs)), "file:///data/bank/waves/kick.wav");
}
