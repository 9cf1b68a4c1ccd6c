#include "foundation/url.h"

#include <mutex>
#include <ostream>
#include <sstream>
#include <stdexcept>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "foundation/file.h"
#include "foundation/stream.h"
#include "foundation/vfs.h"

namespace KRLib {

namespace {

// The URL grammar: scheme, user, password, host, port, path, params, query
// and fragment, every one optional. Run with PCRE2, whose matcher keeps its
// backtracking state on the heap, so a very long text cannot overflow the
// stack. DOLLAR_ENDONLY and the CR/LF newline keep "$" and "." as strict as
// the ECMAScript grammar the expression was written in.
constexpr const char* UrlPattern =
    R"(^(?:([^\:\/?#]+):)?(?:\/\/(?:([^:#\/@]+)?(?::([^@#\/]+))?@)?([^\/?#:]*)?(?::(\d+))?)?)"
    R"(([^?#;]*)?(?:;([^?#]*))?(?:\?([^#]*))?(?:#(.*))?$)";

class Grammar {
public:
    Grammar() {
        int error = 0;
        PCRE2_SIZE offset = 0;
        pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(cc, PCRE2_NEWLINE_ANYCRLF);
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(UrlPattern), PCRE2_ZERO_TERMINATED,
                              PCRE2_DOLLAR_ENDONLY, &error, &offset, cc);
        pcre2_compile_context_free(cc);
        if (!code_) throw std::logic_error("URL expression does not compile");
        // Compiled to machine code where the system allows it: a document
        // names thousands of URLs, and the interpreter takes several times
        // as long over each. Without it the interpreter matches them all.
        pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
    }
    ~Grammar() { pcre2_code_free(code_); }

    // Fills the parts from the text; false when it does not match or the
    // matcher gives up.
    bool match(std::string_view text, URL::Parts& parts) const {
        std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> md(
            pcre2_match_data_create_from_pattern(code_, nullptr), pcre2_match_data_free);
        if (!md) return false;
        auto run = [&](std::uint32_t options) {
            return pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, options,
                               md.get(), nullptr);
        };
        int rc = run(0);
        // Machine code that gives up (its stack is small and fixed) leaves
        // the answer to the interpreter, whose state lives on the heap.
        if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) rc = run(PCRE2_NO_JIT);
        if (rc < 0) return false;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
        parts.clear();
        for (int group = 1; group < rc; ++group) {
            const PCRE2_SIZE b = ov[2 * group], e = ov[2 * group + 1];
            if (b == PCRE2_UNSET || e <= b) continue; // empty matches count as absent
            parts[static_cast<URL::Part>(group - 1)] = (text.substr(b, e - b));
        }
        return true;
    }

private:
    pcre2_code* code_ = nullptr;
};

const Grammar& grammar() {
    static const Grammar g;
    return g;
}

constexpr char Hex[] = "0123456789abcdef";

void encodeChar(std::string& out, unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
        out += static_cast<char>(c);
    } else if (c == ' ') {
        out += '+';
    } else {
        out += '%';
        out += Hex[c >> 4];
        out += Hex[c & 15];
    }
}

void encodeText(std::string& out, std::string_view text) {
    for (char c : text) encodeChar(out, static_cast<unsigned char>(c));
}

void encodePath(std::string& out, std::string_view path) {
    for (char ch : path) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (ch == '#' || ch == '+' || ch == ';' || ch == '?' || c == 0 || c >= 128) encodeChar(out, c);
        else if (ch == '\\') out += '/';
        else out += ch;
    }
}

// Two characters as the standard string-to-long conversion in base 16 reads
// them: leading blanks and a sign allowed, stopping at the first non-digit.
// -1 when there is no digit, which the caller refuses with the whole text.
long hexValue(std::string_view two) {
    std::size_t i = 0;
    while (i < two.size() && (two[i] == ' ' || (two[i] >= '\t' && two[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < two.size() && (two[i] == '+' || two[i] == '-')) negative = two[i++] == '-';
    long value = 0;
    bool digits = false;
    for (; i < two.size(); ++i) {
        const char c = two[i];
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) break;
        value = value * 16 + d;
        digits = true;
    }
    if (!digits) return -1;
    return negative ? -value : value;
}

// A "+" is a space in form-encoded parts; in a file path it is itself.
void decodeInto(std::string& out, std::string_view text, bool plusIsSpace = true) {
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '+' && plusIsSpace) {
            out += ' ';
            ++i;
        } else if (c == '%') {
            if (text.size() - i < 3) throw std::invalid_argument(std::string(text));
            const long v = hexValue(text.substr(i + 1, 2));
            if (v < 0 || v > 255) throw std::invalid_argument(std::string(text));
            out += static_cast<char>(v);
            i += 3;
        } else {
            out += c;
            ++i;
        }
    }
}

std::string escapePercent(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '%') out += "%25";
        else out += c;
    }
    return out;
}

} // namespace

// URL

URL::URL(std::string text) : text_(std::move(text)) {
    parse();
}

URL::URL(const Parts& parts) : URL(build(parts)) {}

namespace {

// A colon before the first folder separator of a relative name would read
// back as a scheme ("a:b/c.wav", "C:/Samples/a.wav").
std::string escapeSchemeColons(std::string path) {
    for (std::size_t i = 0; i < path.size() && path[i] != '/' && path[i] != '\\'; ++i)
        if (path[i] == ':') path.replace(i, 1, "%3A");
    return path;
}

} // namespace

URL::URL(const FS::Filename& name) {
    if (name.empty()) return;
    std::string path = escapePercent(name.path());
    if (FS::isRelative(name.path())) path = escapeSchemeColons(std::move(path));
    // Reading the name back normalises it once more, which takes one
    // trailing separator away: a name that still ends in one ("a//" is
    // kept as "a/") carries one more in its URL.
    if (!path.empty() && path.back() == '/') path += '/';
    Parts parts;
    if (!FS::isRelative(name.path())) parts[Part::Scheme] = ("file");
    parts[Part::Path] = (path);
    text_ = build(parts);
    parse();
}

URL::URL(const URL& o) : text_(o.text_) {
    copyParts(o);
}

URL::URL(URL&& o) noexcept : text_(std::move(o.text_)) {
    o.text_.clear();
    o.parts_.clear();
}

URL& URL::operator=(const URL& o) {
    if (this != &o) {
        text_ = o.text_;
        copyParts(o);
    }
    return *this;
}

URL& URL::operator=(URL&& o) noexcept {
    if (this != &o) {
        text_ = std::move(o.text_);
        parts_.clear();
        o.text_.clear();
        o.parts_.clear();
    }
    return *this;
}

void URL::parse() const {
    parts_.clear();
    if (text_.empty()) return;
    if (!grammar().match(text_, parts_)) throw std::invalid_argument(text_);
}

void URL::copyParts(const URL& o) const {
    if (o.parts_.size() == 0) return parse();
    parts_.clear();
    for (auto const& [part, view] : o.parts_)
        parts_[part] = std::string_view(text_).substr(std::size_t(view.data() - o.text_.data()), view.size());
}

const URL::Parts& URL::parts() const {
    if (parts_.size() == 0) parse();
    return parts_;
}

std::string_view URL::param(std::string_view name) const {
    std::string_view rest = params();
    // Parameters are ";"-separated name=value segments; a name matches
    // only as a whole segment name, never inside a longer one.
    for (;;) {
        const std::size_t semi = rest.find(';');
        const std::string_view segment = rest.substr(0, semi);
        const std::size_t eq = segment.find('=');
        if (eq != std::string_view::npos && segment.substr(0, eq) == name) return segment.substr(eq + 1);
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
    }
    return {};
}

std::string URL::build(const Parts& parts) {
    std::string out;
    if (parts.contains(Part::Scheme)) {
        out.append(parts.at(Part::Scheme));
        out += "://";
    }
    if (parts.contains(Part::User)) {
        encodeText(out, parts.at(Part::User));
        if (parts.contains(Part::Password)) {
            out += ':';
            encodeText(out, parts.at(Part::Password));
        }
        out += '@';
    }
    if (parts.contains(Part::Host)) out.append(parts.at(Part::Host));
    if (parts.contains(Part::Port)) {
        out += ':';
        out.append(parts.at(Part::Port));
    }
    if (parts.contains(Part::Path) && !parts.at(Part::Path).empty()) {
        const std::string_view path = parts.at(Part::Path);
        if (!FS::isSeparator(path.front()) && (parts.contains(Part::Host) || parts.contains(Part::Port)))
            out += '/';
        encodePath(out, path);
    }
    if (parts.contains(Part::Params)) {
        out += ';';
        std::string_view rest = parts.at(Part::Params);
        for (bool first = true;; first = false) {
            if (!first) out += ';';
            const std::size_t semi = rest.find(';');
            const std::string_view segment = rest.substr(0, semi);
            const std::size_t eq = segment.find('=');
            out.append(segment.substr(0, eq));
            if (eq != std::string_view::npos) {
                out += '=';
                encodeText(out, segment.substr(eq + 1));
            }
            if (semi == std::string_view::npos) break;
            rest.remove_prefix(semi + 1);
        }
    }
    if (parts.contains(Part::Query)) {
        out += '?';
        encodeText(out, parts.at(Part::Query));
    }
    if (parts.contains(Part::Fragment)) {
        out += '#';
        encodeText(out, parts.at(Part::Fragment));
    }
    return out;
}

URL URL::parent() const {
    if (!parts().contains(Part::Path)) return *this;
    std::string_view p = path();
    while (!p.empty() && p.back() == '/') p.remove_suffix(1);
    const std::string_view folder = FS::dir(p);
    if (folder.empty()) return *this;
    Parts rebuilt = parts();
    rebuilt[Part::Path] = (folder);
    return URL(rebuilt);
}

URL URL::append(std::string_view name) const {
    std::string p;
    if (parts().contains(Part::Path)) {
        p = path();
        if (p.empty() || p.back() != '/') p += '/';
    } else {
        p = "/";
    }
    // The path is held encoded while the name is a plain file name: a "%"
    // in it is itself, never the start of an escape.
    p.append(escapePercent(name));
    Parts rebuilt = parts();
    rebuilt[Part::Path] = (p);
    return URL(rebuilt);
}

URL URL::append(const Parts& replacement) const {
    Parts rebuilt = parts();
    for (std::size_t i = 0; i < PartCount; ++i) {
        const Part p = static_cast<Part>(i);
        if (replacement.contains(p)) rebuilt[p] = (replacement.at(p));
    }
    return URL(rebuilt);
}

bool URL::exists() const {
    if (scheme() == "file") return FS::Filename(*this).exists();
    try {
        return static_cast<bool>(VFS::open(*this));
    } catch (const std::exception&) {
        return false;
    }
}

std::unique_ptr<IO::InStream> URL::input() const {
    if (scheme() == "file") return std::make_unique<IO::FileInStream>(FS::Filename(*this).path());
    return VFS::open(*this)->input();
}

std::ostream& operator<<(std::ostream& out, const URL& url) {
    return out << url.str();
}

// Encoding and decoding

std::string URLEncoder::encode(std::string_view text) {
    std::string out;
    encodeText(out, text);
    return out;
}

URLEncoder& operator<<(URLEncoder& e, char c) {
    std::string out;
    encodeChar(out, static_cast<unsigned char>(c));
    e.stream() << out;
    return e;
}

URLEncoder& operator<<(URLEncoder& e, std::string_view text) {
    e.stream() << URLEncoder::encode(text);
    return e;
}

std::string URLDecoder::decode(std::string_view text) {
    if (text.find_first_of("+%") == std::string_view::npos) return std::string(text);
    std::ostringstream s;
    URLDecoder d(s);
    d << text;
    return s.str();
}

URLDecoder& operator<<(URLDecoder& d, std::string_view text) {
    std::string out;
    decodeInto(out, text);
    d.stream() << out;
    return d;
}

// The file name of a "file" URL (or of a URL without a scheme).
FS::Filename::Filename(const URL& url) {
    if (url.empty()) return;
    if (!url.scheme().empty() && url.scheme() != "file") throw std::invalid_argument(url.str());
    // Other programs write "+" into file URLs as it is ("a+b.wav"); ours
    // escape it, so either way it names a "+".
    text_.clear();
    decodeInto(text_, url.path(), false);
    normalize();
}

FS::File::File(const URL& url) : File(Filename(url)) {}

} // namespace KRLib
