#pragma once
// The plug-in's own bundle: found from the module's path, opened as a CF bundle.
#include <string>

#include "foundation/filename.h"
#include "foundation/ref.h"
#include "platform/corefoundation/CoreFoundation.h"

namespace KRLib {

class Bundle {
public:
    // The bundle at bundlePath().
    Bundle();
    // Raises "could not open bundle " and the absolute path.
    explicit Bundle(const std::string& path);

    // The module's path; three levels up when it lies in "Contents/MacOS" of a bundle.
    static std::string bundlePath();
    static std::string bundlePath(const std::string& modulePath);
    // Made on first use and kept for the process.
    static Bundle& globalBundle();

    CFBundleRef get() const noexcept { return bundle_.get(); }
    CFURLRef url() const noexcept { return url_.get(); }
    const FS::Filename& path() const noexcept { return path_; }
    const FS::Filename& resources() const noexcept { return resources_; }

private:
    Ref<__CFBundle, CFRelease> bundle_;
    Ref<const __CFURL, CFRelease> url_;
    FS::Filename path_;
    FS::Filename resources_;
};

// The folder that holds the plug-in's bundle: its install location.
std::string moduleLocation();

} // namespace KRLib
