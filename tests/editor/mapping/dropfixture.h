#pragma once
// The region editor pane of the editor rig's first slot in a window, with
// the first group emptied so that dropped sounds have the map to
// themselves; samples made by sox and named as sample libraries name them;
// drops of those files from another program through the driver, with
// modifier keys held; and a script that plays the user in the modal
// automatic-mapping dialog, one step per turn of its loop.
#include "editor/mapping/automapdialog.h"
#include "editor/mapping/maplayout.h"
#include "editor/mapping/mapview.h"
#include "editor/mapping/regioneditor.h"
#include "editor/presets/presetbrowser.h"
#include "editor/transfer/loaddialogs.h"
#include "sampler/settings.h"
#include "tests/editor/transfer/transferfixture.h"
#include "ui/checkbox.h"
#include "ui/dropdown.h"
#include "ui/graphics.h"
#include "ui/macos/bitmapimpl.h"
#include "ui/timer.h"

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace dropfixture {

using KRUi::Point;
using KRUi::Rect;
using QX::Ui::AutoMapDialog;
using QX::Ui::RegionEditor;
using ZEZuvu::Midi::Bounds;

constexpr double PaneWidth = 560, PaneHeight = 470;

// A region as the tables of the tests show it.
struct Placed {
    std::string wave;
    Bounds bounds;
    int root;
    bool operator==(Placed const&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, Placed const& p) {
    return out << p.wave << " keys " << int(p.bounds.lowKey) << ".." << int(p.bounds.highKey) << " vel "
               << int(p.bounds.lowVel) << ".." << int(p.bounds.highVel) << " root " << p.root;
}

inline double pitchOf(int key) { return 440 * std::pow(2.0, (key - 69) / 12.0); }

struct DropSetup {
    editorfixture::EditorRig rig;
    qxtest::TempDir dir;
    QX::Ui::SlotEditor slot{rig.editor(), rig.bank().current->slots.front()};
    WidgetWindow win{Point(PaneWidth, PaneHeight)};
    RegionEditor* pane = nullptr;
    RegionEditor::MapView* view = nullptr;
    QX::GroupRef group;

    DropSetup() {
        QX::Settings& s = rig.editor().settings();
        s.useLoadStoreProgress = false;
        s.loadExistingWaves.value(0);
        s.fixedKeyRange = std::int8_t(1);
        s.forceFixedKeyMapping = false;
        s.autoMapUseRoot = false;
        s.octaveOffset = 0;
        group = slot.program().groups.front();
        group->regions.clear();
        slot.groups.insert(group, true);
        slot.regions.reset(group->regions);
        pane = &win.put(KRLib::make_ref<RegionEditor>(slot), Rect(0, 0, PaneWidth, PaneHeight));
        view = &pane->view();
        QX::Ui::editor_window(rig.editor(), win.frame.get());
        win.open();
        win.run();
    }
    ~DropSetup() { QX::Ui::editor_window(rig.editor(), nullptr); }

    // A second of a sine at the pitch of its note name, by sox.
    std::string sample(std::string const& name, int key) {
        std::string const path = (dir / name).string();
        EXPECT_EQ(qxtest::runCommand({"sox", "-n", "-r", "44100", "-b", "16", "-c", "1", path, "synth", "1", "sine",
                                      std::to_string(pitchOf(key))}),
                  0);
        return path;
    }
    // The window point over a key and velocity of the map, or over a key of
    // the keyboard strip (velocity -1).
    Point at(int key, int velocity) const {
        Rect const m = view->map_rect();
        double const kw = m.width() / 128, vs = m.height() / 127;
        Point const local(m.left + kw * (key + 0.5),
                          velocity < 0 ? view->keyboard_rect().top + 30 : m.bottom - vs * (velocity + 0.5));
        return view->localToFrame(local + view->area().topLeft());
    }
    // Modifier keys held from the next event on, as a key press shows them.
    void hold(NSUInteger mods) {
        win.driver.keyDown(win.window, u"", u"", 0, mods);
        win.driver.flush();
    }
    // The files dragged in from another program and dropped over the
    // point; the operation of the drop.
    NSUInteger drop(std::vector<std::string> const& paths, Point where, NSUInteger mods = 0,
                    std::function<void()> const& over = {}) {
        win.driver.beginDrag(transferfixture::filesDrag(paths), NSDragOperationCopy);
        hold(mods);
        win.driver.dragOver(win.window, NSMakePoint(where.x + 2, where.y));
        win.driver.dragOver(win.window, NSMakePoint(where.x, where.y));
        if (over) over();
        NSUInteger const op = win.driver.dragDrop();
        hold(0);
        win.run();
        return op;
    }
    std::vector<Placed> regions() const {
        std::vector<Placed> out;
        for (auto const& r : group->regions) out.push_back({r->name(), r->bounds, r->root()});
        return out;
    }
    std::size_t steps() const { return rig.editor().queue().size(); }
};

inline id windowOf(KRUi::Frame& frame) { return objc::msg<id>(static_cast<id>(frame.windowHandle()), "window"); }

// A click on the middle of a component, in its frame's window.
inline void clickOn(appkit::Driver& driver, KRUi::Component& c) {
    KRUi::Frame& f = *c.frame();
    Point const p = c.localToFrame(c.area().center());
    driver.moveTo(windowOf(f), NSMakePoint(p.x, p.y));
    driver.click(windowOf(f), NSMakePoint(p.x, p.y));
}

// The dialog as painted now; also written as a picture.
inline TestImage shotOf(KRUi::Frame& frame, std::string const& name) {
    Point const size = frame.area().size();
    KRUi::OffscreenGraphics off(size);
    {
        KRUi::BeginDraw pass(off.graphics());
        frame.paint(off.graphics(), Rect(Point(), size));
    }
    TestImage const image = pixelsOf(off.bitmap()->impl()->image());
    writeFile(WidgetWindow::pictureFolder() + "/" + name + ".png", writePng(image));
    return image;
}

// Steps run one per tick of a timer while an automatic-mapping dialog is
// open, which fires inside the dialog's modal loop; a step posts what the
// user does, and the loop hands it to the dialog before the next one.
struct DialogScript {
    using Step = std::function<void(AutoMapDialog&)>;
    WidgetWindow& win;
    std::vector<Step> steps;
    std::size_t next = 0;
    int dialogs = 0;
    AutoMapDialog const* seen = nullptr;
    KRUi::Timer timer{[this] { tick(); }, 40};

    DialogScript(WidgetWindow& w, std::vector<Step> s) : win(w), steps(std::move(s)) { timer.start(); }
    ~DialogScript() { timer.stop(); }

    void tick() {
        AutoMapDialog* d = AutoMapDialog::current();
        if (!d) return;
        if (d != seen) ++dialogs, seen = d;
        if (next >= steps.size()) return;
        steps[next++](*d);
        // The driver does not hold the windows it sends to: the pointer goes
        // back to the main window while the dialog's window still exists.
        home(win);
    }
    static void home(WidgetWindow& w) { w.driver.moveTo(w.window, NSMakePoint(2, 2)); }
    bool done() const { return next == steps.size(); }
};

// Opens a choice's pop-up, then picks the action's row in it.
inline std::vector<DialogScript::Step> choose(WidgetWindow& w, std::size_t token, AutoMapDialog::Action action) {
    return {[&w, token](AutoMapDialog& d) { clickOn(w.driver, *d.choices().at(token)); },
            [&w, token, action](AutoMapDialog& d) {
                KRUi::Dropdown& choice = *d.choices().at(token);
                KRUi::List& list = choice.list();
                // The pop-up shows six rows: the user scrolls to the others.
                list.makeVisible(list.rowRect(KRUi::Row(action)));
                Rect const row = list.rowRect(KRUi::Row(action));
                Point const p = list.localToFrame(Point(row.left + 20, row.center().y) + list.area().topLeft());
                id const popup = windowOf(choice.popup());
                w.driver.moveTo(popup, NSMakePoint(p.x, p.y));
                w.driver.press(popup, NSMakePoint(p.x, p.y));
                w.driver.release(popup, NSMakePoint(p.x, p.y));
            }};
}

inline DialogScript::Step clickStep(WidgetWindow& w, std::function<KRUi::Component&(AutoMapDialog&)> part) {
    return [&w, part](AutoMapDialog& d) { clickOn(w.driver, part(d)); };
}

inline DialogScript::Step keyStep(WidgetWindow& w, char16_t ch, unsigned short code) {
    return [&w, ch, code](AutoMapDialog& d) {
        id const window = windowOf(d.frame());
        w.driver.keyDown(window, std::u16string(1, ch), std::u16string(1, ch), code);
        w.driver.keyUp(window, std::u16string(1, ch), std::u16string(1, ch), code);
    };
}

} // namespace dropfixture
