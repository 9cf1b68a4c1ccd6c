// A sliced wave dragged out of the wave list onto another X program, done
// as a person does it on a private X display: the other program is a small
// Xlib client of the test that takes drops as a file manager does (the
// receiver's side of XDND, asking for "text/uri-list" and copying the files
// named before it says it has finished). The wave arrives as a Standard
// MIDI File of its slices, which mido reads: one note per slice. A receiver
// that answers nothing ends the drag within its bound. Skipped without
// Xvfb or xdotool.
#include "editor/views/wavelist.h"
#include "tests/editor/slots/wavepanelfixture.h"
#include "tests/editor/transfer/x11/handfixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>
// Xlib's macros come after every other header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/pasteboard/pasteboardx11.h"

namespace {

using handfixture::Hand;
using handfixture::X11Connection;
using KRUi::Point;

// Another program's window that takes drops of files.
class XdndReceiver {
public:
    // `answers`: false plays a program that hangs and says nothing.
    XdndReceiver(std::string const& display, int x, int y, std::filesystem::path keep, bool answers = true)
        : display_(pasteboard::x11::openDisplay(display.c_str())), keep_(std::move(keep)), answers_(answers) {
        // If the display can't be opened, the constructor leaves no window behind. ok() tells the
        // test, which must ask it before pump() runs, since pump() uses the connection unchecked.
        if (!display_) return;
        XSetWindowAttributes a{};
        a.override_redirect = True; // placed where the test puts it
        a.background_pixel = WhitePixel(display_, DefaultScreen(display_));
        window_ = XCreateWindow(display_, DefaultRootWindow(display_), x, y, Width, Height, 0, CopyFromParent,
                                InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        // Xlib takes property data of format 32 as an array of long, even where a long has 64
        // bits, so the version can't be an int here.
        long const version = 5;
        XChangeProperty(display_, window_, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char const*>(&version), 1);
        XMapRaised(display_, window_);
        // Waits until the server has carried out the requests, so the window stands there, marked
        // as a drop target, before a drag comes looking for it.
        XSync(display_, False);
    }
    ~XdndReceiver() {
        if (!display_) return;
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    XdndReceiver(XdndReceiver const&) = delete;
    XdndReceiver& operator=(XdndReceiver const&) = delete;

    static constexpr int Width = 300, Height = 200;
    bool ok() const { return display_ != nullptr; }

    // Takes the events that have come in and returns without waiting for more, so it can run on
    // each turn of the test's own loop.
    void pump() {
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type == ClientMessage) message(e.xclient);
            else if (e.type == SelectionNotify) arrived(e.xselection);
        }
    }

    std::vector<std::string> offered;  // the source's targets, as it entered
    int positions = 0;
    bool left = false;
    std::optional<std::string> uris;   // the data of the drop
    std::vector<std::filesystem::path> copies;
    bool finished = false;

private:
    // False lets the server make an atom nobody has used yet, so the order in which the two sides
    // first name it doesn't matter.
    Atom atom(char const* name) const { return XInternAtom(display_, name, False); }
    std::string name(Atom a) const {
        char* n = XGetAtomName(display_, a);
        std::string out = n ? n : "";
        if (n) XFree(n);
        return out;
    }
    // The first data slot carries this window and up to four values follow it; slots not given
    // stay zero. {1, 0, 0, copy} for XdndStatus thus lands in l[1] to l[4]: the drop is accepted,
    // the rectangle is empty and the action is a copy.
    void send(char const* type, std::vector<long> const& l) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = display_;
        e.xclient.window = source_;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(window_);
        for (std::size_t i = 0; i < l.size() && i < 4; ++i) e.xclient.data.l[i + 1] = l[i];
        // With an empty event mask the server hands the event to the client that created the
        // source window, whatever events that client selected.
        XSendEvent(display_, source_, False, NoEventMask, &e);
        XFlush(display_);
    }
    void message(XClientMessageEvent const& m) {
        std::string const type = name(m.message_type);
        if (type == "XdndEnter") {
            // Every reply goes to this window, so the enter message has to come before any
            // position or drop is answered.
            source_ = Window(m.data.l[0]);
            offered.clear();
            // An XDND source names up to three types in the message itself. The low bit says there
            // are more, and then the whole list is a property on the source's window, of which up
            // to 64 atoms are read.
            if (m.data.l[1] & 1) {
                Atom t = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(display_, source_, atom("XdndTypeList"), 0, 64, False, XA_ATOM, &t, &format, &count,
                                       &after, &data) == Success && data) {
                    // Format 32 items come back as longs, the counterpart of how XdndAware is
                    // written above.
                    for (unsigned long i = 0; i < count; ++i) offered.push_back(name(Atom(reinterpret_cast<long*>(data)[i])));
                    XFree(data);
                }
            } else {
                for (int i = 2; i < 5; ++i)
                    if (m.data.l[i]) offered.push_back(name(Atom(m.data.l[i])));
            }
        } else if (type == "XdndPosition") {
            // Counted even by the silent receiver, so the test can tell that the drag reached it
            // before letting go of the button.
            ++positions;
            if (answers_) send("XdndStatus", {1, 0, 0, long(atom("XdndActionCopy"))});
        } else if (type == "XdndLeave") {
            left = true;
        } else if (type == "XdndDrop" && answers_) {
            // The drop carries no data. This asks the selection's owner to put the list into
            // QX_RECEIVED on our window, with the drop's own timestamp; the answer comes later as
            // a SelectionNotify, which pump() passes to arrived().
            XConvertSelection(display_, atom("XdndSelection"), atom("text/uri-list"), atom("QX_RECEIVED"), window_,
                              Time(m.data.l[2]));
            XFlush(display_);
        }
    }
    void arrived(XSelectionEvent const& s) {
        // A property of zero means the source refused the conversion. `uris` then stays empty,
        // nothing is copied and the finish message reports failure.
        if (s.property != 0) {
            Atom t = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // The length counts units of four bytes, so up to 262144 bytes are read. True deletes
            // the property once it has been read to its end.
            if (XGetWindowProperty(display_, window_, s.property, 0, 1 << 16, True, AnyPropertyType, &t, &format, &count,
                                   &after, &data) == Success && data) {
                uris = std::string(reinterpret_cast<char*>(data), count);
                XFree(data);
            }
        }
        // As a file manager: the files are copied before the drop is done.
        if (uris)
            for (auto const& path : pasteboard::x11::pathsOfUriList(pasteboard::x11::Bytes(uris->begin(), uris->end()))) {
                auto const to = keep_ / std::filesystem::path(path).filename();
                // With an error code a failed copy doesn't throw out of the event loop; the file
                // is just absent from `copies`, which the test counts.
                std::error_code ec;
                std::filesystem::copy_file(path, to, std::filesystem::copy_options::overwrite_existing, ec);
                if (!ec) copies.push_back(to);
            }
        send("XdndFinished", {copies.empty() ? 0L : 1L, long(atom("XdndActionCopy"))});
        finished = true;
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    Window source_ = 0;
    std::filesystem::path keep_;
    bool answers_;
};

// Where a window of ours stands on the X screen, from its top-left corner.
struct Place {
    int x = 0, y = 0, width = 0, height = 0;
};
// Uses a short connection of its own. When the display or the window can't be had, the sizes stay
// zero, which the test checks through the width.
Place placeOf(std::string const& display, unsigned long xid) {
    Place p;
    Display* d = pasteboard::x11::openDisplay(display.c_str());
    if (!d) return p;
    XWindowAttributes a{};
    Window child = 0;
    if (XGetWindowAttributes(d, Window(xid), &a)) {
        // A window's own x and y are relative to its parent, so its corner is translated to the
        // root window to get a place on the screen.
        XTranslateCoordinates(d, Window(xid), DefaultRootWindow(d), 0, 0, &p.x, &p.y, &child);
        p.width = a.width;
        p.height = a.height;
    }
    XCloseDisplay(d);
    return p;
}

} // namespace

TEST(DragsOnX11, ASlicedWaveDraggedOutOfTheWaveListArrivesAtAnotherProgramAsAMidiFile) {
    qxtest::BundleSkins const skins;
    qxtest::PrivateXServer server("1920x1080x24");
    if (auto why = handfixture::missing(server); !why.empty()) GTEST_SKIP() << why;
    struct Case {
        char const* what;
        bool answers;
    } const cases[] = {{"a receiver that takes files", true}, {"a receiver that hangs", false}};
    X11Connection x11(server.name());
    ASSERT_TRUE(x11.connected);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        wavepanelfixture::WavePanelRig r(true);
        // Four slices end to end, each a quarter long: the first runs from 0 to Quarter, the last
        // from 3 * Quarter to 4 * Quarter. They give the four notes counted at the end.
        for (std::uint32_t i = 0; i < 4; ++i)
            r.tone->info().loops.emplace_back(i * wavepanelfixture::Quarter, (i + 1) * wavepanelfixture::Quarter,
                                              ZEZuvu::Wave::LoopBase::Slice);
        r.settle();
        Hand hand(server);
        ASSERT_TRUE(hand.shown(r.win.window));
        Place const ours = placeOf(server.name(), appkit::x11::windowId(r.win.window));
        ASSERT_GT(ours.width, 0);
        // Below our window when there is room, else above it.
        int const x = ours.x + 100;
        // A window at y 100 and 700 high leaves room: 100 + 700 + 20 + 200 is 1020, so the
        // receiver stands at 820. At 800 high the sum is 1120, and 100 - 20 - 200 is held at 0.
        int const y = ours.y + ours.height + 20 + XdndReceiver::Height <= 1080 ? ours.y + ours.height + 20
                                                                                : std::max(0, ours.y - 20 - XdndReceiver::Height);
        qxtest::TempDir keep;
        XdndReceiver receiver(server.name(), x, y, keep.path(), c.answers);
        ASSERT_TRUE(receiver.ok());
        // Both programs share this thread. Each wait of the hand turns the loop and then pumps the
        // receiver, so it can answer while the drag session is still running.
        hand.also = [&] { receiver.pump(); };

        auto& list = static_cast<QX::Ui::WaveList&>(*r.panel->tabs().tabs().front());
        KRUi::Table& table = list.table();
        auto const index = std::size_t(std::find(r.bank().waves.begin(), r.bank().waves.end(), r.tone) - r.bank().waves.begin());
        // The table counts rows as shown, so a sorted table needs the wave's place in the bank
        // turned into its row on view.
        KRUi::Row const row = table.sorter() ? table.sorter()->model2view(KRUi::Row(index)) : KRUi::Row(index);
        Point const at = table.localToFrame(table.cellRect(KRUi::Cell(0, (unsigned long)row)).center() + table.area().topLeft());
        ASSERT_TRUE(hand.grab(r.win.window, at)) << "no drag began from the wave list";
        ASSERT_TRUE(hand.moveToScreen(x + XdndReceiver::Width / 2, y + XdndReceiver::Height / 2, 1080));
        ASSERT_TRUE(hand.until([&] { return receiver.positions > 0; })) << "the other program heard of no drag";
        EXPECT_NE(std::find(receiver.offered.begin(), receiver.offered.end(), "text/uri-list"), receiver.offered.end())
            << "the drag offers no files";
        ASSERT_TRUE(hand.release());
        ASSERT_TRUE(hand.ended()) << "the drag never ended";
        // The hanging receiver never asked for the data. The session had to end by itself, and the
        // source still owes the receiver a leave message.
        if (!c.answers) {
            EXPECT_FALSE(receiver.uris.has_value());
            EXPECT_TRUE(receiver.left) << "the silent receiver was not told the drag left";
            continue;
        }
        ASSERT_TRUE(receiver.finished);
        ASSERT_EQ(receiver.copies.size(), 1u) << receiver.uris.value_or("no data");
        std::filesystem::path const mid = receiver.copies.front();
        EXPECT_EQ(mid.extension(), ".mid") << mid;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the file name begins with the wave's name.
        EXPECT_EQ(mid.filename().string().rfind(r.tone->name, 0), 0u) << mid;
        std::string out;
        // Only note-ons with a velocity above zero count, because MIDI also uses a note-on of
        // velocity 0 as a note-off.
        ASSERT_EQ(qxtest::runCommand({"/usr/bin/python3", "-c",
                                      "import mido, sys\n"
                                      "m = mido.MidiFile(sys.argv[1])\n"
                                      "print(sum(1 for x in m if x.type == 'note_on' and x.velocity > 0))\n",
                                      mid.string()},
                                     &out),
                  0)
            << out;
        EXPECT_EQ(out, "4\n") << "one note per slice";
    }
}
