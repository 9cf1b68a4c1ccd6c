// The wave previewer's completion callbacks that start the next preview: a
// file browser that plays one wave after another starts each from the
// callback of the one before.
#include "sampler/previewer.h"
#include "tests/sampler/engine/enginefixture.h"

#include <gtest/gtest.h>

using namespace enginefixture;

// The first preview ends and is noticed at idle; its callback starts the
// second, which must play on and call back once when it is stopped.
TEST(PreviewCallbacks, ACallbackThatStartsTheNextPreviewAtTheEndLeavesItPlaying) {
    Sines s;
    auto first = s.wave(1000), second = s.wave(40000);
    Rig rig(512);
    rig.install(s);
    int calls = 0;
    rig.q->begin_preview(first, [&] { rig.q->begin_preview(second, [&] { ++calls; }); });
    rig.render(4);
    rig.q->previewer().onIdle();
    EXPECT_EQ(rig.q->preview_wave().get(), second.get());
    EXPECT_NE(rig.q->preview_position(), -1);
    rig.render(2);
    EXPECT_NEAR(peak(rig.left, 4 * 512), 0.5f, 0.02f) << "the second wave is heard";
    EXPECT_EQ(calls, 0);
    rig.q->kill_preview();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(rig.q->preview_wave());
}

// A stop whose callback starts another preview stops only the one it was
// asked to: the new one plays.
TEST(PreviewCallbacks, AStopWhoseCallbackStartsAPreviewLeavesTheNewOnePlaying) {
    Sines s;
    auto first = s.wave(40000), second = s.wave(40000);
    Rig rig(512);
    rig.install(s);
    int calls = 0;
    rig.q->begin_preview(first, [&] { rig.q->begin_preview(second, [&] { ++calls; }); });
    rig.render();
    rig.q->kill_preview();
    EXPECT_EQ(rig.q->preview_wave().get(), second.get());
    rig.render(2);
    EXPECT_NEAR(peak(rig.left, 512), 0.5f, 0.02f);
    rig.q->kill_preview();
    EXPECT_EQ(calls, 1);
}

// A preview started over one whose callback starts a third: the last one
// asked for plays, and the one it displaced still calls back, once.
TEST(PreviewCallbacks, EveryDisplacedPreviewCallsBackOnce) {
    Sines s;
    auto a = s.wave(40000), b = s.wave(40000), c = s.wave(40000);
    Rig rig(512);
    rig.install(s);
    std::vector<char> order;
    rig.q->begin_preview(a, [&] {
        order.push_back('a');
        rig.q->begin_preview(b, [&] { order.push_back('b'); });
    });
    rig.q->begin_preview(c, [&] { order.push_back('c'); });
    EXPECT_EQ(rig.q->preview_wave().get(), c.get());
    EXPECT_EQ(order, (std::vector<char>{'a', 'b'}));
    rig.q->kill_preview();
    EXPECT_EQ(order, (std::vector<char>{'a', 'b', 'c'}));
    rig.q->previewer().onIdle();
    EXPECT_EQ(order.size(), 3u);
}
