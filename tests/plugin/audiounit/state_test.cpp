// The class-info dictionary: save, load, identity checks and type checks.
#include "tests/plugin/audiounit/probe.h"

#include <gtest/gtest.h>

using namespace probe;

namespace {

// Returns an owned, mutable copy of the unit's state that a test can alter; the caller releases
// it. The property get hands over a reference, so the original is released once it is copied. A
// capacity of 0 sets no limit on the entries.
CFMutableDictionaryRef save(AudioUnit u, AudioUnitScope scope) {
    CFPropertyListRef plist = nullptr;
    UInt32 size = sizeof plist;
    EXPECT_EQ(AudioUnitGetProperty(u, kAudioUnitProperty_ClassInfo, scope, 0, &plist, &size), 0);
    auto copy = CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(plist));
    CFRelease(plist);
    return copy;
}

// The property's value is the dictionary reference itself, so its address and the size of a
// pointer are passed. The caller keeps its own reference and still has to release it.
OSStatus load(AudioUnit u, AudioUnitScope scope, CFTypeRef dict) {
    return AudioUnitSetProperty(u, kAudioUnitProperty_ClassInfo, scope, 0, &dict, sizeof dict);
}

// The key has to be present and hold a number, since the lookup goes straight into
// CFNumberGetValue. The value found stays owned by the dictionary, so only the key string made
// here is released.
SInt32 number(CFDictionaryRef d, const char* key) {
    CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    SInt32 v = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(d, k)), kCFNumberSInt32Type, &v);
    CFRelease(k);
    return v;
}

// Uses up the caller's reference to the value: the dictionary holds its own by the time this one
// is released, so callers can pass a freshly created object inline. A null value removes the key
// instead.
void put(CFMutableDictionaryRef d, const char* key, CFTypeRef value) {
    CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    if (value) CFDictionarySetValue(d, k, value);
    else CFDictionaryRemoveValue(d, k);
    CFRelease(k);
    if (value) CFRelease(value);
}

CFNumberRef num(SInt32 v) { return CFNumberCreate(nullptr, kCFNumberSInt32Type, &v); }

struct StateHeard {
    int calls = 0;
};
void stateListener(void* user, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
    ++static_cast<StateHeard*>(user)->calls;
}

} // namespace

TEST(AUState, SavedBankLoadsBackByteForByte) {
    Unit u;
    CFMutableDictionaryRef d = save(u.unit, 0);
    EXPECT_EQ(number(d, "version"), 66051);
    EXPECT_EQ(UInt32(number(d, "subtype")), FourCC("Prob"));
    StateHeard heard;
    ASSERT_EQ(AudioUnitAddPropertyListener(u.unit, kAudioUnitProperty_ClassInfo, &stateListener, &heard), 0);
    ASSERT_EQ(load(u.unit, 0, d), 0);
    EXPECT_EQ(u.plugin->loaded, u.plugin->bank);
    EXPECT_EQ(u.plugin->loadedAs, "bank");
    EXPECT_EQ(heard.calls, 1);
    // Other versions load; "name" is not needed.
    put(d, "version", num(0x020000));
    put(d, "name", nullptr);
    EXPECT_EQ(load(u.unit, 0, d), 0);
    CFRelease(d);
}

TEST(AUState, PresetScopeUsesThePresetWriter) {
    Unit u;
    // The dictionary is saved in scope 1 and loaded in scope 0, so the preset writer's bytes
    // arrive as a bank.
    u.plugin->preset = 1;
    CFMutableDictionaryRef d = save(u.unit, 1);
    ASSERT_EQ(load(u.unit, 0, d), 0);
    EXPECT_EQ(u.plugin->loaded, (std::vector<std::uint8_t>{'P', 1}));
    EXPECT_EQ(u.plugin->loadedAs, "bank");
    CFRelease(d);
}

TEST(AUState, ForeignOrMalformedDictionariesAreRefused) {
    Unit u;
    struct Case {
        const char* key;
        // A function rather than a value, because put() uses up one reference: each case makes its
        // object when it runs.
        std::function<CFTypeRef()> value;
    } cases[] = {
        {"subtype", [] { return CFTypeRef(num(1234)); }},
        {"manufacturer", [] { return CFTypeRef(nullptr); }},
        {"data", [] { return CFTypeRef(nullptr); }},
        {"type", [] { return CFTypeRef(CFStringCreateWithCString(nullptr, "aumu", kCFStringEncodingUTF8)); }},
        {"data", [] { return CFTypeRef(num(3)); }},
        {"version", [] { return CFTypeRef(CFDataCreate(nullptr, nullptr, 0)); }},
    };
    StateHeard heard;
    ASSERT_EQ(AudioUnitAddPropertyListener(u.unit, kAudioUnitProperty_ClassInfo, &stateListener, &heard), 0);
    for (Case const& c : cases) {
        CFMutableDictionaryRef d = save(u.unit, 0);
        put(d, c.key, c.value());
        // Cleared so that a reader called in spite of the refusal would show.
        u.plugin->loadedAs.clear();
        EXPECT_EQ(load(u.unit, 0, d), kAudioUnitErr_InvalidPropertyValue) << c.key;
        EXPECT_TRUE(u.plugin->loadedAs.empty()) << c.key;
        CFRelease(d);
    }
    // A failed load is still announced.
    EXPECT_EQ(heard.calls, int(std::size(cases)));
    CFTypeRef notADictionary = CFDataCreate(nullptr, nullptr, 0);
    EXPECT_EQ(load(u.unit, 0, notADictionary), kAudioUnitErr_InvalidPropertyValue);
    CFRelease(notADictionary);
}

TEST(AUState, AReaderThatFailsGivesMinusOne) {
    Unit u;
    u.plugin->bank.clear(); // the probe's reader refuses an empty state
    CFMutableDictionaryRef d = save(u.unit, 0);
    // The dictionary itself passes the checks, so the result is the reader's -1 and not the error
    // a malformed dictionary gets.
    EXPECT_EQ(load(u.unit, 0, d), -1);
    CFRelease(d);
}
