#include "foundation/nssupport.h"

#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <random>

#include "foundation/env.h"

namespace KRLib {

NSString::NSString(std::string_view utf8) {
    auto s = makeCFString(utf8);
    string_.reset(const_cast<__CFString*>(s.get())); // retained here, released with `s`
}

NSError::~NSError() noexcept(false) {
    if (error_ && std::uncaught_exceptions() == 0) check();
}

void NSError::check() {
    if (!error_) return;
    ::id error = std::exchange(error_, nullptr);
    objc::AutoreleasePool pool;
    const long code = objc::msg<long>(error, "code");
    const std::string text = NSWCS(objc::msg<__CFString*>(error, "localizedDescription"));
    throw MacOSException(OSStatus(code), text);
}

namespace ObjC {
namespace {

// Minimal-standard generator seeded from the system's random device.
std::uint32_t drawNumber() {
    static std::mutex lock;
    static std::minstd_rand engine = [] {
        std::uint32_t seed = 0;
        if (std::FILE* f = std::fopen("/dev/urandom", "rb")) {
            if (std::fread(&seed, sizeof seed, 1, f) != 1) seed = 0;
            std::fclose(f);
        }
        seed %= 2147483647u;
        return std::minstd_rand(seed == 0 ? 1 : seed);
    }();
    std::lock_guard l(lock);
    return std::uniform_int_distribution<std::uint32_t>(0, 2147483647u)(engine);
}

std::string moduleFileName() {
    const std::string path = modulepath();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The fields to destroy, per class built here.
std::mutex registryLock;
std::map<::Class, std::pair<::Class, std::vector<Field>>>& registry() {
    static std::map<::Class, std::pair<::Class, std::vector<Field>>> r;
    return r;
}

// Destroys the fields of the class that added it (the runtime passes the
// receiver; the class is found from the method that runs, walking up from
// the receiver's class), after the class's own "__actual_dealloc" ran and
// before the superclass's "dealloc" frees the memory.
void addedDealloc(::id self, SEL op);

void deallocFrom(::id self, SEL op, ::Class start) {
    static SEL actual = sel_registerName("__actual_dealloc");
    ::Class owner = nullptr;
    std::vector<Field> fields;
    ::Class super = nullptr;
    {
        std::lock_guard l(registryLock);
        for (::Class c = start; c; c = class_getSuperclass(c)) {
            auto it = registry().find(c);
            if (it != registry().end()) {
                owner = c;
                super = it->second.first;
                fields = it->second.second;
                break;
            }
        }
    }
    if (!owner) return;
    // Only the owner's own "__actual_dealloc": an inherited one runs with its class.
    if (::Method m = class_getInstanceMethod(owner, actual); m && m != class_getInstanceMethod(super, actual))
        reinterpret_cast<void (*)(::id, SEL)>(method_getImplementation(m))(self, actual);
    for (auto& f : fields)
        if (f.destruct) f.destruct(reinterpret_cast<char*>(self) + ivar_getOffset(class_getInstanceVariable(owner, f.name.c_str())));
    // The superclass's dealloc, which may be another class built here.
    ::Method sm = class_getInstanceMethod(super, op);
    if (!sm) return object_dispose(self);
    IMP imp = method_getImplementation(sm);
    if (imp == reinterpret_cast<IMP>(addedDealloc)) return deallocFrom(self, op, super);
    reinterpret_cast<void (*)(::id, SEL)>(imp)(self, op);
}

void addedDealloc(::id self, SEL op) { deallocFrom(self, op, object_getClass(self)); }

} // namespace

UniqueName::UniqueName(const std::string& base) {
    const std::string module = moduleFileName();
    do {
        name_ = base + module + std::to_string(drawNumber());
    } while (objc_lookUpClass(name_.c_str()));
}

Class::Class(const std::string& name, ::Class superclass, const std::vector<Protocol*>& protocols,
             const std::vector<Field>& fields, const std::vector<Method>& methods,
             const std::vector<Method>& classMethods)
    : superclass_(superclass), name_(name), fields_(fields) {
    ::Class cls = objc_allocateClassPair(superclass, name.c_str(), 0);
    if (!cls) throw std::runtime_error("Could not create class " + name);
    class_.reset(cls);
    for (Protocol* p : protocols) class_addProtocol(cls, p);
    for (auto& f : fields) class_addIvar(cls, f.name.c_str(), f.size, f.alignment, f.types.c_str());
    bool destructs = false;
    for (auto& f : fields) destructs = destructs || f.destruct;
    const std::string deallocTypes = objc::signature<void, ::id, SEL>();
    if (destructs) {
        class_addMethod(cls, sel_registerName("dealloc"), reinterpret_cast<IMP>(addedDealloc), deallocTypes.c_str());
        std::lock_guard l(registryLock);
        registry()[cls] = {superclass, fields};
    }
    for (auto& m : methods) {
        SEL sel = m.selector;
        if (destructs && std::string(sel_getName(sel)) == "dealloc" && objc::sameEncoding(m.types.c_str(), deallocTypes.c_str()))
            sel = sel_registerName("__actual_dealloc");
        class_addMethod(cls, sel, m.imp, m.types.c_str());
    }
    objc_registerClassPair(cls);
    ::Class meta = object_getClass(reinterpret_cast<::id>(cls));
    for (auto& m : classMethods) class_addMethod(meta, m.selector, m.imp, m.types.c_str());
}

Class::~Class() {
    std::lock_guard l(registryLock);
    registry().erase(class_.get());
}

} // namespace ObjC
} // namespace KRLib
