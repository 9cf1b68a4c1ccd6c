#pragma once
// Typed message send. The method is looked up along the superclass chain and
// its registered type encoding must equal the call's; otherwise the send
// throws NSException. A message to nil does nothing and returns a zero value.
#include "platform/objc/encoding.h"
#include "platform/objc/exception.h"
#include "platform/objc/runtime.h"

namespace objc {

[[noreturn]] void signatureMismatch(id self, SEL op, const char* registered, const std::string& called);

template <class R, class... Args>
R msg(id self, SEL op, Args... args) {
    if (!self) {
        if constexpr (std::is_void_v<R>) return;
        else return R{};
    }
    const char* types = nullptr;
    IMP imp = objc_msgLookup(self, op, &types);
    static const std::string expected = signature<R, id, SEL, Args...>();
    if (!sameEncoding(types, expected.c_str())) signatureMismatch(self, op, types, expected);
    return reinterpret_cast<R (*)(id, SEL, Args...)>(imp)(self, op, args...);
}

template <class R, class... Args>
R msg(id self, const char* op, Args... args) {
    return msg<R, Args...>(self, sel_registerName(op), args...);
}

template <class R, class... Args>
R msg(Class cls, const char* op, Args... args) {
    return msg<R, Args...>(reinterpret_cast<id>(cls), sel_registerName(op), args...);
}

// The method of `super_class` (or its superclasses), with the receiver as self.
template <class R, class... Args>
R msgSuper(id self, Class super_class, SEL op, Args... args) {
    objc_super sup{self, super_class};
    const char* types = nullptr;
    IMP imp = objc_msgLookupSuper(&sup, op, &types);
    static const std::string expected = signature<R, id, SEL, Args...>();
    if (!sameEncoding(types, expected.c_str())) signatureMismatch(self, op, types, expected);
    return reinterpret_cast<R (*)(id, SEL, Args...)>(imp)(self, op, args...);
}

// A pool of autoreleased objects, drained when the scope ends.
class AutoreleasePool {
public:
    AutoreleasePool() : pool_(objc_autoreleasePoolPush()) {}
    ~AutoreleasePool() { objc_autoreleasePoolPop(pool_); }
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;
private:
    void* pool_;
};

} // namespace objc
