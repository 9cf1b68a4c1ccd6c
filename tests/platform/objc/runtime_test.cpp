/*
 * Exercises the Objective-C runtime through its C functions and the typed objc::msg helpers:
 * classes, messages, ivars, reference counts, protocols and type encodings. Tests build classes in
 * a fixed order: allocate a pair, add methods, ivars or protocols, register it, then send messages
 * or query it. Registered classes stay in a table shared by the process, so tests use names of
 * their own and dispose of the classes at the end, subclasses before their superclass and after
 * their instances are released.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/objc/objc.h"

namespace {

// Points at a local vector of the running dealloc test and must be set before an object using
// noteDealloc dies.
std::vector<std::string>* journal = nullptr;

int answer(id, SEL) { return 42; }
// The superclass is looked up from the object's own class, so this suits direct instances of the
// class that holds the method.
int derivedAnswer(id self, SEL op) { return 1 + objc::msgSuper<int>(self, class_getSuperclass(object_getClass(self)), op); }
double twice(id, SEL, double x) { return 2 * x; }
void noteDealloc(id self, SEL op) {
    // The name is recorded before the call to super, because the object may not be used after
    // NSObject's dealloc.
    journal->push_back(object_getClassName(self));
    objc::msgSuper<void>(self, NSObjectClass(), op);
}

Class makeClass(const char* name, Class super) {
    Class cls = objc_allocateClassPair(super, name, 0);
    EXPECT_NE(cls, nullptr);
    return cls;
}

} // namespace

TEST(ObjCRuntime, ClassesAreFoundOnlyOnceRegisteredAndNamesAreUnique) {
    Class cls = makeClass("QxTestA", NSObjectClass());
    EXPECT_EQ(objc_getClass("QxTestA"), nullptr);
    // A name is taken from allocation on, even though lookup does not find the class until it is
    // registered.
    EXPECT_EQ(objc_allocateClassPair(NSObjectClass(), "QxTestA", 0), nullptr);
    objc_registerClassPair(cls);
    EXPECT_EQ(objc_getClass("QxTestA"), cls);
    EXPECT_EQ(objc_getClass("NSObject"), NSObjectClass());
    objc_disposeClassPair(cls);
    EXPECT_EQ(objc_getClass("QxTestA"), nullptr);
}

TEST(ObjCRuntime, MessagesFollowTheSuperclassChainAndCheckTheSignature) {
    Class base = makeClass("QxTestBase", NSObjectClass());
    // The digits are frame size and argument offsets; without them "i16@0:8" is "i@:", the
    // encoding derivedAnswer is added with below.
    ASSERT_TRUE(class_addMethod(base, sel_registerName("answer"), reinterpret_cast<IMP>(answer), "i16@0:8"));
    // A class takes one method per selector, so the second add is refused. The subclass may still
    // override it.
    EXPECT_FALSE(class_addMethod(base, sel_registerName("answer"), reinterpret_cast<IMP>(answer), "i@:"));
    class_addMethod(base, sel_registerName("twice:"), reinterpret_cast<IMP>(twice), objc::signature<double, id, SEL, double>().c_str());
    objc_registerClassPair(base);
    Class derived = makeClass("QxTestDerived", base);
    class_addMethod(derived, sel_registerName("answer"), reinterpret_cast<IMP>(derivedAnswer), "i@:");
    objc_registerClassPair(derived);

    id obj = objc::msg<id>(derived, "new");
    // The override adds 1 to the 42 its superclass returns.
    EXPECT_EQ(objc::msg<int>(obj, "answer"), 43);
    EXPECT_EQ(objc::msg<double>(obj, "twice:", 1.5), 3.0);
    EXPECT_TRUE(objc::msg<BOOL>(obj, "respondsToSelector:", sel_registerName("twice:")));
    // The method returns int, encoded "i", so asking for a long throws instead of misreading the
    // result.
    EXPECT_THROW(objc::msg<long>(obj, "answer"), NSException);
    // The literal 1 is an int, and it is not converted to the double the method takes.
    EXPECT_THROW(objc::msg<double>(obj, "twice:", 1), NSException);
    try {
        objc::msg<void>(obj, "missing");
        FAIL();
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "NSInvalidArgumentException");
        EXPECT_EQ(e.reason(), "-[QxTestDerived missing]: unrecognized selector sent to instance");
    }
    EXPECT_EQ(objc::msg<int>(nullptr, sel_registerName("answer")), 0);
    objc_release(obj);
    objc_disposeClassPair(derived);
    objc_disposeClassPair(base);
}

TEST(ObjCRuntime, IvarsAreLaidOutAfterTheHeaderWithTheirAlignment) {
    Class cls = makeClass("QxTestIvars", NSObjectClass());
    // The alignment is given as a power of two: 0 means 1 byte and 3 means 8. After a header of 8
    // bytes, say, flag would sit at 8 and value would skip to 16.
    ASSERT_TRUE(class_addIvar(cls, "flag", 1, 0, "c"));
    ASSERT_TRUE(class_addIvar(cls, "value", 8, 3, "d"));
    EXPECT_FALSE(class_addIvar(cls, "flag", 1, 0, "c"));
    objc_registerClassPair(cls);
    // Registration fixes the instance layout, so a late ivar is refused.
    EXPECT_FALSE(class_addIvar(cls, "late", 4, 2, "i"));
    Ivar flag = class_getInstanceVariable(cls, "flag");
    Ivar value = class_getInstanceVariable(cls, "value");
    ASSERT_TRUE(flag && value);
    EXPECT_EQ(ivar_getOffset(flag), std::ptrdiff_t(sizeof(objc_object)));
    EXPECT_EQ(ivar_getOffset(value) % 8, 0);
    EXPECT_GE(class_getInstanceSize(cls), std::size_t(ivar_getOffset(value) + 8));
    EXPECT_EQ(class_getInstanceVariable(cls, "none"), nullptr);
    objc_disposeClassPair(cls);
}

TEST(ObjCRuntime, ReleaseRunsTheDeallocChainAndPoolsReleaseOnPop) {
    std::vector<std::string> log;
    journal = &log;
    Class cls = makeClass("QxTestDealloc", NSObjectClass());
    class_addMethod(cls, sel_registerName("dealloc"), reinterpret_cast<IMP>(noteDealloc), "v@:");
    objc_registerClassPair(cls);
    id obj = objc::msg<id>(cls, "new");
    objc_retain(obj);
    EXPECT_EQ(objc_retainCount(obj), 2);
    {
        objc::AutoreleasePool pool;
        // Autorelease leaves the count at 2 for now and the release below brings it to 1, so the
        // object outlives the log check and dies when the pool's scope ends.
        objc_autorelease(obj);
        objc_release(obj);
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log, std::vector<std::string>{"QxTestDealloc"});
    objc_disposeClassPair(cls);
    // The log is about to go out of scope, so the pointer must not keep its address.
    journal = nullptr;
}

TEST(ObjCRuntime, ProtocolsAreSharedByNameAndConformanceIsInherited) {
    Protocol* p = objc_allocateProtocol("QxTestProtocol");
    ASSERT_NE(p, nullptr);
    objc_registerProtocol(p);
    EXPECT_EQ(objc_getProtocol("QxTestProtocol"), p);
    EXPECT_EQ(objc_allocateProtocol("QxTestProtocol"), nullptr);
    Class base = makeClass("QxTestConforming", NSObjectClass());
    EXPECT_TRUE(class_addProtocol(base, p));
    objc_registerClassPair(base);
    Class derived = makeClass("QxTestConformingChild", base);
    // The child adds no protocol itself; its conformance is found through its superclass.
    objc_registerClassPair(derived);
    EXPECT_TRUE(class_conformsToProtocol(derived, p));
    Protocol own; // a record laid out by hand, matched by name
    own.name = "QxTestProtocol";
    EXPECT_TRUE(class_conformsToProtocol(derived, &own));
    EXPECT_FALSE(class_conformsToProtocol(NSObjectClass(), p));
    objc_disposeClassPair(derived);
    objc_disposeClassPair(base);
}

TEST(ObjCRuntime, EncodingsFollowTheRuntimeCodes) {
    EXPECT_EQ((objc::signature<void, id, SEL>()), "v@:");
    // Read in order: BOOL c, id @, SEL :, const char* r*, void* ^v, Class # and unsigned long Q,
    // the 64-bit unsigned code.
    EXPECT_EQ((objc::signature<BOOL, id, SEL, const char*, void*, Class, unsigned long>()), "c@:r*^v#Q");
    // Sizes and offsets are ignored in the comparison, but a missing argument, as below, still
    // counts as a difference.
    EXPECT_TRUE(objc::sameEncoding("v24@0:8@16", "v@:@"));
    EXPECT_FALSE(objc::sameEncoding("v@:", "v@:@"));
}
