/*
 * Reads the bundle's Info.plist, loads its executable and registers the first component listed
 * there, all within the constructor. Each step feeds the next: the property list gives the
 * executable's name, the codes and the factory's name, and the loaded module gives the entry point
 * to register. Any step that fails throws, so a constructed HostBundle has a component and a
 * usable setHandler_.
 */
#include "host/hostbundle.h"

#include "host/status.h"
#include "platform/corefoundation/CoreFoundation.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace qxhost {

namespace {

void exceptionHandler(const char* title, const char* message) {
    std::fprintf(stderr, "qxhost: plug-in reported: %s: %s\n", title ? title : "", message ? message : "");
}

// A missing value or one that is no string becomes an empty string. Callers test for that, or let
// fourcc() reject it.
std::string text(CFTypeRef value) {
    if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return {};
    auto s = static_cast<CFStringRef>(value);
    // The maximum size is an upper bound and leaves out the terminator, hence the extra byte here
    // and the cut to the real length below.
    CFIndex n = CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
    std::string out(std::size_t(n), '\0');
    if (!CFStringGetCString(s, out.data(), n, kCFStringEncodingUTF8)) return {};
    out.resize(std::strlen(out.c_str()));
    return out;
}

// The result is borrowed from the dictionary: callers must not release it, and it may be null.
CFTypeRef get(CFDictionaryRef d, const char* key) {
    CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFTypeRef v = k ? CFDictionaryGetValue(d, k) : nullptr;
    if (k) CFRelease(k);
    return v;
}

} // namespace

OSType fourcc(std::string const& t) {
    if (t.size() != 4) throw std::runtime_error("Not a four-character code: " + t);
    // The first character lands in the top byte: "aumu" becomes 0x61756D75. Going through UInt8
    // keeps a character above 0x7F from sign-extending over the other bytes.
    return OSType(UInt8(t[0])) << 24 | OSType(UInt8(t[1])) << 16 | OSType(UInt8(t[2])) << 8 | OSType(UInt8(t[3]));
}

std::string fourccText(OSType c) {
    return {char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
}

HostBundle::HostBundle(std::string const& path, bool viaDispatch) {
    namespace fs = std::filesystem;
    if (!fs::is_directory(path)) throw std::runtime_error("Not a bundle folder: " + path);
    const std::string absolute = fs::absolute(path).string();
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(absolute.data()),
                                                           CFIndex(absolute.size()), true);
    CFBundleRef bundle = url ? CFBundleCreate(nullptr, url) : nullptr;
    if (url) CFRelease(url);
    if (!bundle) throw std::runtime_error("Cannot read bundle: " + path);
    // Releases the bundle on every way out, the throws below included. It is set up after the null
    // check because CFRelease does not accept null.
    struct Release {
        CFTypeRef r;
        ~Release() { CFRelease(r); }
    } release{bundle};

    const std::string executable = text(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleExecutable")));
    version_ = text(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleShortVersionString")));
    CFTypeRef list = CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("AudioComponents"));
    if (executable.empty()) throw std::runtime_error("Info.plist names no CFBundleExecutable");
    if (!list || CFGetTypeID(list) != CFArrayGetTypeID() || CFArrayGetCount(static_cast<CFArrayRef>(list)) < 1)
        throw std::runtime_error("Info.plist lists no AudioComponents");
    // The entry is borrowed from the bundle's dictionary and is valid only while the bundle is
    // held, so what is needed from it is copied into strings and numbers here.
    auto entry = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list), 0));
    if (CFGetTypeID(entry) != CFDictionaryGetTypeID()) throw std::runtime_error("AudioComponents entry is no dictionary");
    description_.componentType = fourcc(text(get(entry, "type")));
    description_.componentSubType = fourcc(text(get(entry, "subtype")));
    description_.componentManufacturer = fourcc(text(get(entry, "manufacturer")));
    name_ = text(get(entry, "name"));
    const std::string factoryName = text(get(entry, "factoryFunction"));
    // The version is optional: when it is absent or no number, componentVersion_ stays 0.
    if (CFTypeRef v = get(entry, "version"); v && CFGetTypeID(v) == CFNumberGetTypeID()) {
        SInt32 n = 0;
        CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt32Type, &n);
        componentVersion_ = UInt32(n);
    }

    const std::string modulePath = (fs::path(absolute) / "Contents" / "MacOS" / executable).string();
    // RTLD_NOW makes an unresolved symbol fail here instead of at some later call, and RTLD_LOCAL
    // keeps the module's symbols from serving other libraries.
    module_ = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_) throw std::runtime_error(std::string("dlopen failed: ") + ::dlerror());
    setHandler_ = reinterpret_cast<void (*)(void (*)(const char*, const char*))>(
        ::dlsym(module_, "KRPSetExceptionHandler"));
    if (!setHandler_) throw std::runtime_error("The module exports no KRPSetExceptionHandler");
    // Installed before registration, so the handler is in place by the time an instance can be
    // opened.
    setHandler_(&exceptionHandler);

    CFStringRef cfName = CFStringCreateWithCString(nullptr, name_.c_str(), kCFStringEncodingUTF8);
    if (viaDispatch) {
        auto entryPoint = reinterpret_cast<ComponentRoutine>(::dlsym(module_, "AUDispatch"));
        if (!entryPoint) throw std::runtime_error("The module exports no AUDispatch");
        component_ = AudioComponentRegisterEntry(&description_, cfName, componentVersion_, entryPoint);
    } else {
        // A property list that names no factory gets the default, "AUFactory".
        auto factory = reinterpret_cast<AudioComponentFactoryFunction>(
            ::dlsym(module_, factoryName.empty() ? "AUFactory" : factoryName.c_str()));
        if (!factory) throw std::runtime_error("The module exports no " + factoryName);
        component_ = AudioComponentRegister(&description_, cfName, componentVersion_, factory);
    }
    // Released before the result is tested, so the throw below does not leak it.
    if (cfName) CFRelease(cfName);
    if (!component_) throw std::runtime_error("Cannot register the component");
}

// The module stays loaded: its static objects may be referred to by
// registered components and run-time classes until the process ends.
HostBundle::~HostBundle() = default;

// Changes the module's state and not this object's, hence const. The pointer cannot be null, as
// the constructor throws without it.
void HostBundle::reportInWindows() const { setHandler_(nullptr); }

} // namespace qxhost
