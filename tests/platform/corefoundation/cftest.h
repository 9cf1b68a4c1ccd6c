#pragma once
// Holds one CF reference for a test.
#include "platform/corefoundation/CoreFoundation.h"

template <class T>
struct CFHold {
    T ref;
    explicit CFHold(T r = nullptr) : ref(r) {}
    ~CFHold() { if (ref) CFRelease(ref); }
    CFHold(const CFHold&) = delete;
    CFHold& operator=(const CFHold&) = delete;
    T get() const { return ref; }
    operator T() const { return ref; }
};

inline std::string utf8(CFStringRef s) {
    const char* p = CFStringGetCStringPtr(s, kCFStringEncodingUTF8);
    return p ? p : "";
}
