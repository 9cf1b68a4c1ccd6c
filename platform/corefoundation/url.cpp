// URLs held as text; file URLs convert to and from POSIX paths.
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <memory>

#include "platform/corefoundation/cfobject.h"
#include "platform/corefoundation/cfstring_impl.h"
#include "platform/corefoundation/cfurl_impl.h"

namespace cf {

struct URL : __CFURL, Object {
    static constexpr const char* kClassName = "NSURL";
    CFStringRef string;
    CFURLRef base;
    URL(CFStringRef s, CFURLRef b) : string(s), base(b ? static_cast<CFURLRef>(CFRetain(b)) : nullptr) {}
    ~URL() {
        CFRelease(string);
        if (base) CFRelease(base);
    }
    static Boolean equal(const URL& a, const URL& b) { return CFEqual(a.string, b.string) && CFEqual(a.base, b.base); }
    static CFHashCode hash(const URL& u) { return CFHash(u.string); }
    static std::string describe(const URL& u) { return text(u.string); }
};

namespace {

bool illegal(unsigned char c) { return c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c); }

std::string escape(std::string_view in, const char* keep) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : in) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr(keep, c);
        if (plain && c) out += char(c);
        else { out += '%'; out += hex[c >> 4]; out += hex[c & 15]; }
    }
    return out;
}

std::string unescape(std::string_view in) {
    std::string out;
    auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && hex(in[i + 1]) >= 0 && hex(in[i + 2]) >= 0) {
            out += char(hex(in[i + 1]) << 4 | hex(in[i + 2]));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out;
}

CFURLRef make(std::string text, CFURLRef base) {
    CFStringRef s = makeString(text);
    return s ? create<URL>(s, base) : nullptr;
}

// The text of the URL resolved against its base (RFC 3986, for the forms
// this library makes: absolute URLs and relative paths).
std::string absolute(const URL& u) {
    std::string t = text(u.string);
    const URL* b = as<URL>(u.base);
    if (!b || t.find(':') != std::string::npos) return t;
    std::string base = absolute(*b);
    if (!t.empty() && t[0] == '/') {
        const auto scheme = base.find("://");
        const auto root = scheme == std::string::npos ? std::string::npos : base.find('/', scheme + 3);
        return (root == std::string::npos ? base : base.substr(0, root)) + t;
    }
    base.erase(base.rfind('/') + 1);
    return base + t;
}

} // namespace

std::optional<std::string> filePath(CFURLRef url) {
    const URL* u = as<URL>(url);
    if (!u) return std::nullopt;
    std::string t = absolute(*u);
    if (t.compare(0, 7, "file://") != 0) return std::nullopt;
    t.erase(0, 7);
    if (t.compare(0, 9, "localhost") == 0) t.erase(0, 9);
    if (t.empty() || t[0] != '/') return std::nullopt;
    const auto cut = t.find_first_of("?#");
    if (cut != std::string::npos) t.erase(cut);
    std::string path = unescape(t);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

CFURLRef fileURL(std::string_view path, bool isDirectory) {
    std::string p(path);
    if (p.empty() || p[0] != '/') {
        std::unique_ptr<char, void (*)(void*)> cwd(::getcwd(nullptr, 0), std::free);
        p = std::string(cwd ? cwd.get() : "/") + "/" + p;
    }
    if (isDirectory && p.back() != '/') p += '/';
    return make("file://" + escape(p, "-._~/!$&'()*+,;=:@"), nullptr);
}

} // namespace cf

using cf::URL;

extern "C" {

CFTypeID CFURLGetTypeID(void) { return cf::Type<URL>::typeID(); }

CFURLRef CFURLCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex length, CFStringEncoding encoding, CFURLRef baseURL) {
    CFStringRef s = CFStringCreateWithBytes(nullptr, bytes, length, encoding, false);
    if (!s) return nullptr;
    std::string t = cf::text(s), out;
    CFRelease(s);
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : t) {
        if (cf::illegal(c)) { out += '%'; out += hex[c >> 4]; out += hex[c & 15]; }
        else out += char(c);
    }
    return cf::make(out, baseURL);
}

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef urlString, CFURLRef baseURL) {
    if (!cf::as<cf::String>(urlString)) return nullptr;
    const std::string t = cf::text(urlString);
    for (unsigned char c : t)
        if (cf::illegal(c)) return nullptr;
    return cf::make(t, baseURL);
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle, Boolean isDirectory) {
    if (!cf::as<cf::String>(filePath)) return nullptr;
    return cf::fileURL(cf::text(filePath), isDirectory);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex bufLen, Boolean isDirectory) {
    if (!buffer || bufLen < 0) return nullptr;
    return cf::fileURL(std::string_view(reinterpret_cast<const char*>(buffer), std::size_t(bufLen)), isDirectory);
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef pathComponent, Boolean isDirectory) {
    const URL* u = cf::as<URL>(url);
    if (!u || !cf::as<cf::String>(pathComponent)) return nullptr;
    std::string t = cf::absolute(*u);
    if (t.empty() || t.back() != '/') t += '/';
    t += cf::escape(cf::text(pathComponent), "-._~!$&'()*+,;=:@");
    if (isDirectory) t += '/';
    return cf::make(t, nullptr);
}

CFURLRef CFURLCopyAbsoluteURL(CFURLRef relativeURL) {
    const URL* u = cf::as<URL>(relativeURL);
    if (!u) return nullptr;
    if (!u->base) return static_cast<CFURLRef>(CFRetain(relativeURL));
    return cf::make(cf::absolute(*u), nullptr);
}

CFStringRef CFURLGetString(CFURLRef url) {
    const URL* u = cf::as<URL>(url);
    return u ? u->string : nullptr;
}

CFURLRef CFURLGetBaseURL(CFURLRef url) {
    const URL* u = cf::as<URL>(url);
    return u ? u->base : nullptr;
}

CFStringRef CFURLCopyScheme(CFURLRef url) {
    const URL* u = cf::as<URL>(url);
    if (!u) return nullptr;
    const std::string t = cf::absolute(*u);
    const auto colon = t.find(':');
    if (colon == std::string::npos || colon == 0) return nullptr;
    for (std::size_t i = 0; i < colon; ++i)
        if (!std::isalnum(static_cast<unsigned char>(t[i])) && !std::strchr("+-.", t[i])) return nullptr;
    return cf::makeString(t.substr(0, colon));
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle) {
    const auto p = cf::filePath(url);
    return p ? cf::makeString(*p) : nullptr;
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen) {
    const auto p = cf::filePath(url);
    if (!p || !buffer || CFIndex(p->size()) >= maxBufLen) return false;
    std::memcpy(buffer, p->c_str(), p->size() + 1);
    return true;
}

Boolean CFURLHasDirectoryPath(CFURLRef url) {
    const URL* u = cf::as<URL>(url);
    if (!u) return false;
    std::string t = cf::absolute(*u);
    const auto cut = t.find_first_of("?#");
    if (cut != std::string::npos) t.erase(cut);
    return !t.empty() && t.back() == '/';
}

}
