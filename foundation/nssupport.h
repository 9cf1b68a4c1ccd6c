#pragma once
// Objects of the platform's object runtime: strings and errors held for C++,
// and classes built, registered and disposed of at run time.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/coresupport.h"
#include "foundation/ref.h"
#include "platform/objc/objc.h"

namespace KRLib {

// A platform string (a CF string seen as a runtime object), retained.
class NSString {
public:
    explicit NSString(::id string) : string_(static_cast<__CFString*>(string)) {}
    explicit NSString(std::string_view utf8);
    ::id get() const noexcept { return string_.get(); }
    CFStringRef cf() const noexcept { return string_.get(); }

private:
    Ref<__CFString, _NSRelease> string_;
};

// The UTF-8 text of a platform string; empty for nil.
class NSWCS {
public:
    explicit NSWCS(::id string) : text_(CFWCS(static_cast<CFStringRef>(static_cast<const __CFString*>(string))).str()) {}
    const std::string& str() const noexcept { return text_; }
    operator const std::string&() const noexcept { return text_; }

private:
    std::string text_;
};

// Scope holder of the error object a platform call may report through its
// slot; throws MacOSException with the error's code and localized
// description when the scope ends (silent while another exception unwinds).
class NSError {
public:
    NSError() = default;
    NSError(const NSError&) = delete;
    NSError& operator=(const NSError&) = delete;
    ~NSError() noexcept(false);
    ::id* operator&() noexcept { return &error_; }
    void check();

private:
    ::id error_ = nullptr; // autoreleased by the call that filled it
};

namespace ObjC {

// The runtime's type encoding of a C++ signature: return type, then arguments.
template <class R, class... Args>
struct Signature {
    operator std::string() const { return objc::signature<R, Args...>(); }
    std::string str() const { return *this; }
};

// One instance variable of a class built at run time.
struct Field {
    std::string name;
    std::string types;
    std::size_t size;
    std::uint8_t alignment; // base-2 logarithm
    void (*destruct)(void* storage) = nullptr;
};

template <class T>
struct is_ref : std::false_type {};
template <class T, class... P>
struct is_ref<Ref<T, P...>> : std::true_type {};
template <class T, class D>
struct is_ref<std::unique_ptr<T, D>> : std::true_type {};

// A field of type T; reference-counted and owning pointers are destroyed
// with the instance (they start zeroed, as the runtime's storage does).
template <class T>
struct FieldT : Field {
    explicit FieldT(std::string n)
        : Field{std::move(n), objc::encode<T>(), sizeof(T), std::uint8_t(std::countr_zero(alignof(T))),
                is_ref<T>::value ? +[](void* p) { static_cast<T*>(p)->~T(); } : nullptr} {}
};

// Finds an instance variable by name and reads or writes it in instances.
template <class T>
class IVarAccess {
public:
    IVarAccess(::Class cls, const char* name) : ivar_(class_getInstanceVariable(cls, name)) {
        if (!ivar_) throw std::runtime_error(std::string("Could not resolve variable ") + name);
    }
    T& operator()(::id obj) const {
        return *reinterpret_cast<T*>(reinterpret_cast<char*>(obj) + ivar_getOffset(ivar_));
    }

private:
    Ivar ivar_;
};

struct Method {
    SEL selector;
    IMP imp;
    std::string types;
    template <class R, class... Args>
    Method(const char* name, R (*f)(::id, SEL, Args...))
        : selector(sel_registerName(name)), imp(reinterpret_cast<IMP>(f)), types(objc::signature<R, ::id, SEL, Args...>()) {}
    Method(const char* name, IMP f, std::string t) : selector(sel_registerName(name)), imp(f), types(std::move(t)) {}
};

// A class name no registered class has: the base, the module's file name
// and a random number, drawn again until the name is free.
class UniqueName {
public:
    explicit UniqueName(const std::string& base);
    const std::string& str() const noexcept { return name_; }
    operator const std::string&() const noexcept { return name_; }

private:
    std::string name_;
};

// A runtime class built and registered on construction, disposed of with the
// object. When a field needs destruction the class gets a "dealloc" that
// runs its own "__actual_dealloc" (the given "dealloc"), destroys the fields
// and then reaches the superclass's "dealloc".
class Class {
public:
    struct ocdispose {
        template <class T> static T* use(T* p) noexcept { return p; }
        template <class T> static void drop(T* p) { objc_disposeClassPair(p); }
    };

    Class(const std::string& name, ::Class superclass, const std::vector<Protocol*>& protocols,
          const std::vector<Field>& fields, const std::vector<Method>& methods,
          const std::vector<Method>& classMethods = {});
    ~Class();
    Class(const Class&) = delete;
    Class& operator=(const Class&) = delete;

    ::Class get() const noexcept { return class_.get(); }
    const std::string& name() const noexcept { return name_; }
    const std::vector<Field>& fields() const noexcept { return fields_; }
    ::Class superclass() const noexcept { return superclass_; }

private:
    ::Class superclass_;
    Ref<objc_class, ocdispose> class_;
    std::string name_;
    std::vector<Field> fields_;
};

} // namespace ObjC
} // namespace KRLib
