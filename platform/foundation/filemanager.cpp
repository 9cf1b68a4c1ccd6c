/*
 * Wraps directory, rename, removal and mount table calls of the system and turns their failures
 * into NSError through one helper. Each operation takes the path from an NSURL and works on the
 * file system directly, with no state kept between calls. Listing the mounted volumes is the
 * exception to throwing: an unreadable table gives an empty list.
 */
#include "platform/foundation/filemanager.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include <dirent.h>
#include <mntent.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The path is put in curly quotes, written as UTF-8 bytes; system_error adds the system's own text
// for the code.
[[noreturn]] void fail(int code, const std::string& what, const std::string& path) {
    throw NSError(code, what + " \xe2\x80\x9c" + path + "\xe2\x80\x9d");
}

bool isKernelFileSystem(std::string_view type, std::string_view dir) {
    static constexpr std::string_view kinds[] = {
        "proc", "sysfs", "devpts", "devtmpfs", "cgroup", "cgroup2", "securityfs", "pstore",
        "debugfs", "tracefs", "configfs", "fusectl", "mqueue", "hugetlbfs", "bpf", "autofs",
        "binfmt_misc", "rpc_pipefs", "nsfs", "efivarfs", "selinuxfs"};
    for (auto k : kinds)
        if (type == k) return true;
    // The prefix must end at a component boundary: /dev and /dev/shm match, /devices does not.
    for (std::string_view prefix : {"/proc", "/sys", "/dev", "/run"})
        if (dir.substr(0, prefix.size()) == prefix &&
            (dir.size() == prefix.size() || dir[prefix.size()] == '/'))
            return true;
    return false;
}

// The mount table escapes blanks and a few others as backslash and octal.
std::string unescapeMountPath(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The sequence \040 becomes 0*64 + 4*8 + 0 = 32, a space. A backslash without three octal
        // digits after it is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size() &&
            s[i + 1] >= '0' && s[i + 1] <= '7' && s[i + 2] >= '0' && s[i + 2] <= '7' &&
            s[i + 3] >= '0' && s[i + 3] <= '7') {
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

NSFileManager& NSFileManager::defaultManager() {
    static NSFileManager manager;
    return manager;
}

std::vector<NSURL> NSFileManager::contentsOfDirectory(const NSURL& folder) const {
    // The unique_ptr closes the folder on every way out, including the throw in the loop.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.path().c_str()), ::closedir);
    if (!dir) fail(errno, "Could not list the folder", folder.path());
    std::vector<NSURL> result;
    for (;;) {
        // readdir returns null both at the end and on failure; only errno tells them apart, so it
        // is cleared before each call.
        errno = 0;
        dirent* e = ::readdir(dir.get());
        if (!e) {
            if (errno) fail(errno, "Could not list the folder", folder.path());
            break;
        }
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        result.push_back(folder.URLByAppendingPathComponent(e->d_name));
    }
    return result;
}

void NSFileManager::createDirectory(const NSURL& folder, bool withIntermediateDirectories) const {
    std::error_code ec;
    // With intermediate folders, a folder that already exists counts as success and anything else
    // at the path is an error. The plain mkdir fails for both.
    if (withIntermediateDirectories) {
        fs::create_directories(folder.path(), ec);
        if (!ec && !fs::is_directory(folder.path(), ec)) ec = std::make_error_code(std::errc::file_exists);
    } else if (::mkdir(folder.path().c_str(), 0777) != 0) {
        ec = std::error_code(errno, std::system_category());
    }
    if (ec) fail(ec.value(), "Could not create the folder", folder.path());
}

void NSFileManager::moveItem(const NSURL& from, const NSURL& to) const {
    struct stat st {};
    // rename would silently replace an existing file, hence the check first. lstat also finds a
    // symbolic link whose target is missing.
    if (::lstat(to.path().c_str(), &st) == 0) fail(EEXIST, "Could not move to", to.path());
    if (::rename(from.path().c_str(), to.path().c_str()) != 0)
        fail(errno, "Could not move", from.path());
}

void NSFileManager::removeItem(const NSURL& item) const {
    std::error_code ec;
    // remove_all reports a missing path as 0 items removed and no error, which is turned into a
    // failure here.
    if (fs::remove_all(item.path(), ec) == 0 && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (ec) fail(ec.value(), "Could not remove", item.path());
}

std::vector<NSURL> NSFileManager::mountedVolumes(bool skipHidden) const {
    std::vector<NSURL> result;
    std::unique_ptr<FILE, int (*)(FILE*)> table(::setmntent("/proc/self/mounts", "r"), ::endmntent);
    if (!table) return result;
    mntent entry {};
    char buf[4096];
    while (::getmntent_r(table.get(), &entry, buf, sizeof buf)) {
        // The entry's strings point into buf, which the next round overwrites, so the path is
        // copied out.
        std::string dir = unescapeMountPath(entry.mnt_dir);
        if (skipHidden && isKernelFileSystem(entry.mnt_type, dir)) continue;
        NSURL url = NSURL::fileURLWithPath(dir);
        bool seen = false;
        // A folder mounted over several times has several lines in the table; it is listed once,
        // at its first place.
        for (const NSURL& u : result) seen = seen || u == url;
        if (!seen) result.push_back(url);
    }
    return result;
}
