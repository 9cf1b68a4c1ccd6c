// One paint of a ten-minute stereo 48 kHz wave, 1200 pixels wide: zoomed
// all the way out (from its peak data) and zoomed in to about one frame per
// pixel (from its samples) in the middle of the wave. The samples are made
// on demand, so the wave holds no memory of its own.
#include "editor/views/wavedrawer.h"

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
    void zoomIn(int steps) {
        drawer->zoom(steps, 0, false);
        const double full = Frames * drawer->pps();
        const double left = -std::floor(full / 2);
        drawer->area(Rect(left, 0, left + full, Height), true, true);
        drawer->zoom(0, 0, true);
    }
};

void paintLoop(benchmark::State& state, Setup& s) {
    OffscreenGraphics off(Point(Width, Height));
    for (auto _ : state) {
        BeginDraw pass(off.graphics());
        s.view->paint(off.graphics());
    }
    state.counters["frames/pixel"] = s.drawer->spp();
}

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
