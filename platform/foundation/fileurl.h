#pragma once
// File URLs as the platform's URL object holds them: an absolute, standardised
// path, with resource values read from the file system on every request.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class NSURL {
public:
    NSURL() = default;

    // A relative path is taken relative to the current folder. "." and empty
    // components are dropped, as is a trailing separator (except for "/").
    static NSURL fileURLWithPath(std::string_view path);

    bool isFileURL() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // "file://" and the path percent-encoded: every byte other than letters,
    // digits, "-._~/!$&'()*,=:@" becomes "%" and two upper-case hex digits,
    // so the text survives any URL parser ("+", ";", "?", "#", "%" escaped).
    std::string absoluteString() const;
    std::string lastPathComponent() const;
    std::size_t pathComponentCount() const;

    NSURL URLByAppendingPathComponent(std::string_view name) const;
    NSURL URLByDeletingLastPathComponent() const;

    // Resource values: the item itself, links not followed.
    bool isVolume() const;
    bool isDirectory() const;
    bool isSymbolicLink() const;
    bool isRegularFile() const;
    bool isHidden() const;
    // Throw std::system_error when the attributes cannot be read.
    std::int64_t contentModificationMicroseconds() const;
    // 0 for a folder.
    std::uint64_t fileSize() const;
    // The link's target as stored (a relative target stays relative);
    // empty when the item is not a link.
    std::string destinationOfSymbolicLink() const;

    bool operator==(const NSURL& other) const { return path_ == other.path_; }

private:
    explicit NSURL(std::string path) : path_(std::move(path)) {}
    std::string path_;
};
