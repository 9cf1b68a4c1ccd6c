#pragma once
// The lexical layer of style sheets: comments, import statements, rules,
// selector lists, declarations, value tokens, selector parts and numbers.
// Each scanner keeps the meaning of the expression the format was first
// written in (quoted beside it) and runs in time linear in its text, with
// no recursion, so sheets and lines of any length up to MaxSheetBytes are
// read.
#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KRUi::SheetScanner {

bool isSpace(char c) noexcept;
bool isWord(char c) noexcept;

// Where the text of a source line starts in the comment-free text.
struct LineMark {
    std::size_t offset;
    std::size_t line; // from 1
};

// The longest sheet text read: far more than any skin holds.
constexpr std::size_t MaxSheetBytes = std::size_t(32) << 20;

// The text without "/* */" and "//" comments, its lines joined with nothing
// between them (a line break is not white space); a closed block comment
// leaves one blank. `marks`, when given, receives where each line starts.
// std::length_error for a stream longer than MaxSheetBytes.
std::string stripComments(std::istream& in, std::vector<LineMark>* marks = nullptr);
// The source line of an offset of the comment-free text.
std::size_t lineOf(std::vector<LineMark> const& marks, std::size_t offset);

// (?:^|[\r\n]*)\s*@import\s+(?:url\("?([^"\\)]+)"?\)|"([^"]+)")(\s+[\w|\s]*)?\s*;?(?:$|[\r\n]|)
struct Import {
    std::string_view path;
    bool url = false; // group 1, else group 2
    std::size_t end = 0;
};
std::optional<Import> findImport(std::string_view text, std::size_t from);

// \s*([^\{]+)\{([^\}]+)\}
struct Rule {
    std::string_view selectors;
    std::string_view block;
    std::size_t end = 0;
};
std::optional<Rule> findRule(std::string_view text, std::size_t from);

// The pieces around \s*,\s*; an empty last piece is dropped.
std::vector<std::string_view> splitList(std::string_view text);

// (\S+)\s*:([^;]*);
struct Declaration {
    std::string_view name;
    std::string_view value;
    std::size_t end = 0;
};
class DeclarationScanner {
public:
    explicit DeclarationScanner(std::string_view block);
    std::optional<Declaration> next();

private:
    std::string_view block_;
    std::size_t lastSemicolon_;
    std::size_t pos_ = 0;
};

// ([\w-]+\(([^()]*|\([^()]*\))*\)|[^\s]+): calls with one level of nested
// parentheses, else runs of non-blank characters.
std::vector<std::string> valueTokens(std::string_view value);

// \s*([\w-]+|\*)?(?:#([\w-]+))?(?:\.([\w\.-]+))?(?::([:\w-]+))?\s*(<)?\s*
struct SelectorPart {
    std::string_view type;
    std::string_view id;
    std::string_view classes;
    std::string_view pseudo;
    bool child = false;
    std::size_t end = 0;
};
SelectorPart scanSelectorPart(std::string_view text, std::size_t from);

// ([+-]?\d*\.?\d+)(?:px)? from `from`: the end of the match, or npos. The
// digits (group 1) go to `digits`.
std::size_t scanNumber(std::string_view text, std::size_t from, std::string_view& digits);

// Splits at every occurrence of the character, keeping empty pieces.
std::vector<std::string_view> split(std::string_view text, char separator);

} // namespace KRUi::SheetScanner
