// qxhost plays while its window is up on a real X display, as a person
// meets it: no MIDI file is given, the window stays until it is closed, and
// what sounds comes from the person's hands. A key of the region map's
// keyboard strip pressed through the X server (xdotool), and a note sent
// into a MIDI port (an ALSA sequencer port the test opens itself, skipped
// without a sequencer, and a raw MIDI pipe), each sound in the take the
// host writes when it closes, at the key's pitch; the head bar's meters
// move while the key is down. With no sound card (CI) the host plays on its
// clock, otherwise through the card. Where a control stands is learnt from
// the same editor opened headless in the test's own process over the same
// state. Skipped without Xvfb, xdotool or import.
#include "editor/mapping/mapview.h"
#include "editor/slots/slotpanel.h"
#include "editor/ui.h"
#include "editor/window/levelmeters.h"
#include "editor/window/mainwindow.h"
#include "host/hostbundle.h"
#include "host/session.h"
#include "host/view.h"
#include "platform/appkit/driver.h"
#include "platform/appkit/x11.h"
#include "platform/pasteboard/pasteboardx11.h"
#include "plugin/audiounit/audispatcher.h"
#include "plugin/registry.h"
#include "sampler/formats/quillostate.h"
#include "sampler/quillo.h"
#include "tests/host/takes.h"
#include "tests/support/imagefiles.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

// Xlib last: its macros would rename the toolkit's words.
#include "tests/support/xuser.h"
#include <X11/Xatom.h>
#undef None
#undef Status

namespace {
QX::Quillo* liveMade = nullptr;
}

// The instance's record, as the bundle makes it; the test remembers the
// instance it made, to find its editor.
ZEZuvu::PluginInfo const& GetPluginInfo() {
    static const ZEZuvu::PluginInfo info{1, &QX::Quillo::product_info(), [] {
        static const bool installed = (QX::install_quillo_state(), QX::Ui::install_editor(), true);
        (void)installed;
        auto made = KRLib::make_ref<QX::Quillo>();
        liveMade = made.get();
        return KRLib::Ref<ZEZuvu::AudioPlugin>(made);
    }};
    return info;
}

namespace {

using KRUi::Rect;

AudioComponent liveComponent() {
    static AudioComponent c = [] {
        auto const& p = QX::Quillo::product_info();
        AudioComponentDescription d{qxhost::fourcc("aumu"), qxhost::fourcc("Qllo"), qxhost::fourcc("QxAu"), 0, 0};
        return AudioComponentRegister(&d, nullptr, UInt32(p.major << 16 | p.minor << 8 | p.patch),
                                      &ZEZuvu::AUDispatcher::AUFactory);
    }();
    return c;
}

template <class W>
W* firstOf(KRUi::Component& root, std::function<bool(W&)> const& which = nullptr) {
    W* found = nullptr;
    root.enumerate([&](KRUi::Component& c) {
        auto* w = dynamic_cast<W*>(&c);
        if (!found && w && (!which || which(*w))) found = w;
    });
    return found;
}

Rect inFrame(KRUi::Component const& c, Rect const& local) { return c.localToFrame(local); }

// Where the controls the person uses stand in the window, and how the
// window looks there, learnt from the editor opened headless over the
// same state: the slot's "Regions" switch, the keyboard strip's middle C
// once its region map shows, the head bar's meters at rest and its bank
// buttons "Load" and "Clear".
struct Layout {
    Rect regions, key, meters, loadBank, clearBank;
    TestImage before, after; // the window before and after the map shows

    explicit Layout(std::string const& state, qxtest::TempDir const& dir) {
        // In the look qxhost's window has: the bundle's default skin, which
        // the editor finds in its skin folders.
        ::setenv("KRUI_SKINS_PATHS", (std::string(hosttakes::bundle) + "/Contents/Resources").c_str(), 1);
        qxhost::Session host(liveComponent());
        QX::Quillo* instance = std::exchange(liveMade, nullptr);
        host.restoreState(state);
        qxhost::ViewWindow window(host.unit(), "Quillo", CGSize{800, 600});
        appkit::Driver driver;
        driver.flush();
        auto* ui = dynamic_cast<QX::Ui::Ui*>(instance->editor());
        QX::Ui::QXFrame* frame = ui ? ui->window() : nullptr;
        if (!frame) return;
        auto* slot = firstOf<QX::Ui::SlotPanel::SlotView>(*frame);
        auto* levels = firstOf<QX::Ui::LevelMeters>(*frame);
        if (!slot || !levels) return;
        KRUi::Button& fold = slot->foldButton(2);
        regions = inFrame(fold, fold.area());
        meters = inFrame(*levels, levels->area());
        for (auto [tip, place] : {std::pair{"Load bank", &loadBank}, std::pair{"Clear bank", &clearBank}})
            if (auto* b = firstOf<KRUi::Button>(*frame, [tip](KRUi::Button& b) { return b.tooltip() == tip; }))
                *place = inFrame(*b, b->area());
        before = picture(window, dir);
        driver.click(window.window(), NSMakePoint((regions.left + regions.right) / 2, (regions.top + regions.bottom) / 2));
        QX::Ui::RegionEditor::MapView* map = nullptr;
        driver.runUntil([&] {
            map = firstOf<QX::Ui::RegionEditor::MapView>(slot->pane(2));
            return map && map->visible() && map->keyboard_rect().width() > 0;
        }, qxtest::Patience);
        if (!map) return;
        key = inFrame(*map, map->key_rect(60));
        after = picture(window, dir);
        window.close();
        driver.flush();
    }
    bool found() const { return key.width() > 0 && after.width > 0; }

    static TestImage picture(qxhost::ViewWindow const& window, qxtest::TempDir const& dir) {
        const std::string png = (dir / "layout.png").string();
        writeFile(png, window.picture().png);
        return readPng(png);
    }
};

// The pixels of a rectangle (a little inside it) that differ between two
// images of one size.
int differingIn(TestImage const& a, TestImage const& b, Rect const& r) {
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (int y = int(r.top) + 2; y < int(r.bottom) - 2; ++y)
        for (int x = int(r.left) + 2; x < int(r.right) - 2; ++x) n += !(a.at(x, y) == b.at(x, y));
    return n;
}

// qxhost's window on a private X display, with its take.
class LiveWindow {
public:
    LiveWindow(qxtest::PrivateXServer& server, qxtest::TempDir const& dir, std::vector<std::string> extra)
        : server_(server), take_((dir / "take.wav").string()), log_((dir / "qxhost.log").string()),
          shot_((dir / "import.png").string()) {
        std::vector<std::string> argv{hosttakes::qxhost, "view", hosttakes::bundle, "--x11", "-o", take_};
        argv.insert(argv.end(), extra.begin(), extra.end());
        host_ = server.start(argv, log_);
        xid_ = server.waitForWindow("Quillo", *host_);
    }
    bool shown() const { return !xid_.empty(); }
    std::string log() const { return "qxhost " + host_->state() + ":\n" + qxtest::readFile(log_); }

    // The window as the X server shows it, once it has the size of `like`.
    TestImage const& look(TestImage const& like) {
        seen_ = {};
        if (server_.run({"import", "-window", xid_, shot_}) == 0) seen_ = readPng(shot_);
        if (seen_.width != like.width || seen_.height != like.height) seen_ = {};
        return seen_;
    }
    // Waits until the rectangle shows as in `expected` (or, `same` false,
    // as it does not).
    bool waitUntilShows(TestImage const& expected, Rect const& r, bool same = true) {
        return qxtest::waitFor([&] {
            TestImage const& now = look(expected);
            return now.width > 0 && (differingIn(now, expected, r) == 0) == same;
        });
    }
    // The rectangle's look once two looks in a row agree: the window at rest.
    TestImage rest(TestImage const& like, Rect const& r) {
        TestImage last;
        qxtest::waitFor([&] {
            TestImage now = look(like);
            const bool same = now.width > 0 && last.width > 0 && differingIn(now, last, r) == 0;
            last = std::move(now);
            return same;
        });
        return last;
    }
    int xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return server_.run(args);
    }
    int pointTo(Rect const& r) {
        return qxtest::XUser::moveOn(server_.name(), int((r.left + r.right) / 2), int((r.top + r.bottom) / 2), {},
                                     std::stoul(xid_));
    }
    // Ends the host as Ctrl+C in its terminal would: the window closes and
    // the take is written.
    hosttakes::Note close() {
        host_->stop();
        EXPECT_EQ(host_->state(), "exited with 0") << log();
        return hosttakes::noteIn(hosttakes::readTake(take_));
    }
    std::string const& take() const { return take_; }
    std::string const& xid() const { return xid_; }
    // Waits for the host to end by itself; how it ended ("exited with 0").
    std::string ended() {
        qxtest::waitFor([&] { return host_->exited(); });
        return host_->state();
    }
    // The window of the host's whose name holds `name` has gone.
    bool gone(std::string const& name) {
        return qxtest::waitFor([&] { return server_.run({"xdotool", "search", "--name", name}) != 0 || host_->exited(); }) &&
               !host_->exited();
    }
    // The host's X window is still there. Its close (had it been done)
    // goes out before anything the host handled after it.
    bool stands() { return !host_->exited() && server_.run({"xdotool", "getwindowname", xid_}) == 0; }
    // The X window shows on the screen (mapped, its parents too).
    bool viewable(bool yes) {
        return qxtest::waitFor([&] {
            std::string out;
            return (server_.run({"xdotool", "search", "--onlyvisible", "--name", "Quillo"}, &out) == 0 &&
                    out.find(xid_) != std::string::npos) == yes;
        });
    }
    // The id of a window of the host's whose name holds `name`, once it
    // stands; empty when none came.
    std::string waitFor(std::string const& name) { return server_.waitForWindow(name, *host_); }

private:
    qxtest::PrivateXServer& server_;
    std::string take_, log_, shot_, xid_;
    std::unique_ptr<qxtest::BackgroundProcess> host_;
    TestImage seen_;
};

// A settings folder of the test's own, for the host and the headless editor alike.
struct Settings {
    qxtest::TempDir home;
    Settings() { ::setenv("XDG_DATA_HOME", home.path().c_str(), 1); }
};

bool toolsMissing(std::string& why) {
    for (char const* tool : {"xdotool", "import", "sox"})
        if (!qxtest::onPath(tool)) {
            why = std::string(tool) + " is not installed";
            return true;
        }
    return false;
}

} // namespace

TEST(LiveWindowOnX11, AKeyOfTheKeyboardStripSoundsInTheTakeAtItsPitch) {
    std::string why;
    if (toolsMissing(why)) GTEST_SKIP() << why;
    qxtest::PrivateXServer server("1400x1060x24");
    if (!server.running()) GTEST_SKIP() << server.problem();
    Settings settings;
    qxtest::TempDir dir;
    const std::string state = hosttakes::toneState(dir);
    const Layout layout(state, dir);
    ASSERT_TRUE(layout.found()) << "the headless editor shows no keyboard strip";

    LiveWindow window(server, dir, {"--state-in", state});
    ASSERT_TRUE(window.shown()) << window.log();
    ASSERT_TRUE(window.waitUntilShows(layout.before, layout.regions)) << "the slot's Regions switch does not show\n"
                                                                        << window.log();
    // The person opens the slot's regions, and holds middle C down until
    // the meters move.
    ASSERT_EQ(window.pointTo(layout.regions), 0);
    ASSERT_EQ(window.xdotool({"click", "1"}), 0);
    ASSERT_TRUE(window.waitUntilShows(layout.after, layout.key)) << "the keyboard strip does not show\n" << window.log();
    const TestImage quiet = window.rest(layout.after, layout.meters);
    ASSERT_EQ(window.pointTo(layout.key), 0);
    ASSERT_EQ(window.xdotool({"mousedown", "1"}), 0);
    // Two looks of moving meters: the note has sounded for a while.
    const bool moved = window.waitUntilShows(quiet, layout.meters, false) && window.waitUntilShows(quiet, layout.meters, false);
    ASSERT_EQ(window.xdotool({"mouseup", "1"}), 0);
    EXPECT_TRUE(moved) << "the meters did not move while the key was down\n" << window.log();
    const hosttakes::Note note = window.close();
    EXPECT_GT(note.seconds, 0.05) << window.log();
    EXPECT_NEAR(note.hertz, hosttakes::keyHertz(60), 1.0) << window.log();
}

namespace {

// A MIDI keyboard's port of the test's own: where a note goes in and what
// qxhost is told to listen to.
class Keyboard {
public:
    virtual ~Keyboard() = default;
    virtual std::string port() const = 0;
    virtual bool send(std::vector<unsigned char> const& bytes) = 0;
};

// A port of a sequencer client the test makes, as a keyboard's driver
// makes one.
class SequencerKeyboard final : public Keyboard {
public:
    SequencerKeyboard() {
        if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) {
            seq_ = nullptr;
            return;
        }
        snd_seq_set_client_name(seq_, "qxtest keys");
        port_ = snd_seq_create_simple_port(seq_, "keys", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        snd_midi_event_new(64, &coder_);
    }
    ~SequencerKeyboard() override {
        if (coder_) snd_midi_event_free(coder_);
        if (seq_) snd_seq_close(seq_);
    }
    bool ready() const { return seq_ && port_ >= 0 && coder_; }
    std::string port() const override { return std::to_string(snd_seq_client_id(seq_)) + ":" + std::to_string(port_); }
    bool send(std::vector<unsigned char> const& bytes) override {
        for (unsigned char b : bytes) {
            snd_seq_event_t ev;
            snd_seq_ev_clear(&ev);
            if (snd_midi_event_encode_byte(coder_, b, &ev) != 1) continue;
            snd_seq_ev_set_source(&ev, port_);
            snd_seq_ev_set_subs(&ev);
            snd_seq_ev_set_direct(&ev);
            if (snd_seq_event_output_direct(seq_, &ev) < 0) return false;
        }
        return true;
    }

private:
    snd_seq_t* seq_ = nullptr;
    snd_midi_event_t* coder_ = nullptr;
    int port_ = -1;
};

// A named pipe, as a raw MIDI device reads; its writing end opens once the
// host reads it.
class PipeKeyboard final : public Keyboard {
public:
    explicit PipeKeyboard(qxtest::TempDir const& dir) : path_((dir / "keys").string()) { ::mkfifo(path_.c_str(), 0600); }
    ~PipeKeyboard() override {
        if (fd_ >= 0) ::close(fd_);
    }
    std::string port() const override { return path_; }
    bool send(std::vector<unsigned char> const& bytes) override {
        if (fd_ < 0) fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return fd_ >= 0 && ::write(fd_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace

TEST(LiveWindowOnX11, ANoteSentIntoAMidiPortSoundsInTheTakeAtItsPitch) {
    std::string why;
    if (toolsMissing(why)) GTEST_SKIP() << why;
    qxtest::PrivateXServer server("1400x1060x24");
    if (!server.running()) GTEST_SKIP() << server.problem();
    Settings settings;
    qxtest::TempDir dir;
    const std::string state = hosttakes::toneState(dir);
    const Layout layout(state, dir);
    ASSERT_TRUE(layout.found()) << "the headless editor shows no meters";
    struct Case {
        char const* name;
        std::function<std::unique_ptr<Keyboard>(qxtest::TempDir const&)> make;
    };
    std::vector<Case> const cases{
        {"an ALSA sequencer port",
         [](qxtest::TempDir const&) -> std::unique_ptr<Keyboard> {
             if (!std::filesystem::exists("/dev/snd/seq")) return nullptr;
             auto k = std::make_unique<SequencerKeyboard>();
             return k->ready() ? std::move(k) : nullptr;
         }},
        {"a raw MIDI pipe", [](qxtest::TempDir const& d) -> std::unique_ptr<Keyboard> { return std::make_unique<PipeKeyboard>(d); }},
    };
    int played = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        qxtest::TempDir caseDir;
        std::unique_ptr<Keyboard> keys = c.make(caseDir);
        if (!keys) {
            std::printf("[  SKIPPED ] %s: no ALSA sequencer here (/dev/snd/seq)\n", c.name);
            continue;
        }
        LiveWindow window(server, caseDir, {"--state-in", state, "--midi-in", keys->port()});
        // The host listens to its ports before its window shows.
        ASSERT_TRUE(window.shown()) << window.log();
        const TestImage quiet = window.rest(layout.before, layout.meters);
        ASSERT_GT(quiet.width, 0) << window.log();
        ASSERT_TRUE(keys->send({0x90, 60, 100})) << window.log();
        const bool moved =
            window.waitUntilShows(quiet, layout.meters, false) && window.waitUntilShows(quiet, layout.meters, false);
        EXPECT_TRUE(keys->send({0x80, 60, 0})) << window.log();
        EXPECT_TRUE(moved) << "the meters did not move while the note was held\n" << window.log();
        const hosttakes::Note note = window.close();
        EXPECT_GT(note.seconds, 0.05) << window.log();
        EXPECT_NEAR(note.hertz, hosttakes::keyHertz(60), 1.0) << window.log();
        ++played;
    }
    EXPECT_GE(played, 1);
}

// The host's window takes the size the editor takes, as a host's window
// follows the view of its plug-in: the size choice "S" makes the window
// as small as the editor's least size, "L" larger again. The window hears
// of the view's new frame and follows before the loop paints: nothing
// asks it to.
TEST(QxHostWindow, FollowsTheSizeTheEditorTakes) {
    Settings settings;
    qxhost::Session host(liveComponent());
    QX::Quillo* instance = std::exchange(liveMade, nullptr);
    qxhost::ViewWindow window(host.unit(), "Quillo", CGSize{800, 600});
    appkit::Driver driver;
    driver.flush();
    auto* ui = dynamic_cast<QX::Ui::Ui*>(instance->editor());
    QX::Ui::QXFrame* frame = ui ? ui->window() : nullptr;
    ASSERT_NE(frame, nullptr);
    auto content = [&] {
        NSRect const f = objc::msg<NSRect>(window.window(), "frame");
        return objc::msg<NSRect>(window.window(), "contentRectForFrameRect:", f).size;
    };
    auto same = [](NSSize a, KRUi::Point b) { return a.width == b.x && a.height == b.y; };
    for (char const* tag : {"MINI", "LARG"}) {
        SCOPED_TRACE(tag);
        KRUi::Component* choice = frame->descendantTagged(QX::Ui::four_cc(tag));
        ASSERT_NE(choice, nullptr);
        NSSize const before = content();
        KRUi::Rect const r = choice->localToFrame(choice->area());
        driver.click(window.window(), NSMakePoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        EXPECT_TRUE(driver.runUntil([&] {
            return !(content().width == before.width && content().height == before.height) &&
                   same(content(), frame->area().size());
        }, qxtest::Patience))
            << "the window is " << content().width << "x" << content().height << ", the editor "
            << frame->area().size();
    }
    window.close();
    driver.flush();
}

// The host's window session lasts until the window's own close: a window
// ordered out by someone else (a dialog's end, a window manager's hiding)
// is still open and shows again once no modal session runs, a dialog over
// it that closes leaves it up, and the window manager's close (the
// person's) ends it.
TEST(QxHostWindow, IsOpenUntilItIsClosedWhateverHidesItForAWhile) {
    Settings settings;
    qxhost::Session host(liveComponent());
    liveMade = nullptr;
    struct Case {
        char const* what;
        bool underModal;     // a modal session runs when the window is hidden
        bool dialogCloses;   // a dialog over the window closes, as one of the editor's
        bool closed;         // the person closed the window
    } const cases[] = {
        {"ordered out", false, false, false},
        {"ordered out while a dialog is up", true, false, false},
        {"a dialog over it closes", false, true, false},
        {"closed by the person", false, false, true},
    };
    id const app = objc::msg<id>(NSApplicationClass(), "sharedApplication");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        qxhost::ViewWindow window(host.unit(), "Quillo", CGSize{800, 600});
        appkit::Driver driver;
        driver.flush();
        id const main = window.window();
        id const dialog = objc::msg<id>(class_createInstance(NSWindowClass(), 0),
                                        "initWithContentRect:styleMask:backing:defer:", NSMakeRect(100, 100, 200, 100),
                                        NSUInteger(NSWindowStyleMaskTitled), NSUInteger(NSBackingStoreBuffered), BOOL(NO));
        objc::msg<void>(dialog, "setReleasedWhenClosed:", BOOL(NO));
        objc::msg<void>(main, "addChildWindow:ordered:", dialog, NSInteger(NSWindowAbove));
        NSModalSession session = nullptr;
        if (c.underModal || c.dialogCloses) {
            session = objc::msg<NSModalSession>(app, "beginModalSessionForWindow:", dialog);
            objc::msg<void>(dialog, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
        }
        if (c.closed) objc::msg<void>(main, "performClose:", static_cast<id>(nullptr));
        else if (!c.dialogCloses) objc::msg<void>(main, "orderOut:", static_cast<id>(nullptr));
        if (c.dialogCloses) objc::msg<void>(dialog, "close");
        driver.flush();
        window.keepShown();
        EXPECT_EQ(window.open(), !c.closed);
        // Under the dialog it waits for the session's end.
        if (c.underModal) EXPECT_FALSE(objc::msg<BOOL>(main, "isVisible"));
        if (session) objc::msg<void>(app, "endModalSession:", session);
        window.keepShown();
        EXPECT_EQ(window.open(), !c.closed);
        EXPECT_EQ(bool(objc::msg<BOOL>(main, "isVisible")), !c.closed);
        objc::msg<void>(dialog, "close");
        objc_release(dialog);
        window.close();
        driver.flush();
        EXPECT_FALSE(window.open());
    }
}

// On a screen too short for the editor, bare and under a window manager
// (openbox) that frames the window, the host's window stands whole in the
// work area, its frame's title bar and edges included, and the editor
// keeps its size inside it: scroll bars reach the rest.
TEST(QxHostWindowOnX11, StandsWholeInTheWorkAreaAndScrollsToTheRestOfTheEditor) {
    for (bool const managed : {false, true}) {
        SCOPED_TRACE(managed ? "under openbox" : "bare");
        qxtest::PrivateXServer server("1400x1000x24");
        if (!server.running()) GTEST_SKIP() << server.problem();
        std::optional<qxtest::WindowManager> manager;
        if (managed) {
            manager.emplace(server);
            if (!manager->ready()) GTEST_SKIP() << manager->problem();
        }
        Settings settings;
        // The bundle's skin: an editor without one would ask the person.
        qxtest::EnvironmentVariable skins("KRUI_SKINS_PATHS", std::string(hosttakes::bundle) + "/Contents/Resources");
        ASSERT_TRUE(appkit::x11::connect(server.name()));
        Display* look = pasteboard::x11::openDisplay(server.name().c_str());
        ASSERT_NE(look, nullptr);
        {
            qxhost::Session host(liveComponent());
            qxhost::ViewWindow window(host.unit(), "Quillo", CGSize{800, 600});
            appkit::Driver driver;
            // The window's frame: the window manager's around ours, or ours.
            auto frameOf = [&](unsigned long xid) {
                Window w = Window(xid), root = 0, parent = 0, *children = nullptr;
                unsigned n = 0;
                while (XQueryTree(look, w, &root, &parent, &children, &n) && parent != root) {
                    if (children) XFree(children);
                    children = nullptr;
                    w = parent;
                }
                if (children) XFree(children);
                return qxtest::xRootGeometry(look, w);
            };
            auto const area = [&] {
                qxtest::XGeometry a{0, 0, 1400, 1000};
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(look, DefaultRootWindow(look), XInternAtom(look, "_NET_WORKAREA", False), 0, 4,
                                       False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success && data) {
                    if (format == 32 && count == 4) {
                        auto const* v = reinterpret_cast<long const*>(data);
                        a = {int(v[0]), int(v[1]), int(v[2]), int(v[3])};
                    }
                    XFree(data);
                }
                return a;
            }();
            qxtest::XGeometry frame;
            auto const within = [&] {
                frame = frameOf(appkit::x11::windowId(window.window()));
                return frame.width > 0 && frame.x >= area.x && frame.y >= area.y &&
                       frame.x + frame.width <= area.x + area.width && frame.y + frame.height <= area.y + area.height;
            };
            EXPECT_TRUE(driver.runUntil(
                [&] {
                    window.followView();
                    return appkit::x11::shown(window.window()) && within();
                },
                qxtest::Patience))
                << "the frame stands at " << frame.x << "," << frame.y << " " << frame.width << "x" << frame.height
                << " in the work area " << area.x << "," << area.y << " " << area.width << "x" << area.height;
            NSSize const view = objc::msg<NSRect>(window.view(), "frame").size;
            EXPECT_GE(view.height, 1024) << "the editor was cut to the window";
            id scroll = objc::msg<id>(window.window(), "contentView");
            EXPECT_TRUE(objc::msg<BOOL>(scroll, "hasVerticalScroller"));
            EXPECT_FALSE(objc::msg<BOOL>(scroll, "hasHorizontalScroller")) << "the window did not make room for the bar";
            window.close();
            driver.flush();
        }
        XCloseDisplay(look);
        appkit::x11::disconnect();
    }
}

namespace {

// After the host ended: the take was written, and the state it wrote at
// `kept` holds the instrument still, its A4 sounding.
void expectTakeAndStateWritten(LiveWindow& window, qxtest::TempDir const& dir, std::string const& kept) {
    EXPECT_GT(hosttakes::readTake(window.take()).rate, 0) << "no take was written\n" << window.log();
    const std::string played = (dir / "played.wav").string();
    std::string out;
    ASSERT_EQ(qxtest::runCommand({hosttakes::qxhost, "render", hosttakes::bundle, "--state-in", kept, "--notes",
                                  "69:100:0:0.5", "-o", played},
                                 &out),
              0)
        << out << window.log();
    EXPECT_NEAR(hosttakes::noteIn(hosttakes::readTake(played)).hertz, hosttakes::keyHertz(69), 1.0);
}

} // namespace

// SIGTERM as soon as the window is on the display, before the host has seen
// it painted whole: the window may take clicks from then on, so the signal
// closes it as it would later, and the take and the state are written.
TEST(LiveWindowOnX11, ASignalAsSoonAsTheWindowIsUpEndsTheHostWell) {
    std::string why;
    if (toolsMissing(why)) GTEST_SKIP() << why;
    qxtest::PrivateXServer server("1400x1060x24");
    if (!server.running()) GTEST_SKIP() << server.problem();
    qxtest::TempDir dir;
    const std::string state = hosttakes::toneState(dir), kept = (dir / "kept.aupreset").string();
    LiveWindow window(server, dir, {"--state-in", state, "--state-out", kept});
    ASSERT_TRUE(window.shown()) << window.log();
    window.close();
    expectTakeAndStateWritten(window, dir, kept);
    EXPECT_NE(window.log().find("qxhost: ended by SIGTERM\n"), std::string::npos) << window.log();
}

// SIGTERM (or Ctrl+C) while a dialog of the editor is up: the dialog ends as
// its cancel button would (the bank is not cleared, nothing is loaded), and
// the host closes its window and writes the take and the state it was asked
// for, and ends well.
TEST(LiveWindowOnX11, ASignalWhileADialogIsUpCancelsItAndWritesTheTakeAndTheState) {
    std::string why;
    if (toolsMissing(why)) GTEST_SKIP() << why;
    struct Case {
        char const* button;
        Rect Layout::*place;
        char const* dialog; // the title of its window
    } const cases[] = {
        {"Clear", &Layout::clearBank, "Clear bank"},
        {"Load", &Layout::loadBank, "Open"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.button);
        qxtest::PrivateXServer server("1400x1060x24");
        if (!server.running()) GTEST_SKIP() << server.problem();
        Settings settings;
        qxtest::TempDir dir;
        const std::string state = hosttakes::toneState(dir), kept = (dir / "kept.aupreset").string();
        const Layout layout(state, dir);
        Rect const button = layout.*c.place;
        ASSERT_GT(button.width(), 0) << "the headless editor shows no bank button " << c.button;

        LiveWindow window(server, dir, {"--state-in", state, "--state-out", kept});
        ASSERT_TRUE(window.shown()) << window.log();
        ASSERT_TRUE(window.waitUntilShows(layout.before, button)) << "the button does not show\n" << window.log();
        ASSERT_EQ(window.pointTo(button), 0);
        ASSERT_EQ(window.xdotool({"click", "1"}), 0);
        ASSERT_FALSE(window.waitFor(c.dialog).empty()) << "no dialog came up\n" << window.log();

        window.close();
        expectTakeAndStateWritten(window, dir, kept);
    }
}

// The host's window stays up until the person closes it, bare and under a
// window manager (openbox): the window's close asked while a dialog of the
// editor is up leaves it (its close button does nothing then), the dialog
// closing leaves it, and so does the window minimised (unmapped, bare) and
// brought back. The window still answers (the dialog opens again); its
// close then ends the host well.
TEST(LiveWindowOnX11, OnlyTheWindowsCloseEndsTheHostNotADialogOrAMinimising) {
    std::string why;
    if (toolsMissing(why)) GTEST_SKIP() << why;
    for (bool const managed : {false, true}) {
        SCOPED_TRACE(managed ? "under openbox" : "bare");
        qxtest::PrivateXServer server("1400x1060x24");
        if (!server.running()) GTEST_SKIP() << server.problem();
        std::optional<qxtest::WindowManager> manager;
        if (managed) {
            manager.emplace(server);
            if (!manager->ready()) GTEST_SKIP() << manager->problem();
        }
        Settings settings;
        qxtest::TempDir dir;
        const std::string state = hosttakes::toneState(dir);
        const Layout layout(state, dir);
        ASSERT_GT(layout.clearBank.width(), 0) << "the headless editor shows no Clear bank button";

        LiveWindow window(server, dir, {"--state-in", state});
        ASSERT_TRUE(window.shown()) << window.log();
        ASSERT_TRUE(window.waitUntilShows(layout.before, layout.clearBank)) << "the button does not show\n" << window.log();
        ASSERT_EQ(window.pointTo(layout.clearBank), 0);
        ASSERT_EQ(window.xdotool({"click", "1"}), 0);
        ASSERT_FALSE(window.waitFor("Clear bank").empty()) << "no dialog came up\n" << window.log();
        // The close is asked while the dialog is up; the dialog is then
        // answered by its cancelling key.
        qxtest::closeLikeAWindowManager(server.name(), std::stoul(window.xid()));
        ASSERT_EQ(window.xdotool({"key", "Escape"}), 0);
        ASSERT_TRUE(window.gone("Clear bank")) << "the dialog did not close\n" << window.log();
        ASSERT_TRUE(window.stands()) << "the window closed under the dialog\n" << window.log();

        // Minimised as the window manager does it (bare: unmapped by
        // another client), and brought back as it was.
        const Rect whole(0, 0, layout.before.width, layout.before.height);
        const TestImage was = window.rest(layout.before, whole);
        ASSERT_GT(was.width, 0) << window.log();
        if (managed) ASSERT_EQ(window.xdotool({"windowminimize", window.xid()}), 0);
        else ASSERT_EQ(window.xdotool({"windowunmap", window.xid()}), 0);
        ASSERT_TRUE(window.viewable(false)) << "the window was not minimised\n" << window.log();
        ASSERT_EQ(window.xdotool({managed ? "windowactivate" : "windowmap", window.xid()}), 0);
        ASSERT_TRUE(window.viewable(true)) << "the window did not come back\n" << window.log();

        ASSERT_TRUE(window.waitUntilShows(was, whole)) << "the window is not painted again\n" << window.log();

        // It answers still: the dialog opens again (the pointer is on its
        // button still).
        ASSERT_EQ(window.xdotool({"click", "1"}), 0);
        ASSERT_FALSE(window.waitFor("Clear bank").empty()) << "the window no longer answers\n" << window.log();
        ASSERT_EQ(window.xdotool({"key", "Escape"}), 0);
        ASSERT_TRUE(window.gone("Clear bank")) << "the dialog did not close\n" << window.log();

        qxtest::closeLikeAWindowManager(server.name(), std::stoul(window.xid()));
        EXPECT_EQ(window.ended(), "exited with 0") << window.log();
        EXPECT_NE(window.log().find("qxhost: the window was closed\n"), std::string::npos) << window.log();
    }
}

// The X display goes away under the window (the server ends): the host ends
// with the message of a lost display and a failure status, and the take and
// the state it was asked for are written first.
TEST(LiveWindowOnX11, ALostDisplayEndsTheHostAfterItWroteTheTakeAndTheState) {
    std::string why;
    if (toolsMissing(why)) GTEST_SKIP() << why;
    Settings settings;
    qxtest::TempDir dir;
    const std::string state = hosttakes::toneState(dir), kept = (dir / "kept.aupreset").string();
    const std::string take = (dir / "take.wav").string(), log = (dir / "qxhost.log").string();
    std::unique_ptr<qxtest::BackgroundProcess> host;
    {
        qxtest::PrivateXServer server("1400x1060x24");
        if (!server.running()) GTEST_SKIP() << server.problem();
        host = server.start({hosttakes::qxhost, "view", hosttakes::bundle, "--x11", "-o", take, "--state-in", state,
                             "--state-out", kept},
                            log);
        ASSERT_FALSE(server.waitForWindow("Quillo", *host).empty()) << qxtest::readFile(log);
    }
    ASSERT_TRUE(qxtest::waitFor([&] { return host->exited(); })) << qxtest::readFile(log);
    EXPECT_EQ(host->state(), "exited with 1") << qxtest::readFile(log);
    EXPECT_NE(qxtest::readFile(log).find("is lost"), std::string::npos) << qxtest::readFile(log);
    EXPECT_GT(hosttakes::readTake(take).rate, 0) << "no take was written\n" << qxtest::readFile(log);
    // The state holds the instrument: its A4 sounds.
    const std::string played = (dir / "played.wav").string();
    std::string out;
    ASSERT_EQ(qxtest::runCommand({hosttakes::qxhost, "render", hosttakes::bundle, "--state-in", kept, "--notes",
                                  "69:100:0:0.5", "-o", played},
                                 &out),
              0)
        << out << qxtest::readFile(log);
    EXPECT_NEAR(hosttakes::noteIn(hosttakes::readTake(played)).hertz, hosttakes::keyHertz(69), 1.0);
}
