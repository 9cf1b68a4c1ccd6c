// Strings over UTF-16 units, with their UTF-8 form kept for C-string access.
#include <cstring>
#include <unordered_map>

#include "platform/corefoundation/cfstring_impl.h"

namespace cf {

// Converts between UTF-8 and UTF-16 and builds the string objects and their C interface on that. A
// string is stored as UTF-16 units, which all lengths, indexes and ranges count, and its
// constructor derives a UTF-8 copy once for text() and C-string access. Decoding from UTF-8 is
// strict and fails on malformed input, while units may contain lone surrogates, which the UTF-8
// copy replaces and a flag on the string records. Creation functions return null for input they
// cannot convert, and constant strings are shared through a table that lives as long as the
// process.
bool utf8ToUtf16(std::string_view in, std::u16string& out) {
    out.clear();
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        const auto b = static_cast<unsigned char>(in[i]);
        // The top bits of the lead byte give the length: 110 means 2 bytes, 1110 means 3 and 11110
        // means 4. A stray continuation byte matches none of these and gets 0, which is refused.
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > in.size()) return false;
        char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (std::size_t k = 1; k < n; ++k) {
            const auto cb = static_cast<unsigned char>(in[i + k]);
            if ((cb >> 6) != 2) return false;
            // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and then
            // 0x20AC.
            c = (c << 6) | (cb & 0x3F);
        }
        // The smallest value allowed for each length, indexed by byte count. It refuses overlong
        // forms: C0 80 decodes to 0, which is below 0x80. Surrogate values and anything above
        // 0x10FFFF are refused too.
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        if (c >= 0x10000) {
            // A value beyond 16 bits becomes a pair: for 0x1F600 the offset 0xF600 splits into
            // 0x3D and 0x200, giving D83D DE00.
            out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
        i += n;
    }
    return true;
}

namespace {

// One code point of UTF-16 at i: its value and unit count; 0 units for a lone surrogate.
std::pair<char32_t, int> decode16(std::u16string_view s, std::size_t i) {
    const char16_t u = s[i];
    if (u < 0xD800 || u > 0xDFFF) return {u, 1};
    // A high surrogate counts only with a low one right after it; D83D DE00 gives 0x1F600 and 2
    // units. A low one on its own, or a high one at the end, falls through to 0 units, and callers
    // must then advance by themselves.
    if (u < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
        return {0x10000 + ((char32_t(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00), 2};
    return {u, 0};
}

// Writes 1 to 4 bytes and returns how many, so the buffer needs room for 4. It does not check for
// surrogates; callers deal with those first.
int encode8(char32_t c, UInt8* out) {
    if (c < 0x80) { out[0] = UInt8(c); return 1; }
    if (c < 0x800) { out[0] = UInt8(0xC0 | (c >> 6)); out[1] = UInt8(0x80 | (c & 0x3F)); return 2; }
    if (c < 0x10000) {
        out[0] = UInt8(0xE0 | (c >> 12)); out[1] = UInt8(0x80 | ((c >> 6) & 0x3F)); out[2] = UInt8(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = UInt8(0xF0 | (c >> 18)); out[1] = UInt8(0x80 | ((c >> 12) & 0x3F));
    out[2] = UInt8(0x80 | ((c >> 6) & 0x3F)); out[3] = UInt8(0x80 | (c & 0x3F));
    return 4;
}

CFStringRef fromUnits(std::u16string units) { return create<String>(std::move(units)); }

unsigned long methodLength(id self, SEL) { return static_cast<String*>(self)->units.size(); }

} // namespace

std::string utf16ToUtf8(std::u16string_view in) {
    std::string out;
    out.reserve(in.size());
    UInt8 buf[4];
    for (std::size_t i = 0; i < in.size();) {
        auto [c, n] = decode16(in, i);
        // A lone surrogate has no valid UTF-8 form, so U+FFFD takes its place. Setting the count
        // to 1 also keeps the loop moving.
        if (n == 0) { c = 0xFFFD; n = 1; }
        out.append(reinterpret_cast<char*>(buf), std::size_t(encode8(c, buf)));
        i += std::size_t(n);
    }
    return out;
}

String::String(std::u16string u) : units(std::move(u)) {
    for (std::size_t i = 0; i < units.size();) {
        const int n = decode16(units, i).second;
        // One lone surrogate is enough to decide, so the scan stops there. The flag tells that the
        // UTF-8 copy made below does not match the units exactly.
        if (n == 0) { wellFormed = false; break; }
        i += std::size_t(n);
    }
    utf8 = utf16ToUtf8(units);
}

void String::addMethods(Class cls) {
    class_addMethod(cls, sel_registerName("length"), reinterpret_cast<IMP>(methodLength), "Q@:");
    class_addMethod(cls, sel_registerName("UTF8String"),
                    reinterpret_cast<IMP>(+[](id self, SEL) -> const char* { return static_cast<String*>(self)->utf8.c_str(); }),
                    "r*@:");
}

// Depends on the units alone, so strings with the same content hash alike: "ab" gives 97 * 31 + 98
// = 3105.
CFHashCode String::hash(const String& s) {
    CFHashCode h = 0;
    for (char16_t u : s.units) h = h * 31 + u;
    return h;
}

CFStringRef makeString(std::string_view utf8) {
    std::u16string u;
    if (!utf8ToUtf16(utf8, u)) return nullptr;
    return fromUnits(std::move(u));
}

// Gives an empty string when there is no string object to read, so callers need no null check. Run
// loops use the result as their mode key.
std::string text(CFStringRef s) {
    const String* str = as<String>(s);
    return str ? str->utf8 : std::string();
}

} // namespace cf

using cf::String;

extern "C" {

CFTypeID CFStringGetTypeID(void) { return cf::Type<String>::typeID(); }

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean isExternalRepresentation) {
    // A null pointer is accepted together with a count of 0 and gives an empty string.
    if (numBytes < 0 || (!bytes && numBytes)) return nullptr;
    const auto* p = bytes;
    std::size_t n = std::size_t(numBytes);
    std::u16string units;
    switch (encoding) {
    case kCFStringEncodingUTF8:
        // A leading byte order mark is an encoding signature and not text, so it is dropped.
        if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) { p += 3; n -= 3; }
        if (!cf::utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(p), n), units)) return nullptr;
        break;
    case kCFStringEncodingUTF16:
    case kCFStringEncodingUTF16BE:
    case kCFStringEncodingUTF16LE: {
        if (n % 2) return nullptr;
        bool big = encoding == kCFStringEncodingUTF16BE;
        // Only plain UTF-16 looks for a byte order mark: FE FF 00 41 is read as big-endian and
        // gives "A". Without a mark it is taken as little-endian. In the BE and LE variants a mark
        // stays in the text as U+FEFF.
        if (encoding == kCFStringEncodingUTF16 && n >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) {
            big = p[0] == 0xFE;
            p += 2;
            n -= 2;
        }
        for (std::size_t i = 0; i + 1 < n; i += 2)
            units.push_back(big ? char16_t(p[i] << 8 | p[i + 1]) : char16_t(p[i + 1] << 8 | p[i]));
        break;
    }
    case kCFStringEncodingASCII:
    case kCFStringEncodingISOLatin1:
    case kCFStringEncodingMacRoman:
        for (std::size_t i = 0; i < n; ++i) {
            // Latin-1 bytes equal their code points, so all 256 pass. For the other two encodings
            // only the ASCII half is accepted.
            if (p[i] >= 0x80 && encoding != kCFStringEncodingISOLatin1) return nullptr;
            units.push_back(p[i]);
        }
        break;
    default:
        return nullptr;
    }
    (void)isExternalRepresentation;
    return cf::fromUnits(std::move(units));
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding) {
    if (!cStr) return nullptr;
    return CFStringCreateWithBytes(alloc, reinterpret_cast<const UInt8*>(cStr), CFIndex(std::strlen(cStr)), encoding, false);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
    if (numChars < 0 || (!chars && numChars)) return nullptr;
    return cf::fromUnits(std::u16string(reinterpret_cast<const char16_t*>(chars), std::size_t(numChars)));
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef str) {
    // Shares the object and adds a reference instead of copying the text. The caller releases it
    // like any other new string.
    return static_cast<CFStringRef>(CFRetain(str));
}

CFStringRef CFStringCreateWithSubstring(CFAllocatorRef, CFStringRef str, CFRange range) {
    const String* s = cf::as<String>(str);
    if (!s || !cf::rangeWithin(range, s->units.size()))
        return nullptr;
    // The range counts units, so it can cut a surrogate pair in half; the constructor then marks
    // the new string as not well formed.
    return cf::fromUnits(s->units.substr(std::size_t(range.location), std::size_t(range.length)));
}

CFIndex CFStringGetLength(CFStringRef str) {
    const String* s = cf::as<String>(str);
    return s ? CFIndex(s->units.size()) : 0;
}

UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex idx) {
    const String* s = cf::as<String>(str);
    // An index out of range gives 0, which looks the same as a stored zero unit.
    return s && idx >= 0 && std::size_t(idx) < s->units.size() ? s->units[std::size_t(idx)] : 0;
}

void CFStringGetCharacters(CFStringRef str, CFRange range, UniChar* buffer) {
    const String* s = cf::as<String>(str);
    if (!s || range.length <= 0 || !cf::rangeWithin(range, s->units.size())) return;
    std::memcpy(buffer, s->units.data() + range.location, std::size_t(range.length) * sizeof(UniChar));
}

// Converts a range and returns how many units were consumed, while usedBufLen receives the bytes
// produced. It stops early at a character that cannot be converted when lossByte is 0, or at one
// that no longer fits. With a null buffer it only counts, so a caller can measure first.
CFIndex CFStringGetBytes(CFStringRef str, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen) {
    CFIndex used = 0, converted = 0;
    const String* s = cf::as<String>(str);
    if (s && cf::rangeWithin(range, s->units.size())) {
        const std::u16string_view units(s->units.data() + range.location, std::size_t(range.length));
        const bool sixteen = encoding == kCFStringEncodingUTF16 || encoding == kCFStringEncodingUTF16BE ||
                             encoding == kCFStringEncodingUTF16LE;
        for (std::size_t i = 0; i < units.size();) {
            UInt8 out[4];
            int n = 0, consumed = 1;
            if (sixteen) {
                const bool big = encoding == kCFStringEncodingUTF16BE;
                const char16_t u = units[i];
                if (big) { out[0] = UInt8(u >> 8); out[1] = UInt8(u); }
                else { out[0] = UInt8(u); out[1] = UInt8(u >> 8); }
                n = 2;
            } else if (encoding == kCFStringEncodingUTF8) {
                auto [c, k] = cf::decode16(units, i);
                if (k == 0) {
                    if (!lossByte) break;
                    out[0] = lossByte;
                    n = 1;
                } else {
                    n = cf::encode8(c, out);
                    // A surrogate pair counts as two converted units for its four bytes, so the
                    // result stays comparable with the length of the range.
                    consumed = k;
                }
            } else {
                const char16_t u = units[i];
                const char16_t limit = encoding == kCFStringEncodingISOLatin1 ? 0x100 : 0x80;
                if (u < limit) out[n++] = UInt8(u);
                else if (lossByte) out[n++] = lossByte;
                else break;
            }
            if (buffer) {
                // Checked before copying and for the whole character, so the buffer does not end
                // in part of a UTF-8 sequence: 4 bytes with 3 free are left out entirely.
                if (used + n > maxBufLen) break;
                std::memcpy(buffer + used, out, std::size_t(n));
            }
            used += n;
            converted += consumed;
            i += std::size_t(consumed);
        }
    }
    (void)isExternalRepresentation;
    if (usedBufLen) *usedBufLen = used;
    return converted;
}

Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
    if (!buffer || bufferSize <= 0) return false;
    const CFIndex length = CFStringGetLength(str);
    CFIndex used = 0;
    const CFIndex n = CFStringGetBytes(str, CFRangeMake(0, length), encoding, 0, false,
                                       reinterpret_cast<UInt8*>(buffer), bufferSize - 1, &used);
    buffer[used] = 0;
    // All or nothing: if any unit was left over, the buffer is emptied so that a truncated text is
    // not taken for the whole.
    if (n == length) return true;
    buffer[0] = 0;
    return false;
}

const char* CFStringGetCStringPtr(CFStringRef str, CFStringEncoding encoding) {
    const String* s = cf::as<String>(str);
    // The pointer leads into the string's own storage and is good only while the string lives.
    // Null is a normal answer, for other encodings and for strings with lone surrogates, and
    // callers then need CFStringGetCString.
    return s && s->wellFormed && encoding == kCFStringEncodingUTF8 ? s->utf8.c_str() : nullptr;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
    // Three bytes cover any single unit, and a surrogate pair needs 4 bytes for 2 units, below the
    // 6 allowed here. The terminator is not included.
    if (encoding == kCFStringEncodingUTF8) return length * 3;
    if (encoding == kCFStringEncodingUTF16 || encoding == kCFStringEncodingUTF16BE || encoding == kCFStringEncodingUTF16LE)
        return length * 2;
    return length;
}

// Compares unit by unit, and a missing string counts as empty. Ignoring case folds only A to Z, so
// "abc" sorts before "ABD" while accented letters keep their case.
CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFOptionFlags options) {
    const String* x = cf::as<String>(a);
    const String* y = cf::as<String>(b);
    const std::u16string empty;
    const auto& p = x ? x->units : empty;
    const auto& q = y ? y->units : empty;
    auto fold = [&](char16_t c) -> char16_t {
        return (options & kCFCompareCaseInsensitive) && c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
    };
    for (std::size_t i = 0; i < p.size() && i < q.size(); ++i) {
        const char16_t c = fold(p[i]), d = fold(q[i]);
        if (c != d) return c < d ? kCFCompareLessThan : kCFCompareGreaterThan;
    }
    return p.size() == q.size() ? kCFCompareEqualTo : p.size() < q.size() ? kCFCompareLessThan : kCFCompareGreaterThan;
}

Boolean CFStringHasPrefix(CFStringRef str, CFStringRef prefix) {
    const String* s = cf::as<String>(str);
    const String* p = cf::as<String>(prefix);
    // The compare clips to the length of the string, so a longer prefix simply does not match, and
    // an empty prefix matches every string.
    return s && p && s->units.compare(0, p->units.size(), p->units) == 0;
}

CFStringRef __CFStringMakeConstantString(const char* cStr) {
    static std::mutex lock;
    // Allocated once and not freed, so constants can still be looked up while static objects are
    // being destroyed. Being local, it is also ready for static initialisers in other files.
    static auto* table = new std::unordered_map<std::string, CFStringRef>;
    std::lock_guard l(lock);
    // Keyed by content, so equal literals from different places yield the same object. The lock is
    // held until the slot is filled, so two threads cannot both create it.
    auto& slot = (*table)[cStr];
    if (!slot) {
        std::u16string u;
        cf::utf8ToUtf16(cStr, u);
        slot = cf::createImmortal<String>(std::move(u));
    }
    return slot;
}

}
