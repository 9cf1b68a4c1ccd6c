// Drag and drop with other X programs on a private X display, the other
// program being the test's own Xlib client on a connection of its own.
// Files dropped from it arrive whole also when their list is larger than
// one request holds and comes in pieces (INCR); a program that stops
// sending its pieces gets its drop refused, without a hang. Skipped
// without Xvfb.
#include "platform/appkit/AppKit.h"
#include "platform/appkit/appkit_impl.h"
#include "platform/appkit/driver.h"
#include "platform/appkit/x11.h"
#include "platform/corefoundation/CFArray.h"
#include "platform/corefoundation/CFString.h"
#include "platform/pasteboard/dragging.h"
#include "platform/pasteboard/pasteboard.h"
#include "platform/pasteboard/pasteboardx11.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Xlib last: its macros would rename the toolkit's words.
#include "tests/support/xdndsource.h"
#include "tests/support/xuser.h"
#include <X11/Xatom.h>

#if __has_include(<X11/Xlib.h>)

namespace {

constexpr double patience = qxtest::Patience;

class XdndWithOtherProgramsOnX11 : public testing::Test {
protected:
    static void SetUpTestSuite() { server = new qxtest::PrivateXServer; }
    static void TearDownTestSuite() {
        appkit::x11::disconnect();
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!server->running()) GTEST_SKIP() << server->problem();
        ASSERT_TRUE(appkit::x11::connect(server->name()));
    }
    void TearDown() override {
        if (window) {
            objc::msg<void>(window, "close");
            objc_release(window);
        }
    }
    // A titled window of ours with `view` as its content, shown.
    void open(id view, NSRect frame) {
        window = objc::msg<id>(class_createInstance(NSWindowClass(), 0), "initWithContentRect:styleMask:backing:defer:",
                               frame, NSUInteger(NSWindowStyleMaskTitled), NSUInteger(NSBackingStoreBuffered), BOOL(NO));
        objc::msg<void>(window, "setReleasedWhenClosed:", BOOL(NO));
        objc::msg<void>(window, "setContentView:", view);
        objc_release(view);
        objc::msg<void>(window, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
        ASSERT_TRUE(loop.runUntil([&] { return appkit::x11::shown(window); }, patience));
        windowX = appkit::x11::windowId(window);
    }

    static inline qxtest::PrivateXServer* server = nullptr;
    appkit::Driver loop;
    id window = nullptr;
    unsigned long windowX = 0;
};

std::vector<std::string> pathsOfPlist(CFDataRef data) {
    std::vector<std::string> out;
    if (!data) return out;
    CFPropertyListRef plist = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
    if (!plist) return out;
    if (CFGetTypeID(plist) == CFArrayGetTypeID())
        for (CFIndex i = 0; i < CFArrayGetCount(static_cast<CFArrayRef>(plist)); ++i) {
            auto s = static_cast<CFStringRef>(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(plist), i));
            char buf[4096] = {};
            if (CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8)) out.emplace_back(buf);
        }
    CFRelease(plist);
    return out;
}

// ---- files dropped from another program

// The files a drop on the view brought, once one came.
std::optional<std::vector<std::string>>& droppedFiles() {
    static std::optional<std::vector<std::string>> files;
    return files;
}

Class fileDropViewClass() {
    static Class cls = [] {
        Class c = objc_allocateClassPair(NSViewClass(), "QXTestXdndFileDropView", 0);
        appkit::addMethod(c, "draggingEntered:", +[](id, SEL, id) -> NSUInteger { return NSDragOperationCopy; });
        appkit::addMethod(c, "performDragOperation:", +[](id, SEL, id info) -> BOOL {
            id pb = objc::msg<id>(info, "draggingPasteboard");
            auto data = reinterpret_cast<CFDataRef>(
                objc::msg<id>(pb, "dataForType:", CFBridgingId(NSFilenamesPboardType)));
            droppedFiles() = pathsOfPlist(data);
            return YES;
        });
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

// As many paths as make a file list of at least `bytes`, with long names
// that differ all along, so a piece lost, doubled or out of order shows.
std::vector<std::string> manyPaths(std::size_t bytes) {
    std::vector<std::string> paths;
    for (std::size_t total = 0; total < bytes;) {
        paths.push_back("/tmp/quillo drop/a kit of many sounds " + std::to_string(paths.size()) + "/snare hit " +
                        std::to_string(paths.size() * 7) + ".wav");
        total += paths.back().size() + 12;
    }
    return paths;
}

std::string uriList(std::vector<std::string> const& paths) {
    auto const bytes = pasteboard::x11::targetData("NSFilenamesPboardType", pasteboard::x11::fileListOfPaths(paths));
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(XdndWithOtherProgramsOnX11, AFileListThatComesInPiecesArrivesWhole) {
    id view = objc::msg<id>(class_createInstance(fileDropViewClass(), 0), "initWithFrame:", NSMakeRect(0, 0, 320, 240));
    void const* types[] = {CFSTR("NSFilenamesPboardType")};
    CFArrayRef list = CFArrayCreate(nullptr, types, 1, &kCFTypeArrayCallBacks);
    objc::msg<void>(view, "registerForDraggedTypes:", list);
    CFRelease(list);
    open(view, NSMakeRect(200, 300, 320, 240));

    struct Case {
        char const* what;
        std::size_t listBytes;
        std::size_t piece; // the other program's pieces; none: one property
        std::size_t stopAfter; // pieces sent before it hangs
        bool taken;
    } const cases[] = {
        {"a few files in one property", 200, std::size_t(-1), std::size_t(-1), true},
        {"thousands of files over 256 KiB, in pieces", 300 << 10, 64 << 10, std::size_t(-1), true},
        {"large pieces", 600 << 10, 200 << 10, std::size_t(-1), true},
        {"a program that stops after its first piece", 300 << 10, 64 << 10, 1, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        droppedFiles().reset();
        std::vector<std::string> const paths = manyPaths(c.listBytes);
        std::string const uris = uriList(paths);
        ASSERT_GE(uris.size(), c.listBytes);
        qxtest::XdndSource source(server->name(), {"text/uri-list", "text/plain"}, uris);
        ASSERT_TRUE(source.ok());
        source.inPieces(c.piece, c.stopAfter);
        auto turn = [&](auto const& done) {
            return qxtest::waitFor(
                [&] {
                    loop.run(0.01);
                    source.pump();
                    return done();
                },
                patience);
        };
        source.enter(Window(windowX));
        source.position(Window(windowX), 60, 40);
        ASSERT_TRUE(turn([&] { return source.status().has_value(); })) << "no status came";
        EXPECT_EQ(*source.status(), c.taken);
        if (c.piece != std::size_t(-1)) EXPECT_GT(source.piecesSent(), 0u) << "the list did not come in pieces";
        source.drop(Window(windowX));
        ASSERT_TRUE(turn([&] { return source.finished().has_value(); })) << "the drop was never finished";
        EXPECT_EQ(*source.finished(), c.taken);
        loop.run(0.05);
        if (!c.taken) {
            EXPECT_FALSE(droppedFiles().has_value()) << "the view took a drop whose files never all came";
            continue;
        }
        ASSERT_TRUE(droppedFiles().has_value()) << "the view saw no drop";
        EXPECT_EQ(droppedFiles()->size(), paths.size());
        EXPECT_TRUE(*droppedFiles() == paths) << "the files that arrived are not those dragged";
    }
}

} // namespace

#endif
