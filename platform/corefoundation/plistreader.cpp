// Reading XML property lists with libxml2: no DTD is loaded, no entity is
// expanded and no network is touched; the tree is walked with a depth limit.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/corefoundation/CFData.h"
#include "platform/corefoundation/CFDate.h"
#include "platform/corefoundation/CFError.h"
#include "platform/corefoundation/CFNumber.h"
#include "platform/corefoundation/CFPropertyList.h"
#include "platform/corefoundation/cfcollections_impl.h"
#include "platform/corefoundation/cfplist_impl.h"
#include "platform/corefoundation/cfstring_impl.h"
#include "platform/corefoundation/cfvalues_impl.h"

namespace cf {
namespace {

constexpr int kMaxDepth = 200;

struct Corrupt : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Owns one CF reference while a value is built.
struct Owned {
    CFTypeRef ref = nullptr;
    explicit Owned(CFTypeRef r) : ref(r) {}
    ~Owned() { if (ref) CFRelease(ref); }
    CFTypeRef release() { return std::exchange(ref, nullptr); }
};

bool named(xmlNode* n, const char* name) { return std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0; }

// Calls `each` with the text of every text and CDATA node under n, in order.
template <class Each>
void eachText(xmlNode* n, Each&& each) {
    for (xmlNode* c = n->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) each(reinterpret_cast<const char*>(c->content));
        else if (c->type == XML_ENTITY_REF_NODE) throw Corrupt("entity references are not allowed");
        else if (c->type == XML_ELEMENT_NODE) throw Corrupt(std::string("unexpected element <") + reinterpret_cast<const char*>(c->name) + ">");
    }
}

std::string textOf(xmlNode* n) {
    std::string s;
    eachText(n, [&s](const char* t) { s += t; });
    return s;
}

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Each character's six bits, or what else it is to base64.
enum : UInt8 { Pad = 64, Space = 65, Bad = 66 };
constexpr std::array<UInt8, 256> sextets = [] {
    std::array<UInt8, 256> t{};
    t.fill(Bad);
    for (int i = 0; i < 26; ++i) t[std::size_t('A' + i)] = UInt8(i), t[std::size_t('a' + i)] = UInt8(26 + i);
    for (int i = 0; i < 10; ++i) t[std::size_t('0' + i)] = UInt8(52 + i);
    t['+'] = 62;
    t['/'] = 63;
    t['='] = Pad;
    for (char c : {' ', '\t', '\r', '\n'}) t[std::size_t(c)] = Space;
    return t;
}();

// The same bits in place in a group of four characters, the character at
// `position` (0 first); any character that is not a sextet sets the top
// bit, so one test of the group finds it.
template <int Position>
constexpr std::array<std::uint32_t, 256> placed = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::size_t c = 0; c < 256; ++c)
        t[c] = sextets[c] < 64 ? std::uint32_t(sextets[c]) << (6 * (3 - Position)) : 0x80000000u;
    return t;
}();

// Base64 decoded a piece at a time, as the pieces of a <data> text come.
class Base64 {
public:
    explicit Base64(std::size_t length) : out_(length / 4 * 3 + 3) {}

    void feed(const char* text, std::size_t length) {
        auto const* p = reinterpret_cast<const unsigned char*>(text);
        auto const* const end = p + length;
        while (p != end) {
            // The lines of a state are whole groups of four: three bytes a
            // group, until a group holds something else.
            if (bits_ == 0 && !padded_) {
                // Each group's three bytes go out as one word, its fourth
                // byte overwritten by the next group (the buffer holds
                // three bytes to spare).
                UInt8* o = out_.data() + n_;
                for (; end - p >= 4; p += 4, o += 3) {
                    const std::uint32_t group =
                        placed<0>[p[0]] | placed<1>[p[1]] | placed<2>[p[2]] | placed<3>[p[3]];
                    if (group & 0x80000000u) break;
                    std::uint32_t bytes = group << 8;
                    if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap32(bytes);
                    std::memcpy(o, &bytes, 4);
                }
                n_ = std::size_t(o - out_.data());
                if (p == end) break;
            }
            const UInt8 v = sextets[*p++];
            if (v == Pad) {
                padded_ = true;
                continue;
            }
            if (v == Space) continue;
            if (v == Bad) throw Corrupt("bad character in <data>");
            if (padded_) throw Corrupt("bad padding in <data>");
            acc_ = (acc_ << 6) | v;
            bits_ += 6;
            if (bits_ >= 8) {
                bits_ -= 8;
                out_[n_++] = UInt8(acc_ >> bits_);
            }
        }
    }

    std::vector<UInt8> finish() && {
        out_.resize(n_);
        return std::move(out_);
    }

private:
    std::vector<UInt8> out_;
    std::size_t n_ = 0;
    unsigned acc_ = 0;
    int bits_ = 0;
    bool padded_ = false;
};

// The bytes of a <data>, decoded from its text where the document holds it:
// a state's chunk is megabytes long.
std::vector<UInt8> dataOf(xmlNode* n) {
    std::size_t total = 0;
    eachText(n, [&total](const char* t) { total += std::strlen(t); });
    Base64 decoder(total);
    eachText(n, [&decoder](const char* t) { decoder.feed(t, std::strlen(t)); });
    return std::move(decoder).finish();
}

CFTypeRef parseInteger(const std::string& t) {
    std::int64_t v = 0;
    const char* b = t.data();
    const char* e = b + t.size();
    const bool negative = b != e && *b == '-';
    const char* p = negative || (b != e && *b == '+') ? b + 1 : b;
    int base = 10;
    if (e - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) { base = 16; p += 2; }
    std::uint64_t u = 0;
    auto r = std::from_chars(p, e, u, base);
    if (p == e || r.ec != std::errc() || r.ptr != e) throw Corrupt("bad <integer> " + t);
    if (negative ? u > std::uint64_t(INT64_MAX) + 1 : u > std::uint64_t(INT64_MAX)) throw Corrupt("<integer> out of range: " + t);
    v = negative ? std::int64_t(0 - u) : std::int64_t(u);
    return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v);
}

CFTypeRef parseReal(const std::string& t) {
    double d;
    if (t == "nan" || t == "NaN") d = NAN;
    else if (t == "+infinity" || t == "infinity" || t == "inf" || t == "+inf") d = INFINITY;
    else if (t == "-infinity" || t == "-inf") d = -INFINITY;
    else {
        const char* b = t.data() + (!t.empty() && t[0] == '+');
        auto r = std::from_chars(b, t.data() + t.size(), d);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size() || b == t.data() + t.size()) throw Corrupt("bad <real> " + t);
    }
    return CFNumberCreate(nullptr, kCFNumberFloat64Type, &d);
}

CFTypeRef parseDate(const std::string& t) {
    std::tm tm{};
    int y, mo, d, h = 0, mi = 0, s = 0;
    char z = 0;
    const int n = std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &z);
    if (n != 7 || z != 'Z' || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60)
        throw Corrupt("bad <date> " + t);
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return CFDateCreate(nullptr, double(::timegm(&tm)) - kCFAbsoluteTimeIntervalSince1970);
}

xmlNode* nextElement(xmlNode* n) {
    for (; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE) return n;
        if (n->type == XML_TEXT_NODE && !trimmed(reinterpret_cast<const char*>(n->content)).empty())
            throw Corrupt("unexpected text in a container");
        if (n->type == XML_ENTITY_REF_NODE) throw Corrupt("entity references are not allowed");
    }
    return nullptr;
}

CFTypeRef parse(xmlNode* n, CFOptionFlags options, int depth) {
    if (depth > kMaxDepth) throw Corrupt("property list nested too deeply");
    const bool mutableContainers = options != kCFPropertyListImmutable;
    if (named(n, "string")) {
        CFStringRef s = makeString(textOf(n));
        if (!s) throw Corrupt("bad UTF-8 in <string>");
        return s;
    }
    if (named(n, "integer")) return parseInteger(trimmed(textOf(n)));
    if (named(n, "real")) return parseReal(trimmed(textOf(n)));
    if (named(n, "true") || named(n, "false")) {
        if (nextElement(n->children) || !trimmed(textOf(n)).empty()) throw Corrupt("<true/> and <false/> are empty");
        return CFRetain(named(n, "true") ? kCFBooleanTrue : kCFBooleanFalse);
    }
    if (named(n, "data")) {
        const bool leaves = mutableContainers && options == kCFPropertyListMutableContainersAndLeaves;
        return create<Data>(dataOf(n), leaves);
    }
    if (named(n, "date")) return parseDate(trimmed(textOf(n)));
    if (named(n, "array")) {
        Owned a(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
        for (xmlNode* c = nextElement(n->children); c; c = nextElement(c->next)) {
            Owned v(parse(c, options, depth + 1));
            CFArrayAppendValue(static_cast<CFMutableArrayRef>(const_cast<void*>(a.ref)), v.ref);
        }
        asMutable<Array>(a.ref)->isMutable = mutableContainers;
        return a.release();
    }
    if (named(n, "dict")) {
        Owned d(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
        for (xmlNode* k = nextElement(n->children); k; k = nextElement(k->next)) {
            if (!named(k, "key")) throw Corrupt("<dict> entry without <key>");
            xmlNode* v = nextElement(k->next);
            if (!v) throw Corrupt("<key> without a value");
            Owned key(makeString(textOf(k)));
            if (!key.ref) throw Corrupt("bad UTF-8 in <key>");
            Owned value(parse(v, options, depth + 1));
            CFDictionarySetValue(static_cast<CFMutableDictionaryRef>(const_cast<void*>(d.ref)), key.ref, value.ref);
            k = v;
        }
        asMutable<Dictionary>(d.ref)->isMutable = mutableContainers;
        return d.release();
    }
    throw Corrupt(std::string("unknown element <") + reinterpret_cast<const char*>(n->name) + ">");
}

} // namespace
} // namespace cf

extern "C" {

CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data, CFOptionFlags options,
                                               CFPropertyListFormat* format, CFErrorRef* error) {
    try {
        const CFIndex length = CFDataGetLength(data);
        const auto* bytes = reinterpret_cast<const char*>(CFDataGetBytePtr(data));
        if (length >= 6 && std::memcmp(bytes, "bplist", 6) == 0) throw cf::Corrupt("binary property lists are not supported");
        if (length <= 0 || length > INT32_MAX) throw cf::Corrupt("empty or oversized property list");
        std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
            xmlReadMemory(bytes, int(length), "plist.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
            xmlFreeDoc);
        if (!doc) {
            const xmlError* e = xmlGetLastError();
            throw cf::Corrupt(std::string("malformed XML") + (e && e->message ? ": " + cf::trimmed(e->message) : ""));
        }
        xmlNode* root = xmlDocGetRootElement(doc.get());
        if (!root) throw cf::Corrupt("no root element");
        if (cf::named(root, "plist")) {
            root = cf::nextElement(root->children);
            if (!root) throw cf::Corrupt("empty <plist>");
            if (cf::nextElement(root->next)) throw cf::Corrupt("more than one value in <plist>");
        }
        CFPropertyListRef result = cf::parse(root, options, 0);
        if (format) *format = kCFPropertyListXMLFormat_v1_0;
        return result;
    } catch (const cf::Corrupt& e) {
        if (error) *error = cf::plistError(kCFPropertyListReadCorruptError, e.what());
        return nullptr;
    }
}

CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef, CFPropertyListRef plist, CFOptionFlags options) {
    CFDataRef xml = CFPropertyListCreateData(nullptr, plist, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    if (!xml) return nullptr;
    CFPropertyListRef copy = CFPropertyListCreateWithData(nullptr, xml, options, nullptr, nullptr);
    CFRelease(xml);
    return copy;
}

}
