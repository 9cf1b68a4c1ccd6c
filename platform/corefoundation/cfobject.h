#pragma once
// Inside the Core Foundation stand-in: each CF type is a C++ structure
// derived from its public object type and registered as a runtime class
// whose "dealloc" deletes it. For the platform layers built on CF (Security,
// later Audio Unit), not for the product code.
#include <mutex>
#include <string>
#include <utility>

#include "platform/corefoundation/CFBase.h"
#include "platform/objc/message.h"

namespace cf {

constexpr std::int32_t kImmortal = -0x40000000;

struct TypeOps {
    Class cls = nullptr;
    Boolean (*equal)(CFTypeRef, CFTypeRef) = nullptr;
    CFHashCode (*hash)(CFTypeRef) = nullptr;
    std::string (*describe)(CFTypeRef) = nullptr;
};

// Type ids start at 1; the table is filled once per type, before its first object.
const TypeOps* typeOps(CFTypeID id);
CFTypeID registerType(const TypeOps& ops);

template <class T>
struct Type {
    static CFTypeID typeID() {
        static const CFTypeID tid = [] {
            Class cls = objc_allocateClassPair(NSObjectClass(), T::kClassName, 0);
            class_addMethod(cls, sel_registerName("dealloc"),
                            reinterpret_cast<IMP>(+[](id self, SEL) { delete static_cast<T*>(self); }),
                            objc::signature<void, id, SEL>().c_str());
            T::addMethods(cls);
            objc_registerClassPair(cls);
            TypeOps ops;
            ops.cls = cls;
            ops.equal = [](CFTypeRef a, CFTypeRef b) -> Boolean { return T::equal(*static_cast<const T*>(a), *static_cast<const T*>(b)); };
            ops.hash = [](CFTypeRef a) -> CFHashCode { return T::hash(*static_cast<const T*>(a)); };
            ops.describe = [](CFTypeRef a) -> std::string { return T::describe(*static_cast<const T*>(a)); };
            return registerType(ops);
        }();
        return tid;
    }
    // A type's class never changes once registered: kept here, a type test
    // takes no lock.
    static Class cls() {
        static const Class c = typeOps(typeID())->cls;
        return c;
    }
};

// Defaults a type may replace.
struct Object {
    static void addMethods(Class) {}
};

template <class T, class... A>
T* create(A&&... args) {
    T* p = new T(std::forward<A>(args)...);
    p->isa = Type<T>::cls();
    return p;
}

template <class T, class... A>
T* createImmortal(A&&... args) {
    T* p = create<T>(std::forward<A>(args)...);
    p->refs = kImmortal;
    return p;
}

// The object as T, or null when it is of another type.
template <class T>
const T* as(CFTypeRef cf) {
    return cf && static_cast<const objc_object*>(cf)->isa == Type<T>::cls() ? static_cast<const T*>(cf) : nullptr;
}
template <class T>
T* asMutable(CFTypeRef cf) {
    return const_cast<T*>(as<T>(cf));
}

// Whether the range lies within `size` items; any range, however far its
// end, is judged without overflow.
inline bool rangeWithin(CFRange range, std::size_t size) {
    return range.location >= 0 && range.length >= 0 && std::size_t(range.location) <= size &&
           std::size_t(range.length) <= size - std::size_t(range.location);
}

inline CFHashCode mixHash(CFHashCode h, CFHashCode v) { return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); }

} // namespace cf
