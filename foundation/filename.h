#pragma once
// File names and path texts: normalised names, joining, search-folder lists
// and the free functions on path texts. "/" is the separator everywhere; a
// backslash is accepted on input and treated as one.
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace KRLib {

class URL;

// The canonical form of a path: "~" expanded, links resolved; the text
// itself (after "~") when the item does not exist.
std::string _realpath(std::string_view path);

namespace FS {

constexpr char FileSeparator = '/';
constexpr char PathSeparator = ':';
constexpr std::string_view FileSeparators = "\\/";
constexpr std::string_view IllegalFilenameCharacters = "/\\";

constexpr bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string_view dir(std::string_view path);
std::string_view file(std::string_view path);
std::string_view name(std::string_view path);
std::string_view ext(std::string_view path);
// Like a string comparison of the two substrings, with "/" and backslash
// equal. An offset beyond its text throws std::out_of_range.
int compare(std::string_view a, std::size_t aOffset, std::size_t aCount,
            std::string_view b, std::size_t bOffset, std::size_t bCount);
bool isRelative(std::string_view path);
bool exists(std::string_view path);
bool isFile(std::string_view path);
bool isDir(std::string_view path);
void mkdirs(std::string_view path);
int remove(std::string_view path) noexcept;
std::optional<std::string> fullpathname(std::string_view path);

// In place: separators become "/"; other illegal characters become "_",
// except a ":" in a drive prefix.
template <class It>
void normalizePath(It first, It last) {
    const bool drive = first != last &&
        ((*first >= 'a' && *first <= 'z') || (*first >= 'A' && *first <= 'Z'));
    std::size_t index = 0;
    for (It it = first; it != last; ++it, ++index) {
        const char c = *it;
        if (isSeparator(c)) {
            *it = FileSeparator;
        } else if (IllegalFilenameCharacters.find(c) != std::string_view::npos) {
            if (!(c == ':' && drive && index < 3)) *it = '_';
        }
    }
}

class Filename {
public:
    Filename() = default;
    Filename(std::string text) : text_(std::move(text)) { normalize(); }
    Filename(std::string_view text) : text_(text) { normalize(); }
    Filename(const char* text) : text_(text) { normalize(); }
    // An empty URL gives an empty name; a scheme other than "file" throws
    // std::invalid_argument with the URL text; else the decoded path.
    explicit Filename(const URL& url);
    Filename(const Filename&) = default;
    Filename(Filename&&) noexcept = default;
    Filename& operator=(const Filename&) = default;
    Filename& operator=(Filename&&) noexcept = default;

    std::string_view dir() const { return FS::dir(text_); }
    std::string_view file() const { return FS::file(text_); }
    std::string_view name() const { return FS::name(text_); }
    std::string_view ext() const { return FS::ext(text_); }
    const std::string& path() const { return text_; }
    operator const std::string&() const { return text_; }

    void normalize();
    std::string absolutePath() const;
    void resolve();
    bool exists() const { return FS::exists(text_); }
    bool isFile() const { return FS::isFile(text_); }
    bool isDir() const { return FS::isDir(text_); }
    bool empty() const { return text_.empty(); }

    bool operator==(const Filename& other) const { return text_ == other.text_; }

private:
    std::string text_;
};

class Path {
public:
    Path() = default;
    explicit Path(std::string_view first) : text_(first) {}
    Path(std::string_view first, std::initializer_list<std::string_view> rest);
    Path(const Filename& folder, std::string_view name);

    Path& add(std::string_view part);
    const std::string& str() const { return text_; }
    operator const std::string&() const { return text_; }

private:
    std::string text_;
};

class Paths {
public:
    enum Type { Any = 0, File = 1, Folder = 2 };

    Paths() = default;
    explicit Paths(std::string_view text);
    explicit Paths(const std::string& text) : Paths(std::string_view(text)) {}
    explicit Paths(const char* text) : Paths(std::string_view(text)) {}

    std::optional<std::string> resolve(std::string_view name, Type type = Any) const;
    std::optional<std::string_view> match(std::string_view path) const;
    bool contains(std::string_view folder) const;
    bool append(std::string_view folder);
    bool append(std::initializer_list<std::string_view> folders);
    bool prepend(std::string_view folder);

    const std::deque<std::string>& folders() const { return folders_; }
    std::size_t size() const { return folders_.size(); }

private:
    std::deque<std::string> folders_;
};

} // namespace FS
} // namespace KRLib
