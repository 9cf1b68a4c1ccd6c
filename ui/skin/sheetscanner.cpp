/*
 * Cuts style sheet text into imports, rules, declarations, value tokens and selector parts.
 * stripComments joins a sheet into one string and records where each source line begins, which
 * lineOf turns back into a line number. The finders take a start offset and hand back the offset
 * to go on from, so a caller can loop over them. Imports, rules, declarations and split pieces are
 * views into the text passed in, which must outlive them.
 */
#include "ui/skin/sheetscanner.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace KRUi::SheetScanner {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool isWordDash(char c) noexcept { return isWord(c) || c == '-'; }

std::size_t skipSpace(std::string_view t, std::size_t p) noexcept {
    while (p < t.size() && isSpace(t[p])) ++p;
    return p;
}

template <class Pred>
std::size_t skipWhile(std::string_view t, std::size_t p, Pred pred) noexcept {
    while (p < t.size() && pred(t[p])) ++p;
    return p;
}

} // namespace

std::size_t lineOf(std::vector<LineMark> const& marks, std::size_t offset) {
    auto it = std::upper_bound(marks.begin(), marks.end(), offset,
                               [](std::size_t o, LineMark const& m) { return o < m.offset; });
    return it == marks.begin() ? 1 : std::prev(it)->line;
}

bool isSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isWord(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

namespace {

// The whole stream, or std::length_error once it holds more than a sheet
// may: a sheet that names an endless file would read until memory ran out.
std::string readSheet(std::istream& in) {
    std::string all;
    char chunk[1 << 16];
    while (in) {
        in.read(chunk, sizeof chunk);
        // A read cut short by the end of the stream sets the fail state, but gcount still counts
        // its bytes, so they are appended before the loop tests the stream again.
        all.append(chunk, std::size_t(in.gcount()));
        if (all.size() > MaxSheetBytes)
            throw std::length_error("Style sheet too long: more than " + std::to_string(MaxSheetBytes) + " bytes");
    }
    return all;
}

} // namespace

std::string stripComments(std::istream& source, std::vector<LineMark>* marks) {
    std::istringstream in(readSheet(source));
    std::string out;
    std::string line;
    std::size_t number = 0;
    // Runs for each line read, even inside a comment, and before its text is appended, so the mark
    // holds the line's start in out. out contains no line feeds, so these marks are the only way
    // back to line numbers.
    auto mark = [&]() {
        ++number;
        if (marks) marks->push_back({out.size(), number});
    };
    while (std::getline(in, line)) {
        mark();
        std::size_t const b = line.find("/*");
        std::size_t const l = line.find("//");
        if (b == npos && l == npos) {
            out += line;
            continue;
        }
        out.append(line, 0, std::min(b, l));
        if (b == npos || (l != npos && l < b)) continue;
        // Searching from b + 2 keeps the star of the opening mark from also serving as the closing
        // one. The space put in for the comment keeps the words around it apart.
        if (std::size_t const e = line.find("*/", b + 2); e != npos) {
            out += ' ';
            out.append(line, e + 2);
            continue;
        }
        bool closed = false;
        while (std::getline(in, line)) {
            mark();
            if (std::size_t const e = line.find("*/"); e != npos) {
                out += ' ';
                out.append(line, e + 2);
                closed = true;
                break;
            }
        }
        if (!closed) break;
    }
    return out;
}

std::optional<Import> findImport(std::string_view t, std::size_t from) {
    constexpr std::string_view keyword = "@import";
    for (std::size_t k = t.find(keyword, from); k != npos; k = t.find(keyword, k + 1)) {
        std::size_t p = k + keyword.size();
        if (p >= t.size() || !isSpace(t[p])) continue;
        p = skipSpace(t, p);
        std::string_view path;
        bool url = false;
        std::size_t end = npos;
        if (t.compare(p, 4, "url(") == 0) {
            std::size_t q = p + 4;
            if (q < t.size() && t[q] == '"') ++q;
            std::size_t const r = skipWhile(t, q, [](char c) { return c != '"' && c != '\\' && c != ')'; });
            std::size_t s = r;
            if (s < t.size() && t[s] == '"') ++s;
            if (r > q && s < t.size() && t[s] == ')') {
                path = t.substr(q, r - q);
                url = true;
                end = s + 1;
            }
        } else if (p < t.size() && t[p] == '"') {
            std::size_t const r = t.find('"', p + 1);
            if (r != npos && r > p + 1) {
                path = t.substr(p + 1, r - p - 1);
                end = r + 1;
            }
        }
        if (end == npos) continue;
        // Words after the path are stepped over, then one semicolon and one line-end character. In
        // '@import "a.css" screen;' the path is a.css and end lies just behind the semicolon.
        if (end < t.size() && isSpace(t[end]))
            end = skipWhile(t, end, [](char c) { return isSpace(c) || isWord(c) || c == '|'; });
        if (end < t.size() && t[end] == ';') ++end;
        if (end < t.size() && (t[end] == '\r' || t[end] == '\n')) ++end;
        return Import{path, url, end};
    }
    return std::nullopt;
}

std::optional<Rule> findRule(std::string_view t, std::size_t from) {
    std::size_t pos = from;
    while (pos < t.size()) {
        std::size_t const b = t.find('{', pos);
        if (b == npos) return std::nullopt;
        if (b == pos) {
            pos = b + 1;
            continue;
        }
        std::size_t const c = t.find('}', b + 1);
        if (c == npos) return std::nullopt;
        if (c == b + 1) {
            // An empty block: no start up to the brace matches, and the
            // closing brace begins the next attempt.
            pos = b + 1;
            continue;
        }
        // Leading space is dropped, but start stops at b - 1, so the selector text keeps at least
        // one character even when it is all space. For "a {x}" the rule holds "a " and "x".
        std::size_t const start = std::min(skipSpace(t, pos), b - 1);
        return Rule{t.substr(start, b - start), t.substr(b + 1, c - b - 1), c + 1};
    }
    return std::nullopt;
}

std::vector<std::string_view> splitList(std::string_view t) {
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    for (std::size_t k = t.find(',', pos); k != npos; k = t.find(',', pos)) {
        std::size_t start = k;
        while (start > pos && isSpace(t[start - 1])) --start;
        pieces.push_back(t.substr(pos, start - pos));
        pos = skipSpace(t, k + 1);
    }
    // Space around the commas is trimmed. "a , b" gives two pieces, "a," gives only "a", and empty
    // text gives one empty piece, so the result always has an entry.
    if (pos < t.size() || pieces.empty()) pieces.push_back(t.substr(pos));
    return pieces;
}

DeclarationScanner::DeclarationScanner(std::string_view block) : block_(block), lastSemicolon_(block.rfind(';')) {}

std::optional<Declaration> DeclarationScanner::next() {
    std::string_view const t = block_;
    if (lastSemicolon_ == npos) return std::nullopt;
    while (true) {
        std::size_t const r = skipSpace(t, pos_);
        // Only text before the last semicolon can form a declaration; what follows it is ignored.
        if (r >= lastSemicolon_) {
            pos_ = t.size();
            return std::nullopt;
        }
        std::size_t const q = skipWhile(t, r, [](char c) { return !isSpace(c); });
        // The longest name first: up to the end of the run when a colon
        // follows it, else up to the run's last colon that a semicolon follows.
        std::size_t colon = npos, nameEnd = npos;
        if (std::size_t const s = skipSpace(t, q); s < t.size() && t[s] == ':' && s < lastSemicolon_) {
            colon = s;
            nameEnd = q;
        } else {
            // In "a:b:c;" no colon follows the run, so the scan goes back from the semicolon to
            // the colon at offset 3: the name is "a:b", the value "c". Stopping at r + 1 keeps the
            // name from being empty.
            for (std::size_t j = std::min(q, lastSemicolon_); j-- > r + 1;) {
                if (t[j] == ':') {
                    colon = nameEnd = j;
                    break;
                }
            }
        }
        if (colon == npos) {
            pos_ = q;
            continue;
        }
        // Both ways of finding colon keep it below lastSemicolon_, so this search succeeds.
        std::size_t const semi = t.find(';', colon + 1);
        pos_ = semi + 1;
        return Declaration{t.substr(r, nameEnd - r), t.substr(colon + 1, semi - colon - 1), semi + 1};
    }
}

namespace {

// The end of a call's closing parenthesis, from just after its opening one;
// npos when parentheses nest deeper than one level or never close.
std::size_t scanCallArguments(std::string_view t, std::size_t p) {
    bool inner = false;
    for (; p < t.size(); ++p) {
        char const c = t[p];
        if (c == '(') {
            if (inner) return npos;
            inner = true;
        } else if (c == ')') {
            if (!inner) return p + 1;
            inner = false;
        }
    }
    return npos;
}

} // namespace

std::vector<std::string> valueTokens(std::string_view t) {
    std::vector<std::string> tokens;
    std::size_t p = skipSpace(t, 0);
    while (p < t.size()) {
        std::size_t end = npos;
        std::size_t const w = skipWhile(t, p, isWordDash);
        // A call stays one token with its inner spaces: "url(a b) 2px" gives "url(a b)" and "2px".
        // If its parentheses do not close or nest too deep, the text is cut at whitespace like any
        // other.
        if (w > p && w < t.size() && t[w] == '(') end = scanCallArguments(t, w + 1);
        if (end == npos) end = skipWhile(t, p, [](char c) { return !isSpace(c); });
        tokens.emplace_back(t.substr(p, end - p));
        p = skipSpace(t, end);
    }
    return tokens;
}

SelectorPart scanSelectorPart(std::string_view t, std::size_t from) {
    SelectorPart part;
    std::size_t p = skipSpace(t, from);
    auto group = [&](std::size_t begin, std::size_t end) { return t.substr(begin, end - begin); };
    if (std::size_t const w = skipWhile(t, p, isWordDash); w > p) {
        part.type = group(p, w);
        p = w;
    } else if (p < t.size() && t[p] == '*') {
        part.type = group(p, p + 1);
        ++p;
    }
    // The calls below fix the order id, classes, pseudo. "pane#main.big:over" is therefore one
    // part, but "a:over.big" ends at the dot and ".big" starts the next part.
    auto marked = [&](char mark, auto pred, std::string_view& out) {
        if (p + 1 < t.size() && t[p] == mark && pred(t[p + 1])) {
            std::size_t const e = skipWhile(t, p + 1, pred);
            out = group(p + 1, e);
            p = e;
        }
    };
    marked('#', isWordDash, part.id);
    marked('.', [](char c) { return isWordDash(c) || c == '.'; }, part.classes);
    marked(':', [](char c) { return isWordDash(c) || c == ':'; }, part.pseudo);
    p = skipSpace(t, p);
    if (p < t.size() && t[p] == '<') {
        part.child = true;
        p = skipSpace(t, p + 1);
    }
    // At a character that cannot begin a part, end comes back equal to from, which the Selector
    // constructor takes as its signal to stop.
    part.end = p;
    return part;
}

std::size_t scanNumber(std::string_view t, std::size_t from, std::string_view& digits) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t p = from;
    if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
    std::size_t const whole = skipWhile(t, p, isDigit);
    std::size_t end = whole;
    if (whole < t.size() && t[whole] == '.') {
        end = skipWhile(t, whole + 1, isDigit);
        if (end == whole + 1) return npos;
    } else if (whole == p) {
        return npos;
    }
    // The sign belongs to digits, a px suffix only to the returned end: "-1.5px" gives "-1.5" and
    // end 6. Without the suffix both stop at the same place.
    digits = t.substr(from, end - from);
    if (t.compare(end, 2, "px") == 0) end += 2;
    return end;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    for (std::size_t k = text.find(separator); k != npos; k = text.find(separator, pos)) {
        pieces.push_back(text.substr(pos, k - pos));
        pos = k + 1;
    }
    // Nothing is trimmed or dropped, unlike in splitList: "a..b" gives "a", an empty piece and
    // "b".
    pieces.push_back(text.substr(pos));
    return pieces;
}

} // namespace KRUi::SheetScanner
