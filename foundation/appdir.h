#pragma once
// The application-data folder (where "settings.ini" lives) and the
// computer-wide install folder. Neither creates the product's own folder.
#include <string>
#include <string_view>

#include "foundation/filename.h"

namespace KRLib {

class AppDir : public FS::Path {
public:
    enum Type { User = 0, Computer = 1 };

    // The user's (created when missing) or the computer's application-support
    // folder; std::runtime_error "Could not locate application folder".
    explicit AppDir(Type type);
    // The user's application-support folder joined with the name.
    explicit AppDir(std::string_view name);
    AppDir(const AppDir& parent, std::string_view name);
    // The user's folder for the product, unless a settings file next to the
    // module, or in a folder (or link to one) named after the product next
    // to it, makes that folder the application-data folder.
    AppDir(std::string_view product, std::string_view moduleFolder, std::string_view file, bool search);
    // A folder known by its path alone, whether or not it exists (where the
    // user's folder would be when it cannot be made).
    static AppDir at(std::string path) { return AppDir(Known{}, std::move(path)); }

private:
    struct Known {};
    AppDir(Known, std::string path) : FS::Path(path) {}
};

class InstallDir {
public:
    // The computer-wide application-support folder joined with the product;
    // empty when that folder cannot be found. The maker is not used.
    InstallDir(std::string_view maker, std::string_view product);
    const std::string& str() const { return path_; }
    operator const std::string&() const { return path_; }
    bool empty() const { return path_.empty(); }

private:
    std::string path_;
};

} // namespace KRLib
