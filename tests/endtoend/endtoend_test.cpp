// A user's work in the editor from the first drop to the song that plays
// it, in a real window on a private X display. The instance opens through
// the Audio Unit calls and its view comes from the view factory, as qxhost
// opens it, but in the test's own process, so that the steps a separate
// process cannot script (the save panel's answer, presses on controls found
// by their tags) reach the same window through the driver. The fresh
// instance's empty slot is deleted with Forward Delete, three WAV files
// made with sox are dragged onto the slot column by another X program, a
// key of the region map's keyboard strip sounds, the sound panel sets the
// amplitude release, the filter and a send, the effect panel puts a reverb
// on that send's slot, the head bar saves the bank through the scripted
// save panel, the last edit is undone and redone with the keys, and the
// window is closed as a window manager closes it. The state the instance
// then has is played by qxhost from a standard MIDI file and measured with
// numpy, and qxbank lists the saved bank. Every step waits for its own
// condition with its own time limit and, when that passes, says which step
// failed, with the instance's log lines and the alerts' texts. Skipped
// without Xvfb.
#include "editor/effects/fxeditor.h"
#include "editor/mapping/automapdialog.h"
#include "editor/mapping/mapview.h"
#include "editor/slots/slotpanel.h"
#include "editor/slots/slotstrip.h"
#include "editor/sound/soundeditor.h"
#include "editor/sound/soundpanels.h"
#include "editor/ui.h"
#include "editor/widgets/valuemenus.h"
#include "editor/window/mainwindow.h"
#include "host/session.h"
#include "host/view.h"
#include "platform/appkit/x11.h"
#include "platform/pasteboard/pasteboardx11.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "plugin/audiounit/audispatcher.h"
#include "plugin/registry.h"
#include "sampler/automationtargets.h"
#include "sampler/buslayout.h"
#include "sampler/formats/quillostate.h"
#include "sampler/group.h"
#include "sampler/program.h"
#include "sampler/quillo.h"
#include "tests/support/imagefiles.h"
#include "tests/support/testenv.h"
#include "tests/support/widgetwindow.h"
#include "tests/support/xvfb.h"
#include "ui/button.h"
#include "ui/foldingpane.h"
#include "ui/idletask.h"
#include "ui/menu.h"
#include "ui/tabbedpane.h"
#include "ui/label.h"
#include "ui/textslider.h"
#include "ui/timer.h"

#include <gtest/gtest.h>
// Xlib's macros come after every other header.
#include "tests/support/xdndsource.h"
#include "tests/support/xuser.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The instance's record, as the bundle makes it; the test remembers the
// instance it made, to find its editor.
namespace {
QX::Quillo* e2eMade = nullptr;
}

ZEZuvu::PluginInfo const& GetPluginInfo() {
    static const ZEZuvu::PluginInfo info{1, &QX::Quillo::product_info(), [] {
        static const bool installed = (QX::install_quillo_state(), QX::Ui::install_editor(), true);
        (void)installed;
        auto made = KRLib::make_ref<QX::Quillo>();
        e2eMade = made.get();
        return KRLib::Ref<ZEZuvu::AudioPlugin>(made);
    }};
    return info;
}

#if __has_include(<X11/Xlib.h>)

namespace {

using KRUi::Point;
using KRUi::Rect;
using QX::Mapped;

// Seconds each step may take before it counts as failed; each wait ends as
// soon as its condition holds. Generous: the sanitizers' build is slow.
constexpr double stepLimit = qxtest::Patience;

std::string const e2eHost = std::string(QX_BIN_DIR) + "/qxhost";
std::string const e2eBank = std::string(QX_BIN_DIR) + "/qxbank";

// The component as the bundle's Info.plist describes it, registered in
// this process over the bundle's own factory.
AudioComponent e2eComponent() {
    static AudioComponent c = [] {
        auto const& p = QX::Quillo::product_info();
        AudioComponentDescription d{qxhost::fourcc("aumu"), qxhost::fourcc("Qllo"), qxhost::fourcc("QxAu"), 0, 0};
        return AudioComponentRegister(&d, nullptr, UInt32(p.major << 16 | p.minor << 8 | p.patch),
                                      &ZEZuvu::AUDispatcher::AUFactory);
    }();
    return c;
}

// A note of the song, in seconds.
struct SongNote {
    int key;
    double start, length;
};

// The files a person makes with tools/endtoend.sh: the three WAV files and
// the song, whose notes the script tells.
std::vector<SongNote> makeFiles(std::string const& folder) {
    std::string out;
    EXPECT_EQ(qxtest::runCommand({QX_SOURCE_DIR "/tools/endtoend.sh", QX_BIN_DIR "/..", folder}, &out), 0) << out;
    std::vector<SongNote> notes;
    auto const at = out.find("song ");
    if (at == std::string::npos) return notes;
    std::istringstream list(out.substr(at + 5, out.find('\n', at) - at - 5));
    for (std::string item; std::getline(list, item, ',');) {
        SongNote n{};
        char colon = 0;
        std::istringstream(item) >> n.key >> colon >> n.start >> colon >> n.length;
        notes.push_back(n);
    }
    return notes;
}

// The samples: a tone at each note, told apart by their harmonics: C3 and
// C5 are square waves (no even harmonics), C4 a sawtooth (every harmonic).
struct Sample {
    char const* name;
    int root;
    char const* shape;
};
constexpr Sample samples[] = {{"Keys_C3.wav", 48, "square"}, {"Keys_C4.wav", 60, "sawtooth"}, {"Keys_C5.wav", 72, "square"}};

double hertz(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// The sample a key plays: the one of the nearest root (the map's ranges
// meet halfway between roots).
Sample const& nearest(int key) {
    Sample const* best = &samples[0];
    for (Sample const& s : samples)
        if (std::abs(s.root - key) < std::abs(best->root - key)) best = &s;
    return *best;
}

// What the analysis reads off a render: per note its strongest frequency
// and the second and eighth harmonics against the first; for the last note
// its release (the level falling 20 dB from the held level after the
// note-off) and the level of what still sounds after that.
struct Measured {
    std::vector<double> pitch, second, eighth;
    double release = -1, tail = 0;
};

char const* const analysis = R"(
import numpy as np, sys
raw, rate = sys.argv[1], float(sys.argv[2])
notes = [tuple(map(float, n.split(':'))) for n in sys.argv[3].split(',')]
x = np.fromfile(raw, dtype=np.float32)
def amp(seg, f):
    w = np.hanning(len(seg))
    spec = np.abs(np.fft.rfft(seg * w, 1 << 18))
    hz = np.fft.rfftfreq(1 << 18, 1 / rate)
    band = (hz > f * 0.97) & (hz < f * 1.03)
    return spec[band].max() if band.any() else 0.0, spec, hz
for i, (key, start, length) in enumerate(notes):
    seg = x[int((start + 0.15) * rate):int((start + length - 0.05) * rate)]
    _, spec, hz = amp(seg, 100)
    band = (hz > 50) & (hz < 1500)
    f = hz[band][np.argmax(spec[band])]
    a1 = amp(seg, f)[0]
    print('note', i, f, amp(seg, 2 * f)[0] / a1, amp(seg, 8 * f)[0] / a1)
key, start, length = notes[-1]
off = int((start + length) * rate)
frame = int(rate / 100)
def level(a, b):
    s = x[a:b]
    return float(np.sqrt(np.mean(s * s))) if len(s) else 0.0
held = level(off - int(0.2 * rate), off)
t = off
while t + frame < len(x) and level(t, t + frame) > 0.1 * held:
    t += frame
print('release', (t - off) / rate)
print('tail', level(t + int(0.3 * rate), t + int(0.8 * rate)) / held)
)";

Measured measure(std::string const& wav, qxtest::TempDir const& dir, std::vector<SongNote> const& notes) {
    std::string const raw = (dir / "mono.f32").string(), script = (dir / "analysis.py").string();
    std::string out;
    EXPECT_EQ(qxtest::runCommand({"sox", wav, "-t", "f32", "-c", "1", raw, "remix", "1"}, &out), 0) << out;
    qxtest::writeFile(script, analysis);
    std::string list;
    for (SongNote const& n : notes)
        list += (list.empty() ? "" : ",") + std::to_string(n.key) + ":" + std::to_string(n.start) + ":" +
                std::to_string(n.length);
    EXPECT_EQ(qxtest::runCommand({"/usr/bin/python3", script, raw, "44100", list}, &out), 0) << out;
    Measured m;
    std::istringstream lines(out);
    for (std::string word; lines >> word;) {
        if (word == "note") {
            double i = 0, f = 0, h2 = 0, h8 = 0;
            lines >> i >> f >> h2 >> h8;
            m.pitch.push_back(f);
            m.second.push_back(h2);
            m.eighth.push_back(h8);
        } else if (word == "release") {
            lines >> m.release;
        } else if (word == "tail") {
            lines >> m.tail;
        }
    }
    EXPECT_EQ(m.pitch.size(), notes.size()) << out;
    return m;
}

// Every descendant of a type, depth first.
template <class W>
std::vector<W*> e2eAll(KRUi::Component& root) {
    std::vector<W*> found;
    root.enumerate([&](KRUi::Component& c) {
        if (auto* w = dynamic_cast<W*>(&c)) found.push_back(w);
    });
    return found;
}

// The middle of a component, scrolled into view first as a user would.
Point e2eMiddle(KRUi::Component const& c) {
    const_cast<KRUi::Component&>(c).makeVisible();
    Rect const r = c.localToFrame(c.area());
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The test's own connection goes before the server does.
struct E2eConnection {
    explicit E2eConnection(std::string const& display) : connected(appkit::x11::connect(display)) {}
    ~E2eConnection() { appkit::x11::disconnect(); }
    bool connected;
};

// The window over the instance, the host's loop around it, and the steps.
class Work {
public:
    Work(std::string const& display, qxhost::Options const& options)
        : display_(display), host_(e2eComponent()), playback_(host_, options, qxhost::Session::Playback::Use::Live) {
        instance_ = std::exchange(e2eMade, nullptr);
        // What the view warns of as it opens (this test program is no
        // bundle) the user answers too; the work's own alerts come after.
        alertWatch(false);
        window_.emplace(host_.unit(), "Quillo", CGSize{options.width, options.height});
        qxpanels::clearScript();
        alertWatch();
        dialogs_.start();
    }
    ~Work() { qxpanels::clearScript(); }

    QX::Quillo& instance() const { return *instance_; }
    QX::Ui::Ui& ui() const { return dynamic_cast<QX::Ui::Ui&>(*instance_->editor()); }
    QX::Bank& bank() const { return instance_->editedBank(); }
    qxhost::ViewWindow& window() { return *window_; }
    id nsWindow() { return window_->window(); }
    QX::Ui::QXFrame& frame() const {
        QX::Ui::QXFrame* f = ui().window();
        if (!f) throw std::runtime_error("the editor window is not open");
        return *f;
    }
    appkit::Driver& driver() { return driver_; }
    qxhost::Session& host() { return host_; }
    qxhost::Session::Playback& playback() { return playback_; }

    // One turn of the host: the display's events and the queued ones, the
    // timers, the idle tick, a block of audio, and the other program.
    void turn(qxtest::XdndSource* source = nullptr) {
        driver_.run(0.01);
        KRUi::IdleUpdater::shared().tick();
        if (!playback_.next()) throw std::runtime_error("the host's render ended");
        if (source) source->pump();
    }
    // Turns until `done` holds; a failure names the step and tells what
    // the instance logged and which alerts showed.
    bool step(std::string const& name, std::function<bool()> const& done, qxtest::XdndSource* source = nullptr,
              double limit = stepLimit) {
        std::string why;
        bool ok = false;
        try {
            ok = qxtest::waitFor([&] { return turn(source), done(); }, limit);
            if (!ok) why = "its condition did not hold within " + std::to_string(int(limit)) + " s";
        } catch (std::exception const& e) {
            why = std::string("it threw: ") + e.what();
        }
        if (!ok) ADD_FAILURE() << "Step \"" << name << "\" failed: " << why << "\n" << report();
        alertWatch();
        return ok;
    }
    // What the instance logged and the alerts that showed, for a failure.
    std::string report() {
        std::string out = "The instance's log:\n" + ui().logs().value_or("(no new lines)\n");
        out += alerts_.empty() ? "No alert showed.\n" : "Alerts:\n";
        for (auto const& a : alerts_) out += "  " + a + "\n";
        for (auto const& q : questions_) out += "Asked: " + q + "\n";
        for (auto const& m : menus_) out += "Shown: " + m + "\n";
        return out;
    }
    // The answer a step expects from a panel, with the alert watch after it.
    void expect(qxpanels::Answer answer) {
        qxpanels::clearScript();
        qxpanels::script(std::move(answer));
        alertWatch();
    }
    std::vector<std::string> const& alerts() const { return alerts_; }

    // The window as painted now, into the test's picture folder.
    void shot(std::string const& name) {
        auto const picture = window_->picture();
        writeFile(WidgetWindow::pictureFolder() + "/" + name + ".png", picture.png);
    }

    void click(KRUi::Component const& c) {
        Point const p = e2eMiddle(c);
        driver_.click(nsWindow(), NSMakePoint(p.x, p.y));
    }
    // Types a value into a text slider and commits it with Return.
    void type(KRUi::Component const& slider, std::string const& text) {
        Point const p = e2eMiddle(slider);
        driver_.click(nsWindow(), NSMakePoint(p.x, p.y));
        driver_.click(nsWindow(), NSMakePoint(p.x, p.y), appkit::Driver::Left, 0, 2);
        driver_.flush();
        key(u"a", 0, NSEventModifierFlagCommand);
        driver_.type(nsWindow(), text);
        key(u"\r", 36);
    }
    void key(std::u16string ch, unsigned short code, NSUInteger mods = 0) {
        driver_.keyDown(nsWindow(), ch, ch, code, mods);
        driver_.keyUp(nsWindow(), ch, ch, code, mods);
    }
    // Opens a menu with a click and has the user choose the entry.
    void choose(KRUi::Component const& menu, std::vector<std::string> path) {
        menus_.clear();
        expect(qxpanels::MenuAnswer{std::move(path), [this](NSMenu& m) {
                                        std::string entries;
                                        for (auto* item : m.items)
                                            if (!item->separator) entries += " \"" + item->title + "\"";
                                        menus_.push_back("a menu of" + entries);
                                    }});
        click(menu);
    }

private:
    // Any alert of the steps is answered as a user pressing Return, and its
    // text kept (unless `note` is false).
    void alertWatch(bool note = true) {
        for (int i = 0; i < 4; ++i)
            qxpanels::script(qxpanels::AlertAnswer{{}, false, [this, note](NSAlert& a) {
                                                       if (note) alerts_.push_back(a.messageText + " / " + a.informativeText);
                                                   }});
    }

    std::string display_;
    qxhost::Session host_;
    qxhost::Session::Playback playback_;
    QX::Quillo* instance_ = nullptr;
    std::optional<qxhost::ViewWindow> window_;
    appkit::Driver driver_;
    std::vector<std::string> alerts_, questions_, menus_;
    // The question how the names of dropped sounds are read by tokens runs
    // modally (the drop waits for it): the user looks at the tokens it found
    // and answers "Cancel", keeping the layout by the note names. Its timer
    // fires in the dialog's own loop.
    QX::Ui::AutoMapDialog const* asked_ = nullptr;
    appkit::Driver answerer_;
    KRUi::Timer dialogs_{[this] {
                             QX::Ui::AutoMapDialog* d = QX::Ui::AutoMapDialog::current();
                             if (!d || d == asked_) return;
                             // Once it is laid out and shown; a click queued
                             // for it is its last event.
                             KRUi::Button& ok = d->cancel();
                             id window = objc::msg<id>(static_cast<id>(ok.frame()->windowHandle()), "window");
                             if (ok.area().width() <= 0 || !window || !objc::msg<BOOL>(window, "isVisible")) return;
                             asked_ = d;
                             std::string tokens;
                             for (auto* l : d->tokenLabels()) tokens += " \"" + l->text() + "\"";
                             questions_.push_back(std::string(QX::Ui::AutoMapDialog::Caption) + ", tokens" + tokens +
                                                  ": Cancel");
                             // A pointer of its own, which leaves the dialog before
                             // it goes: the window's pointer never meets it.
                             Point const p = ok.localToFrame(ok.area().center());
                             answerer_.moveTo(window, NSMakePoint(p.x, p.y));
                             answerer_.click(window, NSMakePoint(p.x, p.y));
                             answerer_.leave();
                         },
                         40};
};

template <class W>
W* e2eFirst(KRUi::Component& root) {
    auto found = e2eAll<W>(root);
    return found.empty() ? nullptr : found.front();
}

} // namespace

TEST(EndToEnd, AUsersWorkInTheWindowPlaysFromTheStateItLeft) {
    if (!qxtest::onPath("sox")) GTEST_SKIP() << "sox is not installed";
    if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "Debian's python3 (with numpy) is not installed";
    qxtest::PrivateXServer server("1400x1060x24");
    if (!server.running()) GTEST_SKIP() << server.problem();
    qxtest::TempDir home, dir;
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    E2eConnection x11(server.name());
    ASSERT_TRUE(x11.connected);

    // The user's files: three tones named with their notes, and the song.
    std::vector<SongNote> const notes = makeFiles(dir.path().string());
    ASSERT_EQ(notes.size(), 8u);
    std::vector<std::string> paths;
    for (Sample const& s : samples) paths.push_back((dir / s.name).string());
    std::string const song = (dir / "song.mid").string();
    std::string const state = (dir / "work.aupreset").string(), saved = (dir / "Keys.qxbank").string();

    {
        qxhost::Options options;
        options.seconds = 3600; // the host plays as long as the window is up
        Work s(server.name(), options);
        ASSERT_TRUE(s.step("the window shows on the X display", [&] { return appkit::x11::shown(s.nsWindow()); }));
        QX::Ui::QXFrame& frame = s.frame();

        // 0. A fresh instance holds one empty slot; the user takes it away
        // with Forward Delete, so the slot the drop makes plays channel 1.
        auto* empty = e2eFirst<QX::Ui::SlotPanel::SlotView>(frame);
        ASSERT_NE(empty, nullptr) << "a fresh instance shows a slot";
        // On the strip's own ground, clear of its fields and menus.
        Rect const strip = empty->strip().localToFrame(empty->strip().area());
        s.driver().click(s.nsWindow(), NSMakePoint(strip.left + 3, strip.top + 3));
        s.key(u"\uF728", 117);
        ASSERT_TRUE(s.step("the empty slot goes", [&] {
            return s.bank().current->slots.empty() && !e2eFirst<QX::Ui::SlotPanel::SlotView>(frame);
        }));

        // 1. The files, dragged by another program onto the slot column.
        auto* column = e2eFirst<QX::Ui::SlotPanel>(frame);
        ASSERT_NE(column, nullptr) << "the window has no slot column";
        std::string uris;
        for (auto const& p : paths) uris += "file://" + p + "\r\n";
        qxtest::XdndSource files(server.name(), {"text/uri-list", "text/plain"}, uris);
        ASSERT_TRUE(files.ok());
        unsigned long const xid = appkit::x11::windowId(s.nsWindow());
        Point const at = e2eMiddle(*column);
        files.enter(Window(xid));
        files.position(Window(xid), int(at.x), int(at.y));
        ASSERT_TRUE(s.step("the slot column answers the drag", [&] { return files.status().has_value(); }, &files));
        ASSERT_TRUE(*files.status()) << "the slot column refused the file list\n" << s.report();
        files.drop(Window(xid));
        ASSERT_TRUE(s.step("the drop is finished", [&] { return files.finished().has_value(); }, &files));
        ASSERT_TRUE(*files.finished()) << "the drop was refused\n" << s.report();
        auto regions = [&]() -> std::vector<QX::RegionRef> {
            if (!s.bank().current || s.bank().current->slots.empty()) return {};
            auto const& groups = s.bank().current->slots.front()->program->groups;
            return groups.empty() ? std::vector<QX::RegionRef>{} : groups.front()->regions;
        };
        ASSERT_TRUE(s.step("the dropped waves become a slot of three regions", [&] { return regions().size() == 3; }));
        // The new slot's view opens its region panel.
        auto* view = e2eFirst<QX::Ui::SlotPanel::SlotView>(frame);
        ASSERT_TRUE(s.step("the new slot's view opens its regions", [&] {
            view = e2eFirst<QX::Ui::SlotPanel::SlotView>(frame);
            return view && view->pane(2).visible();
        }));
        s.shot("endtoend-dropped");

        // 2. A key of the region map's keyboard strip sounds.
        {
            auto* map = e2eFirst<QX::Ui::RegionEditor::MapView>(view->pane(2));
            ASSERT_NE(map, nullptr) << "the slot's Regions pane holds no region map\n" << s.report();
            ASSERT_TRUE(s.step("the region map shows its keyboard strip", [&] {
                return map->visible() && map->keyboard_rect().width() > 0;
            }));
            Rect const k = map->localToFrame(map->key_rect(60));
            NSPoint const p = NSMakePoint((k.left + k.right) / 2, (k.top + k.bottom) / 2);
            std::uint64_t const from = s.playback().position();
            s.driver().press(s.nsWindow(), p);
            bool const sounded = s.step("the pressed key sounds",
                                        [&] { return map->sounding_key() == 60 && s.playback().loudEnd() > from; });
            s.driver().release(s.nsWindow(), p);
            ASSERT_TRUE(sounded);
            ASSERT_TRUE(s.step("the released key stops", [&] { return map->sounding_key() < 0; }));
        }

        // 3. The sound panel: the amplitude release, the filter, a send.
        s.click(view->foldButton(5));
        QX::Ui::SoundEditor* sound = nullptr;
        ASSERT_TRUE(s.step("the sound panel shows its editor", [&] {
            sound = e2eFirst<QX::Ui::SoundEditor>(frame);
            return sound && sound->built();
        }));
        QX::SoundParams& params = sound->params();
        auto slider = [&](Mapped target) -> KRUi::TextSlider& {
            for (auto* t : e2eAll<KRUi::TextSlider>(sound->content()))
                if (t->tag() == KRUi::Tag(target)) return *t;
            throw std::runtime_error("no slider for target " + std::to_string(int(target)));
        };
        s.type(slider(Mapped::AEG_Release), "300 ms");
        ASSERT_TRUE(s.step("the release is set", [&] { return std::abs(params.aeg.times[3].value() - 300) < 0.5; }));
        auto& filter = *sound->content().descendantTagged(QX::Ui::SoundEditor::FilterTabsTag);
        s.choose(*filter.descendantTagged(KRUi::Tag(Mapped::Filter_1_Type)), {"LowPass"});
        ASSERT_TRUE(s.step("the filter is a low-pass", [&] { return params.filter1.type.value() == ZEZuvu::Filters::Biquad::LowPass; }));
        s.type(slider(Mapped::Filter_1_Cutoff), "1 kHz");
        ASSERT_TRUE(s.step("the cutoff is set", [&] { return std::abs(params.filter1.cutoff.value() - 1000) < 1; }));
        int const fxBus = s.instance().num_busses(ZEZuvu::AudioPlugin::BusScope::Output);
        std::ostringstream busName;
        QX::send_traits::write(busName, fxBus);
        // The sends are on the section's third tab.
        auto& sections = dynamic_cast<KRUi::TabbedPane&>(filter);
        s.click(sections.tabButton(2));
        auto* sends = e2eFirst<QX::Ui::SoundEditor::FxPanel>(*sections.tabs().at(2));
        ASSERT_TRUE(s.step("the sound's sends show", [&] { return sends && sends->area().width() > 0; }));
        ASSERT_NE(sends, nullptr);
        auto* dest = e2eFirst<QX::Ui::OutputMenu>(*sends);
        ASSERT_NE(dest, nullptr);
        s.choose(*dest, {busName.str()});
        ASSERT_TRUE(s.step("the sound sends to the first effect bus", [&] { return params.sends[0].dest == fxBus; }));

        // 4. A reverb on that send's effect slot, in the effect panel the
        // "FX" switch shows.
        s.click(*frame.descendantTagged(QX::Ui::four_cc("FXPB")));
        QX::Ui::FXEditor* slot = nullptr;
        ASSERT_TRUE(s.step("the effect panel shows", [&] {
            for (auto* e : e2eAll<QX::Ui::FXEditor>(frame))
                if (e->index() == 0) slot = e;
            return slot && slot->control(QX::Ui::FXEditor::TypeTag) &&
                   slot->control(QX::Ui::FXEditor::TypeTag)->area().width() > 0;
        }));
        s.choose(*slot->control(QX::Ui::FXEditor::TypeTag), {"Reverb"});
        auto reverb = [&] { return s.bank().current->effects[0].type() == QX::Effect::Type::Reverb; };
        ASSERT_TRUE(s.step("the first effect slot holds a reverb", reverb));
        s.shot("endtoend-edited");

        // 5. The bank saved through the head bar, the save panel answered.
        s.expect(qxpanels::FileAnswer{{saved}, true, {}});
        s.click(s.frame().head().button("save", "bank"));
        ASSERT_TRUE(s.step("the bank is saved", [&] { return std::filesystem::exists(saved) && qxpanels::pending() <= 4; }));

        // 6. The last edit undone and redone with the keys.
        s.key(u"z", 6, NSEventModifierFlagCommand);
        ASSERT_TRUE(s.step("command Z takes the reverb back", [&] { return !reverb(); }));
        s.key(u"Z", 6, NSEventModifierFlagCommand | NSEventModifierFlagShift);
        ASSERT_TRUE(s.step("command shift Z brings it again", reverb));

        // 7. The window closed as a window manager closes it; the state then.
        qxtest::closeLikeAWindowManager(server.name(), xid);
        ASSERT_TRUE(s.step("the window closes", [&] { return !s.window().open(); }));
        s.window().close();
        s.driver().flush();
        s.playback().finish();
        qxtest::writeFile(state, [&] {
            auto bytes = s.host().stateBytes();
            return std::string(bytes.begin(), bytes.end());
        }());
        EXPECT_TRUE(s.alerts().empty()) << s.report();
    }

    // The saved bank lists the three regions with their roots and ranges:
    // each wave at the key its name gives, up to halfway to the next.
    std::string out;
    ASSERT_EQ(qxtest::runCommand({e2eBank, "info", saved}, &out), 0) << out;
    std::printf("%s", out.c_str());
    for (char const* line : {"region keys 42-54 velocities 0-127 root 48", "region keys 55-66 velocities 0-127 root 60",
                             "region keys 67-79 velocities 0-127 root 72"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;

    // The song plays the instrument built in the window.
    std::string const wav = (dir / "song.wav").string();
    ASSERT_EQ(qxtest::runCommand({e2eHost, "render", QX_BUNDLE_DIR, "--state-in", state, "--midi", song, "-o", wav}, &out), 0)
        << out;
    // The same files with the sound as a fresh slot has it, for contrast.
    std::string const plain = (dir / "plain.aupreset").string(), plainWav = (dir / "plain.wav").string();
    ASSERT_EQ(qxtest::runCommand({e2eBank, "state", paths[0], paths[1], paths[2], "-o", plain}, &out), 0) << out;
    ASSERT_EQ(qxtest::runCommand({e2eHost, "render", QX_BUNDLE_DIR, "--state-in", plain, "--midi", song, "-o", plainWav}, &out), 0)
        << out;
    Measured const m = measure(wav, dir, notes), p = measure(plainWav, dir, notes);
    ASSERT_EQ(m.pitch.size(), notes.size());
    ASSERT_EQ(p.pitch.size(), notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE("key " + std::to_string(notes[i].key));
        EXPECT_NEAR(m.pitch[i], hertz(notes[i].key), hertz(notes[i].key) * 0.01) << "the note's pitch";
        bool const saw = std::string(nearest(notes[i].key).shape) == "sawtooth";
        // The second harmonic tells the sawtooth (half the fundamental, less
        // after the low-pass) from the squares (none).
        if (saw) {
            EXPECT_GT(m.second[i], 0.2) << "not played from the nearest sample";
        } else {
            EXPECT_LT(m.second[i], 0.1) << "not played from the nearest sample";
        }
        // The low-pass at 1 kHz takes the eighth harmonic down, not the first.
        if (saw && 8 * hertz(notes[i].key) > 2000) {
            EXPECT_LT(m.eighth[i], 0.5 * p.eighth[i]) << "the cutoff";
        }
    }
    // 300 ms of release against the fresh sound's few milliseconds: the
    // level takes a good part of it to fall by 20 dB, and not much more.
    EXPECT_GT(m.release, 0.1) << "the release";
    EXPECT_LT(m.release, 0.45) << "the release";
    EXPECT_GT(m.release, 3 * p.release) << "the release";
    EXPECT_GT(m.tail, 10 * std::max(p.tail, 1e-5)) << "the reverb's tail";

}

#endif
