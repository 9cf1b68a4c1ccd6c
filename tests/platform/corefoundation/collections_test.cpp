#include <gtest/gtest.h>

#include "tests/platform/corefoundation/cftest.h"

TEST(CFCollections, TypeCallbacksRetainWhatTheyHoldAndReleaseItAfter) {
    CFStringRef value = CFStringCreateWithCString(nullptr, "value", kCFStringEncodingUTF8);
    {
        CFHold<CFMutableArrayRef> a(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
        CFArrayAppendValue(a, value);
        CFHold<CFMutableDictionaryRef> d(
            CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
        CFDictionarySetValue(d, CFSTR("k"), value);
        EXPECT_EQ(CFGetRetainCount(value), 3);
        CFDictionarySetValue(d, CFSTR("k"), CFSTR("other"));
        EXPECT_EQ(CFGetRetainCount(value), 2);
        CFArrayRemoveValueAtIndex(a, 0);
        EXPECT_EQ(CFGetRetainCount(value), 1);
        CFArrayAppendValue(a, value);
    }
    EXPECT_EQ(CFGetRetainCount(value), 1);
    CFRelease(value);
}

TEST(CFCollections, DictionaryKeysCompareByValueAndNullCallbacksByAddress) {
    CFHold<CFMutableDictionaryRef> d(
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFHold<CFStringRef> key(CFStringCreateWithCString(nullptr, "name", kCFStringEncodingUTF8));
    CFDictionaryAddValue(d, key, CFSTR("first"));
    CFDictionaryAddValue(d, CFSTR("name"), CFSTR("second"));
    EXPECT_EQ(CFDictionaryGetCount(d), 1);
    EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("name")), CFSTR("first"));
    EXPECT_FALSE(CFDictionaryContainsKey(d, CFSTR("none")));
    CFDictionaryRemoveValue(d, CFSTR("name"));
    EXPECT_EQ(CFDictionaryGetCount(d), 0);

    int x = 1, y = 1;
    CFHold<CFMutableDictionaryRef> raw(CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr));
    CFDictionarySetValue(raw, &x, &y);
    EXPECT_EQ(CFDictionaryGetValue(raw, &x), &y);
    EXPECT_EQ(CFDictionaryGetValue(raw, &y), nullptr);
}

TEST(CFCollections, ImmutableCollectionsRefuseChangesAndCompareDeeply) {
    const void* values[] = {CFSTR("a"), CFSTR("b")};
    CFHold<CFArrayRef> a(CFArrayCreate(nullptr, values, 2, &kCFTypeArrayCallBacks));
    CFArrayAppendValue(const_cast<CFMutableArrayRef>(a.get()), CFSTR("c"));
    EXPECT_EQ(CFArrayGetCount(a), 2);
    EXPECT_EQ(CFArrayGetValueAtIndex(a, 5), nullptr);
    CFHold<CFMutableArrayRef> m(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    CFHold<CFStringRef> copyA(CFStringCreateWithCString(nullptr, "a", kCFStringEncodingUTF8));
    CFArrayAppendValue(m, copyA);
    CFArrayAppendValue(m, CFSTR("b"));
    EXPECT_TRUE(CFEqual(a, m));
    CFHold<CFStringRef> desc(CFCopyDescription(a));
    EXPECT_EQ(utf8(desc), "(a, b)");
}
