#pragma once
// Intrusive reference counting: the count lives in the object and KRLib::Ref
// takes and gives back references through one or more counting policies.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// Release calls of the platform object layers. Only the CFRelease and
// _NSRelease policies use them, so code that never names those policies
// needs no platform library at link time.
extern "C" {
typedef const void* CFTypeRef;
void CFRelease(CFTypeRef cf);
typedef struct objc_object* id;
id objc_retain(id obj);
void objc_release(id obj);
}

namespace KRLib {

// The count of an object whose destructor runs. It lies far below zero, so a
// reference that the destructor's own work takes and gives back (a guard
// holding the window it styles, a listener keeping its sender) never brings
// the count to zero again and destroys the object a second time; weak
// references find the object gone.
inline constexpr int DestroyingCount = std::numeric_limits<int>::min() / 2;

// Base of the shared classes. The count starts at 0: the first reference is
// taken by whoever wraps the new object (normally make_ref). Count is int for
// objects used by one thread at a time, std::atomic<int> for callable bodies
// that are shared across threads.
template <class Count = int, class Unused = int>
class RefCountedT {
public:
    RefCountedT() noexcept : count_(0) {}
    // A copy is a new object: it starts without references.
    RefCountedT(const RefCountedT&) noexcept : count_(0) {}
    RefCountedT& operator=(const RefCountedT&) noexcept { return *this; }

    // Called when the last reference goes; owners may take the object back
    // instead of deleting it.
    virtual void destroy() {
        count_ = DestroyingCount;
        delete this;
    }
    virtual ~RefCountedT() = default;

    int refcount() const noexcept { return count_; }

    void _use() noexcept { ++count_; }
    void _drop() {
        if (count_-- == 1) destroy();
    }

private:
    Count count_;
};

using RefCounted = RefCountedT<int, int>;
using AtomicRefCounted = RefCountedT<std::atomic<int>, int>;

template <class T, class P> class WeakRef;

// The counts of a weakly referenced object, kept in a plain base so that they
// can still be reached once the object itself has been destroyed.
struct _WeakCounts {
    int _strong = 0;
    int _weak = 1; // one unit stands for all strong references together
    void* _storage = nullptr; // start of the allocation, known after destroy
};

// Base of classes that can be weakly referenced. The storage outlives the
// object while weak references exist.
class WeakRefCountedT : public _WeakCounts {
public:
    WeakRefCountedT() noexcept = default;
    WeakRefCountedT(const WeakRefCountedT&) noexcept : _WeakCounts() {}
    WeakRefCountedT& operator=(const WeakRefCountedT&) noexcept { return *this; }

    // Runs the destructor, then gives back the unit of the strong side; the
    // storage is freed when no weak reference holds it.
    virtual void destroy() {
        _WeakCounts* counts = this;
        void* storage = dynamic_cast<void*>(this);
        counts->_strong = DestroyingCount;
        this->~WeakRefCountedT();
        // The counts live on after the destructor as raw storage. They are
        // read again there: members may have held weak references to the
        // object itself and given them back.
        counts->_strong = 0;
        counts->_storage = storage;
        _weakDrop(counts);
    }
    virtual ~WeakRefCountedT() = default;

    int refcount() const noexcept { return _strong; }
    int weakcount() const noexcept { return _weak; }

    void _use() noexcept { ++_strong; }
    void _drop() {
        if (_strong-- == 1) destroy();
    }

    static void _weakUse(_WeakCounts* c) noexcept { ++c->_weak; }
    static void _weakDrop(_WeakCounts* c) noexcept {
        if (c->_weak-- == 1) ::operator delete(c->_storage);
    }
};

// Counting policies. `use` may substitute another object and returns the
// pointer to hold; `drop` gives the reference back. Ref calls `drop` only on
// non-null pointers.

// The system's own reference-counted objects.
struct _Ref {
    template <class T> static T* use(T* p) noexcept {
        if (p) p->_use();
        return p;
    }
    template <class T> static void drop(T* p) { p->_drop(); }
};

// Core Foundation objects: the reference adopts the +1 of a create or copy call.
struct CFRelease {
    template <class T> static T* use(T* p) noexcept { return p; }
    template <class T> static void drop(T* p) { ::CFRelease(static_cast<CFTypeRef>(p)); }
};

// Objects of the platform's object runtime.
struct _NSRelease {
    template <class T> static T* use(T* p) noexcept {
        if (p) ::objc_retain(asId(p));
        return p;
    }
    template <class T> static void drop(T* p) { ::objc_release(asId(p)); }

private:
    template <class T> static id asId(T* p) noexcept {
        return static_cast<id>(const_cast<void*>(static_cast<const void*>(p)));
    }
};

// After CFRelease, for create calls whose null result means memory exhaustion.
struct _TmpChk {
    template <class T> static T* use(T* p) {
        if (!p) throw std::bad_alloc();
        return p;
    }
    template <class T> static void drop(T*) noexcept {}
};

// Several policies: use in list order, drop in reverse order.
template <class P, class... Rest>
struct _UseChain {
    template <class T> static T* use(T* p) {
        if constexpr (sizeof...(Rest) == 0) return P::use(p);
        else return _UseChain<Rest...>::use(P::use(p));
    }
    template <class T> static void drop(T* p) {
        if constexpr (sizeof...(Rest) > 0) _UseChain<Rest...>::drop(p);
        P::drop(p);
    }
};

template <class T, class P = _Ref, class... Ps>
class Ref {
public:
    using element_type = T;
    using policy = _UseChain<P, Ps...>;

    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    Ref(T* p) : p_(policy::use(p)) {}
    Ref(const Ref& o) : p_(o.p_ ? policy::use(o.p_) : nullptr) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U, P, Ps...>& o) : p_(o.get() ? policy::use(static_cast<T*>(o.get())) : nullptr) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(Ref<U, P, Ps...>&& o) noexcept : p_(o.release()) {}
    ~Ref() {
        if (p_) policy::drop(p_);
    }

    // The new reference is taken before the old one is given back, so an
    // object shared by both never falls to zero in between.
    Ref& operator=(const Ref& o) {
        if (p_ != o.p_) reset(o.p_);
        return *this;
    }
    Ref& operator=(Ref&& o) noexcept {
        if (this != &o) {
            std::swap(p_, o.p_);
            o.reset();
        }
        return *this;
    }
    Ref& operator=(std::nullptr_t) {
        reset();
        return *this;
    }

    void reset(T* p = nullptr) {
        if (p == p_) return;
        T* old = p_;
        p_ = p ? policy::use(p) : nullptr;
        if (old) policy::drop(old);
    }
    // Gives up the reference without dropping it.
    T* release() noexcept { return std::exchange(p_, nullptr); }

    T* get() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    template <class U, class... Q>
    bool operator==(const Ref<U, Q...>& o) const noexcept { return p_ == o.get(); }
    bool operator==(std::nullptr_t) const noexcept { return p_ == nullptr; }
    bool operator==(const T* p) const noexcept { return p_ == p; }
    template <class U, class... Q>
    bool operator<(const Ref<U, Q...>& o) const noexcept { return std::less<const void*>()(p_, o.get()); }

private:
    T* p_ = nullptr;
};

// Creates the object together with its first reference. `new` frees the
// storage when the constructor throws.
template <class T, class... Args>
Ref<T> make_ref(Args&&... args) {
    return Ref<T>(new T(std::forward<Args>(args)...));
}

template <class T, class P = _Ref>
class WeakRef {
    static_assert(std::is_same_v<P, _Ref>);
public:
    WeakRef() noexcept = default;
    WeakRef(const Ref<T>& r) noexcept : p_(r.get()) { hold(); }
    // For objects that hand out weak references to themselves.
    explicit WeakRef(T* p) noexcept : p_(p) { hold(); }
    WeakRef(const WeakRef& o) noexcept : p_(o.p_) { hold(); }
    WeakRef(WeakRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~WeakRef() { unhold(); }

    WeakRef& operator=(const Ref<T>& r) noexcept {
        WeakRef(r).swap(*this);
        return *this;
    }
    WeakRef& operator=(const WeakRef& o) noexcept {
        if (this != &o) WeakRef(o).swap(*this);
        return *this;
    }
    WeakRef& operator=(WeakRef&& o) noexcept {
        if (this != &o) {
            unhold();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    void swap(WeakRef& o) noexcept { std::swap(p_, o.p_); }
    void reset() noexcept {
        unhold();
        p_ = nullptr;
    }

    // A reference while the object lives, else an empty one.
    Ref<T> lock() const {
        if (!p_ || counts()->_strong <= 0) return Ref<T>();
        return Ref<T>(p_);
    }
    bool expired() const noexcept { return !p_ || counts()->_strong <= 0; }

private:
    // Only a base-class conversion: valid after the object was destroyed.
    _WeakCounts* counts() const noexcept {
        return static_cast<_WeakCounts*>(static_cast<WeakRefCountedT*>(p_));
    }
    void hold() noexcept {
        if (p_) WeakRefCountedT::_weakUse(counts());
    }
    void unhold() noexcept {
        if (p_) WeakRefCountedT::_weakDrop(counts());
    }
    T* p_ = nullptr;
};

// Owning pointer with value semantics: copying copies the pointee.
template <class T, class D = std::default_delete<T>>
class copy_ptr {
public:
    copy_ptr() noexcept = default;
    copy_ptr(std::nullptr_t) noexcept {}
    explicit copy_ptr(T* p) noexcept : p_(p) {}
    copy_ptr(const copy_ptr& o) : p_(o.p_ ? new T(*o.p_) : nullptr) {}
    copy_ptr(copy_ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~copy_ptr() { reset(); }

    copy_ptr& operator=(const copy_ptr& o) {
        if (this != &o) copy_ptr(o).swap(*this);
        return *this;
    }
    copy_ptr& operator=(copy_ptr&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    copy_ptr& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    void reset(T* p = nullptr) noexcept {
        T* old = std::exchange(p_, p);
        if (old) D()(old);
    }
    T* release() noexcept { return std::exchange(p_, nullptr); }
    void swap(copy_ptr& o) noexcept { std::swap(p_, o.p_); }

    T* get() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

template <class T, class... Args>
copy_ptr<T> make_copy_ptr(Args&&... args) {
    return copy_ptr<T>(new T(std::forward<Args>(args)...));
}

// Modification counter of model items.
class ModCounted {
public:
    virtual ~ModCounted() = default;
    virtual bool modified() const { return counter_ != saved_; }
    virtual void touch() { ++counter_; }
    virtual void reset() { saved_ = counter_; }
    std::uint32_t modcount() const noexcept { return counter_; }
    std::uint32_t savedcount() const noexcept { return saved_; }

protected:
    // For derived copy rules that differ from the plain member copy.
    void setCounts(std::uint32_t counter, std::uint32_t saved) noexcept {
        counter_ = counter;
        saved_ = saved;
    }

private:
    std::uint32_t counter_ = 0;
    std::uint32_t saved_ = 0;
};

// Estimate of the memory an item holds, in bytes.
class MemUsage {
public:
    virtual ~MemUsage() = default;
    virtual std::size_t usage() const = 0;
};

} // namespace KRLib

template <class T, class... P>
struct std::hash<KRLib::Ref<T, P...>> {
    std::size_t operator()(const KRLib::Ref<T, P...>& r) const noexcept { return std::hash<T*>()(r.get()); }
};
