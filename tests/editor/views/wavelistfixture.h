#pragma once
// The wave and loop lists as a user meets them: a list panel of a slot
// editor over a real instance, in a window of the built-in look driven
// through the headless driver, with waves made in code whose samples the
// tests read back to find the zero crossings themselves.
#include "editor/views/looplist.h"
#include "editor/views/wavelist.h"
#include "editor/views/wavetable.h"
#include "tests/editor/transfer/transferfixture.h"
#include "tests/editor/waves/wavesfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace wavelistfixture {

using namespace transferfixture;
using editorfixture::BankImage;
using KRUi::Cell;
using KRUi::Point;
using KRUi::Rect;
using Names = std::vector<std::string>;
using Samples = std::vector<std::vector<float>>;

// Every channel of a wave's audio.
inline Samples samplesOf(QX::Wave const& w) {
    Samples out;
    for (unsigned c = 0; c < w.info().channels; ++c) out.push_back(wavesfixture::samples(w, c));
    return out;
}

// The zero crossing the samples give: the nearest frame q after (before)
// p whose sample's sign differs from the sample before it (0 counting as
// positive), in either of the first two channels; p itself without one.
inline std::uint32_t crossingOf(Samples const& x, std::uint32_t p, bool backward) {
    std::uint32_t best = p;
    for (std::size_t c = 0; c < std::min<std::size_t>(x.size(), 2); ++c) {
        auto const neg = [&](std::size_t i) { return x[c][i] < 0; };
        if (backward) {
            for (std::uint32_t q = p; q-- > 1;)
                if (neg(q) != neg(q - 1)) {
                    if (best == p || q > best) best = q;
                    break;
                }
        } else {
            for (std::uint32_t q = p + 1; q < x[c].size(); ++q)
                if (neg(q) != neg(q - 1)) {
                    if (best == p || q < best) best = q;
                    break;
                }
        }
    }
    return best;
}

// The editor rig with waves of its own added to the live bank before the
// slot editor is made, so that nothing of the setting up is undoable.
struct ListRig : TransferRig {
    KRLib::Ref<QX::Wave> add(std::string const& name, std::uint32_t frames, std::uint8_t channels,
                             std::function<float(unsigned, unsigned)> const& sample) {
        auto w = wavesfixture::makeWave(editor().waveContext(), frames, channels, 44100, sample, name);
        std::lock_guard lock(q->processLock);
        bank().add(w);
        return w;
    }
    QX::Wave& waveAt(std::size_t i) const { return *bank().waves.at(i); }
};

// A stereo sine whose right channel is the left one inverted and softer:
// both change sign at the same frames.
inline float stereoSine(unsigned channel, unsigned frame) {
    float const left = float(0.5 * std::sin(2 * M_PI * 440.0 * frame / 44100.0 + 0.3));
    return channel == 0 ? left : -0.6f * left;
}

// A list panel in a window, and the user's gestures on its cells.
template <class Panel>
struct PanelWindow {
    WidgetWindow win;
    KRLib::Ref<Panel> panel;
    KRUi::Table& table;

    PanelWindow(QX::Ui::SlotEditor& editor, Point size = Point(520, 200))
        : win(size), panel(KRLib::make_ref<Panel>(editor)), table(panel->table()) {
        win.put(panel, Rect(10, 10, size.x - 10, size.y - 10));
        win.open();
        win.run();
    }

    // The middle of a cell as shown (view row), in window coordinates.
    Point at(unsigned long column, KRUi::Row row, double dx = 0) const {
        Rect const r = table.cellRect(Cell(column, (unsigned long)(row)));
        return table.localToFrame(r.center() + Point(dx, 0) + table.area().topLeft());
    }
    // A click on a column's title: its sort key turns.
    void sortBy(unsigned long column) {
        KRUi::Component* h = table.header();
        double const x = table.cellRect(Cell(column, 0)).center().x;
        win.click(h->localToFrame(Point(x, h->area().height() / 2) + h->area().topLeft()));
        win.run();
    }
    void click(unsigned long column, KRUi::Row row, NSUInteger mods = 0) {
        win.click(at(column, row), mods);
        win.run();
    }
    // A click, then a double click: the column's widget opens.
    void open(unsigned long column, KRUi::Row row) {
        Point const p = at(column, row);
        win.click(p);
        win.click(p, 0, appkit::Driver::Left, 2);
        win.run();
    }
    // The primary button held on a cell for longer than a second: the
    // column's widget opens and the selection stays as it was.
    void hold(unsigned long column, KRUi::Row row) {
        Point const p = at(column, row);
        win.move(p);
        win.press(p);
        win.driver.run(1.1);
        win.release(p);
        win.run();
    }
    // Opens the cell's widget (by a double click, or a long press to keep
    // a selection of several rows), replaces its text and commits it with
    // Return.
    void type(unsigned long column, KRUi::Row row, std::string const& text, bool keepSelection = false) {
        if (keepSelection) hold(column, row);
        else open(column, row);
        ASSERT_NE(table.activeEditor(), nullptr) << "no widget opened on column " << column;
        win.key(u'a', 0, NSEventModifierFlagCommand);
        if (text.empty()) win.key(127, 51); // Backspace clears the selected text
        else win.driver.type(win.window, text);
        win.key(13, 36);
        win.run();
    }
    // The texts the table shows in a column, in view order.
    Names column(unsigned long c) const {
        Names out;
        for (KRUi::Row r = 0; r < table.rows(); ++r) out.push_back(table.value(table.remap(Cell(c, (unsigned long)(r)))).text());
        return out;
    }
};

} // namespace wavelistfixture
