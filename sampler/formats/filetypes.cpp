/*
 * Sorts files into kinds by name alone; no file is opened here. The text after the last dot is
 * tested against the patterns of each row in list order, and the first row that fits is the
 * answer. Groups hold pointers to the static rows, so a lookup returns the row object itself and
 * joined lists share it.
 */
#include "sampler/formats/filetypes.h"

namespace QX {

namespace {

// Folds ASCII letters only, whatever the locale; other bytes must be equal to match.
char filetypes_lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Equal lengths are required, so "?" stands for exactly one character: "w0?" accepts "W01" but
// neither "w0" nor "w012".
bool filetypes_pattern_matches(std::string_view pattern, std::string_view extension) {
    if (pattern.size() != extension.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] != '?' && filetypes_lower(pattern[i]) != filetypes_lower(extension[i])) return false;
    return true;
}

} // namespace

// The result is a view into the argument, so it must not outlive that text.
std::string_view extension_of(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    // The folders are cut off first, or "kit.wav/take" would yield "wav/take" instead of nothing.
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : last.substr(dot + 1);
}

FileType::FileType(std::string name, std::initializer_list<std::string_view> patterns) : name_(std::move(name)) {
    for (std::string_view p : patterns) patterns_.emplace_back(p);
}

bool FileType::matches(std::string_view extension) const {
    for (const std::string& p : patterns_)
        if (filetypes_pattern_matches(p, extension)) return true;
    return false;
}

// The rows are borrowed, not owned: each must outlive the list and its copies.
FileTypes::FileTypes(std::string name, std::vector<const FileType*> rows) : name_(std::move(name)), rows_(std::move(rows)) {}

const FileType* FileTypes::find(std::string_view filename) const {
    const std::string_view ext = extension_of(filename);
    // A name without a dot and one ending in a dot both stop here.
    if (ext.empty()) return nullptr;
    for (const FileType* row : rows_)
        if (row->matches(ext)) return row;
    return nullptr;
}

FileTypes FileTypes::operator+(const FileTypes& other) const {
    std::vector<const FileType*> rows = rows_;
    rows.insert(rows.end(), other.rows_.begin(), other.rows_.end());
    // The left name is kept, and a row present in both lists appears twice.
    return FileTypes(name_, std::move(rows));
}

// Rows before groups: both are built in this one file, in this order.
const FileType Formats::Wave("Wave Files", {"wav"});
const FileType Formats::Aiff("AIFF Files", {"aif", "aiff", "aifc"});
const FileType Formats::Vintage("LM8953 Wave Files", {"w0?", "w1?", "w2?"});
const FileType Formats::VintageOS("LM8953 Alternative OS Files", {"c0?", "c1?", "c2?"});
const FileType Formats::REX("REX Files", {"rx2", "rex"});
const FileType Formats::Ogg("Ogg Vorbis Files", {"ogg"});
const FileType Formats::FLAC("FLAC Files", {"flac"});
const FileType Formats::Bank("Bank Files", {"qxbank"});
const FileType Formats::Perf("Performance Files", {"qxperf"});
const FileType Formats::Prog("Program Files", {"qxprog"});
const FileType Formats::Matrix("Wave Matrix Files", {"qxmatrix"});
const FileType Formats::SF2("Soundfont 2 Files", {"sf2"});
const FileType Formats::SFZ("SFZ Files", {"sfz"});
const FileType Formats::EXS("Logic EXS Files", {"exs"});
const FileType Formats::AKP("AKAI AKP Files", {"akp"});
const FileType Formats::Png("PNG Images", {"png"});
const FileType Formats::Jpg("JPG Images", {"jpg"});
const FileType Formats::Bmp("BMP Images", {"bmp"});

const FileTypes Formats::Waves("Wave Files", {&Wave, &Aiff, &Vintage, &VintageOS, &REX, &Ogg, &FLAC});
const FileTypes Formats::Matrices("Wave Matrix Files", {&Matrix});
const FileTypes Formats::Programs("Program Files", {&Prog, &SFZ, &EXS, &AKP});
const FileTypes Formats::Performances("Performance Files", {&Perf, &SF2});
const FileTypes Formats::Banks("Bank Files", {&Bank});
const FileTypes Formats::Images("Image Files", {&Png, &Jpg, &Bmp});
// An empty list comes first to supply the name. The rows of the others are copied at this point,
// so those groups must be defined above.
const FileTypes Formats::Loadable =
    FileTypes("All Loadable Files", {}) + Waves + Matrices + Programs + Performances + Banks;
const FileTypes Formats::Mappable = FileTypes("Mappable Files", {}) + Waves + Matrices;

bool Formats::matches(const KRLib::URL& url, std::initializer_list<const FileTypes*> groups) {
    // The scheme decides before the path is looked at: an "http" URL ending in ".wav" is refused.
    if (url.scheme() != "file" && url.scheme() != "vfs") return false;
    for (const FileTypes* group : groups)
        if (group->find(url.path())) return true;
    return false;
}

} // namespace QX
