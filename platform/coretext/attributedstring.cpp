// Attributed strings, mutable and not, and the grapheme clusters of a text.
#include "platform/coretext/ct_impl.h"

#include <unicode/ubrk.h>

#include <algorithm>

const CFStringRef kCTForegroundColorFromContextAttributeName = CFSTR("CTForegroundColorFromContext");

namespace ct {

namespace {

CFRange asClamp(CFRange r, CFIndex n) {
    CFIndex const start = std::clamp<CFIndex>(r.location, 0, n);
    return CFRangeMake(start, std::clamp<CFIndex>(r.length, 0, n - start));
}

bool asSameDictionary(CFDictionaryRef a, CFDictionaryRef b) { return a == b; }
bool asEqualDictionary(CFDictionaryRef a, CFDictionaryRef b) { return a == b || CFEqual(a, b); }

// The breaks of grapheme clusters need only a little context: a window of
// this many code units on each side of the index.
constexpr CFIndex kComposedWindow = 64;

} // namespace

CFDictionaryRef emptyAttributes() {
    static CFDictionaryRef const empty = CFDictionaryCreate(kCFAllocatorDefault, nullptr, nullptr, 0,
                                                            &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    return empty;
}

AttributedString::~AttributedString() {
    for (CFDictionaryRef d : attributes) CFRelease(d);
    if (string) CFRelease(string);
}

CFDictionaryRef AttributedString::at(CFIndex pos) const {
    if (attributes.empty()) return emptyAttributes();
    return attributes[std::size_t(std::clamp<CFIndex>(pos, 0, length() - 1))];
}

void AttributedString::assign(CFRange r, CFDictionaryRef dict) {
    r = asClamp(r, length());
    for (CFIndex i = r.location; i < r.location + r.length; ++i) {
        CFRetain(dict);
        CFRelease(attributes[std::size_t(i)]);
        attributes[std::size_t(i)] = dict;
    }
}

void AttributedString::replace(CFRange r, UniChar const* text, CFIndex n) {
    r = asClamp(r, length());
    CFDictionaryRef inherit = emptyAttributes();
    if (r.length > 0) inherit = at(r.location);
    else if (r.location > 0) inherit = at(r.location - 1);
    else if (!chars.empty()) inherit = at(0);
    CFRetain(inherit);
    auto const first = std::size_t(r.location), last = std::size_t(r.location + r.length);
    for (std::size_t i = first; i < last; ++i) CFRelease(attributes[i]);
    attributes.erase(attributes.begin() + std::ptrdiff_t(first), attributes.begin() + std::ptrdiff_t(last));
    chars.erase(chars.begin() + std::ptrdiff_t(first), chars.begin() + std::ptrdiff_t(last));
    chars.insert(chars.begin() + std::ptrdiff_t(first), text, text + n);
    attributes.insert(attributes.begin() + std::ptrdiff_t(first), std::size_t(n), inherit);
    for (CFIndex i = 0; i < n; ++i) CFRetain(inherit);
    CFRelease(inherit);
    edited();
}

void AttributedString::edited() {
    if (string) CFRelease(string);
    string = nullptr;
}

CFRange composedRange(UniChar const* text, CFIndex length, CFIndex index) {
    if (index < 0 || index >= length) return CFRangeMake(index, 0);
    CFIndex const from = std::max<CFIndex>(0, index - kComposedWindow);
    CFIndex const to = std::min(length, index + kComposedWindow);
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<UChar const*>(text + from),
                                   int32_t(to - from), &status);
    if (U_FAILURE(status)) {
        CFIndex end = index + 1;
        if (end < length && text[index] >= 0xD800 && text[index] < 0xDC00) ++end;
        return CFRangeMake(index, end - index);
    }
    int32_t const rel = int32_t(index - from);
    // From the following boundary back: ICU moves an offset inside a
    // surrogate pair to the pair's start before looking backwards.
    int32_t end = ubrk_following(it, rel);
    if (end == UBRK_DONE) end = int32_t(to - from);
    int32_t start = ubrk_previous(it);
    ubrk_close(it);
    if (start == UBRK_DONE || start > rel) start = rel;
    return CFRangeMake(from + start, end - start);
}

} // namespace ct

extern "C" {

CFAttributedStringRef CFAttributedStringCreate(CFAllocatorRef, CFStringRef str, CFDictionaryRef attributes) {
    if (!str) return nullptr;
    auto* s = cf::create<ct::AttributedString>();
    CFIndex const n = CFStringGetLength(str);
    s->chars.resize(std::size_t(n));
    if (n) CFStringGetCharacters(str, CFRangeMake(0, n), s->chars.data());
    CFDictionaryRef const attrs = attributes ? attributes : ct::emptyAttributes();
    s->attributes.assign(std::size_t(n), attrs);
    for (CFIndex i = 0; i < n; ++i) CFRetain(attrs);
    return s;
}

CFMutableAttributedStringRef CFAttributedStringCreateMutable(CFAllocatorRef, CFIndex) {
    auto* s = cf::create<ct::AttributedString>();
    s->isMutable = true;
    return s;
}

CFMutableAttributedStringRef CFAttributedStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFAttributedStringRef str) {
    auto* s = cf::create<ct::AttributedString>();
    s->isMutable = true;
    if (auto const* from = cf::as<ct::AttributedString>(str)) {
        s->chars = from->chars;
        s->attributes = from->attributes;
        for (CFDictionaryRef d : s->attributes) CFRetain(d);
    }
    return s;
}

CFStringRef CFAttributedStringGetString(CFAttributedStringRef str) {
    auto const* s = cf::as<ct::AttributedString>(str);
    if (!s) return nullptr;
    if (!s->string) s->string = CFStringCreateWithCharacters(kCFAllocatorDefault, s->chars.data(), s->length());
    return s->string;
}

CFIndex CFAttributedStringGetLength(CFAttributedStringRef str) {
    auto const* s = cf::as<ct::AttributedString>(str);
    return s ? s->length() : 0;
}

CFDictionaryRef CFAttributedStringGetAttributes(CFAttributedStringRef str, CFIndex loc, CFRange* effective) {
    auto const* s = cf::as<ct::AttributedString>(str);
    if (!s) return nullptr;
    if (loc < 0 || loc >= s->length()) {
        if (effective) *effective = CFRangeMake(loc, 0);
        return s->chars.empty() ? ct::emptyAttributes() : nullptr;
    }
    if (effective) *effective = s->around(loc, CFRangeMake(0, s->length()), ct::asSameDictionary);
    return s->at(loc);
}

CFTypeRef CFAttributedStringGetAttribute(CFAttributedStringRef str, CFIndex loc, CFStringRef name, CFRange* effective) {
    CFDictionaryRef const d = CFAttributedStringGetAttributes(str, loc, effective);
    return d ? CFDictionaryGetValue(d, name) : nullptr;
}

CFDictionaryRef CFAttributedStringGetAttributesAndLongestEffectiveRange(CFAttributedStringRef str, CFIndex loc,
                                                                        CFRange inRange, CFRange* longest) {
    auto const* s = cf::as<ct::AttributedString>(str);
    if (!s || loc < 0 || loc >= s->length()) {
        if (longest) *longest = CFRangeMake(loc, 0);
        return s && s->chars.empty() ? ct::emptyAttributes() : nullptr;
    }
    CFRange const limit = ct::asClamp(inRange, s->length());
    if (longest) *longest = s->around(loc, limit, ct::asEqualDictionary);
    return s->at(loc);
}

CFTypeRef CFAttributedStringGetAttributeAndLongestEffectiveRange(CFAttributedStringRef str, CFIndex loc, CFStringRef name,
                                                                 CFRange inRange, CFRange* longest) {
    auto const* s = cf::as<ct::AttributedString>(str);
    if (!s || loc < 0 || loc >= s->length()) {
        if (longest) *longest = CFRangeMake(loc, 0);
        return nullptr;
    }
    CFRange const limit = ct::asClamp(inRange, s->length());
    CFTypeRef const value = CFDictionaryGetValue(s->at(loc), name);
    auto same = [name](CFDictionaryRef a, CFDictionaryRef b) {
        CFTypeRef const x = CFDictionaryGetValue(a, name), y = CFDictionaryGetValue(b, name);
        return x == y || (x && y && CFEqual(x, y));
    };
    if (longest) *longest = s->around(loc, limit, same);
    return value;
}

void CFAttributedStringReplaceString(CFMutableAttributedStringRef str, CFRange range, CFStringRef replacement) {
    auto* s = cf::asMutable<ct::AttributedString>(str);
    if (!s || !s->isMutable) return;
    CFIndex const n = replacement ? CFStringGetLength(replacement) : 0;
    std::vector<UniChar> text(static_cast<std::size_t>(n));
    if (n) CFStringGetCharacters(replacement, CFRangeMake(0, n), text.data());
    s->replace(range, text.data(), n);
}

void CFAttributedStringSetAttributes(CFMutableAttributedStringRef str, CFRange range, CFDictionaryRef replacement,
                                     Boolean clearOtherAttributes) {
    auto* s = cf::asMutable<ct::AttributedString>(str);
    if (!s || !s->isMutable) return;
    CFDictionaryRef const with = replacement ? replacement : ct::emptyAttributes();
    if (clearOtherAttributes) {
        CFDictionaryRef copy = CFDictionaryCreateCopy(kCFAllocatorDefault, with);
        s->assign(range, copy);
        CFRelease(copy);
        return;
    }
    range = ct::asClamp(range, s->length());
    for (CFIndex i = range.location; i < range.location + range.length; ++i) {
        CFMutableDictionaryRef merged = CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, s->at(i));
        CFIndex const count = CFDictionaryGetCount(with);
        std::vector<void const*> keys(static_cast<std::size_t>(count)), values(static_cast<std::size_t>(count));
        CFDictionaryGetKeysAndValues(with, keys.data(), values.data());
        for (CFIndex k = 0; k < count; ++k) CFDictionarySetValue(merged, keys[std::size_t(k)], values[std::size_t(k)]);
        s->assign(CFRangeMake(i, 1), merged);
        CFRelease(merged);
    }
}

void CFAttributedStringSetAttribute(CFMutableAttributedStringRef str, CFRange range, CFStringRef name, CFTypeRef value) {
    void const* keys[] = {name};
    void const* values[] = {value};
    CFDictionaryRef one =
        CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFAttributedStringSetAttributes(str, range, one, false);
    CFRelease(one);
}

void CFAttributedStringBeginEditing(CFMutableAttributedStringRef) {}
void CFAttributedStringEndEditing(CFMutableAttributedStringRef) {}

CFRange CFStringGetRangeOfComposedCharactersAtIndex(CFStringRef str, CFIndex index) {
    if (!str) return CFRangeMake(index, 0);
    CFIndex const n = CFStringGetLength(str);
    if (index < 0 || index >= n) return CFRangeMake(index, 0);
    CFIndex const from = std::max<CFIndex>(0, index - 64), to = std::min(n, index + 64);
    std::vector<UniChar> text(static_cast<std::size_t>(to - from));
    CFStringGetCharacters(str, CFRangeMake(from, to - from), text.data());
    CFRange r = ct::composedRange(text.data(), CFIndex(text.size()), index - from);
    r.location += from;
    return r;
}

} // extern "C"
