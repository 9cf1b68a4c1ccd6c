/*
 * Pins down the lifetime rules of intrusive reference counting: when an object is destroyed, how
 * strong and weak references share its storage, and how a chain of policies wraps a pointer. Most
 * fixtures add to an int owned by the test, which can still be read after the object has gone. The
 * tests then compare that number and the counts after copies, moves, resets and scope ends.
 * Copying pointers and modification counters are checked at the end.
 */
#include "foundation/ref.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Counted : KRLib::RefCounted {
    explicit Counted(int* destroyed = nullptr) : destroyed(destroyed) {}
    ~Counted() override {
        if (destroyed) ++*destroyed;
    }
    int* destroyed;
};

struct Throwing : KRLib::RefCounted {
    Throwing() { throw std::runtime_error("ctor"); }
};

TEST(Ref, CountStartsAtZeroAndMakeRefTakesTheFirst) {
    auto* raw = new Counted;
    EXPECT_EQ(raw->refcount(), 0);
    // A new object has a count of 0, so a bare pointer must be handed to a Ref before anything can
    // release it.
    KRLib::Ref<Counted> r(raw);
    EXPECT_EQ(raw->refcount(), 1);

    auto made = KRLib::make_ref<Counted>();
    EXPECT_EQ(made->refcount(), 1);
}

TEST(Ref, LastReferenceDestroysTheObject) {
    int destroyed = 0;
    {
        auto a = KRLib::make_ref<Counted>(&destroyed);
        auto b = a;
        EXPECT_EQ(a->refcount(), 2);
        a.reset();
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(b->refcount(), 1);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(Ref, SelfAssignmentAndResetToSamePointerChangeNoCount) {
    auto a = KRLib::make_ref<Counted>();
    auto& alias = a;
    a = alias;
    EXPECT_EQ(a->refcount(), 1);
    // A move that emptied its source after taking the pointer would leave a null here, as source
    // and target are one object.
    a = std::move(alias);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->refcount(), 1);
    // Dropping the old pointer before taking the new one would destroy the object, since this is
    // its only reference.
    a.reset(a.get());
    EXPECT_EQ(a->refcount(), 1);
}

// The object held by both sides must not fall to zero during assignment.
TEST(Ref, CopyAssignmentUsesBeforeDropping) {
    int destroyed = 0;
    auto a = KRLib::make_ref<Counted>(&destroyed);
    KRLib::Ref<Counted> b = a;
    KRLib::Ref<Counted> c = KRLib::make_ref<Counted>(&destroyed);
    // c held the second object alone, so that one dies here, while the first is now held by a, b
    // and c.
    c = b;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(a->refcount(), 3);
    // The temporary raises the count to 4 and the assignment drops b's old reference, which brings
    // it back to 3.
    b = KRLib::Ref<Counted>(a.get());
    EXPECT_EQ(a->refcount(), 3);
}

TEST(Ref, MoveLeavesSourceEmpty) {
    int destroyed = 0;
    auto a = KRLib::make_ref<Counted>(&destroyed);
    auto b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(b->refcount(), 1);
    auto c = KRLib::make_ref<Counted>(&destroyed);
    // The target's old object is released by the move itself, not later when b goes out of scope.
    c = std::move(b);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(b);
    EXPECT_EQ(c->refcount(), 1);
}

TEST(Ref, ComparesByIdentityAcrossTypes) {
    struct Derived : Counted {};
    auto d = KRLib::make_ref<Derived>();
    KRLib::Ref<Counted> base = d;
    EXPECT_TRUE(base == d);
    EXPECT_TRUE(d == base);
    EXPECT_FALSE(base == nullptr);
    EXPECT_TRUE(base == d.get());
    EXPECT_EQ(d->refcount(), 2);
}

TEST(Ref, MakeRefPassesConstructorExceptions) {
    EXPECT_THROW(KRLib::make_ref<Throwing>(), std::runtime_error);
}

// A destructor whose work takes a reference to the object going away, as a
// styling guard takes one to the window whose teardown it runs in.
template <class Base>
struct Resurrecting : Base {
    // The counter lives outside the object, so a second run of the destructor would show as 2.
    explicit Resurrecting(int* destroyed) : destroyed(destroyed) {}
    ~Resurrecting() override {
        ++*destroyed;
        // This reference is taken and released while the destructor runs. If the release treated a
        // count back at zero as the last one again, it would start a second destruction.
        KRLib::Ref<Resurrecting> held(this);
    }
    int* destroyed;
};

// Runs the same scenario for a given counting base and returns how many times the destructor ran.
template <class Base>
int times_destroyed_when_the_destructor_holds_itself() {
    int destroyed = 0;
    { auto r = KRLib::make_ref<Resurrecting<Base>>(&destroyed); }
    return destroyed;
}

TEST(Ref, ReferenceTakenByTheDestructorDoesNotDestroyAgain) {
    EXPECT_EQ(times_destroyed_when_the_destructor_holds_itself<KRLib::RefCounted>(), 1);
    EXPECT_EQ(times_destroyed_when_the_destructor_holds_itself<KRLib::AtomicRefCounted>(), 1);
    EXPECT_EQ(times_destroyed_when_the_destructor_holds_itself<KRLib::WeakRefCountedT>(), 1);
}

struct DestroyHook : KRLib::RefCounted {
    // Replaces the deletion that follows the last release, so an object can be kept, for instance
    // for reuse.
    void destroy() override { ++returned; }
    int returned = 0;
};

TEST(Ref, OverriddenDestroyKeepsTheObject) {
    // The object is on the stack and must never be deleted, which the overridden destroy() makes
    // possible.
    DestroyHook hook;
    { KRLib::Ref<DestroyHook> r(&hook); }
    EXPECT_EQ(hook.returned, 1);
    EXPECT_EQ(hook.refcount(), 0);
}

TEST(Ref, AtomicCountsBehaveLikePlainOnes) {
    struct Body : KRLib::AtomicRefCounted {};
    auto a = KRLib::make_ref<Body>();
    auto b = a;
    EXPECT_EQ(a->refcount(), 2);
}

// Shared by the policies below, which append to it on use and drop. A test that compares it must
// clear it first, because other tests may have written to it.
std::vector<std::string> journal;
struct First {
    template <class T> static T* use(T* p) { journal.push_back("use first"); return p; }
    template <class T> static void drop(T*) { journal.push_back("drop first"); }
};
struct Second {
    template <class T> static T* use(T* p) { journal.push_back("use second"); return p; }
    template <class T> static void drop(T*) { journal.push_back("drop second"); }
};

// Policies nest like scopes: the one applied first on taking the pointer is the last to let go of
// it.
TEST(Ref, PolicyChainDropsInReverseOrder) {
    journal.clear();
    int x = 0;
    { KRLib::Ref<int, First, Second> r(&x); }
    EXPECT_EQ(journal, (std::vector<std::string>{"use first", "use second", "drop second", "drop first"}));
}

TEST(Ref, TmpChkTurnsNullIntoOutOfMemory) {
    // First passes the null on unchanged, so the exception comes from the check behind it in the
    // chain.
    EXPECT_THROW((KRLib::Ref<int, First, KRLib::_TmpChk>(static_cast<int*>(nullptr))), std::bad_alloc);
}

struct Weakly : KRLib::WeakRefCountedT {
    explicit Weakly(int* destroyed) : destroyed(destroyed) {}
    ~Weakly() override { ++*destroyed; }
    int* destroyed;
    std::string payload = "a string long enough to live on the heap";
};

TEST(WeakRef, LockYieldsTheObjectWhileItLives) {
    int destroyed = 0;
    auto strong = KRLib::make_ref<Weakly>(&destroyed);
    KRLib::WeakRef<Weakly> weak(strong);
    // One WeakRef gives 2, so the count stands one above the number of weak references while the
    // object lives.
    EXPECT_EQ(strong->weakcount(), 2);
    auto locked = weak.lock();
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked.get(), strong.get());
    EXPECT_EQ(strong->refcount(), 2);
}

TEST(WeakRef, LockAfterLastRefIsEmptyAndStorageStaysUntilLastWeak) {
    int destroyed = 0;
    auto strong = KRLib::make_ref<Weakly>(&destroyed);
    KRLib::WeakRef<Weakly> weak(strong);
    KRLib::WeakRef<Weakly> second = weak;
    // The object is destroyed here, but two weak references still need the counters, so the
    // storage has to stay. Each of them can go on asking whether the object lives.
    strong.reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(weak.lock());
    weak.reset();
    // The sanitizer reports a use after free if the first release freed it.
    EXPECT_FALSE(second.lock());
}

// Listeners that a destructor reaches may hold a weak reference to the object.
TEST(WeakRef, LockDuringDestructionFindsTheObjectGone) {
    struct Watched : KRLib::WeakRefCountedT {
        // The member self is still alive in the destructor's body, so lock() can be called, but it
        // must not hand out a new strong reference to an object already being destroyed.
        ~Watched() override { lockedWhileGoing = bool(self.lock()); }
        KRLib::WeakRef<Watched> self;
        bool& lockedWhileGoing;
        explicit Watched(bool& locked) : lockedWhileGoing(locked) {}
    };
    // Starts as true, so that a destructor that never ran would fail the test as well.
    bool locked = true;
    {
        auto strong = KRLib::make_ref<Watched>(locked);
        // The object holds a weak reference to itself. A strong one would form a cycle and keep it
        // alive for good.
        strong->self = strong;
    }
    EXPECT_FALSE(locked);
}

TEST(WeakRef, WithoutWeakReferencesTheStorageGoesWithTheObject) {
    int destroyed = 0;
    { auto strong = KRLib::make_ref<Weakly>(&destroyed); }
    EXPECT_EQ(destroyed, 1);
}

TEST(CopyPtr, CopiesThePointee) {
    KRLib::copy_ptr<std::string> a(new std::string("key switch"));
    // The copy owns a string of its own, and copying an empty pointer over it leaves it empty.
    auto b = a;
    ASSERT_TRUE(b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(*b, "key switch");
    KRLib::copy_ptr<std::string> empty;
    b = empty;
    EXPECT_FALSE(b);
}

TEST(ModCounted, TouchAndReset) {
    KRLib::ModCounted m;
    EXPECT_FALSE(m.modified());
    m.touch();
    EXPECT_TRUE(m.modified());
    m.reset();
    EXPECT_FALSE(m.modified());
    m.touch();
    EXPECT_TRUE(m.modified());
}

// The counter is 32 bits wide: 2^32 touches after a save read as unmodified.
// Starting one touch short of the wrap shows it without the 2^32 loop.
TEST(ModCounted, CounterWrapsAfterTwoToThe32Touches) {
    struct OneShortOfTheWrap : KRLib::ModCounted {
        // The two counts are the running one and the saved one. They differ by UINT32_MAX, and one
        // more touch brings the running count round to 0, equal to the saved one.
        OneShortOfTheWrap() { setCounts(UINT32_MAX, 0); }
    } m;
    EXPECT_TRUE(m.modified());
    m.touch();
    EXPECT_EQ(m.modcount(), 0u);
    EXPECT_FALSE(m.modified());
}

} // namespace
