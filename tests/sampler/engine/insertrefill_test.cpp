// Insert processors in a host that never gives the main thread idle time:
// the pool's own refill keeps every note on a processor nobody used before.
#include "tests/sampler/engine/enginefixture.h"
#include "ui/idletask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace enginefixture;
using namespace QX;

TEST(VoiceInsert, FourHundredChorusNotesEachStartFromAFreshProcessor) {
    Sines s;
    auto g = s.group();
    // A 0.1 s note that ends by itself, with the chorus's line full of it.
    s.region(*g, s.wave(4410));
    g->soundParams->insert = Insert::Type::Chorus;
    SoundParams const& sound = *g->soundParams;
    constexpr int Blocks = 12;
    Rig rig(512, 48000);
    rig.install(s);
    auto fresh = [&] {
        std::lock_guard lock(rig.q->processLock);
        return rig.q->inserts.fresh(sound);
    };
    std::vector<float> reference;
    float worst = 0;
    for (int n = 0; n < 400; ++n) {
        // The refill runs on a thread of its own; give it the time a host's
        // blocks would, with a generous bound.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (fresh() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GT(fresh(), 0u) << "note " << n;
        const std::size_t from = rig.left.size();
        rig.send({on(69, 127)});
        rig.render(Blocks);
        for (int b = 0; b < 100 && rig.sounding() > 0; ++b) rig.render();
        ASSERT_EQ(rig.sounding(), 0) << "note " << n;
        std::vector<float> note(rig.left.begin() + long(from), rig.left.begin() + long(from) + Blocks * rig.block);
        // The first note also starts the instance's smoothers.
        if (n == 1) reference = note;
        if (n < 2) continue;
        for (std::size_t i = 0; i < note.size(); ++i) worst = std::max(worst, std::fabs(note[i] - reference[i]));
        ASSERT_LT(worst, 1e-5f) << "note " << n << " starts from another note's state";
    }
    EXPECT_GT(peak(reference), 0.1f);
    EXPECT_EQ(rig.q->inserts.misses(), 0u);
    EXPECT_GT(rig.q->inserts.refills(), 0u);
}

// Undo and redo put a sound's settings back as a copy, whose insert is a unit
// of its own: the editor reserves the inserts after each of them, before any
// note, so the first note after it plays through the insert as the notes
// before did.
TEST(VoiceInsert, AnInsertPutBackAsACopyPlaysItsNextNoteThroughIt) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave(4410));
    g->soundParams->insert = Insert::Type::Shine;
    g->soundParams->insert.param1().normalized(1.0);
    SoundParams& sound = *g->soundParams;
    constexpr int Blocks = 12;
    Rig rig(512, 48000);
    rig.install(s);
    auto note = [&] {
        const std::size_t from = rig.left.size();
        rig.send({on(69, 127)});
        rig.render(Blocks);
        for (int b = 0; b < 100 && rig.sounding() > 0; ++b) rig.render();
        EXPECT_EQ(rig.sounding(), 0);
        return std::vector<float>(rig.left.begin() + long(from), rig.left.begin() + long(from) + Blocks * rig.block);
    };
    note(); // starts the instance's smoothers
    const std::vector<float> reference = note();
    rig.q->onAudioIdle(); // the pool full again
    ASSERT_FALSE(rig.q->inserts.wanted());
    {
        const SoundParams before = sound;
        std::lock_guard lock(rig.q->processLock);
        static_cast<SoundParamsBase&>(sound) = before;
    }
    rig.q->reserveInserts();
    const std::vector<float> after = note();
    EXPECT_EQ(rig.q->inserts.misses(), 0u) << "a note found no processor for the insert";
    float worst = 0;
    for (std::size_t i = 0; i < after.size(); ++i) worst = std::max(worst, std::fabs(after[i] - reference[i]));
    EXPECT_LT(worst, 1e-5f) << "the note played otherwise than the one before the copy";
    EXPECT_GT(peak(reference), 0.1f);
}

// With no window open the pool's refill is the only idle task. Notes that
// took processors keep the ticks at their full rate, so that the next
// refill comes a full-rate interval after the one that found the pool used;
// a second with no note lets them rest again.
TEST(VoiceInsert, NotesThatDrawOnThePoolKeepTheIdleTicksAtTheirFullRate) {
    KRUi::IdleUpdater& updater = KRUi::IdleUpdater::shared();
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave(4410));
    g->soundParams->insert = Insert::Type::Chorus;
    Rig rig(512, 48000);
    rig.install(s);
    auto restAWhile = [&] {
        for (int i = 0; i < KRUi::IdleUpdater::RestAfterTicks; ++i) updater.tick();
    };
    restAWhile();
    ASSERT_TRUE(updater.resting()) << "a second without a note";
    struct Step {
        char const* what;
        bool note;
        bool resting; // after the next tick
    } const steps[] = {
        {"silence", false, true},
        {"a note", true, false},
        {"silence again", false, false},
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.note) {
            rig.send({on(69, 127)});
            for (int b = 0; b < 200 && (b == 0 || rig.sounding() > 0); ++b) rig.render();
            ASSERT_EQ(rig.sounding(), 0);
            ASSERT_TRUE(rig.q->inserts.wanted()) << "the note used a processor";
        }
        updater.tick();
        EXPECT_FALSE(rig.q->inserts.wanted()) << "the tick refilled the pool";
        EXPECT_EQ(updater.resting(), step.resting);
        EXPECT_EQ(updater.interval(), step.resting ? KRUi::IdleUpdater::RestIntervalMs : KRUi::IdleUpdater::IntervalMs);
    }
    restAWhile();
    EXPECT_TRUE(updater.resting()) << "a second after the last refill";
}
