#pragma once
// The editor object's own window, open headless at its size on the "Main"
// page, with the column of program slot views in its scroll pane: what a
// user sees and drives. Gestures go through the driver (presses, drags of
// strips, keys, files dropped from another program), each followed by the
// idle tick so that polled views follow the model.
#include "editor/editorview.h"
#include "editor/slots/slotpanel.h"
#include "editor/slots/slotpanes.h"
#include "editor/slots/slotstrip.h"
#include "editor/slots/soundpanel.h"
#include "editor/commands/soundcommands.h"
#include "ui/label.h"
#include "editor/window/mainwindow.h"
#include "editor/window/models.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "sampler/formats/saver.h"
#include "sampler/program.h"
#include "sampler/settings.h"
#include "tests/editor/editorfixture.h"
#include "tests/editor/transfer/transferfixture.h"
#include "tests/support/widgetwindow.h"
#include "ui/button.h"
#include "ui/idletask.h"
#include "ui/scrollpane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace slotpanelfixture {

using KRUi::Point;
using KRUi::Rect;
using QX::Ui::four_cc;
using QX::Ui::SlotPanel;
using View = QX::Ui::SlotPanel::SlotView;

inline Point centre(KRUi::Component const& c) {
    Rect const r = c.localToFrame(c.area());
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}
inline Rect onFrame(KRUi::Component const& c) { return c.localToFrame(c.area()); }

// The window of the editor object; a second one opens after the first
// closed, as a host reopens the view.
struct MainWindow {
    QX::Ui::Ui& ui;
    std::unique_ptr<WidgetWindow> win;
    QX::Ui::QXFrame* frame = nullptr;

    explicit MainWindow(QX::Ui::Ui& u) : ui(u) { open(); }
    ~MainWindow() { close(); }

    void open() {
        Point const size = ui.view().implSize();
        win = std::make_unique<WidgetWindow>(size);
        win->frame = std::exchange(ui.view().frame, {});
        frame = dynamic_cast<QX::Ui::QXFrame*>(win->frame.get());
        win->open();
        settle();
    }
    // What the host keeps of the window when it closes it.
    std::vector<std::uint8_t> close() {
        if (!win) return {};
        std::vector<std::uint8_t> state = win->frame->saveBlob();
        frame = nullptr;
        win.reset();
        return state;
    }
    void restore(std::vector<std::uint8_t> const& state) {
        win->frame->restoreBlob(state);
        settle();
    }

    void settle() {
        win->run();
        KRUi::IdleUpdater::shared().tick();
        win->run();
    }
    SlotPanel& panel() const { return dynamic_cast<SlotPanel&>(*frame->descendantTagged(four_cc("SLPA"))); }
    KRUi::ScrollPane& scroller() const {
        return dynamic_cast<KRUi::ScrollPane&>(*frame->descendantTagged(four_cc("SLSC")));
    }
    View& view(std::size_t i) const { return *panel().views().at(i); }
    void click(KRUi::Component const& c, NSUInteger mods = 0, appkit::Driver::Button b = appkit::Driver::Left) {
        win->click(centre(c), mods, b);
        settle();
    }
    void key(char16_t ch, NSUInteger mods = 0) {
        win->key(ch, 0, mods);
        settle();
    }
    // Files dragged from another program and dropped at a window point;
    // the operation of the drop.
    NSUInteger dropFiles(std::vector<std::string> const& paths, Point at) {
        win->driver.beginDrag(transferfixture::filesDrag(paths), NSDragOperationCopy);
        win->driver.dragOver(win->window, NSMakePoint(at.x + 1, at.y));
        win->driver.dragOver(win->window, NSMakePoint(at.x, at.y));
        NSUInteger const op = win->driver.dragDrop();
        settle();
        return op;
    }
    // A press on the strip's own ground (its top-left corner, where no
    // control stands), dragged to a window point and dropped.
    static Point ground(View const& v) {
        Rect const r = onFrame(v.strip());
        return {r.left + 2, r.top + 2};
    }
    // None when no drag started. The dragged view hides while the drag
    // lasts: the target point is found once the drag runs.
    NSUInteger dragStrip(View& from, Point to, NSUInteger mods = 0) {
        return dragStrip(from, [to] { return to; }, mods);
    }
    NSUInteger dragStrip(View& from, std::function<Point()> const& target, NSUInteger mods = 0) {
        Point const grip = ground(from);
        win->press(grip, mods);
        win->drag(Point(grip.x, grip.y + 6), mods);
        win->drag(Point(grip.x, grip.y + 12), mods);
        win->driver.flush();
        NSUInteger op = 0;
        settle();
        Point const to = target();
        try {
            win->driver.dragOver(win->window, NSMakePoint(to.x, to.y + 1));
            win->driver.dragOver(win->window, NSMakePoint(to.x, to.y));
            op = win->driver.dragDrop();
        } catch (std::logic_error const&) {
            // "No drag is running": the strip offered nothing to drag.
        }
        win->release(to, mods);
        settle();
        return op;
    }
    // A point on the column below its last view.
    Point freeArea() const {
        Rect const column = onFrame(panel());
        Rect const last = onFrame(*panel().views().back());
        Rect const visible = onFrame(scroller());
        double const bottom = std::min(column.bottom, visible.bottom);
        return {column.left + 40, std::min(last.bottom + 30, (last.bottom + bottom) / 2)};
    }
};

struct PanelRig : transferfixture::TransferRig {
    std::unique_ptr<MainWindow> main;

    // The active performance holds `slots` slots, the first playing the
    // sines, the others the second program.
    explicit PanelRig(std::size_t slots = 2) {
        QX::Settings& s = editor().settings();
        s.useLoadStoreProgress = false;
        s.autoRemapOnDrop = false;
        QX::Performance& p = *bank().current;
        while (p.slots.size() < slots)
            p.slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(p.slots.size()), second, 0));
        main = std::make_unique<MainWindow>(editor());
    }
    ~PanelRig() { main.reset(); }

    MainWindow& w() const { return *main; }
    SlotPanel& panel() const { return main->panel(); }
    std::vector<QX::ProgramSlot*> order() const {
        std::vector<QX::ProgramSlot*> out;
        for (auto const& s : bank().current->slots) out.push_back(s.get());
        return out;
    }
    std::vector<QX::ProgramSlot*> shown() const {
        std::vector<QX::ProgramSlot*> out;
        for (View* v : panel().views()) out.push_back(v->slot().get());
        return out;
    }
    std::string saveProgram(QX::Program& program, std::string const& name) {
        std::string const path = (dir / name).string();
        QX::Saver saver(bank(), QX::SaveFilter::always(), false);
        saver.save(program, KRLib::FS::Filename(path));
        return path;
    }
    // The slot's channel played for a moment; the loudest sample.
    float peak(QX::ProgramSlot const& slot, int key = 60) {
        {
            std::lock_guard lock(q->processLock);
            q->killAllVoices();
        }
        render(4);
        left.clear();
        right.clear();
        int const channel = slot.channel & 0x0F;
        send({enginefixture::on(key, 127, 0, channel)});
        renderSeconds(0.2);
        send({enginefixture::off(key, 0, channel)});
        render(1);
        float m = 0;
        for (float v : left) m = std::max(m, std::fabs(v));
        return m;
    }
};

} // namespace slotpanelfixture
