// Errors: domain, code and details; as runtime objects they answer "code",
// "domain" and "localizedDescription" (an autoreleased string).
#include "platform/corefoundation/CFDictionary.h"
#include "platform/corefoundation/CFError.h"
#include "platform/corefoundation/cfstring_impl.h"

namespace cf {

// Owns a reference to its domain and its details. The details are never left null by choice: an
// empty dictionary takes their place, so describe can look keys up directly.
struct Error : __CFError, Object {
    static constexpr const char* kClassName = "__NSCFError";
    CFStringRef domain;
    CFIndex code;
    CFDictionaryRef userInfo;
    Error(CFStringRef d, CFIndex c, CFDictionaryRef u)
        : domain(static_cast<CFStringRef>(CFRetain(d))), code(c),
          userInfo(u ? static_cast<CFDictionaryRef>(CFRetain(u))
                     : CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                          &kCFTypeDictionaryValueCallBacks)) {}
    ~Error() {
        if (domain) CFRelease(domain);
        CFRelease(userInfo);
    }
    static void addMethods(Class cls);
    // The details take no part in equality, so two errors with the same domain and code are equal
    // whatever their messages. Hashing the code alone agrees with this.
    static Boolean equal(const Error& a, const Error& b) { return a.code == b.code && CFEqual(a.domain, b.domain); }
    static CFHashCode hash(const Error& e) { return CFHashCode(e.code); }
    static std::string describe(const Error& e);
};

// Tries the localized description first, then the plain one; an empty or non-string entry counts
// as absent. Failing both, it builds a sentence from domain and code, so domain "Disk" with code 5
// ends in "(Disk error 5.)".
std::string Error::describe(const Error& e) {
    for (CFStringRef key : {kCFErrorLocalizedDescriptionKey, kCFErrorDescriptionKey}) {
        const std::string t = text(static_cast<CFStringRef>(CFDictionaryGetValue(e.userInfo, key)));
        if (!t.empty()) return t;
    }
    return "The operation couldn't be completed. (" + text(e.domain) + " error " + std::to_string(e.code) + ".)";
}

void Error::addMethods(Class cls) {
    // The leading + turns the lambda into a plain function pointer, which can be cast to IMP. In
    // the signature, q is the 64-bit result, @ the receiver and : the selector.
    class_addMethod(cls, sel_registerName("code"),
                    reinterpret_cast<IMP>(+[](id self, SEL) -> long { return static_cast<Error*>(self)->code; }), "q@:");
    class_addMethod(cls, sel_registerName("domain"),
                    reinterpret_cast<IMP>(+[](id self, SEL) -> __CFString* {
                        return const_cast<__CFString*>(static_cast<Error*>(self)->domain);
                    }),
                    "@@:");
    class_addMethod(cls, sel_registerName("localizedDescription"),
                    reinterpret_cast<IMP>(+[](id self, SEL) -> __CFString* {
                        CFStringRef s = makeString(describe(*static_cast<Error*>(self)));
                        // makeString gives an owned string; autoreleasing it means the sender of
                        // the message has nothing to release.
                        return const_cast<__CFString*>(static_cast<CFStringRef>(CFAutorelease(s)));
                    }),
                    "@@:");
}

} // namespace cf

using cf::Error;

extern "C" {

CFTypeID CFErrorGetTypeID(void) { return cf::Type<Error>::typeID(); }

CFErrorRef CFErrorCreate(CFAllocatorRef, CFStringRef domain, CFIndex code, CFDictionaryRef userInfo) {
    // Refuses a null or non-string domain before the constructor retains it.
    if (!cf::as<cf::String>(domain)) return nullptr;
    return cf::create<Error>(domain, code, userInfo);
}

CFStringRef CFErrorGetDomain(CFErrorRef err) {
    const Error* e = cf::as<Error>(err);
    return e ? e->domain : nullptr;
}

CFIndex CFErrorGetCode(CFErrorRef err) {
    const Error* e = cf::as<Error>(err);
    // Zero is also what a non-error gives.
    return e ? e->code : 0;
}

CFStringRef CFErrorCopyDescription(CFErrorRef err) {
    const Error* e = cf::as<Error>(err);
    return e ? cf::makeString(Error::describe(*e)) : nullptr;
}

CFDictionaryRef CFErrorCopyUserInfo(CFErrorRef err) {
    const Error* e = cf::as<Error>(err);
    return e ? static_cast<CFDictionaryRef>(CFRetain(e->userInfo)) : nullptr;
}

}
