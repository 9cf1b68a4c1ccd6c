#pragma once
// A small object runtime: classes built and registered at run time, instance
// variables, methods with type encodings, protocols, selectors, message send
// along the superclass chain, retain/release and autorelease pools.
// Every object starts with the same header, so Core Foundation objects and
// objects of classes built here are the same thing: bridging is a cast.
#include <atomic>
#include <cstddef>
#include <cstdint>

struct objc_class;
struct objc_selector;
struct objc_ivar;
struct objc_method;
typedef objc_class* Class;
typedef const objc_selector* SEL;
typedef objc_ivar* Ivar;
typedef objc_method* Method;
typedef void (*IMP)(void);
typedef signed char BOOL;
#define YES ((BOOL)1)
#define NO ((BOOL)0)

// The header of every object. `refs` counts references; an object starts
// with one. Immortal objects (constants, classes) carry a negative count.
struct objc_object {
    Class isa = nullptr;
    std::atomic<std::int32_t> refs{1};
};
typedef objc_object* id;

// A protocol record: class pointer, name and the (unused) lists. Code may
// lay out a record of its own and hand it to class_addProtocol.
struct Protocol : objc_object {
    const char* name = nullptr;
    void* protocols = nullptr;
    void* instanceMethods = nullptr;
    void* classMethods = nullptr;
    void* optionalInstanceMethods = nullptr;
    void* optionalClassMethods = nullptr;
    void* instanceProperties = nullptr;
};

struct objc_super {
    id receiver;
    Class super_class; // where the method lookup starts
};

extern "C" {
SEL sel_registerName(const char* name);
const char* sel_getName(SEL sel);

// Nil when the name is already taken by a class, registered or not.
Class objc_allocateClassPair(Class superclass, const char* name, std::size_t extraBytes);
void objc_registerClassPair(Class cls);
// The class and its metaclass go; no instance of it may remain.
void objc_disposeClassPair(Class cls);
// Registered classes only; Nil for unknown names.
Class objc_getClass(const char* name);
Class objc_lookUpClass(const char* name);

const char* class_getName(Class cls);
Class class_getSuperclass(Class cls);
BOOL class_isMetaClass(Class cls);
std::size_t class_getInstanceSize(Class cls);
// Only before registration; `alignment` is the base-2 logarithm.
BOOL class_addIvar(Class cls, const char* name, std::size_t size, std::uint8_t alignment, const char* types);
// Along the superclass chain.
Ivar class_getInstanceVariable(Class cls, const char* name);
std::ptrdiff_t ivar_getOffset(Ivar ivar);
const char* ivar_getName(Ivar ivar);
const char* ivar_getTypeEncoding(Ivar ivar);
// NO when the class itself already has a method of that selector.
BOOL class_addMethod(Class cls, SEL name, IMP imp, const char* types);
IMP class_replaceMethod(Class cls, SEL name, IMP imp, const char* types);
Method class_getInstanceMethod(Class cls, SEL name);
Method class_getClassMethod(Class cls, SEL name);
BOOL class_respondsToSelector(Class cls, SEL sel);
SEL method_getName(Method m);
IMP method_getImplementation(Method m);
const char* method_getTypeEncoding(Method m);
BOOL class_addProtocol(Class cls, Protocol* protocol);
BOOL class_conformsToProtocol(Class cls, Protocol* protocol);

Protocol* objc_allocateProtocol(const char* name);
void objc_registerProtocol(Protocol* protocol);
Protocol* objc_getProtocol(const char* name);
const char* protocol_getName(Protocol* protocol);

// Zero-filled storage of the class's instance size plus extra bytes.
id class_createInstance(Class cls, std::size_t extraBytes);
void object_dispose(id obj);
Class object_getClass(id obj);
const char* object_getClassName(id obj);

id objc_retain(id obj);
// At zero the object is sent "dealloc".
void objc_release(id obj);
id objc_autorelease(id obj);
std::int32_t objc_retainCount(id obj);
void* objc_autoreleasePoolPush(void);
void objc_autoreleasePoolPop(void* pool);

// Nil, or the method of the receiver's class chain; throws NSException for
// an unknown selector.
IMP objc_msgLookup(id self, SEL op, const char** types);
IMP objc_msgLookupSuper(const objc_super* super, SEL op, const char** types);
}

// The root class: "alloc", "new" (class methods), "init", "dealloc",
// "retain", "release", "autorelease", "class", "respondsToSelector:".
Class NSObjectClass();
