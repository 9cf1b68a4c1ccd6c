// The wave previewer: a wave, or a range of it, played into the main
// output past the voices, its end noticed at idle with one callback.
#include "sampler/previewer.h"
#include "tests/sampler/engine/enginefixture.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

using namespace enginefixture;
using namespace QX;

namespace {

// Frames of the main output that carry sound.
std::pair<std::size_t, std::size_t> audible(std::vector<float> const& x) {
    std::size_t first = x.size(), last = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > 1e-6f) {
            first = std::min(first, i);
            last = i;
        }
    return {first, last};
}

} // namespace

TEST(Previewer, AWavePlaysOnceAndItsCallbackRunsAtTheNextIdle) {
    Sines s;
    auto w = s.wave(1000);
    Rig rig(512);
    rig.install(s);
    int calls = 0;
    EXPECT_EQ(rig.q->preview_position(), 0);
    EXPECT_FALSE(rig.q->preview_wave());
    rig.q->begin_preview(w, [&] { ++calls; });
    EXPECT_EQ(rig.q->preview_wave().get(), w.get());
    rig.render(4);
    const auto [first, last] = audible(rig.left);
    EXPECT_EQ(first, 1u); // sin(0) is silent
    EXPECT_NEAR(double(last), 1000 * 48000.0 / 44100, 4.0);
    EXPECT_NEAR(peak(rig.left), 0.5f, 0.02f);
    EXPECT_NEAR(peak(rig.right), 0.5f, 0.02f); // a mono wave reaches both channels
    EXPECT_FALSE(rig.q->preview_wave());
    EXPECT_EQ(rig.q->preview_position(), -1);
    EXPECT_EQ(calls, 0);
    rig.q->previewer().onIdle();
    EXPECT_EQ(calls, 1);
    rig.q->previewer().onIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(rig.q->preview_position(), 0);
}

TEST(Previewer, ARangeLimitsWhatIsHeardAndVolumeZeroSilences) {
    struct Case {
        float volume;
        float peak;
    };
    for (auto const& c : {Case{1.0f, 0.5f}, Case{0.0f, 0.0f}}) {
        Sines s;
        auto w = s.wave(4000);
        Rig rig(512);
        rig.install(s);
        rig.q->preview_volume() = c.volume;
        int calls = 0;
        rig.q->begin_preview(w, [&] { ++calls; }, ZEZuvu::Wave::Range(200, 700));
        rig.render(4);
        EXPECT_NEAR(peak(rig.left), c.peak, 0.02f);
        if (c.volume > 0) {
            const auto [first, last] = audible(rig.left);
            EXPECT_LT(first, 3u);
            EXPECT_NEAR(double(last), 500 * 48000.0 / 44100, 4.0);
        }
        rig.q->previewer().onIdle();
        EXPECT_EQ(calls, 1);
    }
}

TEST(Previewer, ASecondPreviewCallsTheFirstBackAndACallbackMayStopThePreview) {
    Sines s;
    auto a = s.wave(40000), b = s.wave(40000);
    Rig rig(512);
    rig.install(s);
    std::vector<char> order;
    rig.q->begin_preview(a, [&] { order.push_back('a'); });
    rig.render();
    rig.q->begin_preview(b, [&] {
        order.push_back('b');
        rig.q->kill_preview();
    });
    EXPECT_EQ(order, std::vector<char>{'a'});
    EXPECT_EQ(rig.q->preview_wave().get(), b.get());
    rig.q->kill_preview();
    EXPECT_EQ(order, (std::vector<char>{'a', 'b'}));
    EXPECT_FALSE(rig.q->preview_wave());
    rig.render();
    EXPECT_LT(peak(rig.left, 512), 1e-6f);
}

// A preview asked for with no wave (the play button of a slot whose wave
// list is empty) stops what played, and says
// at once that it is over.
TEST(Previewer, APreviewOfNoWaveStopsWhatPlayedAndIsOverAtOnce) {
    Sines s;
    auto a = s.wave(40000);
    Rig rig(512);
    rig.install(s);
    std::vector<char> order;
    rig.q->begin_preview(a, [&] { order.push_back('a'); });
    rig.render();
    EXPECT_GT(peak(rig.left), 0.1f);
    rig.q->begin_preview(nullptr, [&] { order.push_back('n'); });
    EXPECT_EQ(order, (std::vector<char>{'a', 'n'}));
    EXPECT_FALSE(rig.q->preview_wave());
    EXPECT_EQ(rig.q->preview_position(), 0);
    rig.render();
    EXPECT_LT(peak(rig.left, 512), 1e-6f);
    rig.q->previewer().onIdle();
    EXPECT_EQ(order.size(), 2u);
}

TEST(Previewer, PreviewAndVoicesShareTheMainOutput) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave(48000));
    auto w = s.wave(48000);
    Rig rig(512);
    rig.install(s);
    rig.send({on(69, 127)});
    rig.q->begin_preview(w, nullptr);
    rig.render(8);
    // Two in-phase sines of 0.5 each.
    EXPECT_NEAR(peak(rig.left, 2048), 1.0f, 0.05f);
}

// A preview starts on the editor's thread, under the plug-in lock, and
// plays what the wave holds, resampled only: its blocks on the render
// thread allocate nothing (a streamed preview's passes that wait for the
// disk included, as voices'), and it never takes a block of the
// stretchers' reserve, which is the notes' of a bank that stretches.
TEST(Previewer, PreviewStartsAllocateNothingOnTheRenderThreadAndLeaveTheStretchReserveAlone) {
    qxtest::TempDir dir;
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "from memory");
        Sines s;
        auto g = s.group();
        g->transposer = GroupParams::Transposer::Timestretch;
        s.region(*g, s.wave(48000));
        const modelfixture::Note note{48000 * 2, 1, 69};
        KRLib::Ref<QX::Wave> w = streamed ? modelfixture::fileWave(*s.context, dir.path() / "preview.wav", note)
                                      : s.wave(note.frames);
        ASSERT_EQ(w->streamable(), streamed);
        Rig rig(512);
        rig.install(s);
        auto& pool = rig.q->stretchers;
        ASSERT_GT(pool.size(), 0u);
        const std::size_t available = pool.available(), misses = pool.misses();
        int calls = 0;
        std::size_t allocations = 0, waiting = 0, blocks = 0;
        std::string site;
        for (std::uint32_t round = 0; round < 12; ++round) {
            rig.q->begin_preview(w, [&] { ++calls; }, ZEZuvu::Wave::Range(round * 4000, round * 4000 + 30000));
            const std::size_t from = rig.left.size();
            for (int b = 0; b < 6; ++b, ++blocks) {
                const std::uint64_t waited = rig.q->waitedPasses;
                std::size_t n = 0;
                qxtest::AllocationTrace trace;
                {
                    qxtest::AllocationScope scope;
                    std::lock_guard lock(rig.q->processLock);
                    rig.q->doProcess(rig.block, false);
                    n = scope.count();
                }
                rig.left.insert(rig.left.end(), rig.data[0].begin(), rig.data[0].end());
                waiting += rig.q->waitedPasses != waited;
                if (n > 0 && site.empty()) site = trace.where();
                allocations += n;
            }
            // Still playing, and heard at the wave's level.
            EXPECT_EQ(rig.q->preview_wave().get(), w.get());
            EXPECT_NE(rig.q->preview_position(), -1);
            EXPECT_NEAR(peak(rig.left, from), 0.5f, 0.02f);
        }
        EXPECT_EQ(allocations, 0u) << site << " (" << waiting << " of " << blocks << " blocks waited)";
        if (!streamed) {
            EXPECT_EQ(waiting, 0u);
        }
        EXPECT_EQ(pool.available(), available);
        EXPECT_EQ(pool.misses(), misses);
        EXPECT_EQ(rig.sounding(), 0);
        // Every start but the last called its predecessor back.
        EXPECT_EQ(calls, 11);
        rig.q->kill_preview();
        EXPECT_EQ(calls, 12);
    }
}

// A preview of a range plays the wave's frames from the range's first on,
// and nothing past its last, whether the wave streams from disk or plays
// from memory: a click in the wave view previews from the clicked frame to
// the end, a slice previews the slice alone. The wave is a ramp (frame k
// holds k / 65536) written as floats, so each output frame names the wave
// frame it plays; the output runs at the wave's rate, so the two line up.
TEST(Previewer, ARangePlaysFromItsFirstFrameStreamedOrFromMemory) {
    struct Case {
        const char* name;
        std::uint32_t frames;
        std::uint32_t start = 0; // the wave's start marker
        std::optional<ZEZuvu::Wave::Range> range;
        bool streamed;
        // The head at the wave's load, when the head grows after it.
        std::uint32_t loadHead = QX::DeferredWaveContext::DefaultBufferSize;
    };
    using R = ZEZuvu::Wave::Range;
    const Case cases[] = {
        {"from a frame well past the preloaded head", 60000, 0, R(30000, 60000), true},
        {"a slice shorter than the preloaded head", 60000, 0, R(30000, 31000), true},
        {"a slice of three frames", 60000, 0, R(30000, 30003), true},
        {"nothing, clicked at the wave's end", 60000, 0, R(60000, 60000), true},
        {"the whole wave from its start marker", 60000, 10000, std::nullopt, true},
        // Opened to stream, then held whole as the head grew past half of it.
        {"a wave under two heads long, from its middle", 6000, 0, R(3000, 6000), true, 2048},
        {"a wave held in memory, from its middle", 4000, 0, R(2000, 4000), false},
        {"nothing of a wave held in memory", 4000, 0, R(4000, 4000), false},
    };
    qxtest::TempDir dir;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Sines s;
        ZEZuvu::Wave::DataInfo info = modelfixture::infoOf(modelfixture::Note{c.frames, 1});
        info.bits = 32;
        info.format = ZEZuvu::Wave::AudioFormat::Float;
        info.start = c.start;
        ZEZuvu::Wave::Data ramp(c.frames, 1);
        for (std::uint32_t k = 0; k < c.frames; ++k) ramp.channel(0)[k] = float(k) / 65536.0f;
        const auto file = dir / (std::string("ramp") + std::to_string(&c - cases) + ".wav");
        wavfixture::writeWave(file, info, ramp);
        s.context->setBufferSize(c.loadHead);
        auto w = KRLib::make_ref<QX::Wave>(modelfixture::urlOf(file), *s.context);
        s.context->setBufferSize(QX::DeferredWaveContext::DefaultBufferSize);
        s.bank.add(w);
        ASSERT_EQ(w->streamable(), c.streamed);
        Rig rig(512, 44100);
        rig.install(s);
        int calls = 0;
        rig.q->begin_preview(w, [&] { ++calls; }, c.range);
        const R play = c.range ? *c.range : R(c.start, c.frames);
        rig.render(int(play.length() / 512) + 4);
        std::size_t wrong = 0, first = ~std::size_t(0);
        for (std::size_t i = 0; i < rig.left.size(); ++i) {
            const double expected = i < play.length() ? double(play.start + i) : 0.0;
            if (std::fabs(double(rig.left[i]) * 65536.0 - expected) > 0.01) {
                ++wrong;
                first = std::min(first, i);
            }
        }
        EXPECT_EQ(wrong, 0u) << "first wrong at output frame " << first << ": wave frame "
                             << (first < rig.left.size() ? rig.left[first] * 65536.0 : 0.0);
        // Over, and so told at the next idle.
        EXPECT_EQ(rig.q->preview_position(), -1);
        rig.q->previewer().onIdle();
        EXPECT_EQ(calls, 1);
    }
}
