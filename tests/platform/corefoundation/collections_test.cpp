#include <gtest/gtest.h>
#include <string>
#include <vector>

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

// Many keys, some sharing a hash, removed and set again: every key is found
// where it is, none where it went, and the rest keep their order.
TEST(CFCollections, ADictionaryOfManyKeysFindsEachAfterRemovalsInItsOrder) {
    CFDictionaryKeyCallBacks sameHashes = kCFTypeDictionaryKeyCallBacks;
    sameHashes.hash = [](const void* key) -> CFHashCode { return CFHash(key) % 7; };
    CFDictionaryKeyCallBacks const& sameHash = sameHashes;
    for (CFDictionaryKeyCallBacks const* callbacks : {&kCFTypeDictionaryKeyCallBacks, &sameHash}) {
        SCOPED_TRACE(callbacks == &sameHash ? "seven hashes" : "the strings' hashes");
        CFHold<CFMutableDictionaryRef> d(
            CFDictionaryCreateMutable(nullptr, 0, callbacks, &kCFTypeDictionaryValueCallBacks));
        constexpr int N = 3000;
        auto key = [](int i) {
            return CFStringCreateWithCString(nullptr, ("key " + std::to_string(i)).c_str(), kCFStringEncodingUTF8);
        };
        for (int i = 0; i < N; ++i) {
            CFHold<CFStringRef> k(key(i));
            CFHold<CFNumberRef> v(CFNumberCreate(nullptr, kCFNumberIntType, &i));
            CFDictionarySetValue(d, k, v);
        }
        for (int i = 0; i < N; i += 3) {
            CFHold<CFStringRef> k(key(i));
            CFDictionaryRemoveValue(d, k);
        }
        for (int i = 1; i < N; i += 3) {
            CFHold<CFStringRef> k(key(i));
            CFDictionarySetValue(d, k, CFSTR("again"));
        }
        ASSERT_EQ(CFDictionaryGetCount(d), N - (N + 2) / 3);
        for (int i = 0; i < N; ++i) {
            CFHold<CFStringRef> k(key(i));
            const void* v = CFDictionaryGetValue(d, k);
            if (i % 3 == 0) {
                ASSERT_EQ(v, nullptr) << i;
            } else if (i % 3 == 1) {
                ASSERT_EQ(v, CFSTR("again")) << i;
            } else {
                int n = -1;
                ASSERT_TRUE(v && CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberIntType, &n)) << i;
                ASSERT_EQ(n, i);
            }
        }
        std::vector<const void*> keys(std::size_t(CFDictionaryGetCount(d)));
        CFDictionaryGetKeysAndValues(d, keys.data(), nullptr);
        for (std::size_t j = 0, i = 1; j < keys.size(); ++j, i += i % 3 == 1 ? 1 : 2) {
            CFHold<CFStringRef> k(key(int(i)));
            ASSERT_TRUE(CFEqual(keys[j], k)) << j;
        }
        CFDictionaryRemoveAllValues(d);
        EXPECT_EQ(CFDictionaryGetCount(d), 0);
        CFHold<CFStringRef> k(key(2));
        EXPECT_EQ(CFDictionaryGetValue(d, k), nullptr);
        CFDictionarySetValue(d, k, CFSTR("new"));
        EXPECT_EQ(CFDictionaryGetValue(d, k), CFSTR("new"));
    }
}
