// Arrays and dictionaries with their callbacks.
#include "platform/corefoundation/CFString.h"
#include "platform/corefoundation/cfcollections_impl.h"
#include "platform/corefoundation/cfstring_impl.h"

namespace {

const void* retainType(CFAllocatorRef, const void* v) { return CFRetain(v); }
void releaseType(CFAllocatorRef, const void* v) { CFRelease(v); }
// A string key goes through CFStringCreateCopy and any other key is just retained. Either way the
// dictionary holds one reference, which releaseType gives back.
const void* copyStringKey(CFAllocatorRef, const void* v) {
    return cf::as<cf::String>(v) ? CFStringCreateCopy(nullptr, static_cast<CFStringRef>(v)) : CFRetain(v);
}

} // namespace

extern "C" {
const CFArrayCallBacks kCFTypeArrayCallBacks = {0, retainType, releaseType, CFCopyDescription, CFEqual};
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0, retainType, releaseType, CFCopyDescription, CFEqual, CFHash};
// Differs from the plain key callbacks only in how a key is retained. Equality and hash are the
// same, so a lookup with the caller's own string finds the stored copy.
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {0, copyStringKey, releaseType, CFCopyDescription, CFEqual, CFHash};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, retainType, releaseType, CFCopyDescription, CFEqual};
}

namespace cf {

// Without a callback the pointer itself is written in decimal, so address 0x10 gives <16>. With
// one, the returned string is owned here and released once its text is taken.
std::string describeValue(const void* value, CFStringRef (*copyDescription)(const void*)) {
    if (!copyDescription) return "<" + std::to_string(reinterpret_cast<std::uintptr_t>(value)) + ">";
    CFStringRef s = copyDescription(value);
    std::string t = text(s);
    if (s) CFRelease(s);
    return t;
}

Array::Array(const CFArrayCallBacks* cb, bool m) : isMutable(m) {
    if (cb) callbacks = *cb;
}

// Each slot holds its own reference, so a value stored twice is released twice.
Array::~Array() {
    for (const void* v : values) release(v);
}

// Compares position by position. The same pointer counts as equal without asking the callback;
// when the first array has no equal callback, identity is the only test.
Boolean Array::equal(const Array& a, const Array& b) {
    if (a.values.size() != b.values.size()) return false;
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        const void *x = a.values[i], *y = b.values[i];
        if (x != y && !(a.callbacks.equal && a.callbacks.equal(x, y))) return false;
    }
    return true;
}

std::string Array::describe(const Array& a) {
    std::string s = "(";
    for (std::size_t i = 0; i < a.values.size(); ++i)
        s += (i ? ", " : "") + describeValue(a.values[i], a.callbacks.copyDescription);
    return s + ")";
}

Dictionary::Dictionary(const CFDictionaryKeyCallBacks* k, const CFDictionaryValueCallBacks* v, bool m) : isMutable(m) {
    if (k) keyCallbacks = *k;
    if (v) valueCallbacks = *v;
}

Dictionary::~Dictionary() {
    for (auto& e : entries) {
        if (keyCallbacks.release) keyCallbacks.release(nullptr, e.key);
        if (valueCallbacks.release) valueCallbacks.release(nullptr, e.value);
    }
}

// Looks up the hash in places_, which maps it to indexes in entries. Different keys may share a
// hash, so if one hash leads to entries 0 and 3, both are compared, first by pointer and then by
// callback. The result points into the vector and holds only until an entry is added or removed.
const Dictionary::Entry* Dictionary::find(const void* key) const {
    const CFHashCode h = hashOf(key);
    auto [from, to] = places_.equal_range(h);
    for (auto it = from; it != to; ++it) {
        Entry const& e = entries[it->second];
        if (e.key == key || (keyCallbacks.equal && keyCallbacks.equal(e.key, key))) return &e;
    }
    return nullptr;
}

// Takes the entry out but releases nothing: the caller gets the key and value back and must
// release them. Erasing keeps the order of the rest but shifts their indexes, so the hash map is
// rebuilt from the stored hashes. With A, B, C, removing B moves C from index 2 to 1. The cost
// grows with the number of entries.
Dictionary::Entry Dictionary::remove(const Entry* e) {
    // Copied before the erase, because e points into the vector being changed.
    const Entry old = *e;
    entries.erase(entries.begin() + (e - entries.data()));
    places_.clear();
    for (std::size_t i = 0; i < entries.size(); ++i) places_.emplace(entries[i].hash, i);
    return old;
}

void Dictionary::clear() {
    std::vector<Entry> gone;
    // The entries leave the dictionary before anything is released, so a release callback that
    // reaches back into it finds it empty.
    gone.swap(entries);
    places_.clear();
    for (auto& e : gone) {
        if (keyCallbacks.release) keyCallbacks.release(nullptr, e.key);
        if (valueCallbacks.release) valueCallbacks.release(nullptr, e.value);
    }
}

// Adds a pair, or for a key already present changes the value only if replace is true. The stored
// key object stays in place then; the caller's key is not retained.
void Dictionary::set(const void* key, const void* value, bool replace) {
    auto* e = const_cast<Entry*>(find(key));
    if (e && !replace) return;
    // The new value is retained before the old one is released. Otherwise setting a key to the
    // object it already holds could destroy that object when the dictionary has its last
    // reference.
    const void* v = valueCallbacks.retain ? valueCallbacks.retain(nullptr, value) : value;
    if (e) {
        if (valueCallbacks.release) valueCallbacks.release(nullptr, e->value);
        e->value = v;
        return;
    }
    // The hash is kept in the entry so that remove can rebuild the map without calling the hash
    // callback again.
    const CFHashCode h = hashOf(key);
    entries.push_back({h, keyCallbacks.retain ? keyCallbacks.retain(nullptr, key) : key, v});
    places_.emplace(h, entries.size() - 1);
}

// Order does not matter. Keys within a dictionary are distinct under its callbacks, so equal sizes
// plus a match for each key of the first are taken as enough. Keys are matched by the callbacks of
// b, values by those of a.
Boolean Dictionary::equal(const Dictionary& a, const Dictionary& b) {
    if (a.entries.size() != b.entries.size()) return false;
    for (auto& e : a.entries) {
        const Entry* o = b.find(e.key);
        if (!o) return false;
        if (o->value != e.value && !(a.valueCallbacks.equal && a.valueCallbacks.equal(e.value, o->value))) return false;
    }
    return true;
}

std::string Dictionary::describe(const Dictionary& d) {
    std::string s = "{";
    for (std::size_t i = 0; i < d.entries.size(); ++i)
        s += (i ? ", " : "") + describeValue(d.entries[i].key, d.keyCallbacks.copyDescription) + " = " +
             describeValue(d.entries[i].value, d.valueCallbacks.copyDescription);
    return s + "}";
}

} // namespace cf

using cf::Array;
using cf::Dictionary;

extern "C" {

CFTypeID CFArrayGetTypeID(void) { return cf::Type<Array>::typeID(); }
CFTypeID CFDictionaryGetTypeID(void) { return cf::Type<Dictionary>::typeID(); }

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues, const CFArrayCallBacks* callBacks) {
    // A null values pointer is accepted only with a count of zero, which gives an empty array.
    if (numValues < 0 || (!values && numValues)) return nullptr;
    auto* a = cf::create<Array>(callBacks, false);
    for (CFIndex i = 0; i < numValues; ++i) a->values.push_back(a->retain(values[i]));
    return a;
}

// A shallow copy: a new array with the same callbacks, holding its own reference to each of the
// same values.
CFArrayRef CFArrayCreateCopy(CFAllocatorRef, CFArrayRef array) {
    const Array* src = cf::as<Array>(array);
    if (!src) return nullptr;
    auto* a = cf::create<Array>(&src->callbacks, false);
    for (const void* v : src->values) a->values.push_back(a->retain(v));
    return a;
}

// The capacity argument is ignored; the array grows as needed.
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex, const CFArrayCallBacks* callBacks) {
    return cf::create<Array>(callBacks, true);
}

CFIndex CFArrayGetCount(CFArrayRef array) {
    const Array* a = cf::as<Array>(array);
    return a ? CFIndex(a->values.size()) : 0;
}

// Null stands for a bad index or a wrong type as well as for a stored null. The value is not
// retained for the caller.
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex idx) {
    const Array* a = cf::as<Array>(array);
    return a && idx >= 0 && std::size_t(idx) < a->values.size() ? a->values[std::size_t(idx)] : nullptr;
}

void CFArrayInsertValueAtIndex(CFMutableArrayRef array, CFIndex idx, const void* value) {
    Array* a = cf::asMutable<Array>(array);
    // An index equal to the count is valid and appends. An immutable array or an index out of
    // range leaves everything unchanged, without a report.
    if (!a || !a->isMutable || idx < 0 || std::size_t(idx) > a->values.size()) return;
    a->values.insert(a->values.begin() + idx, a->retain(value));
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value) {
    CFArrayInsertValueAtIndex(array, CFArrayGetCount(array), value);
}

void CFArraySetValueAtIndex(CFMutableArrayRef array, CFIndex idx, const void* value) {
    Array* a = cf::asMutable<Array>(array);
    if (!a || !a->isMutable || idx < 0 || std::size_t(idx) > a->values.size()) return;
    if (std::size_t(idx) == a->values.size()) return CFArrayAppendValue(array, value);
    // The new value is retained and stored before the old one is released, so putting the same
    // object back in its slot cannot destroy it.
    const void* old = a->values[std::size_t(idx)];
    a->values[std::size_t(idx)] = a->retain(value);
    a->release(old);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef array, CFIndex idx) {
    Array* a = cf::asMutable<Array>(array);
    if (!a || !a->isMutable || idx < 0 || std::size_t(idx) >= a->values.size()) return;
    const void* old = a->values[std::size_t(idx)];
    a->values.erase(a->values.begin() + idx);
    a->release(old);
}

void CFArrayRemoveAllValues(CFMutableArrayRef array) {
    Array* a = cf::asMutable<Array>(array);
    if (!a || !a->isMutable) return;
    // Moved aside first, so the array is already empty when the release callbacks run. The clear
    // makes that certain, as a moved-from vector is only promised to be valid.
    auto old = std::move(a->values);
    a->values.clear();
    for (const void* v : old) a->release(v);
}

void CFArrayApplyFunction(CFArrayRef array, CFRange range, CFArrayApplierFunction applier, void* context) {
    const Array* a = cf::as<Array>(array);
    // A range that does not fit is refused whole: with 3 values, location 2 and length 2 call the
    // applier for none, not for the last one.
    if (!a || !applier || !cf::rangeWithin(range, a->values.size())) return;
    for (CFIndex i = range.location; i < range.location + range.length; ++i) applier(a->values[std::size_t(i)], context);
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
    if (numValues < 0 || ((!keys || !values) && numValues)) return nullptr;
    auto* d = cf::create<Dictionary>(keyCallBacks, valueCallBacks, false);
    // When a key occurs twice, the later value wins but the first key object stays.
    for (CFIndex i = 0; i < numValues; ++i) d->set(keys[i], values[i], true);
    return d;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex, const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
    return cf::create<Dictionary>(keyCallBacks, valueCallBacks, true);
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex, CFDictionaryRef dict) {
    const Dictionary* src = cf::as<Dictionary>(dict);
    if (!src) return nullptr;
    auto* d = cf::create<Dictionary>(&src->keyCallbacks, &src->valueCallbacks, true);
    // Goes through set, so the key callbacks run again for the new dictionary: with the
    // string-copying callbacks, string keys pass through CFStringCreateCopy once more.
    for (auto& e : src->entries) d->set(e.key, e.value, true);
    return d;
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef alloc, CFDictionaryRef dict) {
    CFMutableDictionaryRef copy = CFDictionaryCreateMutableCopy(alloc, 0, dict);
    // Built as mutable so that it can be filled, then closed before the caller sees it.
    if (copy) static_cast<Dictionary*>(copy)->isMutable = false;
    return copy;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dict) {
    const Dictionary* d = cf::as<Dictionary>(dict);
    return d ? CFIndex(d->entries.size()) : 0;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dict, const void* key, const void** value) {
    const Dictionary* d = cf::as<Dictionary>(dict);
    const auto* e = d ? d->find(key) : nullptr;
    // The output is left untouched when the key is missing. The return value therefore tells a
    // stored null from a missing key, which CFDictionaryGetValue cannot.
    if (e && value) *value = e->value;
    return e != nullptr;
}

const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key) {
    const void* v = nullptr;
    return CFDictionaryGetValueIfPresent(dict, key, &v) ? v : nullptr;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void* key) {
    return CFDictionaryGetValueIfPresent(dict, key, nullptr);
}

// Writes keys and values at matching indexes, in entry order and without retaining them. Either
// array may be null; one that is given needs room for CFDictionaryGetCount items.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys, const void** values) {
    const Dictionary* d = cf::as<Dictionary>(dict);
    if (!d) return;
    for (std::size_t i = 0; i < d->entries.size(); ++i) {
        if (keys) keys[i] = d->entries[i].key;
        if (values) values[i] = d->entries[i].value;
    }
}

void CFDictionaryAddValue(CFMutableDictionaryRef dict, const void* key, const void* value) {
    Dictionary* d = cf::asMutable<Dictionary>(dict);
    if (d && d->isMutable) d->set(key, value, false);
}

void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value) {
    Dictionary* d = cf::asMutable<Dictionary>(dict);
    if (d && d->isMutable) d->set(key, value, true);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void* key) {
    Dictionary* d = cf::asMutable<Dictionary>(dict);
    if (!d || !d->isMutable) return;
    const auto* e = d->find(key);
    if (!e) return;
    // The entry is out of the dictionary before its key and value are released, so the release
    // callbacks never meet a half-removed pair.
    const Dictionary::Entry old = d->remove(e);
    if (d->keyCallbacks.release) d->keyCallbacks.release(nullptr, old.key);
    if (d->valueCallbacks.release) d->valueCallbacks.release(nullptr, old.value);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef dict) {
    Dictionary* d = cf::asMutable<Dictionary>(dict);
    if (!d || !d->isMutable) return;
    d->clear();
}

void CFDictionaryApplyFunction(CFDictionaryRef dict, CFDictionaryApplierFunction applier, void* context) {
    const Dictionary* d = cf::as<Dictionary>(dict);
    if (!d || !applier) return;
    // Walks the live entries, so the applier must not add or remove any: that would invalidate the
    // loop's position in the vector.
    for (auto& e : d->entries) applier(e.key, e.value, context);
}

}
