// Writing property lists as XML, in the layout the platform writes: a tab
// per level, sorted dictionary keys, base64 data in lines of 76 characters.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QX_BASE64_AVX2 1
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/corefoundation/CFData.h"
#include "platform/corefoundation/CFDate.h"
#include "platform/corefoundation/CFError.h"
#include "platform/corefoundation/CFPropertyList.h"
#include "platform/corefoundation/cfcollections_impl.h"
#include "platform/corefoundation/cfplist_impl.h"
#include "platform/corefoundation/cfstring_impl.h"
#include "platform/corefoundation/cfvalues_impl.h"

namespace cf {
namespace {

struct Invalid : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A carriage return read raw becomes a line feed, so it goes as a
// reference; the other controls but tab and line feed are no characters of
// XML in any form, and go as U+FFFD, as a reader meets nothing it refuses.
void escaped(std::string& out, const std::string& s) {
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '\r') out += "&#13;";
        else if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') out += "\xEF\xBF\xBD";
        else out += c;
    }
}

// Every twelve bits as their two characters: a group of three bytes is two
// look-ups, and a plug-in's state is megabytes of data.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::array<std::array<char, 2>, 4096> kPairs = [] {
    std::array<std::array<char, 2>, 4096> t{};
    for (std::size_t v = 0; v < t.size(); ++v) t[v] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
    return t;
}();

#ifdef QX_BASE64_AVX2
// 24 bytes into their 32 characters. Each lane takes twelve bytes, a group
// of three spread over each four bytes; multiplies cut the groups into
// sextets, and each sextet becomes its character by the offset of the range
// of the alphabet it falls in.
__attribute__((target("avx2"))) void encodeBlock(const UInt8* in, char* out) noexcept {
    const __m256i text = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12)), 1);
    const __m256i spread = _mm256_shuffle_epi8(
        text, _mm256_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1, 10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4,
                              1, 2, 0, 1));
    const __m256i first = _mm256_mulhi_epu16(_mm256_and_si256(spread, _mm256_set1_epi32(0x0fc0fc00)),
                                             _mm256_set1_epi32(0x04000040));
    const __m256i second = _mm256_mullo_epi16(_mm256_and_si256(spread, _mm256_set1_epi32(0x003f03f0)),
                                              _mm256_set1_epi32(0x01000010));
    const __m256i sextets = _mm256_or_si256(first, second);
    // 13 for A-Z, 0 for a-z, 1 to 10 for the digits, 11 for '+', 12 for '/'.
    __m256i range = _mm256_subs_epu8(sextets, _mm256_set1_epi8(51));
    range = _mm256_or_si256(range, _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), sextets),
                                                    _mm256_set1_epi8(13)));
    const __m256i offsets = _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                             '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                                             'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                             '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    const __m256i chars = _mm256_add_epi8(_mm256_shuffle_epi8(offsets, range), sextets);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), chars);
}

// A flag the runtime sets while the program loads.
bool hasAvx2() noexcept { return __builtin_cpu_supports("avx2"); }
#endif

// The bytes in base64, in lines of 76 characters that each start with
// `tabs` and end with a newline, written in place at the end of `out`.
void appendBase64Lines(std::string& out, const Bytes& b, std::string_view tabs) {
    constexpr std::size_t kLineBytes = 57; // 76 characters
    const std::size_t chars = (b.size() + 2) / 3 * 4;
    const std::size_t lines = (chars + 75) / 76;
    const std::size_t start = out.size();
    out.resize(start + chars + lines * (tabs.size() + 1));
    char* o = out.data() + start;
    const UInt8* p = b.data();
#ifdef QX_BASE64_AVX2
    const bool blocks = hasAvx2();
#endif
    for (std::size_t left = b.size(); left > 0;) {
        const std::size_t take = std::min(left, kLineBytes);
        left -= take;
        o = std::copy(tabs.begin(), tabs.end(), o);
        const UInt8* const whole = p + take / 3 * 3;
#ifdef QX_BASE64_AVX2
        // A whole line is two blocks (each reading 28 bytes of its line)
        // and three groups.
        if (blocks && take == kLineBytes) {
            encodeBlock(p, o);
            encodeBlock(p + 24, o + 32);
            p += 48;
            o += 64;
        }
#endif
        for (; p != whole; p += 3, o += 4) {
            const unsigned v = unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2];
            std::memcpy(o, kPairs[v >> 12].data(), 2);
            std::memcpy(o + 2, kPairs[v & 0xFFF].data(), 2);
        }
        // Only the last line can end in a part of a group.
        if (const std::size_t rest = take % 3; rest != 0) {
            const unsigned v = unsigned(p[0]) << 16 | (rest == 2 ? unsigned(p[1]) << 8 : 0u);
            p += rest;
            o[0] = kAlphabet[v >> 18];
            o[1] = kAlphabet[v >> 12 & 63];
            o[2] = rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
            o[3] = '=';
            o += 4;
        }
        *o++ = '\n';
    }
}

void write(std::string& out, CFTypeRef v, int depth) {
    const std::string tabs(std::size_t(depth), '\t');
    out += tabs;
    if (const auto* s = as<String>(v)) {
        out += "<string>";
        escaped(out, s->utf8);
        out += "</string>\n";
    } else if (const auto* n = as<Number>(v)) {
        char buf[64];
        if (!n->isFloat) {
            out += "<integer>" + std::to_string(n->i) + "</integer>\n";
        } else if (std::isnan(n->d)) {
            out += "<real>nan</real>\n";
        } else if (std::isinf(n->d)) {
            out += n->d > 0 ? "<real>+infinity</real>\n" : "<real>-infinity</real>\n";
        } else {
            auto r = std::to_chars(buf, buf + sizeof buf, n->d);
            out += "<real>" + std::string(buf, r.ptr) + "</real>\n";
        }
    } else if (const auto* b = as<Boolean_>(v)) {
        out += b->value ? "<true/>\n" : "<false/>\n";
    } else if (const auto* d = as<Data>(v)) {
        out += "<data>\n";
        appendBase64Lines(out, d->bytes, tabs);
        out += tabs + "</data>\n";
    } else if (const auto* date = as<Date>(v)) {
        const std::time_t t = std::time_t(std::floor(date->at + kCFAbsoluteTimeIntervalSince1970));
        std::tm tm{};
        ::gmtime_r(&t, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
        out += std::string("<date>") + buf + "</date>\n";
    } else if (const auto* a = as<Array>(v)) {
        // Values held without the CF callbacks need not be CF objects at all.
        if (a->callbacks.equal != CFEqual) throw Invalid("array of values that are no CF objects");
        if (a->values.empty()) {
            out += "<array/>\n";
            return;
        }
        out += "<array>\n";
        for (const void* e : a->values) write(out, e, depth + 1);
        out += tabs + "</array>\n";
    } else if (const auto* dict = as<Dictionary>(v)) {
        if (dict->keyCallbacks.equal != CFEqual || dict->valueCallbacks.equal != CFEqual)
            throw Invalid("dictionary of values that are no CF objects");
        if (dict->entries.empty()) {
            out += "<dict/>\n";
            return;
        }
        std::vector<const Dictionary::Entry*> entries;
        for (auto& e : dict->entries) {
            if (!as<String>(e.key)) throw Invalid("dictionary key is not a string");
            entries.push_back(&e);
        }
        std::sort(entries.begin(), entries.end(), [](auto* x, auto* y) {
            return CFStringCompare(static_cast<CFStringRef>(x->key), static_cast<CFStringRef>(y->key), 0) < 0;
        });
        out += "<dict>\n";
        for (auto* e : entries) {
            out += tabs + "\t<key>";
            escaped(out, as<String>(e->key)->utf8);
            out += "</key>\n";
            write(out, e->value, depth + 1);
        }
        out += tabs + "</dict>\n";
    } else {
        throw Invalid("value of a type property lists cannot hold");
    }
}

} // namespace

CFErrorRef plistError(CFIndex code, const std::string& message) {
    CFStringRef text = makeString(message);
    const void* keys[] = {kCFErrorDescriptionKey};
    const void* values[] = {text};
    CFDictionaryRef info = CFDictionaryCreate(nullptr, keys, values, text ? 1 : 0, &kCFTypeDictionaryKeyCallBacks,
                                              &kCFTypeDictionaryValueCallBacks);
    CFErrorRef e = CFErrorCreate(nullptr, kCFErrorDomainCocoa, code, info);
    CFRelease(info);
    if (text) CFRelease(text);
    return e;
}

} // namespace cf

extern "C" {

CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef plist, CFPropertyListFormat format, CFOptionFlags,
                                   CFErrorRef* error) {
    try {
        if (format != kCFPropertyListXMLFormat_v1_0) throw cf::Invalid("only XML property lists are written");
        std::string out =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n";
        cf::write(out, plist, 0);
        out += "</plist>\n";
        return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(out.data()), CFIndex(out.size()));
    } catch (const cf::Invalid& e) {
        if (error) *error = cf::plistError(kCFPropertyListWriteInvalidError, e.what());
        return nullptr;
    }
}

Boolean CFPropertyListIsValid(CFPropertyListRef plist, CFPropertyListFormat format) {
    CFDataRef d = CFPropertyListCreateData(nullptr, plist, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    if (d) CFRelease(d);
    return d && format == kCFPropertyListXMLFormat_v1_0;
}

}
