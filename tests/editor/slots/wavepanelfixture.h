#pragma once
// The wave panel over the editor rig's first slot, in a window of the
// built-in look, driven as a user drives it. The slot shows a wave made for
// the test: four quarters of a 440 Hz tone, each twice as loud as the one
// before, so that which slice sounds can be told by its level. With a
// fresh program the slot plays nothing but what the test lays out.
#include "editor/slots/slicercontrols.h"
#include "editor/slots/wavepanel.h"
#include "editor/views/waveeditor.h"
#include "editor/views/wavelist.h"
#include "editor/widgets/valuemenus.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "sampler/program.h"
#include "tests/editor/arpeggiator/paneldriver.h"
#include "tests/editor/editorfixture.h"
#include "tests/editor/transfer/transferfixture.h"
#include "tests/editor/views/waveeditorfixture.h"
#include "tests/support/widgetwindow.h"
#include "ui/button.h"
#include "ui/menu.h"
#include "ui/tabbedpane.h"
#include "ui/textslider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace wavepanelfixture {

using KRUi::Point;
using KRUi::Rect;
using paneldriver::middle;
using QX::Ui::SlicerControls;
using QX::Ui::WavePanel;

inline constexpr std::uint32_t Quarter = 11025;
inline constexpr float QuarterLevels[4] = {0.05f, 0.1f, 0.2f, 0.4f};

inline float quarters(unsigned, std::uint32_t i) {
    return float(QuarterLevels[std::min<std::uint32_t>(i / Quarter, 3)] *
                 std::sin(2 * std::numbers::pi * 440.0 * i / 44100.0));
}

// The enabled state of every entry of a menu as the pop-up shows it, by
// its path ("Edit/Trim").
using MenuStates = std::map<std::string, bool>;
inline void collect(NSMenu const& m, std::string const& prefix, MenuStates& out) {
    for (NSMenuItem const* item : m.items) {
        if (item->separator) continue;
        std::string const path = prefix + item->title;
        out[path] = item->enabled;
        if (item->submenu) collect(*item->submenu, path + "/", out);
    }
}

struct WavePanelRig : transferfixture::TransferRig, paneldriver::PanelDriver {
    static constexpr double Width = 1500, Height = 560;
    QX::Ui::SlotEditor slot;
    WidgetWindow win{Point(Width, Height)};
    WavePanel* panel = nullptr;
    KRLib::Ref<QX::Wave> tone; // the shown wave

    explicit WavePanelRig(bool freshProgram = false) : slot(editor(), firstSlot(freshProgram)) {
        editor().settings().useLoadStoreProgress = false;
        auto p = KRLib::make_ref<WavePanel>(slot);
        panel = p.get();
        win.put(p, Rect(0, 0, Width, Height));
        QX::Ui::editor_window(editor(), win.frame.get());
        win.open();
        drive(win, *panel, queue());
        tone = waveeditorfixture::makeTestWave(*sines.context, 4 * Quarter, 1, quarters, "mem:///quarters.wav");
        tone->name = "Quarters";
        show(tone);
    }
    ~WavePanelRig() {
        QX::Ui::editor_window(editor(), nullptr);
        qxpanels::clearScript();
    }

    QX::ProgramSlotRef firstSlot(bool freshProgram) {
        QX::ProgramSlotRef s = bank().current->slots.front();
        if (freshProgram) {
            auto program = KRLib::make_ref<QX::Program>();
            program->name = "Slices";
            std::lock_guard lock(q->processLock);
            bank().add(program);
            s->program = program;
        }
        return s;
    }
    // Adds a wave to the bank and makes it the only selected one.
    void show(KRLib::Ref<QX::Wave> const& w) {
        {
            std::lock_guard lock(q->processLock);
            bank().add(w);
        }
        slot.waves.reset(bank().waves);
        slot.waves.insert(w, true);
        settle();
    }
    void settle() {
        win.run();
        editor().onIdle();
        idle();
    }

    SlicerControls& slicer() const { return panel->slicer(); }
    QX::Ui::WaveEditor& waveEditor() const { return panel->waveEditor(); }
    KRUi::Component& view() const { return *waveEditor().component(); }
    // The window point over a frame of the shown wave.
    Point at(std::uint32_t frame) const {
        Rect const a = view().area();
        return view().localToFrame(Point(waveEditor().pixelPos(frame) + 0.5, (a.top + a.bottom) / 2));
    }
    // The control of that style id (style classes such as "loop" name
    // several).
    template <class W = KRUi::Component>
    W& control(std::string const& id) const {
        for (W* w : paneldriver::styled<W>(*panel, id))
            if (w->styleid() == id) return *w;
        throw std::runtime_error("no control " + id);
    }
    bool enabled(std::string const& id) const { return control(id).enabled(); }

    // Opens a menu by a secondary click (the wave menu on the wave list,
    // the context menu on the view) and reads its entries.
    MenuStates menuStates(bool context = false) {
        MenuStates states;
        qxpanels::script(qxpanels::MenuAnswer{{}, [&](NSMenu& m) { collect(m, "", states); }});
        auto& list = static_cast<QX::Ui::WaveList&>(*panel->tabs().tabs().front());
        if (context) {
            click(view(), appkit::Driver::Right);
        } else {
            // Below the rows: the click selects no wave on its way.
            KRUi::Component const& rows = *list.component();
            Rect const r = rows.localToFrame(rows.area());
            win.click(Point(r.center().x, r.bottom - 3), 0, appkit::Driver::Right);
            win.run();
        }
        qxpanels::clearScript();
        return states;
    }
    void chooseWaveMenu(std::vector<std::string> path) { choose(panel->waveMenu(), std::move(path)); settle(); }
    // A secondary press over a frame of the wave and a pick from the menu.
    void chooseContext(std::uint32_t frame, std::vector<std::string> path) {
        qxpanels::script(qxpanels::MenuAnswer{std::move(path), {}});
        win.click(at(frame), 0, appkit::Driver::Right);
        settle();
    }

    std::vector<std::uint32_t> sliceStarts() const {
        std::vector<std::uint32_t> starts;
        for (ZEZuvu::Wave::Loop const& l : tone->info().loops)
            if (l.slice()) starts.push_back(l.start);
        return starts;
    }
    std::string shown(SlicerControls::Field f) const { return slicer().slider(f).shownText(); }

    // The level of a held note on the slot's channel.
    double level(int key, double seconds = 0.2) {
        {
            std::lock_guard lock(q->processLock);
            q->killAllVoices();
        }
        render(4);
        left.clear();
        right.clear();
        int const channel = slot.slot()->channel & 0x0F;
        send({enginefixture::on(key, 127, 0, channel)});
        renderSeconds(seconds);
        send({enginefixture::off(key, 0, channel)});
        render(1);
        double s = 0;
        for (float v : left) s += double(v) * v;
        return left.empty() ? 0 : std::sqrt(s / double(left.size()));
    }
};

} // namespace wavepanelfixture
