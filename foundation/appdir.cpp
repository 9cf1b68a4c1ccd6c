/*
 * Turns the platform's application-support lookups into product paths. AppDir starts from the
 * user's or the computer's folder and throws if that lookup fails; its four-argument constructor
 * may then swap the path for a folder that holds the given file. InstallDir leaves its path empty
 * on failure instead.
 */
#include "foundation/appdir.h"

#include <stdexcept>

#include "foundation/file.h"
#include "platform/foundation/folders.h"

namespace KRLib {

namespace {

std::string applicationSupport(std::int16_t domain, bool create) {
    std::string path;
    if (FSFindFolder(domain, kApplicationSupportFolderType, create, path) != noErr || path.empty())
        throw std::runtime_error("Could not locate application folder");
    return path;
}

std::string supportFolder(AppDir::Type type) {
    return type == AppDir::User ? applicationSupport(kUserDomain, true)
                                : applicationSupport(kLocalDomain, false);
}

bool holdsFile(std::string_view folder, std::string_view file) {
    return FS::Filename(FS::Path(folder).add(file).str()).isFile();
}

} // namespace

AppDir::AppDir(Type type) : FS::Path(supportFolder(type)) {}

AppDir::AppDir(std::string_view name) : FS::Path(supportFolder(User)) {
    add(name);
}

AppDir::AppDir(const AppDir& parent, std::string_view name) : FS::Path(parent) {
    add(name);
}

// The user's folder is looked up first, so a failed lookup throws even when the module folder
// holds the file.
AppDir::AppDir(std::string_view product, std::string_view moduleFolder, std::string_view file, bool search)
    : AppDir(product) {
    std::string result = str();
    if (holdsFile(moduleFolder, file)) result = std::string(moduleFolder);
    // A match here overrides the module folder: with the file in both /M and /M/Synth, product
    // Synth gives /M/Synth. The first match in iteration order wins.
    if (search) {
        for (FS::DirectoryIterator it(moduleFolder), end; it != end; ++it) {
            const std::string_view stem = FS::name(it->name);
            if (FS::compare(stem, 0, stem.size(), product, 0, product.size()) != 0) continue;
            FS::Filename candidate(FS::Path(moduleFolder).add(it->name).str());
            // Resolving comes before the tests, so a link yields its target's path as the result.
            candidate.resolve();
            if (candidate.isDir() && holdsFile(candidate.path(), file)) {
                result = candidate.path();
                break;
            }
        }
    }
    static_cast<FS::Path&>(*this) = FS::Path(result);
}

InstallDir::InstallDir(std::string_view, std::string_view product) {
    std::string folder;
    if (FSFindFolder(kLocalDomain, kApplicationSupportFolderType, true, folder) != noErr) return;
    path_ = FS::Path(folder).add(product).str();
}

} // namespace KRLib
