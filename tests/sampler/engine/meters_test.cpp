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

// A held note whose gains after the filters all rest goes into the bus in
// one pass: the meters see the frames the bus took, scaled by each gain,
// and not the signal before them.
TEST(SlotMeters, AHeldNoteShowsThePeakOfWhatItPlays) {
    struct Case {
        float volume, pan;
    };
    for (Case c : {Case{1.0f, 0.0f}, Case{0.5f, 0.0f}, Case{0.25f, 0.6f}, Case{1.5f, -0.3f}}) {
        Sines s;
        auto g = s.group();
        s.region(*g, s.wave());
        s.slot->volume = c.volume;
        s.slot->pan = c.pan;
        Rig rig(64);
        rig.install(s);
        rig.send({on(69, 127)});
        rig.render(200);
        auto const& meters = s.slot->meters;
        const std::size_t last = rig.left.size() - std::size_t(rig.block);
        EXPECT_EQ(meters[0].peak, ZEZuvu::MaxWindow::blockPeak(rig.left.data() + last, rig.block)) << c.volume;
        EXPECT_EQ(meters[1].peak, ZEZuvu::MaxWindow::blockPeak(rig.right.data() + last, rig.block)) << c.volume;
        EXPECT_GT(meters[0].peak, 0.0f);
    }
}
