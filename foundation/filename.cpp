#include "foundation/filename.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/folders.h"

namespace KRLib {

std::string _realpath(std::string_view path) {
    if (path.empty()) return {};
    std::string text(path);
    if (text.front() == '~' && (text.size() == 1 || text[1] == '/'))
        text = NSHomeDirectory() + text.substr(1);
    // Without the platform's file references, the canonical absolute path
    // with every link resolved stands in for the bookmark's answer.
    if (char* resolved = ::realpath(text.c_str(), nullptr)) {
        std::string result(resolved);
        std::free(resolved);
        return result;
    }
    return text;
}

namespace FS {

namespace {

std::size_t lastSeparator(std::string_view path) {
    return path.find_last_of(FileSeparators);
}

// stat(2) follows every link to its end. The canonical form here is the
// path with its links resolved, so asking again of it, where it differs,
// would find what stat found: the queries take stat's answer.
bool statOf(std::string_view path, struct stat& st) {
    if (path.empty()) return false;
    std::string text(path);
    return ::stat(text.c_str(), &st) == 0;
}

} // namespace

std::string_view dir(std::string_view path) {
    std::size_t i = lastSeparator(path);
    return i == std::string_view::npos ? std::string_view() : path.substr(0, i);
}

std::string_view file(std::string_view path) {
    std::size_t i = lastSeparator(path);
    return i == std::string_view::npos ? path : path.substr(i + 1);
}

std::string_view name(std::string_view path) {
    std::string_view last = file(path);
    std::size_t dot = last.rfind('.');
    return dot == std::string_view::npos ? last : last.substr(0, dot);
}

std::string_view ext(std::string_view path) {
    std::string_view last = file(path);
    std::size_t dot = last.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : last.substr(dot);
}

int compare(std::string_view a, std::size_t aOffset, std::size_t aCount,
            std::string_view b, std::size_t bOffset, std::size_t bCount) {
    if (aOffset > a.size() || bOffset > b.size()) throw std::out_of_range("invalid string position");
    a = a.substr(aOffset, aCount);
    b = b.substr(bOffset, bCount);
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca == cb || (isSeparator(a[i]) && isSeparator(b[i]))) continue;
        return int(ca) - int(cb);
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool isRelative(std::string_view path) {
    return !path.empty() && !isSeparator(path.front());
}

bool exists(std::string_view path) {
    struct stat st {};
    return statOf(path, st) && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode));
}

bool isFile(std::string_view path) {
    struct stat st {};
    return statOf(path, st) && S_ISREG(st.st_mode);
}

bool isDir(std::string_view path) {
    struct stat st {};
    return statOf(path, st) && S_ISDIR(st.st_mode);
}

void mkdirs(std::string_view path) {
    std::string text(path);
    if (::mkdir(text.c_str(), 0777) == 0) return;
    const int error = errno;
    if (error == EEXIST) return;
    if (error != ENOENT || text.empty()) throw std::runtime_error("Could not create directory + " + text);
    // Walk up to the highest missing ancestor, then create downwards.
    std::vector<std::string_view> missing;
    for (std::string_view p = path; !p.empty() && !isDir(p); p = FS::dir(p))
        missing.push_back(p);
    if (missing.size() <= 1) throw std::runtime_error("Could not create directory + " + text);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        std::string step(*it);
        if (::mkdir(step.c_str(), 0777) != 0 && errno != EEXIST)
            throw std::runtime_error("Could not create directory + " + step);
    }
}

int remove(std::string_view path) noexcept {
    try {
        std::string text(path);
        return ::unlink(text.c_str());
    } catch (...) {
        return -1;
    }
}

std::optional<std::string> fullpathname(std::string_view path) {
    try {
        return _realpath(path);
    } catch (...) {
        return std::nullopt;
    }
}

// Filename

void Filename::normalize() {
    normalizePath(text_.begin(), text_.end());
    if (!text_.empty() && text_.back() == FileSeparator) text_.pop_back();
}

std::string Filename::absolutePath() const {
    auto full = fullpathname(text_);
    return full ? *full : text_;
}

void Filename::resolve() {
    if (auto full = fullpathname(text_)) text_ = std::move(*full);
}

// Path

Path::Path(std::string_view first, std::initializer_list<std::string_view> rest) : text_(first) {
    for (std::string_view part : rest) add(part);
}

Path::Path(const Filename& folder, std::string_view name) : text_(folder.path()) {
    add(name);
}

Path& Path::add(std::string_view part) {
    if (part.empty()) return *this;
    if (!text_.empty() && !isSeparator(text_.back()) && !isSeparator(part.front()))
        text_ += FileSeparator;
    text_.append(part);
    return *this;
}

// Paths

Paths::Paths(std::string_view text) {
    while (!text.empty()) {
        std::size_t colon = text.find(PathSeparator);
        std::string_view piece = text.substr(0, colon);
        if (!piece.empty()) folders_.emplace_back(piece);
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
}

std::optional<std::string> Paths::resolve(std::string_view name, Type type) const {
    for (const std::string& folder : folders_) {
        std::string candidate = Path(folder).add(name).str();
        if ((type == Any || type == File) && FS::isFile(candidate)) return candidate;
        if ((type == Any || type == Folder) && FS::isDir(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string_view> Paths::match(std::string_view path) const {
    for (const std::string& folder : folders_) {
        std::string_view stem = folder;
        while (!stem.empty() && isSeparator(stem.back())) stem.remove_suffix(1);
        if (path.size() <= stem.size() || !isSeparator(path[stem.size()])) continue;
        if (compare(path, 0, stem.size(), stem, 0, stem.size()) != 0) continue;
        std::string_view rest = path.substr(stem.size());
        while (!rest.empty() && isSeparator(rest.front())) rest.remove_prefix(1);
        return rest;
    }
    return std::nullopt;
}

bool Paths::contains(std::string_view folder) const {
    for (const std::string& f : folders_)
        if (f == folder) return true;
    return false;
}

bool Paths::append(std::string_view folder) {
    if (contains(folder)) return false;
    folders_.emplace_back(folder);
    return true;
}

bool Paths::append(std::initializer_list<std::string_view> folders) {
    bool added = false;
    for (std::string_view f : folders) added = append(f) || added;
    return added;
}

bool Paths::prepend(std::string_view folder) {
    if (contains(folder)) return false;
    folders_.emplace_front(folder);
    return true;
}

} // namespace FS
} // namespace KRLib
