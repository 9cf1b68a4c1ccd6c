// Random but plausible input to the whole editor window, seed by seed:
// after every few steps, undo back to where they began must give that bank
// and redo the one they left, the state must store and restore to an equal
// listing and render, and the instance must still play. A failure names
// its seed and the steps that led there (each run also writes them to
// monkey-seed-N.log in the folder it runs in).
//
// CI plays a few seeds briefly, and the seeds that once found a fault as
// far as they found it. To play long by hand, name seeds (a list
// or ranges) and steps in the environment:
//   MONKEY_SEEDS=1-200 MONKEY_STEPS=400 build/test/tests/editor_monkey_tests
// (MONKEY_VERBOSE=1 prints the steps as they go). A seed plays the same
// steps again: replay a failure with its seed and at least as many steps.
// MONKEY_EVERY=1 checks the state at every segment of 8 steps, not every
// other one, along the same steps (MONKEY_SEGMENT sets another length,
// which plays other steps).
#include "tests/editor/monkey/monkeyrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::uint64_t> seedsFrom(std::string_view text) {
    std::vector<std::uint64_t> out;
    while (!text.empty()) {
        std::size_t const comma = text.find(',');
        std::string_view const part = text.substr(0, comma);
        std::uint64_t first = 0, last = 0;
        auto const dash = part.find('-');
        std::from_chars(part.data(), part.data() + (dash == part.npos ? part.size() : dash), first);
        last = first;
        if (dash != part.npos) std::from_chars(part.data() + dash + 1, part.data() + part.size(), last);
        for (std::uint64_t s = first; s <= last; ++s) out.push_back(s);
        text = comma == text.npos ? std::string_view() : text.substr(comma + 1);
    }
    return out;
}

int number(char const* name, int fallback) {
    char const* v = std::getenv(name);
    int n = fallback;
    if (v) std::from_chars(v, v + std::char_traits<char>::length(v), n);
    return n;
}

} // namespace

// A gesture counts as one without an undo step only when the history did
// not move at all: one that undid a step and made another (the sampler's
// take arriving right after an undo) leaves it as deep as before.
TEST(EditorMonkeyHistory, AGestureThatMovesTheHistoryAnyWayHasAnUndoStep) {
    struct Case {
        char const* name;
        std::string before, gesture; // a: a new step, u: undo, r: redo, c: cleared
        std::ptrdiff_t depth;
        bool reachable;
        bool moved;
    };
    Case const cases[] = {
        {"nothing", "a", "", 1, true, false},
        {"a new step", "", "a", 1, true, true},
        {"an undo", "a", "u", 0, true, true},
        {"an undo, then a new step in its place", "a", "ua", 1, true, true},
        {"an undo and its redo", "a", "ur", 1, true, true},
        {"a new step past the segment's start", "", "ua", 0, false, true},
        {"the history cleared", "a", "c", 1, false, true},
    };
    struct Step final : KRUi::Undo::Action {
        void apply() override {}
        void undo() override {}
        std::string name() const override { return "step"; }
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        KRUi::Undo::Queue queue(100);
        for (int i = 0; i < 3; ++i) queue.push(std::make_unique<Step>());
        monkey::History history(queue);
        history.begin();
        auto play = [&](std::string const& ops) {
            for (char op : ops) {
                if (op == 'a') queue.push(std::make_unique<Step>());
                else if (op == 'u') queue.undo();
                else if (op == 'r') queue.redo();
                else queue.clear();
            }
        };
        play(c.before);
        std::size_t const moves = history.moves();
        play(c.gesture);
        EXPECT_EQ(history.depth(), c.depth);
        EXPECT_EQ(history.reachable(), c.reachable);
        EXPECT_EQ(history.moves() != moves, c.moved);
    }
}

// The play check takes a note for heard where the instance makes it heard:
// filter 1 as a notch at resonance 0 takes out the whole signal, so its
// voices play unheard, while a wider notch or a band-pass at resonance 0
// passes the note.
TEST(EditorMonkeyPlays, ANoteCountsAsHeardWhereTheInstanceSoundsIt) {
    using namespace ZEZuvu::Filters;
    struct Case {
        char const* name;
        Biquad::Type type;
        float resonance;
        bool heard;
    };
    Case const cases[] = {
        {"no filter", Biquad::Off, 0.0f, true},
        {"a notch at resonance 0", Biquad::Notch, 0.0f, false},
        {"a notch at resonance 0.5", Biquad::Notch, 0.5f, true},
        {"a band-pass at resonance 0", Biquad::BandPass, 0.0f, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        enginefixture::Sines s;
        QX::GroupRef const g = s.group();
        s.region(*g, s.wave());
        g->soundParams->filter1.type.value(c.type);
        g->soundParams->filter1.resonance = c.resonance;
        std::vector<monkey::PlayedNote> const notes = monkey::notesThatSound(s.bank);
        ASSERT_EQ(notes.size(), 1u);
        enginefixture::Rig rig;
        rig.install(s);
        rig.send({enginefixture::on(notes[0].key, notes[0].velocity, 0, notes[0].channel)});
        rig.render(4);
        EXPECT_EQ(enginefixture::peak(rig.left) > 0 || enginefixture::peak(rig.right) > 0, c.heard);
        EXPECT_EQ(notes[0].audible, c.heard);
    }
}

// The "Random" source draws from one generator of the whole process, which
// no two renders find at the same point: a restored project plays other
// random values than the stored one did, as it would again itself. The
// probes that the state check compares play a sound that reads it as they
// would without its random values, and keep the sound as it was.
TEST(EditorMonkeyProbe, TwoProbesOfASoundThatReadsTheRandomSourceAgree) {
    using QX::Modulation::Dest;
    using QX::Modulation::Source;
    struct Case {
        char const* name;
        Source source, via;
    };
    Case const cases[] = {
        {"a row from the source", Source::Random, Source::None},
        {"a row through the source", Source::Vel, Source::Random},
        {"a row from and through the source", Source::Random, Source::Random},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        monkey::Instance instance;
        enginefixture::Sines sines;
        QX::GroupRef const group = sines.group();
        sines.region(*group, sines.wave());
        QX::Modulation::Entry& row = group->soundParams->entries[0];
        row.source = c.source;
        row.via = c.via;
        row.destination = Dest::Pitch;
        row.amount = 1200;
        row.amount_via = 0;
        QX::Modulation::Entry const own = row;
        instance.install(sines);
        ASSERT_EQ(instance.q->bank().programs.front()->groups.front()->soundParams.get(), group->soundParams.get());

        std::vector<float> const first = instance.probe(), second = instance.probe();
        ASSERT_EQ(first.size(), second.size());
        float most = 0, peak = 0;
        for (std::size_t i = 0; i < first.size(); ++i) {
            most = std::max(most, std::fabs(first[i] - second[i]));
            peak = std::max(peak, std::fabs(first[i]));
        }
        EXPECT_GT(peak, 0.1f);
        EXPECT_EQ(most, 0.0f);
        EXPECT_TRUE(group->soundParams->entries[0] == own);
    }
}

TEST(EditorMonkey, RandomInputKeepsUndoTheStateAndTheSoundWhole) {
    char const* seeds = std::getenv("MONKEY_SEEDS");
    int const steps = number("MONKEY_STEPS", 32);
    for (std::uint64_t seed : seedsFrom(seeds ? seeds : "1-3")) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        monkey::Run run(seed);
        run.play(steps, number("MONKEY_SEGMENT", 8), number("MONKEY_EVERY", 2));
        if (HasFailure()) break;
    }
}

// Seeds that found a fault, each played to the step where it showed.
TEST(EditorMonkeyFaults, SeedsThatFoundOnePlayThroughWhole) {
    struct Case {
        std::uint64_t seed;
        int steps;
        char const* fault;
    };
    Case const cases[] = {
        {10, 96, "a region played backwards was expected to restore so, though documents keep no direction"},
        {17, 136, "a drag whose pop-up closed under it was let go on the freed window"},
        {24, 65, "a bank that replaced the content kept a performance of the content that went"},
        {29, 161, "an effect dial still edited the slot of a performance no longer active"},
        {43, 64, "an edited wave stored with its audio kept its root in the state only until the state was restored"},
        {45, 40, "the checks ran while a field was still being typed in"},
        {66, 384, "undo of an effect edit moved an equaliser's frequency by a hertz"},
        {129, 64, "an arpeggiator pattern shuffled less than a percent was stored, and read back as the default pattern"},
        {144, 56, "a program saved under a new name, then deleted, came back by undo as saved"},
        {165, 96, "a region's own root, which its wave's root came to match, was stored though it reads back as none"},
        {194, 400, "a program that took away its SoundFont wave's root read as changed once restored, so with edited programs stored as changed the state changed at every store"},
        {200, 64, "a note of a sound that starts past its wave's end was expected to keep a voice"},
        {247, 352, "a note pitched far above its root played its wave to the end before the check looked for its voice"},
        {353, 182, "an undo with a browsed program placed in the slot took the placed program's waves out of the bank"},
        {668, 160, "a restored instance stored its waves with the settings file's choice, not the instance's"},
        {684, 272, "a region of the key without a wave took the voice of a mono group and ended the note"},
        {737, 304, "a redo took out of the list the performance chosen after its undo, and left it active"},
        {745, 304, "the undo of a program's load left the loop its document gave a wave the bank held"},
        {936, 256, "a region given another wave kept a loop index past the new wave's loops"},
        {958, 128, "a wave whose file another wave's save had written was expected to restore as it was read"},
        {1043, 128, "a loop start set from the context menu at the loop's end made a loop of no frames, gone once restored"},
        {1045, 32, "a note's sends began at the level the voice's last note left"},
        {1103, 232, "the redo of a slicer drag wrote the parameters of a wave panel the window had closed"},
        {1325, 224, "the undo of a file opened into the region the preview followed left the region on the opened wave"},
        {1392, 384, "even slices of markers that had met were slices of no frames, gone once restored"},
        {1569, 119, "a performance renamed while a load moved the selection off it was renamed without an undo step"},
        {1634, 128, "a region in slice mode on a wave without slices, silent by design, was expected to start a voice"},
        {1674, 173, "a duplicate of a performance whose slot showed a browsed program played a program the bank did not list"},
        {1710, 202, "a new loop on a wave cut to no frames was a loop of no frames, which a save dropped without an undo step"},
        {1800, 72, "a browsed program's placement was taken back while its notes played on, reading it once it was freed"},
        {1875, 50, "an icon of the same picture chosen again replaced the program's icon without an undo step"},
        {1935, 23, "a duplicate of a browsed program placed in the slot kept waves the placement took out of the bank"},
        {2524, 256, "a rename redone after a save of the wave gave back its file from before, and the save went unseen"},
        {2564, 388, "a wave without a root key saved as part of a performance came back a cent lower"},
        {2606, 384, "a streamed region on a wave boosted in memory and cut short came back from the state in memory mode"},
        {2799, 256, "a normalized wave saved with its performance streamed from its file's first frame, not its start marker"},
        {3185, 336, "the space bar on a sound tab's close box took the tab away while the box's key listeners were being told, reading them freed"},
        {3742, 304, "the redo of a performance's rename gave back the typed name over the one a save had given it since"},
        {3777, 245, "a curve chosen in an entry's curve pop-up after the selection moved to another entry changed without an undo step"},
        {4077, 328, "a host automation assigned beside a binding whose target had gone was lost as it was made, and its undo gave it back"},
        {4581, 128, "a region whose wave's loop was made a slice played the slice alone, or nothing where the slice began past its start"},
        {4762, 240, "an undo gave a group back an equal copy of its key switch, which the check took for a change"},
        {5598, 160, "a velocity typed past 127 in the region list wrapped to 0, leaving a region of velocities 0 to 0 no note plays"},
        {5989, 193, "the program deleted from a slot that showed a browsed program was the placed one, and the undo gave the slot back a program the bank did not list"},
        {6233, 332, "a wave saved dropped the repeat count of its loops without an undo step: the file's play count was written 0"},
        {6703, 112, "a glide over all notes went from the last note the instance's channel had heard, which a restored instance has not"},
        {7254, 160, "a sampling page that recorded played its sequence's notes into the instance, which a restored instance does not"},
        {8517, 305, "a menu edit in the group list that took back a browsed program's placement stayed open, and two program loads joined it without an undo step"},
        {8809, 176, "a note pitched far up in a slot at no volume played its wave out unheard within the block, which the check took for a note that started no voice"},
        {9580, 336, "a cut range dropped the wave's loops inside it, and its regions kept indices past the list, which a save and read moved to the last loop"},
        {9623, 304, "a fine tune of half a semitone up read back as the next root half a semitone down, and the other way at the next read"},
        {9798, 304, "a bank whose second program gave a shared wave a start of its own played the first program's regions from the start the file gave"},
        {11163, 356, "a value typed in an effect's field, then the wheel over the head bar making another performance active, changed the one no longer active without an undo step"},
        {11254, 185, "a wave matrix deleted while a region played it left the region on a matrix the bank no longer listed"},
        {11980, 80, "a take of a recording still running came in as a step of its own while the undo check moved through the history"},
        {12032, 320, "a toggle group played by two slots of one channel stopped one slot's note as the other started it, so a press sounded nothing"},
        {12918, 48, "a start time typed in the envelope's field, then a program dropped on the slot, landed on the sound no longer shown without an undo step"},
        {14731, 64, "an LFO start phase set by a dial between two whole percents was stored at the nearer percent, which its deep pitch modulation made heard"},
        {15496, 131, "a velocity curve chosen in the pop-up of the envelope's curve button, with the sound selection emptied, changed the sound shown without an undo step"},
        {16195, 80, "a sound whose filter was made a notch at resonance 0, silent by design, was expected to be heard"},
        {16454, 110, "a duplicate of a slot that showed a browsed program played the placed program, which the bank did not list once the duplicate took the placement back"},
        {15665, 96, "a matrix row through the Random source was expected to draw the same random values once restored"},
        {18318, 64, "an arpeggiator gate length set by a fine drag between two whole percents was stored at the nearer percent, so the restored pattern ended its notes otherwise"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + ": " + c.fault);
        monkey::Run run(c.seed);
        run.play(c.steps, 8, 2);
    }
}
