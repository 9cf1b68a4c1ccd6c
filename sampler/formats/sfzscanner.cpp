/*
 * Reads SFZ text and cuts it into headers with their opcodes, in successive stages. readTextFile
 * delivers the bytes, converting marked UTF-16 to UTF-8; preprocess flattens comments, macros and
 * includes into one text; headers splits that text and hands each body to opcodes. One Expander
 * serves a whole preprocess run, and nested files share its macros, output and include count, so a
 * macro defined in an included file still holds after the include. Broken limits and failed
 * includes end the run with an exception.
 */
#include "sampler/formats/sfzscanner.h"

#include <charconv>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>

#include "foundation/ustring.h"
#include "foundation/wholefile.h"
#include "sampler/formats/sfzpath.h"

namespace QX::Sfz {

namespace sfzscan_detail {

bool isWord(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Takes the bytes after the byte order mark. An odd last byte is ignored, and a surrogate without
// its partner is passed on as it is.
std::string fromUtf16(std::string_view bytes, bool little) {
    std::string out;
    auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return char32_t(little ? (a | (b << 8)) : ((a << 8) | b));
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The extra step of 2 then skips the low half.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        KRLib::append_utf8(out, c);
    }
    return out;
}

// Holds the reader by reference, so the reader must outlive the run.
struct Expander {
    const FileReader& reader;
    // Includes are looked up from this one folder at every depth, not from the folder of the file
    // that names them.
    std::string folder;
    // Keys keep their leading '$'. The transparent std::less<> lets macro search with a
    // string_view and build no string for each length it tries.
    std::map<std::string, std::string, std::less<>> defines;
    std::vector<std::string> stack; // files being expanded, for cycles
    std::string out;
    int included = 0;

    // Tests before appending, so out never grows past the limit, however often macros and includes
    // repeat.
    void emit(std::string_view s) {
        if (out.size() + s.size() > ScanLimits::MaxTextSize) throw std::runtime_error("SFZ text too large");
        out.append(s);
    }

    static std::size_t skipSpaces(std::string_view t, std::size_t i) {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
        return i;
    }
    static std::size_t lineEnd(std::string_view t, std::size_t i) {
        while (i < t.size() && t[i] != '\n' && t[i] != '\r') ++i;
        return i;
    }
    // The character after the word must not be a word character: "#defined" is ordinary text,
    // while an #include directly followed by a quote still counts.
    static bool directive(std::string_view t, std::size_t i, std::string_view word) {
        return t.substr(i, word.size()) == word && (i + word.size() >= t.size() || !isWord(t[i + word.size()]));
    }

    // Returns the position of the line break, not the one after it, so that expand still copies
    // the break and the neighbouring lines stay apart. A later definition of the same name
    // replaces the earlier one.
    std::size_t define(std::string_view t, std::size_t i) {
        i = skipSpaces(t, i);
        std::size_t n = i;
        if (n < t.size() && t[n] == '$') ++n;
        while (n < t.size() && isWord(t[n])) ++n;
        std::string name(t.substr(i, n - i));
        const std::size_t end = lineEnd(t, n);
        // Blanks on both sides are cut: "#define $KEY  60 " stores "60" under "$KEY".
        std::string_view value = t.substr(skipSpaces(t, n), end - skipSpaces(t, n));
        while (!value.empty() && isBlank(value.back())) value.remove_suffix(1);
        if (name.size() > 1 && name[0] == '$') defines[name] = std::string(value);
        return end;
    }

    std::size_t include(std::string_view t, std::size_t i) {
        i = skipSpaces(t, i);
        const std::size_t end = lineEnd(t, i);
        std::string_view rest = t.substr(i, end - i);
        std::string name;
        // A name without an opening quote stays empty, which locateInstrumentFile refuses, so such
        // a line ends in the "Cannot include" error. A missing closing quote takes the rest of the
        // line.
        if (!rest.empty() && rest[0] == '"') {
            const std::size_t close = rest.find('"', 1);
            name = std::string(rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        }
        name = substitute(name);
        const InstrumentFile file = locateInstrumentFile(name, {folder});
        if (file.state != InstrumentFile::State::Found) throw std::runtime_error("Cannot include : " + name);
        // Only files still open are compared, so including the same file twice in a row is
        // allowed.
        for (const std::string& open : stack)
            if (open == file.path) throw std::runtime_error("Include cycle : " + name);
        // The stack already counts the outer text, so with a limit of N exactly N includes may be
        // nested inside one another.
        if (int(stack.size()) > ScanLimits::MaxIncludeDepth)
            throw std::runtime_error("Includes nested too deeply : " + name);
        // A few small files that include each other many times over would
        // otherwise spell out millions of regions.
        if (++included > ScanLimits::MaxIncludes)
            throw std::runtime_error("Too many includes (more than " + std::to_string(ScanLimits::MaxIncludes) +
                                     ") : " + name);
        // The string from reader is a temporary that lives until this call returns, which keeps
        // the view inside expand valid. The position in the including text is held by the callers,
        // so expansion resumes at the end of this line.
        expand(file.path, reader(file.path));
        return end;
    }

    // Macros inside a directive's own text (an include's file name).
    std::string substitute(std::string_view t) {
        std::string s;
        for (std::size_t i = 0; i < t.size();) {
            std::size_t used = 0;
            if (t[i] == '$') used = macro(t, i, s);
            if (used == 0) s += t[i++];
            else i += used;
        }
        return s;
    }

    // Appends the value of the longest defined macro at i; the length it
    // replaced, 0 when none is defined there.
    std::size_t macro(std::string_view t, std::size_t i, std::string& to) {
        std::size_t n = i + 1;
        while (n < t.size() && isWord(t[n])) ++n;
        // Tries the longest name first and gives back one character at a time. With only "$KEY"
        // defined as 60, "$KEY2" fails at length 5, matches at 4 and leaves the "2", giving "602".
        // The value is appended unscanned, so a macro name inside it stays as text. A bare '$' is
        // never looked up.
        for (std::size_t len = n - i; len > 1; --len) {
            auto it = defines.find(t.substr(i, len));
            if (it != defines.end()) {
                if (to.size() + it->second.size() > ScanLimits::MaxTextSize) throw std::runtime_error("SFZ text too large");
                to += it->second;
                return len;
            }
        }
        return 0;
    }

    // Walks one file and calls itself through include, all writing to the same out.
    void expand(const std::string& file, std::string_view t) {
        stack.push_back(file);
        std::size_t i = 0;
        while (i < t.size()) {
            const char c = t[i];
            if (c == '/' && i + 1 < t.size() && t[i + 1] == '/') {
                i = lineEnd(t, i);
                emit(" ");
            } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
                const std::size_t close = t.find("*/", i + 2);
                // A comment that is never closed swallows the rest of this file only.
                i = close == std::string_view::npos ? t.size() : close + 2;
                emit(" ");
            } else if (c == '#' && directive(t, i, "#define")) {
                i = define(t, i + 7);
            } else if (c == '#' && directive(t, i, "#include")) {
                i = include(t, i + 8);
            } else if (c == '$') {
                std::string value;
                const std::size_t used = macro(t, i, value);
                if (used) {
                    emit(value);
                    i += used;
                } else {
                    emit(t.substr(i++, 1));
                }
            } else {
                // Starting one past i guarantees progress: a single '/' or '#' that opened no
                // comment or directive is copied along with the run after it.
                std::size_t n = i + 1;
                while (n < t.size() && t[n] != '/' && t[n] != '#' && t[n] != '$') ++n;
                emit(t.substr(i, n - i));
                i = n;
            }
        }
        stack.pop_back();
    }
};

// Splits off trailing digits as the number: "cutoff2" becomes "cutoff" and 2. Digits elsewhere
// stay, so "eq1_freq" keeps its whole name, and without trailing digits the number keeps Opcode's
// default.
Opcode makeOpcode(std::string_view name, std::string_view value) {
    Opcode op;
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    if (digits < name.size()) {
        const std::string_view n = name.substr(digits);
        const auto r = std::from_chars(n.data(), n.data() + n.size(), op.number);
        // The span holds digits only, so overflow is the one way the conversion can fail.
        if (r.ec == std::errc::result_out_of_range) throw std::out_of_range("SFZ opcode number too large : " + std::string(name));
    }
    op.name = std::string(name.substr(0, digits));
    while (!value.empty() && isBlank(value.back())) value.remove_suffix(1);
    op.value = std::string(value);
    return op;
}

} // namespace sfzscan_detail

using namespace sfzscan_detail;

std::string readTextFile(const std::string& path) {
    std::string bytes;
    try {
        bytes = KRLib::IO::readWholeFile(path, ScanLimits::MaxTextSize);
    } catch (const std::length_error&) {
        throw std::runtime_error("SFZ text too large");
    } catch (const std::system_error&) {
        throw std::runtime_error("Cannot open file : " + path);
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return fromUtf16(std::string_view(bytes).substr(2), true);
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF)
        return fromUtf16(std::string_view(bytes).substr(2), false);
    // The mark has to go because an included file's bytes land in the middle of the text, where it
    // would stick to a word.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    return bytes;
}

std::string preprocess(std::string_view text, const std::string& folder, const FileReader& reader) {
    Expander e{reader, folder, {}, {}, {}, 0};
    // The outer text has no path, so its stack entry is an empty string.
    e.expand({}, text);
    // A member of a local is not moved implicitly; without std::move the whole text would be
    // copied.
    return std::move(e.out);
}

std::vector<Opcode> opcodes(std::string_view t) {
    // A word "name=..." starts an assignment; words without such a start
    // (and the blanks before them) continue the value before, so sample
    // names may hold blanks.
    std::vector<Opcode> result;
    std::string_view name;
    std::size_t valueStart = 0, valueEnd = 0;
    bool open = false;
    std::size_t i = 0;
    while (i < t.size()) {
        while (i < t.size() && isBlank(t[i])) ++i;
        if (i >= t.size()) break;
        std::size_t wordEnd = i;
        while (wordEnd < t.size() && !isBlank(t[wordEnd])) ++wordEnd;
        std::size_t n = i;
        while (n < wordEnd && isWord(t[n])) ++n;
        // In "sample=My Piano.wav key=60" the word "Piano.wav" has no '=' and only moves valueEnd;
        // "key=60" then closes the value as "My Piano.wav". The n > i test keeps a word such as
        // "=5" from starting an opcode without a name.
        if (n > i && n < wordEnd && t[n] == '=') {
            if (open) result.push_back(makeOpcode(name, t.substr(valueStart, valueEnd - valueStart)));
            name = t.substr(i, n - i);
            valueStart = n + 1;
            valueEnd = wordEnd;
            open = true;
        } else if (open) {
            valueEnd = wordEnd;
        }
        i = wordEnd;
    }
    // The last assignment has no successor to close it.
    if (open) result.push_back(makeOpcode(name, t.substr(valueStart, valueEnd - valueStart)));
    return result;
}

// Keeps headers in text order, repeated ones included, since inheritance depends on position. Text
// before the first header is dropped, and a header without opcodes gets an empty list.
std::vector<Header> headers(std::string_view t) {
    std::vector<Header> result;
    std::size_t i = t.find('<');
    while (i != std::string_view::npos) {
        std::size_t n = i + 1;
        while (n < t.size() && isWord(t[n])) ++n;
        if (n == i + 1 || n >= t.size() || t[n] != '>') {
            // Not a header: the text belongs to the previous one's opcodes,
            // which are then already read, so it is dropped.
            i = t.find('<', i + 1);
            continue;
        }
        const std::size_t next = t.find('<', n + 1);
        // For "<region>key=60<group>", n is 7 and next is 14, so the body is the 6 characters from
        // 8 on: "key=60".
        const std::string_view body = t.substr(n + 1, next == std::string_view::npos ? std::string_view::npos : next - n - 1);
        result.push_back(Header{std::string(t.substr(i + 1, n - i - 1)), opcodes(body)});
        i = next;
    }
    return result;
}

} // namespace QX::Sfz
