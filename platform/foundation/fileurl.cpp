/*
 * Represents files by absolute path text and answers questions about them. Paths given from
 * outside go through standardise, so the component methods can count on a leading slash and no
 * doubled or trailing ones. Those methods work on the text alone, while the file queries ask the
 * system anew on each call. They use lstat, so a symbolic link is described itself, not its
 * target. The yes-or-no queries give false on failure; size and modification time throw.
 */
#include "platform/foundation/fileurl.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string currentFolder() {
    std::vector<char> buf(PATH_MAX);
    while (!::getcwd(buf.data(), buf.size())) {
        // ERANGE means the buffer was too small, so it is doubled; after any other failure the
        // root stands in for the folder.
        if (errno != ERANGE) return "/";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

// Joins, drops empty and "." components; ".." stays, as the platform's
// standardising of a path that may not exist keeps it.
std::string standardise(std::string_view path) {
    std::string full;
    // An empty path becomes the current folder. In /home, "a//./b/" becomes /home/a/b, and
    // "/a/../b" stays unchanged.
    if (path.empty() || path.front() != '/') {
        full = currentFolder();
        full += '/';
    }
    full.append(path);
    std::string out;
    std::size_t i = 0;
    while (i < full.size()) {
        while (i < full.size() && full[i] == '/') ++i;
        std::size_t j = full.find('/', i);
        if (j == std::string::npos) j = full.size();
        std::string_view part(full.data() + i, j - i);
        if (!part.empty() && part != ".") {
            out += '/';
            out.append(part);
        }
        i = j;
    }
    // A path of nothing but slashes and dots leaves no component, which is the root.
    return out.empty() ? std::string("/") : out;
}

bool lstatOf(const std::string& path, struct stat& st) {
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// A percent sign is not in the set, so it is escaped too and cannot be mistaken for the start of
// an escape. Bytes above 127 are escaped one by one.
bool isPathChar(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~/!$&'()*,=:@").find(static_cast<char>(c)) != std::string_view::npos;
}

struct stat statOrThrow(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        throw std::system_error(errno, std::system_category(),
                                "The file \xe2\x80\x9c" + path + "\xe2\x80\x9d couldn\xe2\x80\x99t be read");
    return st;
}

} // namespace

NSURL NSURL::fileURLWithPath(std::string_view path) {
    return NSURL(standardise(path));
}

std::string NSURL::absoluteString() const {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path_) {
        if (isPathChar(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string NSURL::lastPathComponent() const {
    if (path_ == "/") return "/";
    // For an empty path rfind gives npos, and npos + 1 wraps to 0, so the result is empty.
    return path_.substr(path_.rfind('/') + 1);
}

std::size_t NSURL::pathComponentCount() const {
    if (path_.empty()) return 0;
    std::size_t n = 1; // the root
    // The root counts as a component: /a/b has one slash after the first, so n is 2 and the result
    // 3.
    for (std::size_t i = 1; i < path_.size(); ++i)
        if (path_[i] == '/') ++n;
    return path_ == "/" ? 1 : n + 1;
}

NSURL NSURL::URLByAppendingPathComponent(std::string_view name) const {
    std::string p = path_;
    if (p != "/") p += '/';
    p.append(name);
    // Standardising again lets the name hold slashes or be empty; an empty name or "." gives the
    // same path back.
    return NSURL(standardise(p));
}

NSURL NSURL::URLByDeletingLastPathComponent() const {
    if (path_.empty() || path_ == "/") return *this;
    // Above a "..": the folder it names, with the ".." steps taken, then up
    // from there (taking the last component away would go back down).
    if (lastPathComponent() == "..") {
        // For /a/b/.. the parts are a and b, the ".." removes b, and the folder above /a is the
        // root. A ".." with nothing left to remove is dropped, since the root has no parent. The
        // rebuilt path holds no "..", so the call below does not come back here.
        std::vector<std::string_view> parts;
        for (std::size_t i = 1; i <= path_.size();) {
            const std::size_t j = std::min(path_.find('/', i), path_.size());
            const std::string_view part(path_.data() + i, j - i);
            if (part != "..") parts.push_back(part);
            else if (!parts.empty()) parts.pop_back();
            i = j + 1;
        }
        std::string named;
        for (auto part : parts) (named += '/') += part;
        return NSURL(named.empty() ? std::string("/") : named).URLByDeletingLastPathComponent();
    }
    std::size_t slash = path_.rfind('/');
    // The only slash of /a is the leading one, and cutting there would leave an empty path.
    return NSURL(slash == 0 ? std::string("/") : path_.substr(0, slash));
}

bool NSURL::isVolume() const {
    struct stat st {}, up {};
    // A symbolic link to a mount point fails the folder test, so it is not a volume.
    if (!lstatOf(path_, st) || !S_ISDIR(st.st_mode)) return false;
    if (path_ == "/") return true;
    if (!lstatOf(URLByDeletingLastPathComponent().path_, up)) return false;
    // A mount point sits on another device than its folder, or is the
    // root of a bind mount of the same device.
    return st.st_dev != up.st_dev || st.st_ino == up.st_ino;
}

bool NSURL::isDirectory() const {
    struct stat st {};
    return lstatOf(path_, st) && S_ISDIR(st.st_mode);
}

bool NSURL::isSymbolicLink() const {
    struct stat st {};
    return lstatOf(path_, st) && S_ISLNK(st.st_mode);
}

bool NSURL::isRegularFile() const {
    struct stat st {};
    return lstatOf(path_, st) && S_ISREG(st.st_mode);
}

bool NSURL::isHidden() const {
    std::string last = lastPathComponent();
    return !last.empty() && last.front() == '.';
}

std::int64_t NSURL::contentModificationMicroseconds() const {
    struct stat st = statOrThrow(path_);
    // Nanoseconds are cut, not rounded: 5 s and 1234567 ns give 5001234.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000;
}

std::uint64_t NSURL::fileSize() const {
    const struct stat st = statOrThrow(path_);
    // A folder has no file size: what the system reports for one is the
    // room its own entries take on the disk.
    if (S_ISDIR(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

std::string NSURL::destinationOfSymbolicLink() const {
    std::vector<char> buf(256);
    for (;;) {
        ssize_t n = ::readlink(path_.c_str(), buf.data(), buf.size());
        if (n < 0) return {};
        // readlink cuts a long target without an error and adds no terminator. A completely filled
        // buffer may therefore hold a cut target: one of 256 bytes is read again with 512.
        if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
}
