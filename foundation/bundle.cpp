/*
 * Turns the module's path into an open CF bundle: bundlePath() cuts the path down to the bundle
 * folder, the constructor opens that folder and then reads the bundle's own URL and resources
 * folder back as file paths, and globalBundle() shares one instance.
 */
#include "foundation/bundle.h"

#include <stdexcept>

#include "foundation/coresupport.h"
#include "foundation/env.h"

namespace KRLib {
namespace {

std::string filePathOf(CFURLRef url) {
    // A null URL ends as an empty string.
    Ref<const __CFString, CFRelease> path(url ? CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle) : nullptr);
    return CFWCS(path.get()).str();
}

} // namespace

std::string Bundle::bundlePath(const std::string& module) {
    // The module matches ".*/Contents/MacOS/[^/]+".
    static const std::string marker = "/Contents/MacOS/";
    const auto slash = module.rfind('/');
    // The length tests come first so that the unsigned subtraction below cannot wrap. For
    // "/a/B.bundle/Contents/MacOS/B", slash + 1 is 27 and the marker has 16 characters, so the
    // first 11, "/a/B.bundle", are returned.
    if (slash == std::string::npos || slash + 1 == module.size() || slash + 1 < marker.size()) return module;
    if (module.compare(slash + 1 - marker.size(), marker.size(), marker) != 0) return module;
    return module.substr(0, slash + 1 - marker.size());
}

std::string Bundle::bundlePath() { return bundlePath(modulepath()); }

Bundle::Bundle() : Bundle(bundlePath()) {}

Bundle::Bundle(const std::string& path) {
    const std::string absolute = FS::Filename(path).absolutePath();
    auto text = makeCFString(absolute);
    Ref<const __CFURL, CFRelease> url(CFURLCreateWithFileSystemPath(nullptr, text.get(), kCFURLPOSIXPathStyle, true));
    bundle_.reset(url ? CFBundleCreate(nullptr, url.get()) : nullptr);
    if (!bundle_) throw std::runtime_error("could not open bundle " + absolute);
    url_.reset(CFBundleCopyBundleURL(bundle_.get()));
    path_ = FS::Filename(filePathOf(url_.get()));
    Ref<const __CFURL, CFRelease> resources(CFBundleCopyResourcesDirectoryURL(bundle_.get()));
    resources_ = FS::Filename(filePathOf(resources.get()));
}

Bundle& Bundle::globalBundle() {
    static Bundle bundle;
    return bundle;
}

std::string moduleLocation() { return std::string(FS::Filename(Bundle::bundlePath()).dir()); }

} // namespace KRLib
