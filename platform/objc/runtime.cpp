// The runtime's tables. Classes, selectors and protocols live for the process
// (disposed classes excepted) and are guarded by one lock; objects are not.
#include "platform/objc/runtime.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/objc/exception.h"

struct objc_ivar {
    std::string name;
    std::string types;
    std::ptrdiff_t offset;
};

struct objc_method {
    SEL name;
    IMP imp;
    std::string types;
};

// A class is itself an object: its isa is the metaclass, whose method map holds the class methods.
struct objc_class : objc_object {
    Class superclass = nullptr;
    std::string name;
    bool meta = false;
    bool registered = false;
    std::size_t instanceSize = 0;
    // Held by pointer, so an Ivar given out stays valid when the vector grows.
    std::vector<std::unique_ptr<objc_ivar>> ivars;
    std::map<SEL, std::unique_ptr<objc_method>> methods;
    std::vector<Protocol*> protocols;
};

namespace {

// Far below zero; retain and release leave any negative count alone, so such an object is not
// deallocated through them.
constexpr std::int32_t kImmortal = -0x40000000;

struct Tables {
    std::shared_mutex lock;
    // A SEL from sel_registerName points into a string of this set. Set nodes do not move, so
    // equal names give equal pointers for the life of the table.
    std::set<std::string, std::less<>> selectors;
    std::unordered_map<std::string, Class> classes; // allocated and registered
    std::unordered_map<std::string, std::unique_ptr<Protocol>> protocols;
};

Tables& tables() {
    static Tables* t = new Tables; // never destroyed: objects may outlive static destruction
    return *t;
}

// Takes no lock itself; the caller must hold the table lock. The nearest class wins, which is how
// an override hides an inherited method.
Method findMethod(Class cls, SEL sel) {
    for (; cls; cls = cls->superclass) {
        auto it = cls->methods.find(sel);
        if (it != cls->methods.end()) return it->second.get();
    }
    return nullptr;
}

// Rounds n up to a multiple of a: alignUp(25, 8) is 32 / 8 * 8 = 32, and alignUp(24, 8) is 31 / 8
// * 8 = 24.
std::size_t alignUp(std::size_t n, std::size_t a) { return (n + a - 1) / a * a; }

} // namespace

extern "C" {

SEL sel_registerName(const char* name) {
    auto& t = tables();
    {
        std::shared_lock l(t.lock);
        auto it = t.selectors.find(std::string_view(name));
        if (it != t.selectors.end()) return reinterpret_cast<SEL>(it->c_str());
    }
    std::unique_lock l(t.lock);
    // Another thread may have added the name between the two locks; emplace then inserts nothing
    // and returns the existing string.
    return reinterpret_cast<SEL>(t.selectors.emplace(name).first->c_str());
}

const char* sel_getName(SEL sel) { return reinterpret_cast<const char*>(sel); }

Class objc_allocateClassPair(Class superclass, const char* name, std::size_t extraBytes) {
    auto& t = tables();
    std::unique_lock l(t.lock);
    if (t.classes.count(name)) return nullptr;
    auto* meta = new objc_class;
    auto* cls = new objc_class;
    meta->refs = kImmortal;
    cls->refs = kImmortal;
    meta->meta = true;
    meta->name = cls->name = name;
    cls->isa = meta;
    cls->superclass = superclass;
    // The root's metaclass inherits from the root class, as class methods
    // fall back to instance methods of the root.
    meta->isa = superclass ? superclass->isa->isa : meta;
    meta->superclass = superclass ? superclass->isa : cls;
    // Starting from the superclass's size puts new ivars behind the inherited ones, whose offsets
    // stay valid in the subclass. A root starts with just the object header.
    cls->instanceSize = superclass ? superclass->instanceSize : sizeof(objc_object);
    cls->instanceSize += extraBytes;
    t.classes.emplace(name, cls);
    return cls;
}

void objc_registerClassPair(Class cls) {
    std::unique_lock l(tables().lock);
    cls->registered = cls->isa->registered = true;
}

void objc_disposeClassPair(Class cls) {
    if (!cls) return;
    auto& t = tables();
    std::unique_lock l(t.lock);
    // Done before the delete, as the key is read from the class itself; the name is then free for
    // reuse.
    t.classes.erase(cls->name);
    delete cls->isa;
    delete cls;
}

Class objc_lookUpClass(const char* name) {
    // Must come before the lock is taken: building the root takes the same lock, which is not
    // recursive.
    NSObjectClass(); // the root exists before anyone asks for it
    auto& t = tables();
    std::shared_lock l(t.lock);
    auto it = t.classes.find(name);
    return it != t.classes.end() && it->second->registered ? it->second : nullptr;
}

Class objc_getClass(const char* name) { return objc_lookUpClass(name); }

const char* class_getName(Class cls) { return cls ? cls->name.c_str() : "nil"; }
Class class_getSuperclass(Class cls) { return cls ? cls->superclass : nullptr; }
BOOL class_isMetaClass(Class cls) { return cls && cls->meta; }
std::size_t class_getInstanceSize(Class cls) { return cls ? cls->instanceSize : 0; }

BOOL class_addIvar(Class cls, const char* name, std::size_t size, std::uint8_t alignment, const char* types) {
    if (!cls || cls->meta || alignment > 12) return NO;
    std::unique_lock l(tables().lock);
    if (cls->registered) return NO;
    for (Class c = cls; c; c = c->superclass)
        for (auto& v : c->ivars)
            if (v->name == name) return NO;
    // With instanceSize 25 and alignment 3 the offset is alignUp(25, 8) = 32, and an 8-byte ivar
    // brings instanceSize to 40.
    const std::size_t offset = alignUp(cls->instanceSize, std::size_t(1) << alignment);
    cls->ivars.push_back(std::make_unique<objc_ivar>(objc_ivar{name, types ? types : "", std::ptrdiff_t(offset)}));
    cls->instanceSize = offset + size;
    return YES;
}

Ivar class_getInstanceVariable(Class cls, const char* name) {
    std::shared_lock l(tables().lock);
    for (; cls; cls = cls->superclass)
        for (auto& v : cls->ivars)
            if (v->name == name) return v.get();
    return nullptr;
}

std::ptrdiff_t ivar_getOffset(Ivar ivar) { return ivar ? ivar->offset : 0; }
const char* ivar_getName(Ivar ivar) { return ivar ? ivar->name.c_str() : nullptr; }
const char* ivar_getTypeEncoding(Ivar ivar) { return ivar ? ivar->types.c_str() : nullptr; }

BOOL class_addMethod(Class cls, SEL name, IMP imp, const char* types) {
    if (!cls || !name || !imp) return NO;
    std::unique_lock l(tables().lock);
    if (cls->methods.count(name)) return NO;
    cls->methods.emplace(name, std::make_unique<objc_method>(objc_method{name, imp, types ? types : ""}));
    return YES;
}

IMP class_replaceMethod(Class cls, SEL name, IMP imp, const char* types) {
    if (!cls || !name || !imp) return nullptr;
    std::unique_lock l(tables().lock);
    // operator[] leaves an empty slot for a new selector, which is filled below; null then tells
    // the caller that nothing was replaced.
    auto& m = cls->methods[name];
    if (!m) {
        m = std::make_unique<objc_method>(objc_method{name, imp, types ? types : ""});
        return nullptr;
    }
    IMP old = m->imp;
    // Changes the record in place, so a Method obtained earlier sees the new implementation; its
    // type encoding stays.
    m->imp = imp;
    return old;
}

Method class_getInstanceMethod(Class cls, SEL name) {
    std::shared_lock l(tables().lock);
    return findMethod(cls, name);
}

// Looks along the metaclass chain, which ends in the root class, so a root instance method also
// counts as a class method.
Method class_getClassMethod(Class cls, SEL name) { return cls ? class_getInstanceMethod(cls->isa, name) : nullptr; }
BOOL class_respondsToSelector(Class cls, SEL sel) { return class_getInstanceMethod(cls, sel) ? YES : NO; }
SEL method_getName(Method m) { return m ? m->name : nullptr; }
IMP method_getImplementation(Method m) { return m ? m->imp : nullptr; }
const char* method_getTypeEncoding(Method m) { return m ? m->types.c_str() : nullptr; }

BOOL class_addProtocol(Class cls, Protocol* protocol) {
    if (!cls || !protocol) return NO;
    std::unique_lock l(tables().lock);
    for (auto* p : cls->protocols)
        if (p == protocol) return NO;
    cls->protocols.push_back(protocol);
    return YES;
}

// Compares by address or by name, so a record that code laid out itself counts as the one in the
// table. What a superclass adopted counts too; the protocol's own list of protocols is not looked
// at.
BOOL class_conformsToProtocol(Class cls, Protocol* protocol) {
    if (!protocol) return NO;
    std::shared_lock l(tables().lock);
    for (; cls; cls = cls->superclass)
        for (auto* p : cls->protocols)
            if (p == protocol || (p->name && protocol->name && std::strcmp(p->name, protocol->name) == 0))
                return YES;
    return NO;
}

Protocol* objc_allocateProtocol(const char* name) {
    auto& t = tables();
    std::unique_lock l(t.lock);
    auto& slot = t.protocols[name];
    if (slot) return nullptr;
    slot = std::make_unique<Protocol>();
    slot->refs = kImmortal;
    // The name is interned with the selectors, which gives it an address that outlives the
    // caller's string.
    slot->name = t.selectors.emplace(name).first->c_str();
    return slot.get();
}

// Nothing is left to do: objc_allocateProtocol already put the record where objc_getProtocol
// looks.
void objc_registerProtocol(Protocol*) {}

Protocol* objc_getProtocol(const char* name) {
    auto& t = tables();
    std::shared_lock l(t.lock);
    auto it = t.protocols.find(name);
    return it != t.protocols.end() ? it->second.get() : nullptr;
}

const char* protocol_getName(Protocol* protocol) { return protocol ? protocol->name : nullptr; }

// Zeroed storage makes ivars start as null or 0; the header's constructor then sets the count to
// 1, a reference that belongs to the caller.
id class_createInstance(Class cls, std::size_t extraBytes) {
    if (!cls) return nullptr;
    const std::size_t size = cls->instanceSize + extraBytes;
    void* mem = std::calloc(1, size < sizeof(objc_object) ? sizeof(objc_object) : size);
    if (!mem) return nullptr;
    id obj = new (mem) objc_object;
    obj->isa = cls;
    return obj;
}

// Runs the header's destructor only; what the ivars own must be released before, in dealloc.
void object_dispose(id obj) {
    if (!obj) return;
    obj->~objc_object();
    std::free(obj);
}

Class object_getClass(id obj) { return obj ? obj->isa : nullptr; }
const char* object_getClassName(id obj) { return class_getName(object_getClass(obj)); }

id objc_retain(id obj) {
    // Relaxed order is enough: whoever retains already holds a reference, so the object cannot go
    // away meanwhile.
    if (obj && obj->refs.load(std::memory_order_relaxed) >= 0) obj->refs.fetch_add(1, std::memory_order_relaxed);
    return obj;
}

void objc_release(id obj) {
    if (!obj || obj->refs.load(std::memory_order_relaxed) < 0) return;
    // fetch_sub returns the count before, so 1 means that this was the last reference. acq_rel
    // makes the writes of threads that released earlier visible to dealloc.
    if (obj->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        static SEL dealloc = sel_registerName("dealloc");
        const char* types = nullptr;
        IMP imp = objc_msgLookup(obj, dealloc, &types);
        reinterpret_cast<void (*)(id, SEL)>(imp)(obj, dealloc);
    }
}

std::int32_t objc_retainCount(id obj) { return obj ? obj->refs.load(std::memory_order_relaxed) : 0; }

IMP objc_msgLookup(id self, SEL op, const char** types) {
    const objc_super sup{self, self ? self->isa : nullptr};
    return objc_msgLookupSuper(&sup, op, types);
}

IMP objc_msgLookupSuper(const objc_super* super, SEL op, const char** types) {
    Method m = class_getInstanceMethod(super->super_class, op);
    if (!m) {
        // The receiver is itself a class when its isa is a metaclass; the message then begins with
        // "+[" instead of "-[".
        const bool meta = super->receiver && super->receiver->isa && super->receiver->isa->meta;
        throw NSException(NSInvalidArgumentException,
                          std::string(meta ? "+[" : "-[") + object_getClassName(super->receiver) + " " +
                              sel_getName(op) + "]: unrecognized selector sent to " +
                              (meta ? "class" : "instance"));
    }
    if (types) *types = m->types.c_str();
    return m->imp;
}

} // extern "C"
