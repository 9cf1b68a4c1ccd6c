// External controls around their offset, and controller numbers.
#include "sampler/midisources.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace QX;

TEST(MidiSources, ExternalControlsSplitAtTheirOffset) {
    struct Case {
        int c, o;
        float v;
    };
    // Each side of the offset is scaled by its own length: 32 around 64 gives (32 - 64) / 64 =
    // -0.5, and 127 gives 63 / 63 = 1. Offsets 0 and 127 leave one side with no length, where a
    // value equal to the offset must still give 0.
    const Case cases[] = {
        {0, 64, -1.0f}, {32, 64, -0.5f}, {64, 64, 0.0f}, {127, 64, 1.0f},
        {0, 0, 0.0f},   {127, 0, 1.0f},  {127, 127, 0.0f}, {126, 127, -1.0f + 126.0f / 127.0f},
    };
    for (auto const& k : cases) {
        const float v = MidiSources::externalControl(k.c, k.o);
        EXPECT_TRUE(std::isfinite(v)) << k.c << " " << k.o;
        EXPECT_NEAR(v, k.v, 1e-6f) << k.c << " " << k.o;
    }
}

// Number 127 is the last valid one and reads 0 while unset.
TEST(MidiSources, ControllersPastTheTableAreRefused) {
    ZEZuvu::Channel ch;
    ch.control(7, 127);
    EXPECT_FLOAT_EQ(MidiSources::controller(ch, 7), 1.0f);
    EXPECT_FLOAT_EQ(MidiSources::controller(ch, 127), 0.0f);
    EXPECT_THROW(MidiSources::controller(ch, 128), std::out_of_range);
    EXPECT_THROW(MidiSources::controller(ch, -1), std::out_of_range);
}
