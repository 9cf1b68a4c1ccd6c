// The root class and the checks of the typed message send.
#include <cctype>
#include <cstring>

#include "platform/objc/exception.h"
#include "platform/objc/message.h"

namespace {

id rootAlloc(id cls, SEL) { return class_createInstance(reinterpret_cast<Class>(cls), 0); }
// Allocates through rootAlloc directly but sends "init", so a subclass's own init runs.
id rootNew(id cls, SEL) { return objc::msg<id>(rootAlloc(cls, nullptr), "init"); }
id rootInit(id self, SEL) { return self; }
// Frees the memory, so a dealloc override must send "dealloc" to its superclass as its last use of
// self.
void rootDealloc(id self, SEL) { object_dispose(self); }
id rootRetain(id self, SEL) { return objc_retain(self); }
void rootRelease(id self, SEL) { objc_release(self); }
id rootAutorelease(id self, SEL) { return objc_autorelease(self); }
Class rootClass(id self, SEL) { return object_getClass(self); }
BOOL rootResponds(id self, SEL, SEL sel) { return class_respondsToSelector(object_getClass(self), sel); }

template <class F>
void add(Class cls, const char* name, F f, const std::string& types) {
    // The name is interned first because methods are keyed by selector pointer, not by text.
    class_addMethod(cls, sel_registerName(name), reinterpret_cast<IMP>(f), types.c_str());
}

Class makeRoot() {
    using objc::signature;
    Class cls = objc_allocateClassPair(nullptr, "NSObject", 0);
    add(cls, "init", rootInit, signature<id, id, SEL>());
    add(cls, "dealloc", rootDealloc, signature<void, id, SEL>());
    add(cls, "retain", rootRetain, signature<id, id, SEL>());
    add(cls, "release", rootRelease, signature<void, id, SEL>());
    add(cls, "autorelease", rootAutorelease, signature<id, id, SEL>());
    add(cls, "class", rootClass, signature<Class, id, SEL>());
    add(cls, "respondsToSelector:", rootResponds, signature<BOOL, id, SEL, SEL>());
    // Class methods are methods of the metaclass, which is why "alloc" and "new" go there and are
    // not found on instances.
    Class meta = object_getClass(reinterpret_cast<id>(cls));
    add(meta, "alloc", rootAlloc, signature<id, id, SEL>());
    add(meta, "new", rootNew, signature<id, id, SEL>());
    objc_registerClassPair(cls);
    return cls;
}

// Skips frame offsets and the qualifiers that do not change a type.
const char* skipNoise(const char* p) {
    while (*p && (std::isdigit(static_cast<unsigned char>(*p)) || std::strchr("rnNoORV", *p))) ++p;
    return p;
}

} // namespace

Class NSObjectClass() {
    static Class cls = makeRoot();
    return cls;
}

namespace objc {

// Compares two encodings character by character, dropping noise before each pair. "v16@0:8" equals
// "v@:", as 16, 0 and 8 are skipped and v, @ and : match. Both must end together, so "v@:" and
// "v@:@" differ.
bool sameEncoding(const char* a, const char* b) {
    // A missing encoding equals only another missing one.
    if (!a || !b) return a == b;
    for (;;) {
        a = skipNoise(a);
        b = skipNoise(b);
        if (*a != *b) return false;
        if (!*a) return true;
        ++a;
        ++b;
    }
}

// Does not return: it throws, with a missing registered type shown as an empty string.
void signatureMismatch(id self, SEL op, const char* registered, const std::string& called) {
    throw NSException(NSInvalidArgumentException,
                      std::string("-[") + object_getClassName(self) + " " + sel_getName(op) +
                          "]: sent as \"" + called + "\" to a method of type \"" + (registered ? registered : "") + "\"");
}

} // namespace objc
