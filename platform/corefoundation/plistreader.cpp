// Reading XML property lists from libxml2's events: no DTD is loaded, no
// entity is expanded, no network is touched and no tree is built; values
// nest to a depth limit.
#include <libxml/parser.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QX_BASE64_AVX2 1
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
    Owned() = default;
    explicit Owned(CFTypeRef r) : ref(r) {}
    Owned(Owned&& o) noexcept : ref(o.release()) {}
    Owned& operator=(Owned&& o) noexcept {
        std::swap(ref, o.ref);
        return *this;
    }
    ~Owned() { if (ref) CFRelease(ref); }
    CFTypeRef release() { return std::exchange(ref, nullptr); }
};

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

#ifdef QX_BASE64_AVX2
// Blocks of 32 characters, all sextets, into 24 bytes each, while 32 bytes
// of input are left and 32 of room (each store writes 8 the next block
// overwrites). Stops at a block holding anything else, which the groups of
// four take from there. Each character is checked by two nibble tables: its
// low nibble's row of classes and its high nibble's class share no bit only
// for the 64 characters of the alphabet.
__attribute__((target("avx2"))) void decodeBlocks(const unsigned char*& in, const unsigned char* end, UInt8*& out,
                                                  const UInt8* last) noexcept {
    const __m256i lowClasses = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                                0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                                0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highClass = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                               0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                               0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    // What to add to a character to get its sextet, by its high nibble
    // ('/' by the row before its own, as '+' shares its nibble).
    const __m256i shift = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65,
                                           -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i slash = _mm256_set1_epi8(0x2F);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    // Pairs of sextets into 12 bits, pairs of those into 24, then each
    // group's three bytes in order, packed to the front of the block.
    const __m256i pairs = _mm256_set1_epi32(0x01400140);
    const __m256i quads = _mm256_set1_epi32(0x00011000);
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10,
                                           9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    while (end - in >= 32 && last - out >= 32) {
        const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), nibble);
        const __m256i classes = _mm256_and_si256(_mm256_shuffle_epi8(lowClasses, _mm256_and_si256(text, nibble)),
                                                 _mm256_shuffle_epi8(highClass, high));
        if (!_mm256_testz_si256(classes, classes)) break;
        const __m256i row = _mm256_add_epi8(_mm256_cmpeq_epi8(text, slash), high);
        const __m256i sextets = _mm256_add_epi8(text, _mm256_shuffle_epi8(shift, row));
        const __m256i bits = _mm256_madd_epi16(_mm256_maddubs_epi16(sextets, pairs), quads);
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(bits, order), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
        in += 32;
        out += 24;
    }
}

// The blanks and padding among the characters, 32 at a time, while 32 are
// left; `in` is left at the rest.
__attribute__((target("avx2,popcnt"))) std::size_t countEmpty(const char*& in, const char* end) noexcept {
    const __m256i space = _mm256_set1_epi8(' ');
    const __m256i pad = _mm256_set1_epi8('=');
    std::size_t n = 0;
    for (; end - in >= 32; in += 32) {
        const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i blank = _mm256_cmpeq_epi8(_mm256_min_epu8(text, space), text);
        const __m256i empty = _mm256_or_si256(blank, _mm256_cmpeq_epi8(text, pad));
        n += std::size_t(__builtin_popcount(unsigned(_mm256_movemask_epi8(empty))));
    }
    return n;
}

// A flag the runtime sets while the program loads.
bool hasAvx2() noexcept { return __builtin_cpu_supports("avx2"); }
#endif

// Base64 decoded a piece at a time, as the pieces of a <data> text come,
// into a buffer that ends exactly as long as the bytes: a state's chunk is
// megabytes long.
class Base64 {
public:
    // Makes room for `bytes` more, when that many are known to come.
    void expect(std::size_t bytes) {
        if (out_.size() - n_ < bytes) out_.resize(n_ + bytes);
    }

    void feed(const char* text, std::size_t length) {
        auto const* p = reinterpret_cast<const unsigned char*>(text);
        auto const* const end = p + length;
        while (p != end) {
            // The lines of a state are whole groups of four: three bytes a
            // group, until a group holds something else.
            if (bits_ == 0 && !padded_) {
                // Each group's three bytes go out as one word, its fourth
                // byte overwritten by the next group, so the last group that
                // fits leaves a byte to spare.
                UInt8* o = out_.data() + n_;
                UInt8* const last = out_.data() + out_.size();
#ifdef QX_BASE64_AVX2
                const bool blocks = hasAvx2();
#endif
                for (;;) {
#ifdef QX_BASE64_AVX2
                    if (blocks) decodeBlocks(p, end, o, last);
#endif
                    const std::size_t room = std::size_t(last - o);
                    const auto* const stop = p + 4 * std::min(std::size_t(end - p) / 4, room > 3 ? (room - 1) / 3 : 0);
                    for (; p != stop; p += 4, o += 3) {
                        const std::uint32_t group =
                            placed<0>[p[0]] | placed<1>[p[1]] | placed<2>[p[2]] | placed<3>[p[3]];
                        if (group & 0x80000000u) break;
                        std::uint32_t bytes = group << 8;
                        if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap32(bytes);
                        std::memcpy(o, &bytes, 4);
                    }
                    // Blanks between groups, as at the ends of lines, are
                    // passed over without leaving the groups.
                    const auto* q = p;
                    while (q != end && sextets[*q] == Space) ++q;
                    if (q == p) break;
                    p = q;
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
                if (n_ == out_.size()) out_.resize(std::max(out_.size() * 2, n_ + std::size_t(end - p) / 4 * 3 + 3));
                out_[n_++] = UInt8(acc_ >> bits_);
            }
        }
    }

    Bytes finish() && {
        out_.resize(n_);
        if (out_.capacity() != n_) out_.shrink_to_fit();
        return std::move(out_);
    }

private:
    Bytes out_;
    std::size_t n_ = 0;
    unsigned acc_ = 0;
    int bits_ = 0;
    bool padded_ = false;
};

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

// A property list read from libxml2's events, without a tree: each open
// element is a frame, and a value is made when its element ends and handed
// to the frame around it.
class Reader {
public:
    explicit Reader(CFOptionFlags options) : options_(options) {}

    // The events, as libxml2 calls them. An exception may not cross
    // libxml2's frames: it is kept, the parse stopped, and it is thrown again
    // once libxml2 has returned.
    static xmlSAXHandler handler() {
        xmlSAXHandler h{};
        h.initialized = XML_SAX2_MAGIC;
        h.startElementNs = [](void* r, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                              const xmlChar**) {
            static_cast<Reader*>(r)->guarded([&](Reader& self) { self.start(reinterpret_cast<const char*>(name)); });
        };
        h.endElementNs = [](void* r, const xmlChar*, const xmlChar*, const xmlChar*) {
            static_cast<Reader*>(r)->guarded([](Reader& self) { self.end(); });
        };
        h.characters = [](void* r, const xmlChar* text, int length) {
            static_cast<Reader*>(r)->guarded(
                [&](Reader& self) { self.text(reinterpret_cast<const char*>(text), std::size_t(length), false); });
        };
        h.ignorableWhitespace = h.characters;
        h.cdataBlock = [](void* r, const xmlChar* text, int length) {
            static_cast<Reader*>(r)->guarded(
                [&](Reader& self) { self.text(reinterpret_cast<const char*>(text), std::size_t(length), true); });
        };
        // Predefined entities never get here; any other one is refused,
        // declared or not, before the parser reads what it stands for.
        h.getEntity = [](void* r, const xmlChar*) -> xmlEntityPtr {
            static_cast<Reader*>(r)->guarded([](Reader&) -> void { throw Corrupt("entity references are not allowed"); });
            return nullptr;
        };
        h.reference = [](void* r, const xmlChar*) {
            static_cast<Reader*>(r)->guarded([](Reader&) -> void { throw Corrupt("entity references are not allowed"); });
        };
        return h;
    }

    void attach(xmlParserCtxt* parser) { parser_ = parser; }

    void rethrow() const {
        if (failure_) std::rethrow_exception(failure_);
    }

    // True when the last event was the start of a <data>.
    bool atDataStart() const { return dataStart_; }

    // Decodes the text of the <data> just started from the document itself,
    // as far as it is plain characters (to the next markup or reference),
    // into a buffer sized for it exactly; returns where that text ends, from
    // where the parser reads on.
    const char* readData(const char* from, const char* end) {
        dataStart_ = false;
        const char* stop = static_cast<const char*>(std::memchr(from, '<', std::size_t(end - from)));
        if (!stop) stop = end;
        if (const void* reference = std::memchr(from, '&', std::size_t(stop - from))) stop = static_cast<const char*>(reference);
        // Blanks and padding carry no bits; a character that is neither and
        // no sextet either is refused by the decoder.
        // Counted 32 at a time where the machine can, the rest in runs a
        // byte can count, which the compiler does many at a time.
        std::size_t empty = 0;
        const char* p = from;
#ifdef QX_BASE64_AVX2
        if (hasAvx2()) empty = countEmpty(p, stop);
#endif
        while (p != stop) {
            const char* const run = p + std::min(stop - p, std::ptrdiff_t(255));
            std::uint8_t k = 0;
            for (; p != run; ++p) k = std::uint8_t(k + ((static_cast<unsigned char>(*p) <= ' ') | (*p == '=')));
            empty += k;
        }
        data_.expect((std::size_t(stop - from) - empty) * 3 / 4);
        data_.feed(from, std::size_t(stop - from));
        return stop;
    }

    CFPropertyListRef finish() {
        if (!result_.ref) throw Corrupt("no root element");
        return result_.release();
    }

private:
    enum class Kind { Plist, Key, String, Integer, Real, Date, Data, True, False, Array, Dict };

    struct Frame {
        explicit Frame(Kind k) : kind(k) {}
        Kind kind;
        Owned value;  // the array or dictionary being filled
        Owned key;    // a dictionary's key waiting for its value
        std::string text;
        bool filled = false;  // a <plist> that holds its value
    };

    template <class Event>
    void guarded(Event&& event) noexcept {
        if (failure_) return;
        try {
            event(*this);
        } catch (...) {
            failure_ = std::current_exception();
            xmlStopParser(parser_);
        }
    }

    static bool holdsText(Kind k) { return k != Kind::Plist && k != Kind::Array && k != Kind::Dict; }

    static Kind valueKind(const char* name) {
        static constexpr std::pair<const char*, Kind> kinds[] = {
            {"string", Kind::String}, {"integer", Kind::Integer}, {"real", Kind::Real}, {"date", Kind::Date},
            {"data", Kind::Data},     {"true", Kind::True},       {"false", Kind::False}, {"array", Kind::Array},
            {"dict", Kind::Dict},
        };
        for (auto const& [n, k] : kinds)
            if (std::strcmp(name, n) == 0) return k;
        throw Corrupt(std::string("unknown element <") + name + ">");
    }

    void start(const char* name) {
        dataStart_ = false;
        if (stack_.empty() && !rootSeen_ && std::strcmp(name, "plist") == 0) {
            rootSeen_ = true;
            stack_.emplace_back(Kind::Plist);
            return;
        }
        rootSeen_ = true;
        if (!stack_.empty()) {
            Frame& top = stack_.back();
            if (holdsText(top.kind)) throw Corrupt(std::string("unexpected element <") + name + ">");
            if (top.kind == Kind::Plist) {
                if (top.filled) throw Corrupt("more than one value in <plist>");
                top.filled = true;
            }
            if (top.kind == Kind::Dict && !top.key.ref) {
                if (std::strcmp(name, "key") != 0) throw Corrupt("<dict> entry without <key>");
                stack_.emplace_back(Kind::Key);
                return;
            }
        }
        const Kind kind = valueKind(name);
        const std::size_t depth = stack_.size() - (!stack_.empty() && stack_.front().kind == Kind::Plist);
        if (depth > std::size_t(kMaxDepth)) throw Corrupt("property list nested too deeply");
        Frame f(kind);
        if (kind == Kind::Array) f.value = Owned(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
        if (kind == Kind::Dict)
            f.value = Owned(
                CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
        if (kind == Kind::Data) {
            data_ = Base64();
            dataStart_ = true;
        }
        stack_.push_back(std::move(f));
    }

    void text(const char* text, std::size_t length, bool cdata) {
        dataStart_ = false;
        if (stack_.empty()) return;
        Frame& top = stack_.back();
        if (top.kind == Kind::Data) data_.feed(text, length);
        else if (holdsText(top.kind)) top.text.append(text, length);
        // Sections of character data between a container's values are passed over.
        else if (!cdata && std::string_view(text, length).find_first_not_of(" \t\r\n") != std::string_view::npos)
            throw Corrupt("unexpected text in a container");
    }

    void end() {
        dataStart_ = false;
        Frame f = std::move(stack_.back());
        stack_.pop_back();
        const bool mutableContainers = options_ != kCFPropertyListImmutable;
        Owned value;
        switch (f.kind) {
        case Kind::Plist:
            if (!f.filled) throw Corrupt("empty <plist>");
            return;
        case Kind::Key:
            stack_.back().key = Owned(makeString(f.text));
            if (!stack_.back().key.ref) throw Corrupt("bad UTF-8 in <key>");
            return;
        case Kind::String:
            value = Owned(makeString(f.text));
            if (!value.ref) throw Corrupt("bad UTF-8 in <string>");
            break;
        case Kind::Integer: value = Owned(parseInteger(trimmed(f.text))); break;
        case Kind::Real: value = Owned(parseReal(trimmed(f.text))); break;
        case Kind::Date: value = Owned(parseDate(trimmed(f.text))); break;
        case Kind::True:
        case Kind::False:
            if (!trimmed(f.text).empty()) throw Corrupt("<true/> and <false/> are empty");
            value = Owned(CFRetain(f.kind == Kind::True ? kCFBooleanTrue : kCFBooleanFalse));
            break;
        case Kind::Data:
            value = Owned(create<Data>(std::move(data_).finish(),
                                       mutableContainers && options_ == kCFPropertyListMutableContainersAndLeaves));
            break;
        case Kind::Array:
            asMutable<Array>(f.value.ref)->isMutable = mutableContainers;
            value = std::move(f.value);
            break;
        case Kind::Dict:
            if (f.key.ref) throw Corrupt("<key> without a value");
            asMutable<Dictionary>(f.value.ref)->isMutable = mutableContainers;
            value = std::move(f.value);
            break;
        }
        if (stack_.empty() || stack_.back().kind == Kind::Plist) {
            result_ = std::move(value);
            return;
        }
        Frame& parent = stack_.back();
        if (parent.kind == Kind::Array) {
            CFArrayAppendValue(static_cast<CFMutableArrayRef>(const_cast<void*>(parent.value.ref)), value.ref);
        } else {
            CFDictionarySetValue(static_cast<CFMutableDictionaryRef>(const_cast<void*>(parent.value.ref)), parent.key.ref,
                                 value.ref);
            parent.key = Owned();
        }
    }

    const CFOptionFlags options_;
    xmlParserCtxt* parser_ = nullptr;
    std::exception_ptr failure_;
    std::vector<Frame> stack_;
    Base64 data_;
    Owned result_;
    bool rootSeen_ = false;
    bool dataStart_ = false;
};

// libxml2 is handed the document in pieces of at most this much, so it
// never holds a copy of all of it.
constexpr std::size_t kPiece = 1 << 16;

bool isControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// The document with the controls XML does not allow, which other writers
// leave raw in strings, as U+FFFD.
std::string withoutControls(const char* bytes, std::size_t length) {
    std::string out;
    out.reserve(length + 64);
    for (std::size_t i = 0; i < length; ++i) {
        if (isControl(bytes[i])) out += "\xEF\xBF\xBD";
        else out += bytes[i];
    }
    return out;
}

CFPropertyListRef readDocument(const char* bytes, CFIndex length, CFOptionFlags options) {
    const char* const end = bytes + length;
    Reader reader(options);
    xmlSAXHandler handler = Reader::handler();
    // The first four bytes tell libxml2 the document's encoding.
    const char* at = bytes + std::min<CFIndex>(length, 4);
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxt*)> parser(
        xmlCreatePushParserCtxt(&handler, &reader, bytes, int(at - bytes), "plist.xml"), [](xmlParserCtxt* p) {
            if (p->myDoc) xmlFreeDoc(p->myDoc);
            xmlFreeParserCtxt(p);
        });
    if (!parser) throw std::bad_alloc();
    reader.attach(parser.get());
    xmlCtxtUseOptions(parser.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // The document goes to the parser up to each "<data>"; when the
    // parser has started a <data> there, its text (a state's megabytes)
    // is decoded from the document here and the parser reads on after it.
    for (;;) {
        const void* data = memmem(at, std::size_t(end - at), "<data>", 6);
        const char* upto = std::min(data ? static_cast<const char*>(data) + 6 : end, at + std::min(end - at, std::ptrdiff_t(kPiece)));
        xmlParseChunk(parser.get(), at, int(upto - at), upto == end);
        at = upto;
        reader.rethrow();
        if (!parser->wellFormed || at == end) break;
        if (reader.atDataStart() && xmlByteConsumed(parser.get()) == at - bytes) at = reader.readData(at, end);
    }
    if (!parser->wellFormed) {
        const xmlError* e = xmlCtxtGetLastError(parser.get());
        throw Corrupt(std::string("malformed XML") + (e && e->message ? ": " + trimmed(e->message) : ""));
    }
    return reader.finish();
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
        CFPropertyListRef result = nullptr;
        try {
            result = cf::readDocument(bytes, length, options);
        } catch (const cf::Corrupt&) {
            // A document refused while it holds such controls is read once
            // more without them; when that fails too, the first word stands.
            if (std::none_of(bytes, bytes + length, cf::isControl)) throw;
            const std::exception_ptr first = std::current_exception();
            const std::string cleaned = cf::withoutControls(bytes, std::size_t(length));
            try {
                if (cleaned.size() > std::size_t(INT32_MAX)) throw cf::Corrupt("oversized property list");
                result = cf::readDocument(cleaned.data(), CFIndex(cleaned.size()), options);
            } catch (const cf::Corrupt&) {
                std::rethrow_exception(first);
            }
        }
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
