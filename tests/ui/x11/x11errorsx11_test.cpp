// Other X programs that close their windows in the middle of an exchange
// with ours, on a private X display: the protocol errors that our requests
// about those windows then meet do not end the program. A drag whose
// source goes ends; a clipboard request whose requestor goes is dropped
// and the next one answered. A display that goes ends the program, saying
// why first. Skipped without Xvfb.
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"
#include "tests/ui/x11/displaysuite.h"
#include "ui/frame.h"

#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/appkit/x11.h"
#include "platform/pasteboard/dragging.h"
#include "platform/pasteboard/pasteboardx11.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Xlib last: its macros would rename the toolkit's words.
#include "tests/support/xdndsource.h"
#undef None

#if __has_include(<X11/Xlib.h>)

using namespace KRUi;
using qxtest::XdndSource;

namespace {

constexpr double patience = qxtest::Patience;

class X11Errors : public x11suite::OnPrivateDisplay {
protected:
    void SetUp() override {
        if (!server->running()) GTEST_SKIP() << server->problem();
        ASSERT_TRUE(appkit::x11::connect(server->name()));
        frame->open(Rect(Point(300, 200), Point(240, 150)), nullptr, OpenMode::Titled, CenterRelative::None);
        window = objc::msg<id>(static_cast<id>(frame->windowHandle()), "window");
        ASSERT_TRUE(loop.runUntil([&] { return appkit::x11::shown(window); }, patience)) << "the X window did not map";
        target = Window(appkit::x11::windowId(window));
    }
    void TearDown() override {
        if (frame->isOpen()) frame->close();
    }

    // Our loop and the other program's turn until `done` holds.
    bool turn(XdndSource& source, std::function<bool()> const& done) {
        return qxtest::waitFor(
            [&] {
                loop.run(0.01);
                source.pump();
                return done();
            },
            patience);
    }

    appkit::Driver loop;
    KRLib::Ref<Frame> frame = KRLib::make_ref<Frame>();
    id window = nullptr;
    Window target = 0;
};

std::string const fileList = "file:///tmp/dragged.wav\r\n";

} // namespace

// The source's window goes at each step of the exchange: before its type
// list is read, after a position whose status is still to come, and while
// the drag runs with nothing more to say. Each time the drag ends on our
// side, and a drag of another program over the same window is answered.
TEST_F(X11Errors, ADragWhoseSourceGoesEnds) {
    enum class Gone { BeforeItsTypesAreRead, BeforeAStatus, WhileTheDragRuns };
    for (Gone const when : {Gone::BeforeItsTypesAreRead, Gone::BeforeAStatus, Gone::WhileTheDragRuns}) {
        SCOPED_TRACE(int(when));
        {
            XdndSource source(server->name(), {"text/uri-list", "text/plain"}, fileList);
            ASSERT_TRUE(source.ok());
            if (when == Gone::BeforeItsTypesAreRead) {
                source.enter(target, true);
                source.position(target);
                source.vanish();
                loop.run(0.1);
            } else {
                source.enter(target);
                source.position(target);
                ASSERT_TRUE(turn(source, [&] { return source.status().has_value(); })) << "no status came";
                ASSERT_NE(dragging::DraggingSession::current(), nullptr) << "the drag did not begin";
                if (when == Gone::BeforeAStatus) source.position(target, 10, 10);
                source.vanish();
            }
            EXPECT_TRUE(loop.runUntil([] { return dragging::DraggingSession::current() == nullptr; }, patience))
                << "the drag goes on";
        }
        XdndSource next(server->name(), {"text/uri-list"}, fileList);
        ASSERT_TRUE(next.ok());
        next.enter(target);
        next.position(target);
        EXPECT_TRUE(turn(next, [&] { return next.status().has_value(); })) << "the next drag is not answered";
        next.leave(target);
        EXPECT_TRUE(loop.runUntil([] { return dragging::DraggingSession::current() == nullptr; }, patience));
    }
}

namespace {

// Another program asking for the clipboard, on a connection of its own.
class ClipboardAsker {
public:
    explicit ClipboardAsker(std::string const& display) : d_(pasteboard::x11::openDisplay(display.c_str())) {}
    ~ClipboardAsker() {
        if (d_) XCloseDisplay(d_);
    }
    ClipboardAsker(ClipboardAsker const&) = delete;
    ClipboardAsker& operator=(ClipboardAsker const&) = delete;
    bool ok() const { return d_ != nullptr; }

    // Asks for the text into a window that goes before the answer comes.
    void askAndGo() {
        Window const w = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        XConvertSelection(d_, atom("CLIPBOARD"), atom("UTF8_STRING"), atom("ASKED"), w, CurrentTime);
        XDestroyWindow(d_, w);
        XSync(d_, False);
    }
    // The text, once the owner answered; empty when refused or not in time.
    std::string ask() {
        Window const w = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        XConvertSelection(d_, atom("CLIPBOARD"), atom("UTF8_STRING"), atom("ASKED"), w, CurrentTime);
        XFlush(d_);
        std::string text;
        XEvent e;
        bool const answered = qxtest::waitFor([&] { return XCheckTypedWindowEvent(d_, w, SelectionNotify, &e) == True; },
                                              patience);
        if (answered && e.xselection.property != 0) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d_, w, e.xselection.property, 0, 1 << 16, True, AnyPropertyType, &type, &format, &count,
                                   &after, &data) == Success &&
                data) {
                text.assign(reinterpret_cast<char const*>(data), count);
                XFree(data);
            }
        }
        XDestroyWindow(d_, w);
        XSync(d_, False);
        return text;
    }

private:
    Atom atom(char const* name) const { return XInternAtom(d_, name, False); }
    Display* d_;
};

} // namespace

// Our clipboard's thread answers a request into a window that has gone,
// and lives on to answer the next; when the display goes, the program
// ends, saying why. In a process of its own, which that ends.
TEST(X11Clipboard, ARequestWhoseRequestorGoesIsDroppedAndTheNextAnsweredUntilTheDisplayGoes) {
    if (!qxtest::onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto server = std::make_unique<qxtest::PrivateXServer>();
            if (!server->running()) std::exit(3);
            qxtest::DisplayVariable const display(server->name());
            std::string const text = "copied by us";
            pasteboard::x11::publish({{"public.utf8-plain-text", pasteboard::x11::Bytes(text.begin(), text.end())}});
            ClipboardAsker asker(server->name());
            if (!pasteboard::x11::available() || !asker.ok()) std::exit(4);
            for (int i = 0; i < 3; ++i) asker.askAndGo();
            std::fprintf(stderr, "answered \"%s\"\n", asker.ask().c_str());
            server.reset();
            for (;;) asker.ask();
        },
        testing::ExitedWithCode(1), "answered \"copied by us\".*the connection to the X display '.*' is lost");
}

#endif
