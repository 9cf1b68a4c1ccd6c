#pragma once
// Standard folders. On Linux: the user's application support is
// $XDG_DATA_HOME or ~/.local/share, the computer-wide one /usr/local/share,
// the user's library ~/.local, the temporary folder $TMPDIR or /tmp.
#include <cstdint>
#include <string>
#include <vector>

enum NSSearchPathDirectory : unsigned {
    NSLibraryDirectory = 5,
    NSApplicationSupportDirectory = 14,
};

enum NSSearchPathDomainMask : unsigned {
    NSUserDomainMask = 1,
    NSLocalDomainMask = 2,
};

// The user's home folder: $HOME, else the password database's entry.
std::string NSHomeDirectory();

// The temporary folder: $TMPDIR when set and not empty, else "/tmp".
// No trailing separator.
std::string NSTemporaryDirectory();

// The folders of one kind in the given domains, user domain first. Nothing
// is created.
std::vector<std::string> NSSearchPathForDirectoriesInDomains(
    NSSearchPathDirectory directory, unsigned domainMask);

// Carbon-style folder lookup, for application support only.
using OSErr = std::int16_t;
using OSType = std::uint32_t;
constexpr std::int16_t kUserDomain = -32763;
constexpr std::int16_t kLocalDomain = -32765;
constexpr OSType kApplicationSupportFolderType = 0x61737570; // 'asup'
constexpr OSErr noErr = 0;
constexpr OSErr fnfErr = -43;
constexpr OSErr paramErr = -50;

// Finds the folder of `folderType` in `domain` and stores its path; when
// `createFolder` is set a missing folder is created with its parents.
OSErr FSFindFolder(std::int16_t domain, OSType folderType, bool createFolder, std::string& path);
