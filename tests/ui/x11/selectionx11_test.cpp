// The text a person selects in a field is the X display's PRIMARY
// selection, and a middle click in a field pastes whatever another program
// selected last, as in every X program. The other program is the test's
// own client on a connection of its own: it reads what the save panel's
// name field offers once its text is selected (as UTF8_STRING, as STRING
// in Latin-1, and the TARGETS it lists), then selects text of its own,
// which a middle click at the start of the field puts there. Runs in a
// fresh copy of this test binary under a private Xvfb, as the pasteboard
// chooses its display once per process. Skipped without Xvfb or xdotool.
#include "platform/appkit/x11.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "platform/appkitpanels/fileform.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Xlib last: its macros would rename the toolkit's words.
#include "tests/support/xuser.h"
#include <X11/Xatom.h>

#if __has_include(<X11/Xlib.h>)

namespace {

// Another program's side of the selection: a window of its own on a
// connection of its own, on the person's thread.
class OtherProgram {
public:
    explicit OtherProgram(std::string const& display) : d_(pasteboard::x11::openDisplay(display.c_str())) {
        if (!d_) return;
        window_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        property_ = XInternAtom(d_, "QX_TEST_SELECTION", False);
        utf8_ = XInternAtom(d_, "UTF8_STRING", False);
        targets_ = XInternAtom(d_, "TARGETS", False);
    }
    ~OtherProgram() {
        if (d_) XCloseDisplay(d_);
    }
    OtherProgram(OtherProgram const&) = delete;
    OtherProgram& operator=(OtherProgram const&) = delete;
    bool ok() const { return d_ != nullptr; }

    bool someoneSelected() {
        return qxtest::waitFor([&] { return XGetSelectionOwner(d_, XA_PRIMARY) != 0; });
    }
    // What the selection's owner answers for a target; nothing when it
    // refused or did not answer.
    std::optional<std::vector<unsigned char>> read(Atom target, Atom* type = nullptr, int* format = nullptr) {
        XConvertSelection(d_, XA_PRIMARY, target, property_, window_, CurrentTime);
        XFlush(d_);
        XEvent e{};
        if (!qxtest::waitFor([&] { return XCheckTypedWindowEvent(d_, window_, SelectionNotify, &e); }) ||
            e.xselection.property == 0)
            return std::nullopt;
        Atom actual = 0;
        int bits = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d_, window_, property_, 0, 1 << 16, True, AnyPropertyType, &actual, &bits, &count, &after,
                               &data) != Success || !data)
            return std::nullopt;
        std::size_t const unit = bits == 32 ? sizeof(long) : bits == 16 ? sizeof(short) : 1;
        std::vector<unsigned char> out(data, data + count * unit);
        XFree(data);
        if (type) *type = actual;
        if (format) *format = bits;
        return out;
    }
    std::optional<std::string> text(Atom target) {
        auto bytes = read(target);
        if (!bytes) return std::nullopt;
        return std::string(bytes->begin(), bytes->end());
    }
    std::vector<std::string> targets() {
        std::vector<std::string> out;
        Atom type = 0;
        int format = 0;
        auto bytes = read(targets_, &type, &format);
        if (!bytes || type != XA_ATOM || format != 32) return out;
        for (std::size_t i = 0; i < bytes->size() / sizeof(long); ++i) {
            long atom = 0;
            std::memcpy(&atom, bytes->data() + i * sizeof(long), sizeof atom);
            char* name = XGetAtomName(d_, Atom(atom));
            if (name) out.emplace_back(name);
            if (name) XFree(name);
        }
        return out;
    }
    Atom utf8() const { return utf8_; }

    // Selects `text` here, then answers the requests for it until one for
    // its characters was answered (or none came in time).
    void select(std::string const& text) {
        text_ = text;
        XSetSelectionOwner(d_, XA_PRIMARY, window_, CurrentTime);
        XFlush(d_);
    }
    bool answerUntilRead() {
        bool read = false;
        qxtest::waitFor([&] {
            XEvent e{};
            while (XCheckTypedWindowEvent(d_, window_, SelectionRequest, &e)) {
                XSelectionRequestEvent const& r = e.xselectionrequest;
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.requestor = r.requestor;
                reply.selection = r.selection;
                reply.target = r.target;
                reply.time = r.time;
                if (r.target == targets_) {
                    Atom const offered[] = {targets_, utf8_};
                    XChangeProperty(d_, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char const*>(offered), 2);
                    reply.property = r.property;
                } else if (r.target == utf8_) {
                    XChangeProperty(d_, r.requestor, r.property, utf8_, 8, PropModeReplace,
                                    reinterpret_cast<unsigned char const*>(text_.data()), int(text_.size()));
                    reply.property = r.property;
                    read = true;
                }
                XSendEvent(d_, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
                XFlush(d_);
            }
            return read;
        });
        return read;
    }

private:
    Display* d_ = nullptr;
    Window window_ = 0;
    Atom property_ = 0, utf8_ = 0, targets_ = 0;
    std::string text_;
};

} // namespace

TEST(PrimarySelectionX11, AFieldOffersWhatIsSelectedAndAMiddleClickPastesAnotherProgramsSelection) {
    if (!qxtest::onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    qxtest::PrivateXServer server("1200x900x24");
    if (!server.running()) GTEST_SKIP() << server.problem();
    std::string output;
    int const rc = server.run(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_PrimarySelectionDisplay.*"}, &output);
    EXPECT_EQ(rc, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// Runs only under the display the test above provides.
TEST(DISABLED_PrimarySelectionDisplay, SelectAndPasteInTheSavePanelsNameField) {
    char const* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && appkit::x11::connect());
    qxtest::TempDir dir;
    NSSavePanel* panel = NSSavePanel::savePanel();
    panel->nameFieldStringValue = "Täke Seven";
    panel->directory = dir.path().string();
    qxpanels::FileFormGeometry const g = qxpanels::fileFormGeometry(*panel);

    struct Seen {
        std::optional<std::string> utf8, latin1;
        std::vector<std::string> targets;
        bool read = false;
    } seen;
    qxtest::XUser user(display);
    ASSERT_TRUE(user.start([&](qxtest::XUser& u) {
        OtherProgram other(display);
        unsigned long const dialog = u.newDialog({});
        bool const shown = other.ok() && u.showsPainted(dialog);
        if (shown) {
            auto const at = u.geometry(dialog);
            int const y = at.y + int(g.name.origin.y + g.name.size.height / 2);
            // A double click selects the whole name.
            u.move(at.x + int(g.name.origin.x) + 30, y, {"click", "--repeat", "2", "--delay", "80", "1"});
            if (other.someoneSelected()) {
                seen.utf8 = other.text(other.utf8());
                seen.latin1 = other.text(XA_STRING);
                seen.targets = other.targets();
            }
            // Another program selects; a middle click at the field's start
            // pastes it there.
            other.select("Grüße ");
            u.move(at.x + int(g.name.origin.x) + 2, y, {"click", "2"});
            seen.read = other.answerUntilRead();
        }
        u.xdotool({"key", shown && seen.read ? "Return" : "Escape"});
    }));
    NSModalResponse const answer = panel->runModal();
    user.join();
    EXPECT_EQ(seen.utf8, std::optional<std::string>("Täke Seven"));
    EXPECT_EQ(seen.latin1, std::optional<std::string>("T\xe4ke Seven"));
    for (char const* target : {"TARGETS", "UTF8_STRING", "STRING"})
        EXPECT_NE(std::find(seen.targets.begin(), seen.targets.end(), target), seen.targets.end()) << target;
    EXPECT_TRUE(seen.read) << "the middle click did not ask for the other program's selection";
    ASSERT_EQ(answer, NSModalResponseOK);
    ASSERT_EQ(panel->chosen.size(), 1u);
    EXPECT_EQ(std::filesystem::path(panel->chosen[0]).filename().string(), "Grüße Täke Seven");
    appkit::x11::disconnect();
}

#endif
