// Drag and drop with other X programs on a private X display, the other
// program being the test's own Xlib client on a connection of its own.
// Files dropped from it arrive whole also when their list is larger than
// one request holds and comes in pieces (INCR); a program that stops
// sending its pieces gets its drop refused, without a hang. A drag out of
// our window lists every target it can give (the file list and its paths
// as text, text as UTF-8 and Latin-1) in its type list and in its answer
// to TARGETS, and each of them converts. Skipped without Xvfb (and, for
// the drag out, xdotool).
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
#include "tests/ui/x11/displaysuite.h"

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

// Upper bound of each wait here, both on our own loop and on the other program. A wait that
// reaches it gives false, so a lost message fails the test instead of hanging it.
constexpr double patience = qxtest::Patience;

// Gives each test one window of ours on the private display. A test calls open() once, then uses
// windowX to address that window from a second X connection and turns `loop` so that our side
// handles what arrives.
class XdndWithOtherProgramsOnX11 : public x11suite::OnPrivateDisplay {
protected:
    void SetUp() override {
        if (!server->running()) GTEST_SKIP() << server->problem();
        ASSERT_TRUE(appkit::x11::connect(server->name()));
    }
    void TearDown() override {
        // A test that was skipped, or that failed before open(), has no window to close.
        if (window) {
            objc::msg<void>(window, "close");
            objc_release(window);
        }
    }
    // A titled window of ours with `view` as its content, shown.
    void open(id view, NSRect frame) {
        // Takes over the caller's reference to `view`: the window keeps its content view, so the
        // reference is released here and the view lives as long as the window does.
        window = objc::msg<id>(class_createInstance(NSWindowClass(), 0), "initWithContentRect:styleMask:backing:defer:",
                               frame, NSUInteger(NSWindowStyleMaskTitled), NSUInteger(NSBackingStoreBuffered), BOOL(NO));
        // Closing must not release the window by itself, since TearDown closes it and then gives
        // up the reference it holds.
        objc::msg<void>(window, "setReleasedWhenClosed:", BOOL(NO));
        objc::msg<void>(window, "setContentView:", view);
        objc_release(view);
        objc::msg<void>(window, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
        // Showing takes turns of the loop. The X id is read only after the window is shown, as the
        // tests send messages and aim the pointer at it.
        ASSERT_TRUE(loop.runUntil([&] { return appkit::x11::shown(window); }, patience));
        windowX = appkit::x11::windowId(window);
    }

    appkit::Driver loop;
    id window = nullptr;
    unsigned long windowX = 0;
};

// Reads a property list holding an array of strings as UTF-8 paths. Null data, bytes that do not
// parse and a list that is not an array all give an empty vector. A path that does not fit in 4096
// bytes with its terminator is left out, so it would show as a wrong count.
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
    // Empty until performDragOperation: runs, which keeps "no drop came" apart from "a drop came
    // with no files". It is static because the view's methods are plain function pointers and can
    // capture nothing. The test resets it before each case.
    static std::optional<std::vector<std::string>> files;
    return files;
}

Class fileDropViewClass() {
    // The static initialiser runs once, so the class name is registered a single time however many
    // tests or cases ask for the class.
    static Class cls = [] {
        Class c = objc_allocateClassPair(NSViewClass(), "QXTestXdndFileDropView", 0);
        // Accepts each drag that the toolkit reports to the view. A refusal seen by the source
        // therefore comes from the toolkit and not from this view.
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
    // The 12 added per path stands for what a URI list adds, and it is a low estimate. For 200
    // bytes, paths 0 and 1 have 55 bytes and count 67 each, path 2 has 56 and counts 68, and the
    // sum of 202 ends the loop with three paths. The number of the path stands in the name twice,
    // once times 7, so no two paths are equal.
    for (std::size_t total = 0; total < bytes;) {
        paths.push_back("/tmp/quillo drop/a kit of many sounds " + std::to_string(paths.size()) + "/snare hit " +
                        std::to_string(paths.size() * 7) + ".wav");
        total += paths.back().size() + 12;
    }
    return paths;
}

// Builds the list with the toolkit's own conversion, so this direction tests the transfer and not
// the spelling of URIs. The drag out test checks the spelling against strings written by hand.
std::string uriList(std::vector<std::string> const& paths) {
    auto const bytes = pasteboard::x11::targetData("NSFilenamesPboardType", pasteboard::x11::fileListOfPaths(paths));
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(XdndWithOtherProgramsOnX11, AFileListThatComesInPiecesArrivesWhole) {
    id view = objc::msg<id>(class_createInstance(fileDropViewClass(), 0), "initWithFrame:", NSMakeRect(0, 0, 320, 240));
    void const* types[] = {CFSTR("NSFilenamesPboardType")};
    // The array retains its strings and is released after registering, as the view is done with
    // this reference by then.
    CFArrayRef list = CFArrayCreate(nullptr, types, 1, &kCFTypeArrayCallBacks);
    objc::msg<void>(view, "registerForDraggedTypes:", list);
    CFRelease(list);
    open(view, NSMakeRect(200, 300, 320, 240));

    // A value of size_t(-1) means no limit: as `piece` it puts the whole list in one property, as
    // `stopAfter` it lets the program send all its pieces. `taken` is the answer expected both in
    // the status and in the finished message.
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
        // Guards the estimate in manyPaths: a list shorter than asked could fit in one request,
        // and the case would pass without testing pieces.
        ASSERT_GE(uris.size(), c.listBytes);
        qxtest::XdndSource source(server->name(), {"text/uri-list", "text/plain"}, uris);
        ASSERT_TRUE(source.ok());
        // With a list of at least 300 KiB and pieces of 64 KiB, at least five pieces are needed,
        // so stopping after one leaves most of the list unsent.
        source.inPieces(c.piece, c.stopAfter);
        // Turns both sides on this one thread, ours for a short while and then the source. Our
        // side can get further pieces only if its loop returns while it waits for them, as the
        // source sends nothing until pump() is called.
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
        // The toolkit answers the position only after it has tried to fetch the list. That is why
        // a program that stops sending is refused here already, and why pieces have been sent by
        // the time the next check runs.
        EXPECT_EQ(*source.status(), c.taken);
        if (c.piece != std::size_t(-1)) EXPECT_GT(source.piecesSent(), 0u) << "the list did not come in pieces";
        // The drop is sent in the refused case too. It must still be answered, with a finished
        // message that says it was not taken.
        source.drop(Window(windowX));
        ASSERT_TRUE(turn([&] { return source.finished().has_value(); })) << "the drop was never finished";
        EXPECT_EQ(*source.finished(), c.taken);
        // A little more time for the loop, so that a drop handed to the view late would still be
        // seen by the check that none came.
        loop.run(0.05);
        if (!c.taken) {
            EXPECT_FALSE(droppedFiles().has_value()) << "the view took a drop whose files never all came";
            continue;
        }
        ASSERT_TRUE(droppedFiles().has_value()) << "the view saw no drop";
        // The count is compared first because it prints two numbers when it fails. The comparison
        // of the contents says only that they differ, as the lists can hold thousands of paths.
        EXPECT_EQ(droppedFiles()->size(), paths.size());
        EXPECT_TRUE(*droppedFiles() == paths) << "the files that arrived are not those dragged";
    }
}

// ---- a drag out to another program

// What the drag out carries: files, or text.
struct Dragged {
    std::vector<std::string> files;
    std::string text;
};
// Read by the view when the drag begins, so a case must fill it before the button is pressed.
Dragged& dragged() {
    static Dragged d;
    return d;
}
// Set by the source object when the session ends. It must be reset before each case, or the wait
// for the end would stop at once on the last case's value.
std::optional<NSUInteger>& dragEnded() {
    static std::optional<NSUInteger> op;
    return op;
}

Class outSourceClass() {
    static Class cls = [] {
        Class c = objc_allocateClassPair(NSObjectClass(), "QXTestXdndOutSource", 0);
        // Copy is the one operation offered, so a drag that ends with anything else was refused or
        // lost.
        appkit::addMethod(c, "draggingSession:sourceOperationMaskForDraggingContext:",
                          +[](id, SEL, id, NSInteger) -> NSUInteger { return NSDragOperationCopy; });
        appkit::addMethod(c, "draggingSession:endedAtPoint:operation:",
                          +[](id, SEL, id, NSPoint, NSUInteger op) { dragEnded() = op; });
        class_addProtocol(c, NSDraggingSourceProtocol());
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

// Its press-and-move drags out what `dragged` holds, as the editor's views
// put it on the pasteboard: a file list with an item per file URL, or text.
Class outViewClass() {
    static Class cls = [] {
        Class c = objc_allocateClassPair(NSViewClass(), "QXTestXdndOutView", 0);
        appkit::addMethod(c, "mouseDragged:", +[](id self, SEL, id) {
            // Each further motion with the button down calls this method again. Without the check
            // a second session would begin while the first is under way.
            if (dragging::DraggingSession::current()) return;
            objc::AutoreleasePool pool;
            CFMutableArrayRef items = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
            // Wraps one type and its bytes in a pasteboard item, and that in a dragging item. Each
            // reference is given up once the next holder has the object, so in the end the array
            // owns the dragging items.
            auto add = [&](CFStringRef type, std::string const& bytes) {
                CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<UInt8 const*>(bytes.data()), CFIndex(bytes.size()));
                id item = objc::msg<id>(class_createInstance(NSPasteboardItemClass(), 0), "init");
                objc::msg<BOOL>(item, "setData:forType:", CFBridgingId(data), CFBridgingId(type));
                CFRelease(data);
                id dragItem = objc::msg<id>(class_createInstance(NSDraggingItemClass(), 0), "initWithPasteboardWriter:", item);
                objc_release(item);
                CFArrayAppendValue(items, dragItem);
                objc_release(dragItem);
            };
            if (!dragged().files.empty()) {
                auto const list = pasteboard::x11::fileListOfPaths(dragged().files);
                add(NSFilenamesPboardType, std::string(list.begin(), list.end()));
                // The list is one item and each file adds another, so two files make three items.
                for (auto const& f : dragged().files) add(kUTTypeFileURL, "file://" + f);
            } else {
                add(NSPasteboardTypeString, dragged().text);
            }
            id source = objc_autorelease(class_createInstance(outSourceClass(), 0));
            dragging::DraggingSession::begin(self, CFBridgingId(items), *dragging::currentEvent(), source);
            CFRelease(items);
        });
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

// Another program's window that takes drops (XDND version 5) and, on the
// drop, asks for TARGETS and then for every target the source offered,
// before it says it has finished.
class Receiver {
public:
    // Opens its own connection, so the toolkit sees a separate X client. If that fails, d_ stays
    // null and ok() is false, and pump() must not be called.
    Receiver(std::string const& display, int x, int y) : d_(pasteboard::x11::openDisplay(display.c_str())) {
        if (!d_) return;
        XSetWindowAttributes a{};
        // Keeps a window manager from moving or framing the window, so it lies exactly at x, y,
        // where the test sends the pointer.
        a.override_redirect = True;
        a.background_pixel = WhitePixel(d_, DefaultScreen(d_));
        window_ = XCreateWindow(d_, DefaultRootWindow(d_), x, y, Width, Height, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        // Xlib takes format 32 values as an array of long, also where long has 64 bits. An int
        // here would be read past its end.
        long const version = 5;
        XChangeProperty(d_, window_, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char const*>(&version), 1);
        // Pieces of large data come as new values of our properties.
        XSelectInput(d_, window_, PropertyChangeMask);
        XMapRaised(d_, window_);
        // Waits until the server has handled the requests, so the window and its XdndAware
        // property exist before the drag looks for them.
        XSync(d_, False);
    }
    ~Receiver() {
        if (!d_) return;
        XDestroyWindow(d_, window_);
        XCloseDisplay(d_);
    }
    Receiver(Receiver const&) = delete;
    Receiver& operator=(Receiver const&) = delete;
    static constexpr int Width = 200, Height = 150;
    bool ok() const { return d_ != nullptr; }

    void pump() {
        // XPending does not wait, and XNextEvent is called only when an event is there. This keeps
        // pump() from blocking the thread that also runs our loop.
        while (XPending(d_)) {
            XEvent e;
            XNextEvent(d_, &e);
            // A conversion goes through all three kinds of event: the drop message leads to
            // requests, SelectionNotify brings each answer, and new property values bring the
            // pieces of large ones.
            if (e.type == ClientMessage) message(e.xclient);
            else if (e.type == SelectionNotify) arrived(e.xselection);
            else if (e.type == PropertyNotify && e.xproperty.state == PropertyNewValue) piece(e.xproperty);
        }
    }

    std::vector<std::string> inPieces; // the targets whose data came in pieces
    std::vector<std::string> listed;  // the XdndTypeList, as it entered
    bool more = false;                // the enter said there are more than three
    std::vector<std::string> entered; // the three the enter named
    std::optional<std::vector<std::string>> targets; // the answer to TARGETS
    std::map<std::string, std::optional<std::string>> data; // of each listed target
    bool finished = false;

private:
    Atom atom(char const* name) const { return XInternAtom(d_, name, False); }
    std::string name(Atom a) const {
        char* n = XGetAtomName(d_, a);
        std::string out = n ? n : "";
        if (n) XFree(n);
        return out;
    }
    // Reads a property as a list of atoms and gives their names, at most 1024 of them. It gives an
    // empty vector if the property is missing or has another type. `remove` is for our own
    // properties; the type list belongs to the source and is left in place.
    std::vector<std::string> atomsOf(Window w, Atom property, bool remove) {
        std::vector<std::string> out;
        Atom t = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* bytes = nullptr;
        if (XGetWindowProperty(d_, w, property, 0, 1024, remove ? True : False, XA_ATOM, &t, &format, &count, &after,
                               &bytes) == Success && bytes) {
            // Format 32 data comes back as longs, so it must be stepped through by long and not by
            // four bytes.
            for (unsigned long i = 0; i < count; ++i) out.push_back(name(Atom(reinterpret_cast<long*>(bytes)[i])));
            XFree(bytes);
        }
        return out;
    }
    void send(char const* type, std::vector<long> const& l) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = source_;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(window_);
        // The first of the five values is always our window, so `l` fills the next four and
        // anything beyond is dropped.
        for (std::size_t i = 0; i < l.size() && i < 4; ++i) e.xclient.data.l[i + 1] = l[i];
        XSendEvent(d_, source_, False, NoEventMask, &e);
        XFlush(d_);
    }
    void message(XClientMessageEvent const& m) {
        // Each XDND message to a target carries the source's window first. It is kept because
        // send() addresses its answers there.
        source_ = Window(m.data.l[0]);
        if (m.message_type == atom("XdndEnter")) {
            more = (m.data.l[1] & 1) != 0;
            entered.clear();
            // Unused places among the three types are zero and are skipped, so `entered` can be
            // shorter than three.
            for (int i = 2; i < 5; ++i)
                if (m.data.l[i]) entered.push_back(name(Atom(m.data.l[i])));
            listed = atomsOf(source_, atom("XdndTypeList"), false);
        } else if (m.message_type == atom("XdndPosition")) {
            // The 1 accepts the drop. The zeros are an empty rectangle, so the source is not told
            // to keep quiet while the pointer moves within an area.
            send("XdndStatus", {1, 0, 0, long(atom("XdndActionCopy"))});
        } else if (m.message_type == atom("XdndDrop")) {
            // The conversions must carry the time of the drop, so it is kept for the requests that
            // follow the answer to TARGETS.
            time_ = Time(m.data.l[2]);
            XConvertSelection(d_, atom("XdndSelection"), atom("TARGETS"), atom("QX_TARGETS"), window_, time_);
            XFlush(d_);
        }
    }
    void arrived(XSelectionEvent const& e) {
        if (e.target == atom("TARGETS")) {
            // A refused TARGETS gives an empty list, while no answer at all leaves `targets`
            // unset. The listed types are requested in both cases.
            targets = e.property ? atomsOf(window_, e.property, true) : std::vector<std::string>{};
            // Every listed target at once, each into a property of its own.
            for (std::size_t i = 0; i < listed.size(); ++i) {
                // Makes an entry without a value, so a target that was asked for and refused can
                // be told from one that was never asked for.
                data[listed[i]];
                // Six targets use QX_DATA_0 to QX_DATA_5. With one shared property, answers that
                // are under way together would overwrite each other.
                std::string const property = "QX_DATA_" + std::to_string(i);
                XConvertSelection(d_, atom("XdndSelection"), atom(listed[i].c_str()), atom(property.c_str()), window_,
                                  time_);
            }
            XFlush(d_);
        } else {
            Atom type = 0;
            std::optional<std::string> got = e.property ? take(e.property, &type) : std::nullopt;
            // INCR is an announcement and not the data, so it is not counted as an answer. piece()
            // counts the target once its last piece has come.
            if (got && type == atom("INCR")) {
                // Deleting the announcement asked for the first piece.
                gathering_[e.property] = {e.target, std::string()};
                return;
            }
            data[name(e.target)] = got;
            ++answers_;
        }
        finishOnceAllCame();
    }
    void piece(XPropertyEvent const& p) {
        auto it = gathering_.find(p.atom);
        // Answers that come whole, and the INCR announcement itself, also raise a new value event
        // before their SelectionNotify. They are not being gathered at that point and must be left
        // for arrived() to take.
        if (it == gathering_.end()) return;
        Atom type = 0;
        auto const bytes = take(p.atom, &type);
        // A type of zero means the property is gone. It must not be mistaken for the piece of no
        // length that ends a transfer, which does have a type.
        if (!bytes || type == 0) return;
        // Taking a piece deletes the property, which asks the source for the next one. An empty
        // piece says that all have come.
        if (!bytes->empty()) {
            it->second.second += *bytes;
            return;
        }
        inPieces.push_back(name(it->second.first));
        data[name(it->second.first)] = it->second.second;
        gathering_.erase(it);
        ++answers_;
        finishOnceAllCame();
    }
    // Reads and deletes one of our properties as raw bytes. The server deletes it only if the
    // request reaches its end, so the length asked for is far above any list used here; a rest
    // left behind would stall a transfer in pieces.
    std::optional<std::string> take(Atom property, Atom* type) {
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* bytes = nullptr;
        if (XGetWindowProperty(d_, window_, property, 0, 1 << 24, True, AnyPropertyType, type, &format, &count, &after,
                               &bytes) != Success)
            return std::nullopt;
        std::string out;
        if (bytes) {
            // `count` is in items, and Xlib stores each item of format 32 in a long, so the size
            // in memory is count times sizeof(long).
            out.assign(reinterpret_cast<char*>(bytes), count * (format == 32 ? sizeof(long) : 1));
            XFree(bytes);
        }
        return out;
    }
    void finishOnceAllCame() {
        // Sent once, and only after the last answer: the source may let go of its data when it
        // hears this. With six listed targets, answers_ must reach 6, refusals included.
        if (targets && answers_ == listed.size() && !finished) {
            send("XdndFinished", {1, long(atom("XdndActionCopy"))});
            finished = true;
        }
    }

    Display* d_ = nullptr;
    Window window_ = 0;
    Window source_ = 0;
    Time time_ = CurrentTime;
    std::size_t answers_ = 0;
    std::map<Atom, std::pair<Atom, std::string>> gathering_; // property: target, what came of it
};

// The pointer to a root point, once the drag has taken it in. False when
// it did not in time.
bool dragTo(qxtest::XUser& u, int x, int y) {
    u.move(x, y);
    double const height = appkit::screenFrame().size.height;
    return qxtest::waitFor([&] {
        NSPoint p{};
        return qxtest::XUser::onMainLoop([&] { p = objc::msg<NSPoint>(NSEventClass(), "mouseLocation"); }) &&
               p.x == x && p.y == height - y;
    });
}

TEST_F(XdndWithOtherProgramsOnX11, ADragOutListsEveryTargetItCanGiveAndEachConverts) {
    if (!qxtest::onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    open(objc::msg<id>(class_createInstance(outViewClass(), 0), "initWithFrame:", NSMakeRect(0, 0, 300, 200)),
         NSMakeRect(100, 500, 300, 200));
    // Names a Latin-1 reader can take, and one it cannot.
    std::string const wave = "/tmp/quillo out/caf\xC3\xA9 loop.wav", other = "/tmp/quillo out/\xE2\x99\xAA two.wav";
    std::string const uris = "file:///tmp/quillo%20out/caf%C3%A9%20loop.wav\r\nfile:///tmp/quillo%20out/%E2%99%AA%20two.wav\r\n";
    std::string const paths = wave + "\n" + other + "\n";
    std::string const latinPaths = "/tmp/quillo out/caf\xE9 loop.wav\n/tmp/quillo out/? two.wav\n";
    std::vector<std::string> const textTargets{"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"};
    std::vector<std::string> fileTargets = textTargets;
    fileTargets.insert(fileTargets.begin(), "text/uri-list");
    // Thousands of files: more than one request holds, as every target.
    std::vector<std::string> const many = manyPaths(320 << 10);
    std::string manyUris, manyText;
    for (auto const& p : many) {
        std::string uri = "file://";
        // Spaces are the one character in these paths that a URI must escape. The paths are plain
        // ASCII, so STRING is expected to equal the UTF-8 text in this case.
        for (char ch : p) uri += ch == ' ' ? std::string("%20") : std::string(1, ch);
        manyUris += uri + "\r\n";
        manyText += p + "\n";
    }
    // The plain text is the shortest form, with one byte added per path. If it is over 256 KiB,
    // the URI list is too, and each target has to come in pieces.
    ASSERT_GT(manyText.size(), std::size_t(256) << 10);
    struct Case {
        char const* what;
        Dragged dragged;
        std::vector<std::string> listed; // best first
        std::map<std::string, std::string> data;
        bool inPieces = false;
    } const cases[] = {
        {"files: for a file manager, and as text for a text editor",
         {{wave, other}, {}},
         {"text/uri-list", "UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"},
         {{"text/uri-list", uris},
          {"UTF8_STRING", paths},
          {"text/plain;charset=utf-8", paths},
          {"text/plain", paths},
          {"STRING", latinPaths},
          {"TEXT", paths}}},
        {"text, as UTF-8 and as Latin-1",
         {{}, "caf\xC3\xA9 \xE2\x99\xAA"},
         textTargets,
         {{"UTF8_STRING", "caf\xC3\xA9 \xE2\x99\xAA"},
          {"text/plain;charset=utf-8", "caf\xC3\xA9 \xE2\x99\xAA"},
          {"text/plain", "caf\xC3\xA9 \xE2\x99\xAA"},
          {"STRING", "caf\xE9 ?"},
          {"TEXT", "caf\xC3\xA9 \xE2\x99\xAA"}}},
        {"thousands of files, in pieces",
         {many, {}},
         fileTargets,
         {{"text/uri-list", manyUris},
          {"UTF8_STRING", manyText},
          {"text/plain;charset=utf-8", manyText},
          {"text/plain", manyText},
          {"STRING", manyText},
          {"TEXT", manyText}},
         true},
    };
    // A connection just for asking where our window lies. The owner closes it also when a failed
    // assertion leaves the test early.
    std::unique_ptr<Display, int (*)(Display*)> const held(pasteboard::x11::openDisplay(server->name().c_str()),
                                                           &XCloseDisplay);
    Display* look = held.get();
    ASSERT_NE(look, nullptr);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        dragged() = c.dragged;
        dragEnded().reset();
        auto const ours = qxtest::xRootGeometry(look, windowX);
        // Places the peer to the right with a gap, so the two do not overlap: with ours at x 100
        // and 300 wide, it starts at 520.
        int const peerX = ours.x + ours.width + 120, peerY = ours.y;
        Receiver peer(server->name(), peerX, peerY);
        ASSERT_TRUE(peer.ok());
        qxtest::XUser user(server->name());
        bool followed = true;
        // The first function is what the user does, the second turns our loop and the peer
        // meanwhile, and the third says when the drag has ended. Without peer.pump() no status or
        // finished message would be sent.
        bool const ended = user.act(
            [&](qxtest::XUser& u) {
                u.move(ours.x + 50, ours.y + 50, {"mousedown", "1"});
                // The first move with the button down starts the drag, the second enters the peer,
                // and the third moves within it. `followed` turns false if one of them is not
                // taken in, and the steps after it are left out.
                followed = dragTo(u, ours.x + 70, ours.y + 60) && dragTo(u, peerX + 50, peerY + 50) &&
                           dragTo(u, peerX + 60, peerY + 50);
                u.xdotool({"mouseup", "1"});
            },
            [&] {
                loop.run(0.01);
                peer.pump();
            },
            [] { return dragEnded().has_value(); });
        EXPECT_TRUE(followed) << "the drag lost the pointer";
        ASSERT_TRUE(ended) << "the drag did not end";
        EXPECT_EQ(dragEnded(), NSDragOperationCopy);
        EXPECT_EQ(peer.listed, c.listed) << "the type list";
        EXPECT_TRUE(peer.more) << "the enter did not say there are more than three types";
        // The enter message has room for three types, so it must name the first three of the full
        // list, in the same order.
        EXPECT_EQ(peer.entered, std::vector<std::string>(c.listed.begin(), c.listed.begin() + 3));
        ASSERT_TRUE(peer.targets.has_value()) << "TARGETS got no answer";
        std::vector<std::string> targets = c.listed;
        // The answer to TARGETS names TARGETS itself first and then the same types in the same
        // order as the type list.
        targets.insert(targets.begin(), "TARGETS");
        EXPECT_EQ(*peer.targets, targets);
        ASSERT_TRUE(peer.finished);
        for (auto const& [target, want] : c.data) {
            SCOPED_TRACE(target);
            auto const got = peer.data.find(target);
            // A missing target is reported and the loop goes on, so one run shows each target that
            // failed.
            if (got == peer.data.end() || !got->second) {
                ADD_FAILURE() << (got == peer.data.end() ? "never asked" : "refused");
                continue;
            }
            // Short values are printed in full when they differ. For lists of hundreds of
            // kilobytes only the two sizes are printed.
            if (want.size() < 1000) EXPECT_EQ(*got->second, want);
            else EXPECT_TRUE(*got->second == want) << got->second->size() << " bytes came of " << want.size();
        }
        // A target is noted once, when its last piece has come, so equal counts mean that none of
        // them arrived in a single property.
        if (c.inPieces) EXPECT_EQ(peer.inPieces.size(), c.listed.size()) << "not every target came in pieces";
    }
}

} // namespace

#endif
