#pragma once
// The text layer of SFZ instruments: comments, "#define" and "#include" are
// resolved into one text, which is then cut into headers ("<region>") and
// their opcode assignments. A hand scanner: the text comes from outside and
// may be large. Included files are named relative to the instrument's
// folder; an include tree is bounded in depth, in the files it splices in
// and in the text it makes.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace QX::Sfz {

struct Opcode {
    std::string name;  // trailing digits removed
    int number = -1;   // those digits, -1 when there were none
    std::string value; // trailing blanks removed; may hold inner blanks
    bool operator==(const Opcode&) const = default;
};

struct Header {
    std::string name; // without the angle brackets
    std::vector<Opcode> opcodes;
};

struct ScanLimits {
    static constexpr int MaxIncludeDepth = 16;
    static constexpr int MaxIncludes = 1000; // files spliced in, counting repeats
    static constexpr std::size_t MaxTextSize = std::size_t(64) << 20; // after expansion
};

// Reads the bytes of a file; throws when it cannot.
using FileReader = std::function<std::string(const std::string& path)>;

// Reads a file from disk, honouring a byte-order mark (UTF-16 becomes UTF-8).
std::string readTextFile(const std::string& path);

// The instrument's text with comments replaced by a blank, macros substituted
// and includes spliced in. `folder` is the instrument's folder.
std::string preprocess(std::string_view text, const std::string& folder, const FileReader& reader);

// The headers of a preprocessed text, in order; text before the first header
// is dropped.
std::vector<Header> headers(std::string_view text);

// The assignments of one header's opcode text.
std::vector<Opcode> opcodes(std::string_view text);

} // namespace QX::Sfz
