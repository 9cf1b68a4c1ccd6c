/*
 * Checks pasteboards, promised data, pasteboard items, file lists from X and drag sessions,
 * largely by sending Objective-C messages to the classes under test. Two helper classes are
 * registered at run time: a writer whose answers supply the data, and a drag source that records
 * how sessions end. A write goes through writeOne to the writer's methods, and the result comes
 * back as strings through bytesOf and typesOf. The counter asked and the list endings are globals
 * filled by those callbacks, so a test must reset them before it counts. Some helpers autorelease
 * what they make and need a pool open in the caller.
 */
#include "platform/pasteboard/dragging.h"
#include "platform/pasteboard/pasteboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace pasteboard_test {

// The caller owns the string, by the Create rule, and must CFRelease it.
CFStringRef str(char const* s) { return CFStringCreateWithCString(nullptr, s, kCFStringEncodingUTF8); }

std::string bytesOf(id data) {
    // A nil result gets a text of its own so that a comparison can tell it from data of length
    // zero.
    if (!data) return "<nil>";
    auto d = reinterpret_cast<CFDataRef>(data);
    return std::string(reinterpret_cast<char const*>(CFDataGetBytePtr(d)), std::size_t(CFDataGetLength(d)));
}

std::vector<std::string> typesOf(id array) {
    std::vector<std::string> out;
    // Nil and an empty array both come out as an empty vector, so a test that cares about the
    // difference must compare the array with nullptr first.
    if (!array) return out;
    auto a = reinterpret_cast<CFArrayRef>(array);
    for (CFIndex i = 0; i < CFArrayGetCount(a); ++i) {
        char buf[256];
        CFStringGetCString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(a, i)), buf, sizeof buf, kCFStringEncodingUTF8);
        out.push_back(buf);
    }
    return out;
}

// A writer that promises "t.promised" and gives "t.now" at once; counts asks.
int asked = 0;
// The order here is the order in which the types are expected back from the pasteboard. The array
// is created with one reference, which the autorelease hands to the pool.
id writerTypes(id, SEL, id) {
    CFStringRef a[] = {CFSTR("t.now"), CFSTR("t.promised"), CFSTR("t.string")};
    return objc_autorelease(CFBridgingId(CFArrayCreate(nullptr, reinterpret_cast<void const**>(a), 3, &kCFTypeArrayCallBacks)));
}
NSUInteger writerOptions(id, SEL, id type, id) {
    // Only t.now is given at once. t.string is promised just like t.promised, so writing asks for
    // one type out of three.
    return CFEqual(reinterpret_cast<CFTypeRef>(type), CFSTR("t.now")) ? NSUInteger(0) : NSUInteger(NSPasteboardWritingPromised);
}
id writerPlist(id, SEL, id type) {
    ++asked;
    // This answer is a string, not data, yet the test reads it back through dataForType: as the
    // bytes "as text". It covers the conversion that the other two types don't need.
    if (CFEqual(reinterpret_cast<CFTypeRef>(type), CFSTR("t.string"))) return CFBridgingId(CFSTR("as text"));
    char const* text = CFEqual(reinterpret_cast<CFTypeRef>(type), CFSTR("t.now")) ? "now" : "later";
    return objc_autorelease(CFBridgingId(CFDataCreate(nullptr, reinterpret_cast<UInt8 const*>(text), CFIndex(std::strlen(text)))));
}

Class writerClass() {
    // The static runs the lambda once. The runtime refuses a second class of the same name, so a
    // later objc_allocateClassPair would return Nil.
    static Class const cls = [] {
        Class c = objc_allocateClassPair(NSObjectClass(), "PasteboardTestWriter", 0);
        class_addMethod(c, sel_registerName("writableTypesForPasteboard:"), reinterpret_cast<IMP>(writerTypes),
                        objc::signature<id, id, SEL, id>().c_str());
        class_addMethod(c, sel_registerName("writingOptionsForType:pasteboard:"), reinterpret_cast<IMP>(writerOptions),
                        objc::signature<NSUInteger, id, SEL, id, id>().c_str());
        class_addMethod(c, sel_registerName("pasteboardPropertyListForType:"), reinterpret_cast<IMP>(writerPlist),
                        objc::signature<id, id, SEL, id>().c_str());
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

// Replaces the pasteboard's contents with one writer and returns pb when writeObjects: accepts it,
// else nullptr, which the tests use as a truth value.
id writeOne(id pb, id writer) {
    CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(a, writer);
    objc::msg<NSInteger>(pb, "clearContents");
    BOOL const ok = objc::msg<BOOL>(pb, "writeObjects:", CFBridgingId(a));
    // The array retains the writer, so it has to go before a test can look at the writer's retain
    // count.
    CFRelease(a);
    return ok ? pb : nullptr;
}

} // namespace pasteboard_test

using namespace pasteboard_test;

TEST(PasteboardStandIn, NamedPasteboardsAreOnePerName) {
    objc::AutoreleasePool pool;
    CFStringRef name = str("test named");
    id a = objc::msg<id>(NSPasteboardClass(), "pasteboardWithName:", CFBridgingId(name));
    id b = objc::msg<id>(NSPasteboardClass(), "pasteboardWithName:", CFBridgingId(name));
    // Both lookups are done, so the pasteboards compared below must not depend on the caller's
    // name string staying alive.
    CFRelease(name);
    EXPECT_EQ(a, b);
    EXPECT_NE(objc::msg<id>(NSPasteboardClass(), "pasteboardWithUniqueName"),
              objc::msg<id>(NSPasteboardClass(), "pasteboardWithUniqueName"));
    // types is nil before the first clearContents and an empty array after it. typesOf would hide
    // that change, hence the direct comparisons with nullptr.
    EXPECT_EQ(objc::msg<id>(a, "types"), nullptr); // never written
    objc::msg<NSInteger>(a, "clearContents");
    ASSERT_NE(objc::msg<id>(a, "types"), nullptr);
    EXPECT_TRUE(typesOf(objc::msg<id>(a, "types")).empty());
}

TEST(PasteboardStandIn, PromisedDataIsAskedForOnceWhenRead) {
    objc::AutoreleasePool pool;
    id pb = objc::msg<id>(NSPasteboardClass(), "pasteboardWithUniqueName");
    id writer = objc_autorelease(objc::msg<id>(writerClass(), "new"));
    // The counter is global and may hold the asks of an earlier write.
    asked = 0;
    ASSERT_TRUE(writeOne(pb, writer));
    EXPECT_EQ(asked, 1); // only the data given at once
    EXPECT_EQ(typesOf(objc::msg<id>(pb, "types")), (std::vector<std::string>{"t.now", "t.promised", "t.string"}));
    EXPECT_EQ(bytesOf(objc::msg<id>(pb, "dataForType:", CFBridgingId(CFSTR("t.promised")))), "later");
    EXPECT_EQ(bytesOf(objc::msg<id>(pb, "dataForType:", CFBridgingId(CFSTR("t.promised")))), "later");
    // One ask came from the write and one from the first read of t.promised. The second read got
    // the same bytes without asking, so the data was kept.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(bytesOf(objc::msg<id>(pb, "dataForType:", CFBridgingId(CFSTR("t.string")))), "as text");
    EXPECT_EQ(bytesOf(objc::msg<id>(pb, "dataForType:", CFBridgingId(CFSTR("t.none")))), "<nil>");
    NSInteger const before = objc::msg<NSInteger>(pb, "changeCount");
    objc::msg<NSInteger>(pb, "clearContents");
    EXPECT_GT(objc::msg<NSInteger>(pb, "changeCount"), before);
    // The one reference left is from new, whose release waits in the pool until the test ends. One
    // more retain held by the pasteboard would make it 2.
    EXPECT_EQ(objc_retainCount(writer), 1); // the pasteboard let go of it
}

TEST(PasteboardStandIn, ObjectsThatCannotWriteAreRefused) {
    objc::AutoreleasePool pool;
    id pb = objc::msg<id>(NSPasteboardClass(), "pasteboardWithUniqueName");
    id plain = objc_autorelease(objc::msg<id>(NSObjectClass(), "new"));
    EXPECT_FALSE(writeOne(pb, plain));
    // The cast passes the null as an object pointer instead of a nullptr_t, matching the argument
    // the method takes.
    EXPECT_FALSE(objc::msg<BOOL>(pb, "writeObjects:", id(nullptr)));
}

TEST(PasteboardStandIn, ItemsHoldDataPerType) {
    objc::AutoreleasePool pool;
    id item = objc_autorelease(objc::msg<id>(NSPasteboardItemClass(), "new"));
    CFDataRef d = CFDataCreate(nullptr, reinterpret_cast<UInt8 const*>("xy"), 2);
    EXPECT_TRUE(objc::msg<BOOL>(item, "setData:forType:", CFBridgingId(d), CFBridgingId(CFSTR("t.a"))));
    // The test gives up its reference before the item is written, so the "xy" read below relies on
    // what the item holds itself.
    CFRelease(d);
    EXPECT_EQ(typesOf(objc::msg<id>(item, "types")), std::vector<std::string>{"t.a"});
    id pb = objc::msg<id>(NSPasteboardClass(), "pasteboardWithUniqueName");
    ASSERT_TRUE(writeOne(pb, item));
    EXPECT_EQ(bytesOf(objc::msg<id>(pb, "dataForType:", CFBridgingId(CFSTR("t.a")))), "xy");
    EXPECT_EQ(CFArrayGetCount(reinterpret_cast<CFArrayRef>(objc::msg<id>(pb, "pasteboardItems"))), 1);
}

#include "platform/pasteboard/pasteboardx11.h"

#include <unistd.h>

namespace pasteboard_test {

// Builds the bytes from the iterators, so NULs inside the text reach the parser.
std::vector<std::string> uriListPaths(std::string const& text) {
    return pasteboard::x11::pathsOfUriList(pasteboard::x11::Bytes(text.begin(), text.end()));
}

std::string thisHost() {
    // The zeroed buffer and the length of one less keep a NUL at the end even if the host name
    // fills the space.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

} // namespace pasteboard_test

// What other programs' drags and copies hold as a file list: each line's
// path, decoded, when it names a file of this machine; a line that names
// none (a NUL in its path, another machine's file) gives no path, and a
// NUL some programs end the list with ends it.
TEST(PasteboardStandIn, AUriListGivesThePathsOfThisMachinesFiles) {
    // An empty target list for the file name type is taken as the sign that X support was not
    // built in.
    if (!pasteboard::x11::targetsOfType("NSFilenamesPboardType").size()) GTEST_SKIP() << "built without X support";
    struct Case {
        std::string text;
        std::vector<std::string> paths;
    };
    // The lengths 18 and 20 count the closing NUL; without them the string constructor would stop
    // before it. A raw NUL ends the list, whereas %00 decodes to a NUL inside a path and drops
    // just that line, so b.wav after it is still found.
    const Case cases[] = {
        {"file:///tmp/a%20b.wav\r\nfile:///tmp/c.wav\r\n", {"/tmp/a b.wav", "/tmp/c.wav"}},
        {"# a comment\nfile:///tmp/a.wav\n", {"/tmp/a.wav"}},
        {"file://localhost/tmp/a.wav\r\n", {"/tmp/a.wav"}},
        {"file://" + thisHost() + "/tmp/a.wav\r\n", {"/tmp/a.wav"}},
        {"file:///tmp/%C3%A9.wav", {"/tmp/\xC3\xA9.wav"}},
        {std::string("file:///tmp/a.wav\0", 18), {"/tmp/a.wav"}},
        {std::string("file:///tmp/a.wav\r\n\0", 20), {"/tmp/a.wav"}},
        {"file:///tmp/a.wav%00.txt\r\nfile:///tmp/b.wav\r\n", {"/tmp/b.wav"}},
        {"file://elsewhere.invalid/tmp/a.wav\r\nfile:///tmp/b.wav\r\n", {"/tmp/b.wav"}},
        {"file://localhost\r\nhttp://example.org/a.wav\r\n", {}},
    };
    for (auto const& c : cases) EXPECT_EQ(uriListPaths(c.text), c.paths) << c.text;
}

namespace pasteboard_test {

// A drag source that counts how its sessions ended.
std::vector<NSUInteger> endings;
Class dragSourceClass() {
    static Class const cls = [] {
        // The unary plus on the lambdas below turns them into plain function pointers, which can
        // then be cast to IMP.
        Class c = objc_allocateClassPair(NSObjectClass(), "PasteboardTestDragSource", 0);
        class_addMethod(c, sel_registerName("draggingSession:sourceOperationMaskForDraggingContext:"),
                        reinterpret_cast<IMP>(+[](id, SEL, id, NSInteger) -> NSUInteger { return NSDragOperationCopy; }),
                        objc::signature<NSUInteger, id, SEL, id, NSInteger>().c_str());
        class_addMethod(c, sel_registerName("draggingSession:endedAtPoint:operation:"),
                        reinterpret_cast<IMP>(+[](id, SEL, id, CGPoint, NSUInteger op) { endings.push_back(op); }),
                        objc::signature<void, id, SEL, id, CGPoint, NSUInteger>().c_str());
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

// Starts a drag of one item from source and returns the session. Called from inside a
// destination's callback, it replaces the session that is making the call.
dragging::DraggingSession& beginDrag(id source) {
    id writer = objc_autorelease(objc::msg<id>(writerClass(), "new"));
    id item = objc_autorelease(objc::msg<id>(objc::msg<id>(NSDraggingItemClass(), "alloc"), "initWithPasteboardWriter:", writer));
    void const* one[] = {item};
    CFArrayRef items = CFArrayCreate(nullptr, one, 1, &kCFTypeArrayCallBacks);
    dragging::DraggingSession& s =
        dragging::DraggingSession::begin(nullptr, CFBridgingId(items), dragging::MouseEvent{dragging::LeftMouseDragged, {0, 0}}, source);
    // The session has to keep what it needs of the items, since the array goes away before the
    // drag moves.
    CFRelease(items);
    return s;
}

// A destination that takes copies and, at a chosen moment, does what the
// drop's handler may do while it asks a question: a new drag begins (one
// of another program over the question's window), or the running one is
// cancelled.
struct ReplacingDestination : dragging::DraggingDestination {
    enum class When { Entered, Dropped } when = When::Dropped;
    bool cancelInstead = false;
    id nextSource = nullptr;
    // Runs the chosen interruption from within the session's own call to the destination, so when
    // act returns the session that called is already over.
    void act(When now) {
        if (now != when) return;
        if (cancelInstead) dragging::DraggingSession::current()->cancel();
        else beginDrag(nextSource);
    }
    NSUInteger draggingEntered(dragging::DraggingInfo const&) override {
        act(When::Entered);
        return NSDragOperationCopy;
    }
    NSUInteger draggingUpdated(dragging::DraggingInfo const&) override { return NSDragOperationCopy; }
    void draggingExited(dragging::DraggingInfo const&) override {}
    BOOL performDragOperation(dragging::DraggingInfo const&) override {
        act(When::Dropped);
        // YES is returned even after the session was ended in act, so the test can see that drop()
        // does not report this answer as a completed copy.
        return YES;
    }
};

} // namespace pasteboard_test

// A session that ends while its destination hears of it (cancelled, or
// replaced by a new drag, inside its drop or its entering) is over: its
// source hears of its end once, without an operation, and the new drag
// runs on.
TEST(PasteboardStandIn, ADragEndedWhileItsDestinationHearsOfItIsOverOnce) {
    using When = ReplacingDestination::When;
    struct Case {
        char const* what;
        When when;
        bool cancel;
    } const cases[] = {
        {"a new drag during the drop", When::Dropped, false},
        {"a cancel during the drop", When::Dropped, true},
        {"a new drag as it enters", When::Entered, false},
        {"a cancel as it enters", When::Entered, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A pool for each case keeps both sources alive until the case is done; the destination
        // holds the second one just as a bare pointer.
        objc::AutoreleasePool pool;
        id first = objc_autorelease(objc::msg<id>(dragSourceClass(), "new"));
        id second = objc_autorelease(objc::msg<id>(dragSourceClass(), "new"));
        ReplacingDestination destination;
        destination.when = c.when;
        destination.cancelInstead = c.cancel;
        destination.nextSource = second;
        endings.clear();
        dragging::DraggingSession& s = beginDrag(first);
        s.moveTo(&destination, {5, 5});
        // In the Entered cases the session has ended inside moveTo, so s must not be used any
        // more.
        if (c.when == When::Dropped) {
            ASSERT_EQ(dragging::DraggingSession::current(), &s);
            EXPECT_EQ(s.drop(), NSUInteger(NSDragOperationNone));
        }
        // Exactly one entry: the first source heard once, and a replacing drag is still running
        // and has added nothing.
        EXPECT_EQ(endings, std::vector<NSUInteger>{NSDragOperationNone});
        if (c.cancel) {
            EXPECT_EQ(dragging::DraggingSession::current(), nullptr);
            continue;
        }
        dragging::DraggingSession* next = dragging::DraggingSession::current();
        ASSERT_NE(next, nullptr);
        // Only the first drag's destination acts; this one just takes it.
        ReplacingDestination plain;
        // Entered is 0 and Dropped is 1, so -1 equals neither and act returns at once.
        plain.when = static_cast<When>(-1);
        next->moveTo(&plain, {6, 6});
        EXPECT_EQ(next->drop(), NSUInteger(NSDragOperationCopy));
        // The second drag ends as a normal copy and adds its own entry, while the first source is
        // not told again.
        EXPECT_EQ(endings, (std::vector<NSUInteger>{NSDragOperationNone, NSDragOperationCopy}));
        EXPECT_EQ(dragging::DraggingSession::current(), nullptr);
    }
}
