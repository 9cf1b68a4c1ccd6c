// One paint of a ten-minute stereo 48 kHz wave, 1200 pixels wide: zoomed
// all the way out (from its peak data) and zoomed in to about one frame per
// pixel (from its samples) in the middle of the wave. The samples are made
// on demand, so the wave holds no memory of its own. The wave editor's view
// paints the same wave with its flags, a loop with a crossfade and its
// overlay, eight slices, a selection and the grid on top.
#include "editor/views/wavedrawer.h"

#include "editor/core/sloteditor.h"
#include "editor/ui.h"
#include "editor/views/waveeditor.h"
#include "sampler/model.h"
#include "sampler/quillo.h"
#include "sampler/wavecontext.h"
#include "ui/graphics.h"
#include "ui/skin/lookandfeel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using namespace KRUi;

constexpr std::uint32_t Rate = 48000;
constexpr std::uint32_t Frames = 10 * 60 * Rate;
constexpr double Width = 1200;
constexpr double Height = 200;

float sampleAt(unsigned c, std::uint64_t i) {
    return float((c ? 0.5 : 0.8) * std::sin(double(i) * (c ? 0.0131 : 0.0173)));
}

// A sine tone per channel computed when asked for.
class ToneSource final : public ZEZuvu::Wave::Source {
public:
    explicit ToneSource(ZEZuvu::Wave::DataInfo info) : Source(std::move(info)) {}
    ZEZuvu::Wave::Data load(unsigned offset, unsigned frames) const override {
        const unsigned n = info_.validate(offset, frames);
        ZEZuvu::Wave::Data d(n, info_.channels);
        fill(d, offset, n);
        return d;
    }
    void process(const ZEZuvu::Wave::ProcessCallback& callback, unsigned offset, unsigned frames,
                 unsigned blockSize) const override {
        const unsigned total = info_.validate(offset, frames);
        const unsigned block = blockSize ? blockSize : 8192;
        ZEZuvu::Wave::Data d(block, info_.channels);
        for (unsigned done = 0; done < total;) {
            const unsigned n = std::min(block, total - done);
            fill(d, offset + done, n);
            callback(d, 0, n);
            done += n;
        }
    }

private:
    void fill(const ZEZuvu::Wave::Data& d, std::uint64_t from, unsigned n) const {
        for (unsigned c = 0; c < info_.channels; ++c)
            for (unsigned i = 0; i < n; ++i) d.channel(c)[i] = sampleAt(c, from + i);
    }
};

struct Setup {
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();
    KRLib::Ref<QX::Wave> wave;
    KRLib::Ref<Component> view = KRLib::make_ref<Component>();
    KRLib::Ref<QX::Ui::WaveDrawer> drawer = KRLib::make_ref<QX::Ui::WaveDrawer>();

    Setup() {
        ZEZuvu::Wave::DataInfo info;
        info.frames = Frames;
        info.channels = 2;
        info.rate = Rate;
        info.bits = 32;
        info.format = ZEZuvu::Wave::AudioFormat::Float;
        info.start = 0;
        info.end = Frames;
        wave = KRLib::make_ref<QX::Wave>(KRLib::URL("file:///nowhere/tone.wav"),
                                         ZEZuvu::Wave::File(std::make_shared<ToneSource>(info)), *context);
        // Built once, as the editor's background task or the cache would.
        wave->peaks(std::make_shared<ZEZuvu::Wave::ReaPeaks>(*wave, KRLib::FS::FileInfo()));
        view->area(Rect(0, 0, Width, Height), true, true);
        view->addChild(drawer);
        LookAndFeel::apply(*view);
        drawer->area(Rect(0, 0, Width, Height), true, true);
        drawer->wave(wave);
    }
    // Zooms in and places the drawer so that the view shows the middle of the wave.
    void zoomIn(int steps) { zoomDrawer(*drawer, steps); }
    static void zoomDrawer(QX::Ui::WaveDrawer& d, int steps) {
        d.zoom(steps, 0, false);
        const double full = Frames * d.pps();
        const double left = -std::floor(full / 2);
        d.area(Rect(left, 0, left + full, Height), true, true);
        d.zoom(0, 0, true);
    }
};

void paintLoop(benchmark::State& state, Component& view, QX::Ui::WaveDrawer& drawer) {
    OffscreenGraphics off(Point(Width, Height));
    for (auto _ : state) {
        BeginDraw pass(off.graphics());
        view.paint(off.graphics());
    }
    state.counters["frames/pixel"] = drawer.spp();
}

void paintLoop(benchmark::State& state, Setup& s) { paintLoop(state, *s.view, *s.drawer); }

// The same wave in the wave editor's view of an instance's first slot.
struct EditorSetup {
    Setup wave;
    KRLib::Ref<QX::Quillo> instance;
    std::unique_ptr<QX::Ui::SlotEditor> slot;
    KRLib::Ref<Component> root = KRLib::make_ref<Component>();
    KRLib::Ref<QX::Ui::WaveEditor::WaveView> view;

    explicit EditorSetup(bool overlay) {
        QX::Ui::install_editor();
        instance = KRLib::make_ref<QX::Quillo>();
        auto& editor = dynamic_cast<QX::Ui::Ui&>(*instance->editor());
        QX::Bank bank;
        auto program = KRLib::make_ref<QX::Program>();
        auto performance = KRLib::make_ref<QX::Performance>();
        performance->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(0), program, 0));
        bank.add(program);
        bank.add(performance);
        bank.current = performance;
        auto& info = wave.wave->info();
        ZEZuvu::Wave::Loop loop("Sustain", Frames / 2, Frames / 2 + 10 * Rate, ZEZuvu::Wave::LoopBase::Forward);
        loop.xfade = Rate;
        info.loops.push_back(loop);
        for (std::uint32_t k = 0; k < 8; ++k)
            info.loops.emplace_back("Slice", k * Frames / 8, (k + 1) * Frames / 8, ZEZuvu::Wave::LoopBase::Slice);
        bank.add(wave.wave);
        editor.load(bank, true, false);
        slot = std::make_unique<QX::Ui::SlotEditor>(editor, instance->editedBank().current->slots.front());
        slot->waves.insert(wave.wave, true);
        slot->loops.insert_at(0, true);
        view = KRLib::make_ref<QX::Ui::WaveEditor::WaveView>(*slot);
        root->area(Rect(0, 0, Width, Height), true, true);
        root->addChild(view);
        LookAndFeel::apply(*root);
        view->area(Rect(0, 0, Width, Height), true, true);
        view->loopOverlay(overlay);
        view->select(Frames / 2 - 5 * Rate, Frames / 2 + 5 * Rate);
    }
    ~EditorSetup() {
        root->removeAllChildren();
        view = nullptr;
        slot.reset();
    }
};

// The argument turns the loop overlay on, which draws the wave once more.
void BM_WaveEditorViewFullyZoomedOut(benchmark::State& state) {
    EditorSetup s(state.range(0) != 0);
    paintLoop(state, *s.root, *s.view);
}
BENCHMARK(BM_WaveEditorViewFullyZoomedOut)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WaveEditorViewAboutOneFramePerPixel(benchmark::State& state) {
    EditorSetup s(state.range(0) != 0);
    Setup::zoomDrawer(*s.view, 14);
    paintLoop(state, *s.root, *s.view);
}
BENCHMARK(BM_WaveEditorViewAboutOneFramePerPixel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WaveFullyZoomedOutFromPeaks(benchmark::State& state) {
    Setup s;
    paintLoop(state, s);
}
BENCHMARK(BM_WaveFullyZoomedOutFromPeaks)->Unit(benchmark::kMillisecond);

// 2^14 steps in: 24000 frames per pixel become about 1.46.
void BM_WaveAboutOneFramePerPixelFromSamples(benchmark::State& state) {
    Setup s;
    s.zoomIn(14);
    paintLoop(state, s);
}
BENCHMARK(BM_WaveAboutOneFramePerPixelFromSamples)->Unit(benchmark::kMillisecond);

// One step further: 0.73 frames per pixel, drawn as a line through the frames.
void BM_WaveBelowOneFramePerPixelFromSamples(benchmark::State& state) {
    Setup s;
    s.zoomIn(15);
    paintLoop(state, s);
}
BENCHMARK(BM_WaveBelowOneFramePerPixelFromSamples)->Unit(benchmark::kMillisecond);

} // namespace
