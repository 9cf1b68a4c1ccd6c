// The voice activity counter that views of what voices do (an LFO's output,
// a sequencer's step, the cells a matrix sounds) compare at every idle tick:
// it must move whenever what they show may have changed, and stand still
// while the instance renders silence, or every hidden view reads the voices
// thirty times a second.
#include "tests/sampler/engine/enginefixture.h"

#include <gtest/gtest.h>

using namespace enginefixture;

TEST(VoiceActivity, MovesWhileVoicesSoundAndStandsStillInSilence) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave(4800)); // a tenth of a second, no loop
    Rig rig;
    rig.install(s);
    rig.render(4);
    std::uint64_t seen = rig.q->voiceActivity();
    rig.render(4);
    EXPECT_EQ(rig.q->voiceActivity(), seen) << "silence";

    rig.send({on(60, 100)});
    rig.render(1);
    ASSERT_EQ(rig.sounding(), 1);
    EXPECT_NE(rig.q->voiceActivity(), seen) << "the block that started the voice";
    seen = rig.q->voiceActivity();
    rig.render(1);
    EXPECT_NE(rig.q->voiceActivity(), seen) << "a block the voice sounds in";

    for (int b = 0; b < 400 && rig.sounding() > 0; ++b) {
        seen = rig.q->voiceActivity();
        rig.render(1);
        EXPECT_NE(rig.q->voiceActivity(), seen) << "block " << b;
    }
    ASSERT_EQ(rig.sounding(), 0) << "the wave ended";
    seen = rig.q->voiceActivity();
    rig.render(4);
    EXPECT_EQ(rig.q->voiceActivity(), seen) << "after the voice ended";

    // Voices stopped by the main thread move it before the next block.
    rig.send({on(60, 100)});
    rig.render(1);
    seen = rig.q->voiceActivity();
    rig.q->killVoices(*g);
    EXPECT_NE(rig.q->voiceActivity(), seen);
}
