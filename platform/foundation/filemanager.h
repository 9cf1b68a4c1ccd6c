#pragma once
// The file manager: folder listing, mounted volumes, creating, moving and
// removing items. Failures are thrown as NSError, which carries the system
// error number and a readable description.
#include <string>
#include <system_error>
#include <vector>

#include "platform/foundation/fileurl.h"

class NSError : public std::system_error {
public:
    NSError(int code, const std::string& description)
        : std::system_error(code, std::system_category(), description) {}
    int code() const noexcept { return std::system_error::code().value(); }
    std::string localizedDescription() const { return what(); }
};

class NSFileManager {
public:
    static NSFileManager& defaultManager();

    // Every entry of the folder (hidden ones included), in the order the
    // system returns them.
    std::vector<NSURL> contentsOfDirectory(const NSURL& folder) const;
    void createDirectory(const NSURL& folder, bool withIntermediateDirectories) const;
    // Fails when the target exists, as the platform's move does.
    void moveItem(const NSURL& from, const NSURL& to) const;
    // Files, links and folders with everything inside them.
    void removeItem(const NSURL& item) const;
    // Mount points from the mount table; with `skipHidden` the kernel's own
    // file systems (proc, sysfs, cgroups, ...) are left out.
    std::vector<NSURL> mountedVolumes(bool skipHidden) const;
};
