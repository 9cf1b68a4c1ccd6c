/*
 * Works out standard folder paths from environment variables, falling back to the password
 * database or fixed paths. NSSearchPathForDirectoriesInDomains and FSFindFolder share
 * userApplicationSupport, so both name the same user folder, but only FSFindFolder checks that it
 * exists and can create it. The environment is read again on every call, so a changed variable
 * takes effect at once.
 */
#include "platform/foundation/folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace {

std::string envValue(const char* name) {
    const char* v = std::getenv(name);
    // An unset variable becomes an empty string, so callers treat unset and empty alike.
    return v ? std::string(v) : std::string();
}

std::string userApplicationSupport() {
    // The XDG rules ignore a relative value.
    std::string data = envValue("XDG_DATA_HOME");
    if (!data.empty() && data.front() == '/') return data;
    return NSHomeDirectory() + "/.local/share";
}

} // namespace

std::string NSHomeDirectory() {
    std::string home = envValue("HOME");
    if (!home.empty()) return home;
    // The entry lives in storage that a later getpwuid may overwrite; returning a std::string
    // copies the folder out at once.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string NSTemporaryDirectory() {
    std::string tmp = envValue("TMPDIR");
    while (tmp.size() > 1 && tmp.back() == '/') tmp.pop_back();
    return tmp.empty() ? std::string("/tmp") : tmp;
}

std::vector<std::string> NSSearchPathForDirectoriesInDomains(
    NSSearchPathDirectory directory, unsigned domainMask) {
    std::vector<std::string> result;
    switch (directory) {
    case NSLibraryDirectory:
        if (domainMask & NSUserDomainMask) result.push_back(NSHomeDirectory() + "/.local");
        if (domainMask & NSLocalDomainMask) result.push_back("/usr/local");
        break;
    case NSApplicationSupportDirectory:
        if (domainMask & NSUserDomainMask) result.push_back(userApplicationSupport());
        if (domainMask & NSLocalDomainMask) result.push_back("/usr/local/share");
        break;
    }
    return result;
}

OSErr FSFindFolder(std::int16_t domain, OSType folderType, bool createFolder, std::string& path) {
    if (folderType != kApplicationSupportFolderType) return paramErr;
    std::string found;
    if (domain == kUserDomain) found = userApplicationSupport();
    else if (domain == kLocalDomain) found = "/usr/local/share";
    else return paramErr;
    std::error_code ec;
    // A failed check counts as a missing folder. create_directories then sets ec anew, so the test
    // after it sees only the creation's result.
    if (!std::filesystem::is_directory(found, ec)) {
        if (!createFolder) return fnfErr;
        std::filesystem::create_directories(found, ec);
        if (ec) return fnfErr;
    }
    // Assigned only on success; after an error the caller's string is unchanged.
    path = found;
    return noErr;
}
