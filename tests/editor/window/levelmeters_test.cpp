// The head bar's level meters: positions on the meter scale, one column per
// bus, and what the render thread measured shown at the idle tick.
#include "editor/window/levelmeters.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/widgetwindow.h"

#include <gtest/gtest.h>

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

TEST(LevelMeters, EveryBusHasAColumnAndTheMetersFollowTheLevels) {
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
    rig.q->meters[0].level = 1;
    rig.q->meters[1].level = 0.5f;
    meters->onIdle();
    EXPECT_EQ(meters->position(0), 90909);
    EXPECT_EQ(meters->position(1), 81786);
    EXPECT_EQ(meters->position(2), 0);
    WidgetWindow win{{900, 200}};
    win.put(meters, KRUi::Rect(0, 0, 900, 200));
    win.open();
    win.shot("level-meters");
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
    rig.q->kill_preview();
}
