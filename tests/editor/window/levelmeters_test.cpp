// The head bar's level meters: positions on the meter scale, one column per
// bus, and what the render thread measured shown at the idle tick.
#include "editor/window/levelmeter.h"
#include "editor/window/levelmeters.h"
#include "editor/window/peakhold.h"
#include "sampler/plugin.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/widgetwindow.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace QX::Ui;

TEST(LevelMeters, LevelsMapOntoTheMeterScale) {
    struct Case {
        double level;
        long long raw, position;
    };
    // Raw values are the level times 50000; +6 dB fills the meter.
    Case const cases[] = {{0, 0, 0},           {0.001, 50, 0},       {0.00102, 51, 260},
                          {0.5, 25000, 81786}, {1, 50000, 90909},    {2, 100000, 100031}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(vu_position(c.raw), c.position);
    }
}

// What the mark and the light show as readings come, on a clock of the
// test's own: the mark rises with the level at once, stays 1.5 s, then
// falls 20 dB a second but never under the level; the light stays lit
// from a clip until it is cleared.
TEST(LevelMeters, ThePeakMarkHoldsThenFallsAndTheClipLightLatches) {
    constexpr long long Range = LevelMeters::Range;
    constexpr long long Fall = 30303; // 20/66 of the range: one second's fall
    struct Step {
        double at;
        long long level;
        bool clipped, clear;
        long long peak;
        bool clip;
    };
    Step const steps[] = {
        {0.0, 50000, false, false, 50000, false},          // rises with the level
        {0.5, 20000, false, false, 50000, false},          // held
        {1.5, 10000, false, false, 50000, false},          // held to the end of the hold
        {2.0, 10000, false, false, 50000 - Fall / 2, false}, // falling since 1.5 s
        {2.5, 10000, true, false, 50000 - Fall, true},     // a clip lights it
        {3.0, 10000, false, false, 10000, true},           // down to the level, no further
        {4.5, 90000, false, false, 90000, true},           // a higher level rises at once
        {5.0, 0, false, true, 90000, false},               // a click put the light out
        {6.0, 0, false, false, 90000, false},
        {7.0, 0, false, false, 90000 - Fall, false},
    };
    PeakHold hold(Range);
    for (Step const& s : steps) {
        SCOPED_TRACE(s.at);
        if (s.clear) hold.clearClip();
        hold.feed(s.level, s.clipped, s.at);
        EXPECT_NEAR(double(hold.peak()), double(s.peak), 2);
        EXPECT_EQ(hold.clip(), s.clip);
    }
}

// The meters read the wall clock, which may be set back (a time server's
// correction): the mark neither rises above what was played nor stops
// falling for as long as the clock went back.
TEST(LevelMeters, AClockSetBackNeitherRaisesThePeakMarkNorHoldsIt) {
    constexpr long long Range = LevelMeters::Range;
    constexpr long long Fall = 30303; // 20/66 of the range: one second's fall
    struct Step {
        double at;
        long long peak;
    };
    Step const steps[] = {
        {100.0, 50000},            // the level
        {102.0, 50000 - Fall / 2}, // falling since 101.5 s
        {101.8, 50000 - Fall / 2}, // the clock went back a little: as it was
        {40.0, 50000 - Fall / 2},  // and a minute
        {40.5, 50000 - Fall},      // and falls on from there
    };
    PeakHold hold(Range);
    hold.feed(50000, false, 100.0);
    for (Step const& s : steps) {
        SCOPED_TRACE(s.at);
        hold.feed(0, false, s.at);
        EXPECT_NEAR(double(hold.peak()), double(s.peak), 2);
    }
}

// The meters show what the render thread published: levels, clips and the
// buses played into; a click on a lit clip light puts it out; the painted
// meter has the light, the mark and the dimmed unused meters.
TEST(LevelMeters, EveryBusHasAColumnAndTheMetersFollowWhatTheRenderPublished) {
    editorfixture::EditorRig rig;
    auto meters = KRLib::make_ref<LevelMeters>(static_cast<Editor&>(rig.editor()).plugin());
    int buses = 0;
    std::size_t channels = 0;
    for (auto scope : {ZEZuvu::AudioPlugin::BusScope::Output, ZEZuvu::AudioPlugin::BusScope::Aux})
        for (auto& bus : rig.q->busses(scope)) {
            ++buses;
            channels += std::size_t(bus.max_pins());
        }
    EXPECT_EQ(meters->columns(), std::size_t(buses));
    ASSERT_EQ(rig.q->meters.size(), channels);
    QX::Plugin::MeterReading* readings = rig.q->meterReadings.get();
    readings[0].level = 1;
    readings[1].level = 0.5f;
    readings[0].clipped = true;
    readings[0].used = readings[1].used = true;
    meters->onIdle();
    meters->onIdle(); // finds no new clip: the light stays lit
    EXPECT_EQ(meters->position(0), 90909);
    EXPECT_EQ(meters->position(1), 81786);
    EXPECT_EQ(meters->position(2), 0);
    EXPECT_FALSE(readings[0].clipped) << "the view took the clip";
    EXPECT_TRUE(meters->meter(0).hold().clip());
    EXPECT_FALSE(meters->meter(1).hold().clip());
    EXPECT_TRUE(meters->meter(1).used());
    EXPECT_FALSE(meters->meter(2).used());

    WidgetWindow win{{900, 200}};
    win.useDefaultSkin();
    win.put(meters, KRUi::Rect(0, 0, 900, 200));
    win.open();
    TestImage const shot = win.shot("level-meters");
    auto at = [&](std::size_t m, double fx, double y) {
        KRUi::Rect const r = meters->meter(m).localToFrame(meters->meter(m).area());
        return shot.at(int(r.left + fx * r.width()), int(r.top + y));
    };
    auto rect = [&](std::size_t m) { return meters->meter(m).localToFrame(meters->meter(m).area()); };
    double const light = LevelMeter::ClipHeight / 2 + meters->meter(0).meterInset().y;
    Rgba const lit = at(0, 0.5, light), dark = at(1, 0.5, light);
    EXPECT_GT(lit.r, 200) << "the clip light of Out 1 L is lit";
    EXPECT_LT(dark.r, 100) << "the one of Out 1 R is not";
    // The peak mark of Out 1 R stands where its level reaches.
    KRUi::Rect const r1 = rect(1);
    double const top = LevelMeter::ClipHeight + LevelMeter::ClipGap + meters->meter(1).meterInset().y;
    double const bottom = r1.height() - meters->meter(1).meterInset().y;
    double const mark = bottom - 0.81786 * (bottom - top);
    Rgba const m = at(1, 0.5, mark + 1);
    EXPECT_GT(m.r + m.g + m.b, 3 * 180) << "a light mark at the level";
    // Out 2 L plays nothing: it lies under the veil, nearer to the veil's
    // colour than Out 1 R, which is played into, at the same level.
    readings[1].level = 0;
    meters->onIdle();
    TestImage const quiet = win.shot("level-meters-quiet");
    Rgba const ground{LevelMeter::UnusedVeil.r, LevelMeter::UnusedVeil.g, LevelMeter::UnusedVeil.b, 255};
    auto strength = [&](KRUi::Rect const& r) {
        long sum = 0;
        for (int y = int(r.top + top); y < int(r.bottom) - 1; ++y)
            for (int x = int(r.left) + 1; x < int(r.right) - 1; ++x) {
                Rgba const p = quiet.at(x, y);
                sum += std::abs(p.r - ground.r) + std::abs(p.g - ground.g) + std::abs(p.b - ground.b);
            }
        return sum;
    };
    EXPECT_LT(strength(rect(2)), strength(rect(1)) / 2);
    // A click on the lit light puts it out.
    KRUi::Rect const r0 = rect(0);
    win.click(KRUi::Point((r0.left + r0.right) / 2, r0.top + r0.height() / 2));
    win.run();
    EXPECT_FALSE(meters->meter(0).hold().clip());
    TestImage const after = win.shot("level-meters-cleared");
    KRUi::Rect const r0b = rect(0);
    EXPECT_LT(after.at(int((r0b.left + r0b.right) / 2), int(r0b.top + light)).r, 100);
}

// The file browser's previews play into the main output past the slots:
// the meters of Out 1 show them, as they show a played note.
TEST(LevelMeters, APreviewedWaveMovesTheMainOutputsMeters) {
    editorfixture::EditorRig rig;
    auto meters = KRLib::make_ref<LevelMeters>(static_cast<Editor&>(rig.editor()).plugin());
    rig.render(2);
    meters->onIdle();
    ASSERT_EQ(meters->position(0), 0) << "nothing plays yet";
    rig.q->begin_preview(rig.bank().waves.front(), nullptr);
    rig.render(2);
    meters->onIdle();
    EXPECT_GT(meters->position(0), 0);
    EXPECT_GT(meters->position(1), 0);
    EXPECT_EQ(meters->position(2), 0) << "Out 2 stays quiet";
    EXPECT_TRUE(meters->meter(0).used());
    EXPECT_FALSE(meters->meter(2).used()) << "nothing plays into Out 2";
    rig.q->kill_preview();
}
