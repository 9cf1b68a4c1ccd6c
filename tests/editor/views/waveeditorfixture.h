#pragma once
// A wave editor pane over the first slot of the editor rig, in a window of
// the built-in look, showing a wave made for the test and sized so that a
// pixel column holds exactly 100 frames at the first zoom level; points are
// asked for by frame, so that a test says where it presses in the wave's
// own terms.
#include "editor/views/waveeditor.h"

#include "editor/core/sloteditor.h"
#include "sampler/plugin.h"
#include "tests/editor/editorfixture.h"
#include "tests/editor/idleturns.h"
#include "tests/support/widgetwindow.h"

#include <cmath>
#include <functional>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

namespace waveeditorfixture {

using KRUi::Point;
using KRUi::Rect;
using QX::Ui::WaveEditor;
using EditorView = QX::Ui::WaveEditor::WaveView;
using Marker = EditorView::Marker;
using ZEZuvu::Wave::Loop;
using ZEZuvu::Wave::LoopBase;
using ZEZuvu::Wave::Range;

using WaveSignal = std::function<float(unsigned channel, std::uint32_t frame)>;

inline float tone(unsigned c, std::uint32_t i) {
    return float((c ? 0.4 : 0.7) * std::sin(2 * std::numbers::pi * 220.0 * i / 44100.0));
}

// A wave of the signal at 44.1 kHz, held in memory.
inline KRLib::Ref<QX::Wave> makeTestWave(QX::WaveContext& context, std::uint32_t frames, std::uint8_t channels,
                                     const WaveSignal& signal, const std::string& url) {
    ZEZuvu::Wave::DataInfo info;
    info.frames = frames;
    info.channels = channels;
    info.rate = 44100;
    info.bits = 32;
    info.format = ZEZuvu::Wave::AudioFormat::Float;
    info.root = 60;
    info.start = 0;
    info.end = frames;
    ZEZuvu::Wave::Data data(frames, channels);
    for (unsigned c = 0; c < channels; ++c)
        for (std::uint32_t i = 0; i < frames; ++i) data.channel(c)[i] = signal(c, i);
    return KRLib::make_ref<QX::Wave>(
        KRLib::URL(url), ZEZuvu::Wave::File(std::make_shared<ZEZuvu::Wave::RamSource>(info, data)), context);
}

struct WaveSetup {
    static constexpr double Spp = 100;
    static constexpr double Height = 200;

    editorfixture::EditorRig rig;
    QX::Ui::SlotEditor slot{rig.editor(), rig.bank().current->slots.front()};
    WidgetWindow win;
    WaveEditor* pane = nullptr;
    EditorView* view = nullptr;
    KRLib::Ref<QX::Wave> wave;
    std::uint32_t frames = 0;

    explicit WaveSetup(double width = 640, std::uint8_t channels = 1, WaveSignal signal = tone,
                       double spp = Spp)
        : win(Point(width, Height)) {
        pane = &win.put(KRLib::make_ref<WaveEditor>(slot), Rect(0, 0, width, Height));
        view = &pane->view();
        win.open();
        win.run();
        frames = std::uint32_t(std::lround(view->visibleArea().width() * spp));
        wave = makeTestWave(*rig.sines.context, frames, channels, signal,
                            "mem:///edited" + std::to_string(frames) + ".wav");
        show(wave);
        view->takeFocus();
    }

    // Adds the wave to the bank and makes it the active one.
    void show(KRLib::Ref<QX::Wave> const& w) {
        {
            std::lock_guard lock(rig.q->processLock);
            rig.bank().add(w);
        }
        slot.waves.reset(rig.bank().waves);
        slot.waves.insert(w, true);
        win.run();
    }
    // Gives the active wave these loops, the anchor selected.
    void loops(std::vector<Loop> loops, std::uint64_t anchor = 0) {
        {
            std::lock_guard lock(rig.q->processLock);
            wave->info().loops = std::move(loops);
        }
        slot.loops.reset(wave->info().loops);
        if (anchor < wave->info().loops.size()) slot.loops.insert_at(anchor, true);
        else slot.loops.clear();
        view->reload(true);
        win.run();
    }
    Loop const& loop(std::size_t i) const { return wave->info().loops.at(i); }

    // The window point over a frame of the wave, y pixels below the view's top.
    Point at(double frame, double y = 100) const {
        Rect const a = view->area();
        return view->localToFrame(Point(a.left + (frame + 0.5) * view->pps(), a.top + y));
    }
    void press(Point p, NSUInteger mods = 0, NSInteger clicks = 1) {
        win.press(p, mods, appkit::Driver::Left, clicks), win.run();
    }
    void drag(Point p, NSUInteger mods = 0) { win.drag(p, mods), win.run(); }
    void release(Point p, NSUInteger mods = 0, NSInteger clicks = 1) {
        win.release(p, mods, appkit::Driver::Left, clicks), win.run();
    }
    void gesture(std::vector<Point> path, NSUInteger mods = 0) {
        press(path.front(), mods);
        for (std::size_t i = 1; i < path.size(); ++i) drag(path[i], mods);
        release(path.back(), mods);
    }
    void doubleClick(Point p, NSUInteger mods = 0) {
        win.click(p, mods);
        win.click(p, mods, appkit::Driver::Left, 2);
        win.run();
    }
    std::size_t steps() const { return rig.editor().queue().size(); }
    editorfixture::BankImage image() const { return editorfixture::BankImage(rig.bank()); }
    std::uint32_t cached(Marker m) const { return view->position(EditorView::mark{m}); }
    std::optional<Range> selection() const { return view->selected(); }
};

// A pixel of the picture in the view, at a frame of the wave and a height.
inline Rgba pixelAt(TestImage const& img, WaveSetup const& s, double frame, double y) {
    Point const p = s.at(frame, y);
    return img.at(int(p.x), int(p.y));
}

} // namespace waveeditorfixture
