// What the panels edit is what the engine plays: each edit is made through
// the panel as a user makes it, then a note of the sound renders through
// the instance and the change is measured in the signal: envelope times
// from the level curve, cutoffs from the spectrum, modulation rates from
// the pitch or level, the send level on the effect bus.
#include "tests/editor/sound/soundfixture.h"

#include "plugin/wave/wavedata.h"
#include "sampler/automationtargets.h"
#include "sampler/plugin.h"
#include "sampler/region.h"
#include "editor/widgets/valuemenus.h"
#include "ui/menu.h"

#include <complex>
#include <random>

using namespace soundfixture;
using QX::Mapped;

namespace {

constexpr std::size_t Frame = 240; // 5 ms at 48 kHz: the level and pitch tracks

// The sound's notes only: the rig's second group plays silently.
struct RenderRig : SoundRig {
    RenderRig() {
        std::lock_guard lock(q->processLock);
        slot.program().sounds.at(1)->volume = 0;
    }
    // White noise in place of the first group's sines, for spectra.
    void noise() {
        ZEZuvu::Wave::DataInfo info;
        info.frames = 4 * 44100;
        info.channels = 1;
        info.rate = 44100;
        info.bits = 16;
        info.format = ZEZuvu::Wave::AudioFormat::Pcm;
        info.root = 60;
        info.end = info.frames;
        ZEZuvu::Wave::Data data(info.frames, 1);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        for (std::uint32_t i = 0; i < info.frames; ++i) data.channel(0)[i] = u(random);
        ZEZuvu::Wave::File file(std::make_shared<ZEZuvu::Wave::RamSource>(info, std::move(data)));
        auto wave = KRLib::make_ref<QX::Wave>(KRLib::URL("mem:///noise.wav"), std::move(file), *sines.context);
        std::lock_guard lock(q->processLock);
        bank().add(wave);
        for (auto const& r : slot.program().groups.front()->regions) r->wave(wave);
    }
    // Noise through the first filter as a low-pass at the typed cutoff.
    KRUi::Component& lowPass(char const* cutoff) {
        noise();
        KRUi::Component& filter = page(SoundEditor::FilterTabsTag, 0);
        choose(control(filter, std::uint32_t(Mapped::Filter_1_Type)), {"LowPass"});
        type(slider(filter, Mapped::Filter_1_Cutoff), cutoff);
        return filter;
    }
    // The page of a section, the AEG's own panel included.
    KRUi::Component& aeg() {
        return *dynamic_cast<KRUi::FoldingPane&>(*se->content().descendantTagged(SoundEditor::AegTag)).content();
    }
    KRUi::Component& modRows() {
        auto& fold = dynamic_cast<KRUi::FoldingPane&>(*se->content().descendantTagged(SoundEditor::ModTag));
        auto& pane = dynamic_cast<KRUi::TabbedPane&>(*fold.content());
        pane.select(0);
        win.run();
        return *pane.tabs().at(0);
    }
    // A labelled slider by its target; the dial over the same model has the tag too.
    KRUi::TextSlider& slider(KRUi::Component& page, Mapped target) {
        for (auto* t : all<KRUi::TextSlider>(page))
            if (t->tag() == KRUi::Tag(target)) return *t;
        throw std::runtime_error("no slider");
    }
    // The controls of modulation row 0, in their order on the page.
    template <class W>
    W& row0(std::size_t n) {
        std::vector<W*> found;
        for (auto* w : all<W>(modRows()))
            if (w->tag() == 0) found.push_back(w);
        return *found.at(n);
    }
    // The page's destination menu on a secondary press in a free spot.
    void routeFrom(KRUi::Component& page, std::string const& dest) {
        qxpanels::script(qxpanels::MenuAnswer{{dest}, {}});
        Rect const r = page.localToFrame(page.area());
        win.press(Point(r.right - 4, r.bottom - 4), 0, appkit::Driver::Right);
        win.release(Point(r.right - 4, r.bottom - 4), 0, appkit::Driver::Right);
        win.run();
    }
    // Renders block by block, keeping the first effect bus's input too.
    std::vector<float> bus;
    void renderBus(double seconds) {
        int const blocks = int(seconds * rate() / block + 0.5);
        for (int b = 0; b < blocks; ++b) {
            render(1);
            auto aux = q->busses(enginefixture::Scope::Aux);
            float const* in = aux[0].buffers()[0];
            bus.insert(bus.end(), in, in + block);
        }
    }
};

// Seconds until the level first reaches `fraction` of its peak (from `from`).
double timeTo(std::vector<double> const& level, double fraction, std::size_t from = 0) {
    double const top = *std::max_element(level.begin() + std::ptrdiff_t(from), level.end());
    for (std::size_t i = from; i < level.size(); ++i)
        if (level[i] >= fraction * top) return double(i - from) * double(Frame) / 48000;
    return -1;
}

// The strongest periodicity of a track (one value per `frame` samples), 0.5 to 30 Hz.
double dominant(std::vector<double> track, std::size_t frame = Frame) {
    double mean = 0;
    for (double v : track) mean += v;
    mean /= double(track.size());
    double const fs = 48000.0 / double(frame);
    double best = 0, bestHz = 0;
    for (double hz = 0.5; hz <= 30; hz += 0.05) {
        std::complex<double> sum;
        for (std::size_t n = 0; n < track.size(); ++n)
            sum += (track[n] - mean) * std::polar(1.0, -2 * M_PI * hz * double(n) / fs);
        if (std::abs(sum) > best) best = std::abs(sum), bestHz = hz;
    }
    return bestHz;
}

// The pitch of each PitchFrame from its zero crossings, in hertz.
constexpr std::size_t PitchFrame = 960;
std::vector<double> pitchTrack(std::vector<float> const& x, std::size_t from) {
    std::vector<double> track;
    for (std::size_t i = from; i + PitchFrame <= x.size(); i += PitchFrame) {
        double first = -1, last = -1;
        int crossings = 0;
        for (std::size_t k = i + 1; k < i + PitchFrame; ++k)
            if (x[k - 1] < 0 && x[k] >= 0) {
                double const t = double(k - 1) + x[k - 1] / (x[k - 1] - x[k]);
                if (first < 0) first = t;
                last = t;
                ++crossings;
            }
        track.push_back(crossings > 1 ? 48000.0 * (crossings - 1) / (last - first) : 0);
    }
    return track;
}

// The filter's gain at a frequency: filtered over dry power, frame by frame.
double gainAt(std::vector<float> const& wet, std::vector<float> const& dry, double hz) {
    double w = 0, d = 0;
    for (std::size_t at = 4800; at + 2400 <= std::min(wet.size(), dry.size()); at += 2400) {
        w += power(wet, hz, 48000, at, at + 2400);
        d += power(dry, hz, 48000, at, at + 2400);
    }
    return std::sqrt(w / d);
}

} // namespace

TEST(SoundRender, AttackAndReleaseTimesShapeTheLevelCurve) {
    struct Case {
        char const* attack;
        char const* release;
        double attackS, releaseS;
    } const cases[] = {{"20", "100", 0.020, 0.100}, {"300 ms", "0.6 s", 0.300, 0.600}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.attack);
        RenderRig s;
        KRUi::Component& page = s.aeg();
        // Straight segments: the level follows the times.
        for (Mapped m : {Mapped::AEG_Attack_Curve, Mapped::AEG_Release_Curve}) s.type(s.slider(page, m), "0");
        s.type(s.slider(page, Mapped::AEG_Attack), c.attack);
        s.type(s.slider(page, Mapped::AEG_Release), c.release);
        EXPECT_NEAR(s.params().aeg.times[0].value(), c.attackS * 1000, 0.01);
        EXPECT_NEAR(s.params().aeg.times[3].value(), c.releaseS * 1000, 0.01);
        std::vector<float> const x = s.play(57, 127, 0.8, 1.0);
        std::vector<double> const level = levels(x, Frame);
        EXPECT_NEAR(timeTo(level, 0.98), c.attackS, 0.02 + 0.1 * c.attackS);
        // From the note-off at 0.8 s, down to 1 % of the held level.
        std::size_t const off = std::size_t(0.8 * 48000 / Frame) + 1;
        double const held = level[off - 2];
        std::size_t end = off;
        while (end < level.size() && level[end] > 0.01 * held) ++end;
        EXPECT_NEAR(double(end - off) * Frame / 48000, c.releaseS, 0.01 + 0.15 * c.releaseS);
    }
}

// Low-pass filters at 1 kHz: the -3 dB point sits at the cutoff, the slope
// follows the pole count, and resonance lifts the cutoff's own band.
TEST(SoundRender, CutoffAndResonanceOfEachFilterShowInTheSpectrum) {
    struct Case {
        KRUi::Tag page;
        std::size_t tab;
        Mapped first;
        char const* slope;
        double at4k; // most gain two octaves up
    } const cases[] = {{SoundEditor::FilterTabsTag, 0, Mapped::Filter_1_Cutoff, "24dB", 0.02},
                       {SoundEditor::FilterTabsTag, 1, Mapped::Filter_2_Cutoff, "12dB", 0.1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(int(c.first));
        RenderRig s;
        s.noise();
        std::vector<float> const dry = s.play(60, 127, 0.6);
        KRUi::Component& page = s.page(c.page, c.tab);
        auto const first = std::uint32_t(c.first);
        s.choose(s.control(page, first + 3), {"LowPass"});
        s.choose(s.control(page, first + 4), {c.slope});
        s.type(s.slider(page, Mapped(first)), "1 kHz");
        ASSERT_EQ(c.first == Mapped::Filter_1_Cutoff ? s.params().filter1.cutoff.value()
                                                     : s.params().filter2.cutoff.value(),
                  1000);
        std::vector<float> const wet = s.play(60, 127, 0.6);
        EXPECT_GT(gainAt(wet, dry, 250), 0.8);
        EXPECT_NEAR(gainAt(wet, dry, 1000), 0.707, 0.25);
        EXPECT_LT(gainAt(wet, dry, 4000), c.at4k);
        s.type(s.slider(page, Mapped(first + 1)), "90%");
        std::vector<float> const resonant = s.play(60, 127, 0.6);
        EXPECT_GT(gainAt(resonant, dry, 1000), 1.5 * gainAt(wet, dry, 1000));
        EXPECT_LT(gainAt(resonant, dry, 250), 1.5);
    }
}

// An LFO routed from its page to the pitch: the pitch swings by the row's
// amount at the LFO's rate. Routed to the cutoff, the level of filtered
// noise swings at that rate.
TEST(SoundRender, LfoRateAndDepthOnPitchAndOnCutoff) {
    {
        RenderRig s;
        KRUi::Component& lfo = s.page(SoundEditor::LfoTabsTag, 0);
        s.type(s.slider(lfo, Mapped(int(Mapped::Lfo_1_Mode) + 1)), "4 Hz");
        s.routeFrom(lfo, "Pitch");
        ASSERT_EQ(s.params().entries[0].destination, QX::Modulation::Dest::Pitch);
        s.type(s.row0<KRUi::TextSlider>(0), "100");
        EXPECT_EQ(s.params().entries[0].amount, 100.f);
        std::vector<float> const x = s.play(57, 127, 1.5);
        std::vector<double> const track = pitchTrack(x, 4800);
        EXPECT_NEAR(dominant(track, PitchFrame), 4.0, 0.2);
        double const hi = *std::max_element(track.begin(), track.end());
        double const lo = *std::min_element(track.begin(), track.end());
        EXPECT_NEAR(1200 * std::log2(hi / 220), 100, 15);
        EXPECT_NEAR(1200 * std::log2(lo / 220), -100, 15);
    }
    {
        RenderRig s;
        s.lowPass("2 kHz");
        std::vector<float> const still = s.play(57, 127, 1.5);
        KRUi::Component& lfo = s.page(SoundEditor::LfoTabsTag, 1);
        s.type(s.slider(lfo, Mapped(int(Mapped::Lfo_2_Mode) + 1)), "3 Hz");
        s.routeFrom(lfo, "Filter 1 Freq");
        s.type(s.row0<KRUi::TextSlider>(0), "1.5 kHz");
        EXPECT_EQ(s.params().entries[0].amount, 1500.f);
        std::vector<float> const swept = s.play(57, 127, 1.5);
        std::vector<double> const a = levels(still, 1200), b = levels(swept, 1200);
        auto swing = [](std::vector<double> const& l) {
            auto [lo, hi] = std::minmax_element(l.begin() + 8, l.end());
            return *hi / *lo;
        };
        EXPECT_GT(swing(b), 2 * swing(a));
        std::vector<double> const fine = levels(swept, Frame);
        EXPECT_NEAR(dominant(std::vector<double>(fine.begin() + 20, fine.end())), 3.0, 0.2);
    }
}

// A sequencer of eight square steps on the volume: the level alternates
// every half cycle at the sequencer's rate.
TEST(SoundRender, AStepSequencerOnTheVolume) {
    RenderRig s;
    KRUi::Component& seq = s.page(SoundEditor::EnvTabsTag, 2);
    s.choose(s.control(seq, std::uint32_t(SoundEditor::SeqPanel::StepsTag)), {"8"});
    auto menus = all<KRUi::Menu>(seq);
    s.choose(*menus.back(), {"Square"}); // the shape menu
    EXPECT_EQ(s.params().seq[0].steps, (std::vector<std::int8_t>{127, 127, 127, 127, -127, -127, -127, -127}));
    s.type(s.slider(seq, Mapped(int(Mapped::Seq_1_Mode) + 1)), "2 Hz");
    s.routeFrom(seq, "Volume");
    s.type(s.row0<KRUi::TextSlider>(0), "-6 dB");
    EXPECT_NEAR(s.params().entries[0].amount, std::pow(10.f, -6.f / 20) - 1, 1e-3);
    std::vector<float> const x = s.play(57, 127, 1.5);
    std::vector<double> const level = levels(x, Frame);
    EXPECT_NEAR(dominant(std::vector<double>(level.begin() + 10, level.end())), 2.0, 0.15);
    auto [lo, hi] = std::minmax_element(level.begin() + 10, level.end());
    EXPECT_GT(20 * std::log10(*hi / *lo), 4.0);
}

// A tremolo insert: its rate (P1) is the level's rate, its depth (P2) how
// low the level falls.
TEST(SoundRender, AnInsertEffectAndItsTwoParameters) {
    RenderRig s;
    auto& fx = dynamic_cast<SoundEditor::FxPanel&>(s.page(SoundEditor::FilterTabsTag, 2));
    s.choose(fx.insertMenu(), {"Tremolo"});
    ASSERT_EQ(s.params().insert.type(), QX::Insert::Type::Tremolo);
    s.type(s.slider(fx, Mapped::Insert_Param_1), "5 Hz");
    s.type(s.slider(fx, Mapped::Insert_Param_2), "-20 dB");
    std::vector<float> const x = s.play(57, 127, 1.5);
    std::vector<double> const level = levels(x, Frame);
    EXPECT_NEAR(dominant(std::vector<double>(level.begin() + 10, level.end())), 5.0, 0.2);
    auto [lo, hi] = std::minmax_element(level.begin() + 10, level.end());
    EXPECT_NEAR(20 * std::log10(*hi / *lo), 20, 3);
    s.type(s.slider(fx, Mapped::Insert_Param_2), "-6 dB");
    std::vector<double> const shallow = levels(s.play(57, 127, 1.5), Frame);
    auto [lo2, hi2] = std::minmax_element(shallow.begin() + 10, shallow.end());
    EXPECT_NEAR(20 * std::log10(*hi2 / *lo2), 6, 1.5);
}

// Send 1 to the first effect bus at a typed level: the bus carries the
// note at that level, and nothing once the send has no destination.
TEST(SoundRender, TheSendLevelReachesTheEffectBus) {
    RenderRig s;
    KRUi::Component& fx = s.page(SoundEditor::FilterTabsTag, 2);
    auto menus = all<QX::Ui::OutputMenu>(fx);
    ASSERT_EQ(menus.size(), 3u);
    int const outputs = s.q->num_busses(enginefixture::Scope::Output);
    s.choose(*menus[0], {"FX 1"});
    ASSERT_EQ(s.params().sends[0].dest, outputs);
    auto measure = [&] {
        s.play(60, 127, 0.0);
        s.bus.clear();
        s.renderBus(0.5);
        return enginefixture::peak(s.bus, 4800);
    };
    float const full = measure();
    EXPECT_GT(full, 0.1f);
    s.type(s.slider(fx, Mapped::Send_Level_1), "-6 dB");
    EXPECT_NEAR(20 * std::log10(measure() / full), -6, 0.3);
    s.choose(*menus[0], {"--"});
    EXPECT_EQ(measure(), 0.f);
}

// A row from velocity to the first filter's cutoff, set up in the matrix:
// loud notes close the filter, soft ones leave it open.
TEST(SoundRender, AModulationRowFromVelocityToCutoff) {
    RenderRig s;
    s.lowPass("16 kHz");
    std::vector<float> const dry = s.play(60, 127, 0.6);
    std::vector<float> const drySoft = s.play(60, 10, 0.6);
    s.choose(s.row0<QX::Ui::ModSourceMenu>(0), {"Vel"});
    s.choose(s.row0<ZEZuvu::Uix::EnumMenu>(0), {"Filter 1 Freq"});
    s.type(s.row0<KRUi::TextSlider>(0), "-15 kHz");
    ASSERT_EQ(s.params().entries[0].source, QX::Modulation::Source::Vel);
    EXPECT_EQ(s.params().entries[0].amount, -15000.f);
    std::vector<float> const loud = s.play(60, 127, 0.6);
    std::vector<float> const soft = s.play(60, 10, 0.6);
    EXPECT_LT(gainAt(loud, dry, 4000), 0.1);
    EXPECT_GT(gainAt(soft, drySoft, 4000), 0.5);
}

// Changing the insert replaces it and stops the sound's voices at once:
// the output steps down to silence, never above the level it had, while
// the other sound's voice plays on.
TEST(SoundRender, ChangingTheInsertTypeStopsTheSoundsVoicesWithoutAClick) {
    RenderRig s;
    auto& fx = dynamic_cast<SoundEditor::FxPanel&>(s.page(SoundEditor::FilterTabsTag, 2));
    s.choose(fx.insertMenu(), {"Chorus"});
    s.play(60, 127, 0.3);
    ASSERT_EQ(s.sounding(), 2);
    float const before = enginefixture::peak(s.left, s.left.size() - 4800);
    std::size_t const cut = s.left.size();
    s.choose(fx.insertMenu(), {"Flanger"});
    EXPECT_EQ(s.params().insert.type(), QX::Insert::Type::Flanger);
    EXPECT_EQ(s.sounding(), 1) << "the other sound plays on";
    s.render(10);
    float step = 0;
    for (std::size_t i = cut - 4800; i < s.left.size(); ++i) step = std::max(step, std::fabs(s.left[i] - s.left[i - 1]));
    EXPECT_LE(enginefixture::peak(s.left, cut), 0.f) << "silence after the change";
    EXPECT_LE(step, before + 1e-6f) << "no jump larger than the note's own level";
    // A new note plays through the new insert's fresh processor.
    s.play(60, 127, 0.2);
    EXPECT_GT(enginefixture::peak(s.left), 0.05f);
    EXPECT_TRUE(std::any_of(s.q->voices.begin(), s.q->voices.end(),
                            [](QX::Voice const& v) { return v.active() && v.hasInsert(); }));
}
