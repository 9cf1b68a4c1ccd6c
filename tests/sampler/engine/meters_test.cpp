// The level meters of a program slot: each block shows its own peak, and
// the level follows the peaks of the blocks before it.
#include "tests/sampler/engine/enginefixture.h"

#include <gtest/gtest.h>

using namespace enginefixture;

TEST(SlotMeters, ThePeakIsTheBlocksAndTheLevelFollowsIt) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave());
    Rig rig;
    rig.install(s);
    auto const& meters = s.slot->meters;
    rig.render();
    EXPECT_EQ(meters[0].peak, 0.0f);
    EXPECT_EQ(meters[0].level, 0.0f);

    rig.send({on(69, 127)});
    rig.render(4);
    // A centred sine of 0.5 at full velocity, on both channels.
    for (auto const& m : meters) {
        EXPECT_GT(m.peak, 0.2f);
        EXPECT_LE(m.peak, 0.5f);
        EXPECT_GT(m.level, 0.0f);
    }
    const float sounding = meters[0].level;

    rig.q->killAllVoices();
    rig.render();
    // Silent now: no peak of the notes before, the level on its way down.
    EXPECT_EQ(meters[0].peak, 0.0f);
    EXPECT_GT(meters[0].level, 0.0f);
    rig.render(100);
    EXPECT_EQ(meters[0].peak, 0.0f);
    EXPECT_LT(meters[0].level, sounding * 0.01f);
}
