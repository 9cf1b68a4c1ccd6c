#pragma once
// Arrays and dictionaries inside the stand-in.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/corefoundation/CFArray.h"
#include "platform/corefoundation/CFDictionary.h"
#include "platform/corefoundation/cfobject.h"

namespace cf {

struct Array : __CFArray, Object {
    static constexpr const char* kClassName = "__NSCFArray";
    CFArrayCallBacks callbacks{};
    std::vector<const void*> values;
    bool isMutable = false;
    Array(const CFArrayCallBacks* cb, bool m);
    ~Array();
    const void* retain(const void* v) const { return callbacks.retain ? callbacks.retain(nullptr, v) : v; }
    void release(const void* v) const { if (callbacks.release) callbacks.release(nullptr, v); }
    static Boolean equal(const Array& a, const Array& b);
    static CFHashCode hash(const Array& a) { return a.values.size(); }
    static std::string describe(const Array& a);
};

struct Dictionary : __CFDictionary, Object {
    static constexpr const char* kClassName = "__NSCFDictionary";
    CFDictionaryKeyCallBacks keyCallbacks{};
    CFDictionaryValueCallBacks valueCallbacks{};
    struct Entry {
        CFHashCode hash;
        const void* key;
        const void* value;
    };
    // In the order of insertion, which the writers keep.
    std::vector<Entry> entries;
    bool isMutable = false;
    Dictionary(const CFDictionaryKeyCallBacks* k, const CFDictionaryValueCallBacks* v, bool m);
    ~Dictionary();
    const Entry* find(const void* key) const;
    void set(const void* key, const void* value, bool replace);
    // Takes the entry out; the caller releases its key and value.
    Entry remove(const Entry* e);
    void clear();

private:
    // The places of the entries by hash: a property list from outside can
    // hold a dictionary of many thousand keys, which a scan for each key
    // read in would take minutes to build.
    std::unordered_multimap<CFHashCode, std::size_t> places_;
    CFHashCode hashOf(const void* key) const {
        return keyCallbacks.hash ? keyCallbacks.hash(key) : reinterpret_cast<CFHashCode>(key);
    }

public:
    static Boolean equal(const Dictionary& a, const Dictionary& b);
    static CFHashCode hash(const Dictionary& d) { return d.entries.size(); }
    static std::string describe(const Dictionary& d);
};

std::string describeValue(const void* value, CFStringRef (*copyDescription)(const void*));

} // namespace cf
