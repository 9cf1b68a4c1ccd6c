// Bundles opened from a folder. The executable stays loaded once loaded
// (as on the platform, releasing the bundle does not unload it), so function
// pointers handed out stay valid.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/corefoundation/CFBundle.h"
#include "platform/corefoundation/CFData.h"
#include "platform/corefoundation/CFDictionary.h"
#include "platform/corefoundation/CFPropertyList.h"
#include "platform/corefoundation/cfobject.h"
#include "platform/corefoundation/cfstring_impl.h"
#include "platform/corefoundation/cfurl_impl.h"

namespace cf {

// CFBundleCreate sets path and info before it hands out the reference, and afterwards they are
// only read, so they need no lock. handle changes later, on load and unload, and is touched only
// while lock is held.
struct Bundle : __CFBundle, Object {
    static constexpr const char* kClassName = "CFBundle";
    std::string path; // without trailing "/"
    CFDictionaryRef info = nullptr;
    std::mutex lock;
    void* handle = nullptr;
    ~Bundle() {
        if (info) CFRelease(info);
    }
    std::string contents() const { return path + "/Contents"; }
    std::string value(const char* key) const { return text(static_cast<CFStringRef>(CFDictionaryGetValue(info, CFSTR_(key)))); }
    // The CFSTR macro pastes string literals together and cannot take a key held in a variable, so
    // this calls the constant maker directly.
    static CFStringRef CFSTR_(const char* key) { return __CFStringMakeConstantString(key); }
    // Bundles opened separately from one folder are equal, but only if the path text is the same;
    // hash uses the same text to stay consistent.
    static Boolean equal(const Bundle& a, const Bundle& b) { return a.path == b.path; }
    static CFHashCode hash(const Bundle& b) { return std::hash<std::string>()(b.path); }
    static std::string describe(const Bundle& b) { return "CFBundle " + b.path; }
};

namespace {

// stat follows symbolic links, so a link to a folder counts; a path that cannot be examined counts
// as no folder.
bool isDir(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Returns a dictionary the caller owns, never null: a file that is missing, unreadable as a
// property list or holding another type at its root gives an empty one, so lookups need no special
// case.
CFDictionaryRef readInfo(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size()));
    // The buffer iterators leave the stream's state alone, so this tests whether the file opened,
    // not whether its end was reached.
    CFPropertyListRef plist = in ? CFPropertyListCreateWithData(nullptr, data, 0, nullptr, nullptr) : nullptr;
    CFRelease(data);
    if (plist && CFGetTypeID(plist) == CFDictionaryGetTypeID()) return static_cast<CFDictionaryRef>(plist);
    if (plist) CFRelease(plist);
    return CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
}

// A bundle at /a/Foo whose info names the executable Bar gives /a/Foo/Contents/MacOS/Bar; without
// a name the result is empty.
std::string executablePath(const Bundle& b) {
    const std::string name = b.value("CFBundleExecutable");
    return name.empty() ? std::string() : b.contents() + "/MacOS/" + name;
}

// Opens the executable on the first call and returns the same handle afterwards. A failed attempt
// leaves handle null, so the next call tries again.
void* load(Bundle& b) {
    std::lock_guard l(b.lock);
    if (!b.handle) {
        const std::string exe = executablePath(b);
        // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps
        // the executable's symbols from resolving references in libraries loaded afterwards.
        if (!exe.empty()) b.handle = ::dlopen(exe.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    return b.handle;
}

} // namespace
} // namespace cf

using cf::Bundle;

extern "C" {

CFTypeID CFBundleGetTypeID(void) { return cf::Type<Bundle>::typeID(); }

// Only the folder must exist; without an Info.plist the bundle is still created, with empty info.
CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
    const auto path = cf::filePath(bundleURL);
    if (!path || !cf::isDir(*path)) return nullptr;
    auto* b = cf::create<Bundle>();
    b->path = *path;
    b->info = cf::readInfo(b->contents() + "/Info.plist");
    return b;
}

// The dictionary still belongs to the bundle; a caller that keeps it longer must retain it.
CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle) {
    const Bundle* b = cf::as<Bundle>(bundle);
    return b ? b->info : nullptr;
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) {
    return CFDictionaryGetValue(CFBundleGetInfoDictionary(bundle), key);
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) {
    CFTypeRef v = CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleIdentifier"));
    // An absent key needs no test of its own: CFGetTypeID gives 0 for null, and registered ids
    // start at 1.
    return CFGetTypeID(v) == CFStringGetTypeID() ? static_cast<CFStringRef>(v) : nullptr;
}

// Packs up to three numbers into one integer: "1.2.3" gives 0x01238000 and "10.4" gives
// 0x0A408000. Text of any other shape gives 0.
UInt32 CFBundleGetVersionNumber(CFBundleRef bundle) {
    const std::string v = cf::text(static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleVersion"))));
    unsigned major = 0, minor = 0, fix = 0;
    int used = 0;
    // Each %n stores the characters read so far and is not counted in n, so used ends at the last
    // number that matched.
    const int n = std::sscanf(v.c_str(), "%3u%n.%2u%n.%2u%n", &major, &used, &minor, &used, &fix, &used);
    // For "1.2b3" used is 3 but the size is 5, so trailing text is refused. Empty text would pass
    // the size test, hence n < 1. The limits keep each number within its 8 or 4 bits.
    if (n < 1 || std::size_t(used) != v.size() || major > 255 || minor > 15 || fix > 15) return 0;
    return UInt32(major) << 24 | UInt32(minor) << 20 | UInt32(fix) << 16 | 0x80u << 8;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
    const Bundle* b = cf::as<Bundle>(bundle);
    return b ? cf::fileURL(b->path, true) : nullptr;
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
    const Bundle* b = cf::as<Bundle>(bundle);
    return b ? cf::fileURL(b->contents() + "/Resources", true) : nullptr;
}

// Comes from the info alone; the file itself is not looked for.
CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle) {
    const Bundle* b = cf::as<Bundle>(bundle);
    const std::string exe = b ? cf::executablePath(*b) : std::string();
    return exe.empty() ? nullptr : cf::fileURL(exe, false);
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType, CFStringRef subDirName) {
    const Bundle* b = cf::as<Bundle>(bundle);
    std::string name = cf::text(resourceName);
    if (!b || name.empty()) return nullptr;
    const std::string type = cf::text(resourceType), sub = cf::text(subDirName);
    if (!type.empty()) name += "." + type;
    // Name "icon", type "png" and folder "en" give Resources/en/icon.png. The slashes added in the
    // check below let it catch ".." at either end too, while "a..b" passes.
    std::string file = b->contents() + "/Resources/" + (sub.empty() ? "" : sub + "/") + name;
    // A name may not climb out of the resources folder.
    if (("/" + name + "/").find("/../") != std::string::npos || ("/" + sub + "/").find("/../") != std::string::npos)
        return nullptr;
    return cf::isFile(file) ? cf::fileURL(file, false) : nullptr;
}

Boolean CFBundleLoadExecutable(CFBundleRef bundle) {
    Bundle* b = cf::asMutable<Bundle>(bundle);
    return b && cf::load(*b);
}

Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle) {
    Bundle* b = cf::asMutable<Bundle>(bundle);
    if (!b) return false;
    std::lock_guard l(b->lock);
    return b->handle != nullptr;
}

void CFBundleUnloadExecutable(CFBundleRef bundle) {
    Bundle* b = cf::asMutable<Bundle>(bundle);
    if (!b) return;
    std::lock_guard l(b->lock);
    if (b->handle) ::dlclose(b->handle);
    // Prevents a second dlclose on the same handle and lets a later load open the executable
    // again. Pointers looked up earlier must not be used after this.
    b->handle = nullptr;
}

// Loads the executable if needed, so no earlier CFBundleLoadExecutable call is required.
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName) {
    Bundle* b = cf::asMutable<Bundle>(bundle);
    const std::string name = cf::text(functionName);
    void* handle = b && !name.empty() ? cf::load(*b) : nullptr;
    return handle ? ::dlsym(handle, name.c_str()) : nullptr;
}

// dlsym finds data and functions by name alike, so one lookup serves both.
void* CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName) {
    return CFBundleGetFunctionPointerForName(bundle, symbolName);
}

}
