#pragma once
// The sound editor of the editor rig's first sound, in a window of the
// built-in look, driven as a user drives it: presses, drags, typed values
// and menu choices through the headless driver. Notes of the sound render
// through the instance, so a test hears what an edit changed.
#include "editor/sound/soundeditor.h"
#include "editor/sound/soundpanels.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "sampler/group.h"
#include "sampler/program.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/widgetwindow.h"
#include "ui/foldingpane.h"
#include "ui/tabbedpane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace soundfixture {

using KRUi::Point;
using KRUi::Rect;
using QX::Ui::SoundEditor;

inline Point middle(KRUi::Component const& c) {
    Rect const r = c.localToFrame(c.area());
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Every descendant of a type, depth first.
template <class W>
std::vector<W*> all(KRUi::Component& root) {
    std::vector<W*> found;
    root.enumerate([&](KRUi::Component& c) {
        if (auto* w = dynamic_cast<W*>(&c)) found.push_back(w);
    });
    return found;
}

struct SoundRig : editorfixture::EditorRig {
    // Room for the two rows of sections.
    static constexpr double Width = 900, Height = 720;
    QX::Ui::SlotEditor slot{editor(), bank().current->slots.front()};
    QX::SoundParamsRef sound = slot.program().sounds.front();
    WidgetWindow win{Point(Width, Height)};
    SoundEditor* se = nullptr;

    SoundRig() {
        slot.sounds.insert(sound, true);
        auto e = KRLib::make_ref<SoundEditor>(slot, sound);
        se = e.get();
        win.put(e, Rect(0, 0, Width, Height));
        win.open();
        win.run();
    }
    ~SoundRig() {
        qxpanels::clearScript();
    }

    QX::SoundParams& params() const { return *sound; }
    KRUi::Undo::Queue& queue() const { return editor().queue(); }

    // The panes of the sections, in order.
    KRUi::TabbedPane& tabs(KRUi::Tag tag) const {
        return dynamic_cast<KRUi::TabbedPane&>(*se->content().descendantTagged(tag));
    }
    // Shows a page of a tabbed section and lays the window out again.
    KRUi::Component& page(KRUi::Tag tabsTag, std::size_t index) {
        KRUi::TabbedPane& pane = tabs(tabsTag);
        pane.select(index);
        win.run();
        return *pane.tabs().at(index);
    }
    template <class W = KRUi::Component>
    W& control(KRUi::Component& in, std::uint32_t tag) const {
        auto* c = dynamic_cast<W*>(in.descendantTagged(KRUi::Tag(tag)));
        if (!c) throw std::runtime_error("no control tagged " + std::to_string(tag));
        return *c;
    }
    // The idle tick, which polls the models of the editor and the panels.
    void idle() {
        KRUi::IdleUpdater::shared().tick();
        win.run();
    }
    void click(KRUi::Component const& c, appkit::Driver::Button b = appkit::Driver::Left) {
        win.click(middle(c), 0, b);
        win.run();
    }
    // Presses, moves up by dy pixels in steps and lets go.
    void dragUp(KRUi::Component const& c, double dy) {
        Point const at = middle(c);
        win.press(at);
        for (int i = 1; i <= 4; ++i) win.drag(Point(at.x, at.y - dy * i / 4));
        win.release(Point(at.x, at.y - dy));
        win.run();
    }
    // Types a value into a text slider and commits it with Return.
    void type(KRUi::Component const& slider, std::string const& text) {
        win.click(middle(slider), 0, appkit::Driver::Left, 1);
        win.click(middle(slider), 0, appkit::Driver::Left, 2);
        win.run();
        win.key(u'a', 0, NSEventModifierFlagCommand);
        win.driver.type(win.window, text);
        win.key(13, 36);
        win.run();
    }
    // Opens a menu with a click and chooses the entry along the path.
    void choose(KRUi::Component const& menu, std::vector<std::string> path,
                appkit::Driver::Button b = appkit::Driver::Left) {
        qxpanels::script(qxpanels::MenuAnswer{std::move(path), {}});
        click(menu, b);
    }

    // A fresh note of the slot, held for `seconds`, then released for
    // `tail` seconds; the left output of the whole render.
    std::vector<float> play(int key = 69, int velocity = 127, double seconds = 0.5, double tail = 0.0) {
        {
            std::lock_guard lock(q->processLock);
            q->killAllVoices();
        }
        render(2);
        left.clear();
        right.clear();
        send({enginefixture::on(key, velocity)});
        renderSeconds(seconds);
        if (tail > 0) {
            send({enginefixture::off(key)});
            renderSeconds(tail);
        }
        return left;
    }
    double rate() const { return q->context().samplerate; }
};

// Energy of a signal's component at a frequency, by correlation.
inline double power(std::vector<float> const& x, double hz, double rate, std::size_t from = 0, std::size_t to = ~0ul) {
    double re = 0, im = 0;
    to = std::min(to, x.size());
    for (std::size_t i = from; i < to; ++i) {
        double const w = 2 * M_PI * hz * double(i) / rate;
        re += x[i] * std::cos(w);
        im += x[i] * std::sin(w);
    }
    double const n = double(to - from);
    return (re * re + im * im) / (n * n);
}

// The level of each window of n frames (RMS).
inline std::vector<double> levels(std::vector<float> const& x, std::size_t n) {
    std::vector<double> out;
    for (std::size_t i = 0; i + n <= x.size(); i += n) {
        double s = 0;
        for (std::size_t k = i; k < i + n; ++k) s += double(x[k]) * x[k];
        out.push_back(std::sqrt(s / double(n)));
    }
    return out;
}

} // namespace soundfixture
