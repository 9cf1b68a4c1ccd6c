// Attributed strings, mutable and not, and the grapheme clusters of a text.
#include "platform/coretext/breakiterator.h"
#include "platform/coretext/ct_impl.h"

#include <unicode/ubrk.h>

#include <algorithm>

// Keeps the text as UTF-16 units in chars and its attributes as a sorted list of runs, each
// holding one retained dictionary and the position where it ends; a run starts where the one
// before it ends. The C functions check their arguments, then read through at and around or edit
// through assign and replace. Both edits work by cutting runs at the range's borders, swapping
// what lies between and joining equal neighbours again. The last run must end at the text's
// length, and an empty text has no runs. A CFString of the text is built on demand and dropped
// when the characters change.
const CFStringRef kCTForegroundColorFromContextAttributeName = CFSTR("CTForegroundColorFromContext");

namespace ct {

namespace {

// Start is clamped first, then the length to what remains, so any input gives a range inside 0..n.
// With n = 10, {8, 5} becomes {8, 2} and {12, 3} becomes {10, 0}. A negative start moves to 0
// without shortening the length.
CFRange asClamp(CFRange r, CFIndex n) {
    CFIndex const start = std::clamp<CFIndex>(r.location, 0, n);
    return CFRangeMake(start, std::clamp<CFIndex>(r.length, 0, n - start));
}

// Identity only, for the plain effective range; the longest range uses the comparison by content
// below.
bool asSameDictionary(CFDictionaryRef a, CFDictionaryRef b) { return a == b; }
bool asEqualDictionary(CFDictionaryRef a, CFDictionaryRef b) { return a == b || CFEqual(a, b); }

// The breaks of grapheme clusters need only a little context: a window of
// this many code units on each side of the index.
constexpr CFIndex kComposedWindow = 64;

} // namespace

// One shared dictionary, kept for the life of the process. The caller gets no reference of its
// own, so a run that stores it must retain it like any other.
CFDictionaryRef emptyAttributes() {
    static CFDictionaryRef const empty = CFDictionaryCreate(kCFAllocatorDefault, nullptr, nullptr, 0,
                                                            &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    return empty;
}

AttributedString::~AttributedString() {
    for (auto const& r : runs) CFRelease(r.attributes);
    if (string) CFRelease(string);
}

// Finds the first run whose end lies beyond pos, so a border belongs to the run it starts: with
// ends 3 and 7, position 3 gives run 1. Position 7 would fall past the list and is held to the
// last run. There must be at least one run.
std::size_t AttributedString::runIndex(CFIndex pos) const {
    auto it = std::upper_bound(runs.begin(), runs.end(), pos, [](CFIndex p, AttributeRun const& r) { return p < r.end; });
    return std::min(std::size_t(it - runs.begin()), runs.size() - 1);
}

CFDictionaryRef AttributedString::at(CFIndex pos) const {
    if (runs.empty()) return emptyAttributes();
    return runs[runIndex(std::clamp<CFIndex>(pos, 0, length() - 1))].attributes;
}

// Makes pos a run border without changing any attributes. The new record goes in front and ends at
// pos, while the old one keeps its end: ends 5, 10 split at 7 become 5, 7, 10. The ends of the
// text and existing borders need no cut.
void AttributedString::split(CFIndex pos) {
    if (pos <= 0 || pos >= length()) return;
    std::size_t const i = runIndex(pos);
    if (runStart(i) == pos) return;
    // Two records now hold this dictionary, and each releases it separately.
    CFRetain(runs[i].attributes);
    runs.insert(runs.begin() + std::ptrdiff_t(i), AttributeRun{pos, runs[i].attributes});
}

// Merges run i with equal neighbours. The following run goes first because removing it leaves
// index i valid for the comparison with the preceding one. The surviving record takes over the
// later end, and the dropped record's reference is released.
void AttributedString::join(std::size_t i) {
    auto same = [&](std::size_t a, std::size_t b) {
        return runs[a].attributes == runs[b].attributes || CFEqual(runs[a].attributes, runs[b].attributes);
    };
    if (i + 1 < runs.size() && same(i, i + 1)) {
        runs[i].end = runs[i + 1].end;
        CFRelease(runs[i + 1].attributes);
        runs.erase(runs.begin() + std::ptrdiff_t(i + 1));
    }
    if (i > 0 && i < runs.size() && same(i - 1, i)) {
        runs[i - 1].end = runs[i].end;
        CFRelease(runs[i].attributes);
        runs.erase(runs.begin() + std::ptrdiff_t(i));
    }
}

// Gives the whole range one dictionary. With a single run ending at 10, the range {3, 4} is cut
// into ends 3, 7, 10 and the middle run is replaced. The characters stay as they are, so the
// cached string remains valid.
void AttributedString::assign(CFRange r, CFDictionaryRef dict) {
    r = asClamp(r, length());
    if (r.length == 0) return;
    CFIndex const end = r.location + r.length;
    split(r.location);
    split(end);
    // Looked up only after both cuts, since each cut can shift the indices.
    std::size_t const first = runIndex(r.location), last = runIndex(end - 1);
    // Retained before the old runs let go, because one of them may hold the last reference to this
    // same dictionary.
    CFRetain(dict);
    for (std::size_t i = first; i <= last; ++i) CFRelease(runs[i].attributes);
    runs.erase(runs.begin() + std::ptrdiff_t(first), runs.begin() + std::ptrdiff_t(last + 1));
    runs.insert(runs.begin() + std::ptrdiff_t(first), AttributeRun{end, dict});
    join(first);
}

// Runs are adjusted before the characters, as the clamping and lookups depend on the old length.
// For ends 4, 10 and the range {2, 4} replaced by one unit, assign gives ends 6, 10 and the
// difference of -3 then gives 3, 7. The text passed in must not point into chars, which is erased
// before the insertion.
void AttributedString::replace(CFRange r, UniChar const* text, CFIndex n) {
    r = asClamp(r, length());
    CFDictionaryRef inherit = emptyAttributes();
    if (r.length > 0) inherit = at(r.location);
    else if (r.location > 0) inherit = at(r.location - 1);
    else if (!chars.empty()) inherit = at(0);
    // Held across the edit, since assign or the removal of an emptied run can release the list's
    // own reference.
    CFRetain(inherit);
    // The replaced range becomes one run of the inherited attributes, which
    // then grows or shrinks by the difference.
    if (r.length > 0) assign(r, inherit);
    CFIndex const delta = n - r.length;
    if (runs.empty()) {
        if (n > 0) {
            CFRetain(inherit);
            runs.push_back({n, inherit});
        }
    } else {
        // An insertion grows the run before it, or the first run at position 0, matching the
        // choice of inherited attributes above.
        std::size_t const i = r.length > 0 ? runIndex(r.location) : r.location > 0 ? runIndex(r.location - 1) : 0;
        for (std::size_t k = i; k < runs.size(); ++k) runs[k].end += delta;
        // A deletion can leave the run with no characters. It is removed to keep the ends strictly
        // increasing, and its former neighbours, now adjacent, may be equal and join.
        if (runs[i].end == runStart(i)) {
            CFRelease(runs[i].attributes);
            runs.erase(runs.begin() + std::ptrdiff_t(i));
            if (i > 0) join(i - 1);
        }
    }
    CFRelease(inherit);
    auto const first = std::size_t(r.location), last = std::size_t(r.location + r.length);
    chars.erase(chars.begin() + std::ptrdiff_t(first), chars.begin() + std::ptrdiff_t(last));
    chars.insert(chars.begin() + std::ptrdiff_t(first), text, text + n);
    edited();
}

// Appends to runs, so the receiver must be newly created. Ends are cut to the range and counted
// from its start: ends 4, 10 copied over {2, 5} become 2, 5.
void AttributedString::copyFrom(AttributedString const& from, CFRange r) {
    r = asClamp(r, from.length());
    chars.assign(from.chars.begin() + r.location, from.chars.begin() + r.location + r.length);
    if (r.length == 0) return;
    CFIndex const end = r.location + r.length;
    for (std::size_t i = from.runIndex(r.location); i < from.runs.size() && from.runStart(i) < end; ++i) {
        CFRetain(from.runs[i].attributes);
        runs.push_back({std::min(from.runs[i].end, end) - r.location, from.runs[i].attributes});
    }
}

void AttributedString::edited() {
    if (string) CFRelease(string);
    string = nullptr;
}

// An index outside the text gives an empty range at that index. Otherwise the result contains the
// index: for e, a combining acute accent and a, index 1 gives {0, 2}.
CFRange composedRange(UniChar const* text, CFIndex length, CFIndex index) {
    if (index < 0 || index >= length) return CFRangeMake(index, 0);
    CFIndex const from = std::max<CFIndex>(0, index - kComposedWindow);
    CFIndex const to = std::min(length, index + kComposedWindow);
    BreakIterator const clusters(UBRK_CHARACTER, reinterpret_cast<UChar const*>(text + from), int32_t(to - from));
    UBreakIterator* it = clusters.get();
    // Without an iterator, only a surrogate pair is kept together, and only when the index is on
    // its first half.
    if (!it) {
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
    // Ensures that the range never starts after the index asked for.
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
    // An empty string gets no run, so the attributes given for it are not kept.
    if (n > 0) {
        CFRetain(attrs);
        s->runs.push_back({n, attrs});
    }
    return s;
}

CFMutableAttributedStringRef CFAttributedStringCreateMutable(CFAllocatorRef, CFIndex) {
    auto* s = cf::create<ct::AttributedString>();
    s->isMutable = true;
    return s;
}

// The maximum length is ignored. If the source does not resolve to an attributed string the result
// is an empty mutable one, whereas the substring function below returns null.
CFMutableAttributedStringRef CFAttributedStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFAttributedStringRef str) {
    auto* s = cf::create<ct::AttributedString>();
    s->isMutable = true;
    if (auto const* from = cf::as<ct::AttributedString>(str)) s->copyFrom(*from, CFRangeMake(0, from->length()));
    return s;
}

CFAttributedStringRef CFAttributedStringCreateWithSubstring(CFAllocatorRef, CFAttributedStringRef str, CFRange range) {
    auto const* from = cf::as<ct::AttributedString>(str);
    if (!from) return nullptr;
    auto* s = cf::create<ct::AttributedString>();
    s->copyFrom(*from, range);
    return s;
}

// The returned string belongs to the attributed string and is released at the next character edit,
// so a caller that needs it longer must retain it.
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
    // Out of range gives null, except that an empty string answers with the empty dictionary at
    // any index.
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
    // Looks at the named attribute alone, so changes in other attributes do not end the range. Two
    // runs that both lack it count as equal.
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
    // A null replacement deletes the range.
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
        // The runs get a copy, so later changes to the caller's dictionary do not reach the
        // string. assign takes its own reference, which is why this one is released.
        CFDictionaryRef copy = CFDictionaryCreateCopy(kCFAllocatorDefault, with);
        s->assign(range, copy);
        CFRelease(copy);
        return;
    }
    range = ct::asClamp(range, s->length());
    CFIndex const count = CFDictionaryGetCount(with);
    std::vector<void const*> keys(static_cast<std::size_t>(count)), values(static_cast<std::size_t>(count));
    CFDictionaryGetKeysAndValues(with, keys.data(), values.data());
    // Run by run: each merged dictionary serves the whole of its run.
    for (CFIndex i = range.location; i < range.location + range.length;) {
        // Works by position rather than run index because assign can split and join runs. Ends 3,
        // 6 with the range {1, 4} are handled as 1 to 3, then 3 to 5.
        CFIndex const stop = std::min(range.location + range.length, s->runEnd(i));
        CFMutableDictionaryRef merged = CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, s->at(i));
        for (CFIndex k = 0; k < count; ++k) CFDictionarySetValue(merged, keys[std::size_t(k)], values[std::size_t(k)]);
        s->assign(CFRangeMake(i, stop - i), merged);
        CFRelease(merged);
        i = stop;
    }
}

// Merges a dictionary of one entry, which leaves the other attributes in the range alone.
void CFAttributedStringSetAttribute(CFMutableAttributedStringRef str, CFRange range, CFStringRef name, CFTypeRef value) {
    void const* keys[] = {name};
    void const* values[] = {value};
    CFDictionaryRef one =
        CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFAttributedStringSetAttributes(str, range, one, false);
    CFRelease(one);
}

// Nothing is deferred: each edit leaves the runs and the cached string consistent by itself.
void CFAttributedStringBeginEditing(CFMutableAttributedStringRef) {}
void CFAttributedStringEndEditing(CFMutableAttributedStringRef) {}

CFRange CFStringGetRangeOfComposedCharactersAtIndex(CFStringRef str, CFIndex index) {
    if (!str) return CFRangeMake(index, 0);
    CFIndex const n = CFStringGetLength(str);
    if (index < 0 || index >= n) return CFRangeMake(index, 0);
    // Copies just the neighbourhood of the index instead of the whole string. The 64 should not
    // fall below kComposedWindow, or composedRange would see less context. For index 100 in 500
    // units it copies 36 to 164, asks about 64 and adds 36 back.
    CFIndex const from = std::max<CFIndex>(0, index - 64), to = std::min(n, index + 64);
    std::vector<UniChar> text(static_cast<std::size_t>(to - from));
    CFStringGetCharacters(str, CFRangeMake(from, to - from), text.data());
    CFRange r = ct::composedRange(text.data(), CFIndex(text.size()), index - from);
    r.location += from;
    return r;
}

} // extern "C"
