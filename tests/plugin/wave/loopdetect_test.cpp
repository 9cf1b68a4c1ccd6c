// Loop search on steady tones, its automatic range, thinning and naming.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "plugin/wave/buildname.h"
#include "plugin/wave/loopdetect.h"
#include "tests/plugin/wave/wavemaker.h"

using namespace ZEZuvu::Wave;
using qxtest::makeWave;

namespace {

// 3 s of a 100 Hz tone at 44100 Hz: 441 frames per period.
std::shared_ptr<RamSource> tone(unsigned frames = 3 * 44100) {
    // The callback receives the channel and then the frame, and the single channel lets it ignore
    // the first.
    return makeWave(frames, 1, 44100, [](unsigned, unsigned i) {
        return float(0.5 * std::sin(2 * std::numbers::pi * 100 * i / 44100.0));
    });
}

} // namespace

TEST(LoopDetect, LoopOnASteadyToneIsAWholeNumberOfPeriods) {
    LoopDetect detect;
    detect.wanted = 1;
    const std::vector<Loop> loops = detect(*tone());
    ASSERT_EQ(loops.size(), 1u);
    const Loop& l = loops[0];
    EXPECT_EQ(l.mode, LoopBase::Forward);
    EXPECT_EQ(l.name, "New Loop");
    // The shortest loop accepted is a fifth of the wave: 132300 / 5 = 26460 frames, which is 60
    // periods of the tone.
    EXPECT_GE(l.end - l.start, 3u * 44100 / 5);
    // Only a length divisible by 441 joins end to start at the same phase of the tone.
    EXPECT_EQ((l.end - l.start) % 441, 0u) << l.start << " " << l.end;
}

TEST(LoopDetect, NewLoopsAreNamedApartFromExistingOnesAndCountedFromTheWave) {
    auto wave = tone();
    DataInfo info = wave->info();
    info.start = 1000;
    info.loops = {Loop("New Loop", 100, 200, LoopBase::Forward), Loop("New Loop (1)", 300, 400, LoopBase::Forward)};
    auto marked = std::make_shared<RamSource>(info, wave->data());
    LoopDetect detect;
    detect.wanted = 1;
    // The result lists the existing loops first and appends the new one, hence three entries with
    // the new one at index 2.
    const std::vector<Loop> loops = detect(*marked);
    ASSERT_EQ(loops.size(), 3u);
    EXPECT_EQ(loops[0], info.loops[0]);
    EXPECT_EQ(loops[2].name, "New Loop (2)");
    // Loop positions include the wave's own start of 1000, so a position counted from zero could
    // fall below this bound.
    EXPECT_GE(loops[2].start, 1000u + 2);
    EXPECT_EQ((loops[2].end - loops[2].start) % 441, 0u);
}

TEST(LoopDetect, PairsNearAnExistingLoopStartAreNeverProposed) {
    auto wave = tone();
    LoopDetect detect;
    detect.wanted = 3;
    const std::vector<Loop> first = detect(*wave);
    // The wanted count is an upper limit, so the test relies on one loop only.
    ASSERT_GE(first.size(), 1u);
    DataInfo info = wave->info();
    info.loops = {first[0]};
    const std::vector<Loop> again = detect(*std::make_shared<RamSource>(info, wave->data()));
    // The required distance is 132300 / 25 = 5292 frames. Index 0 is the existing loop itself, so
    // the check begins at 1, and it subtracts the smaller start from the larger because the
    // positions are unsigned.
    const std::uint32_t Z = info.frames / 25;
    for (std::size_t i = 1; i < again.size(); ++i)
        EXPECT_GE(std::max(again[i].start, first[0].start) - std::min(again[i].start, first[0].start), Z);
}

TEST(LoopDetect, ShortOrSilentRegionsAndLowRates) {
    LoopDetect detect;
    auto silent = makeWave(6 * 44100, 1, 44100, [](unsigned, unsigned) { return 0.0f; });
    EXPECT_TRUE(detect(*silent).empty()); // automatic range finds no flat start before its end
    // At 19 frames per second the search throws instead of returning an empty list, so callers
    // must expect both outcomes.
    auto slow = makeWave(1000, 1, 19, [](unsigned, unsigned i) { return float(i % 2); });
    EXPECT_THROW(detect(*slow), std::invalid_argument);
}

TEST(LoopDetect, ThinningKeepsEverySecondOfALargeSet) {
    // With 0 as second argument the set is halved at 1500 entries but kept whole at 1000.
    const auto kept = LoopDetect::thin(1500, 0);
    ASSERT_EQ(kept.size(), 750u);
    for (std::size_t j = 0; j < kept.size(); ++j) EXPECT_EQ(kept[j], 2 * j);
    EXPECT_EQ(LoopDetect::thin(1000, 0).size(), 1000u);
    // Asking for 4 of 10 spreads the picks evenly by rounding j * 10 / 4 down: 0, 2.5, 5 and 7.5
    // become 0, 2, 5 and 7.
    EXPECT_EQ(LoopDetect::thin(10, 4), (std::vector<std::size_t>{0, 2, 5, 7}));
}

TEST(BuildName, CountsUpInTheLastParentheses) {
    auto taken = [](std::vector<std::string> names) {
        // The names are captured by value because the parameter is gone when the returned
        // predicate is called.
        return [names](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    };
    EXPECT_EQ(ZEZuvu::BuildName("New Loop", taken({})), "New Loop");
    EXPECT_EQ(ZEZuvu::BuildName("New Loop", taken({"New Loop"})), "New Loop (1)");
    EXPECT_EQ(ZEZuvu::BuildName("New Loop", taken({"New Loop", "New Loop (1)"})), "New Loop (2)");
    // A trailing counter is raised in place, even when it gains a digit, instead of a second one
    // being appended.
    EXPECT_EQ(ZEZuvu::BuildName("Take (9)", taken({"Take (9)"})), "Take (10)");
    EXPECT_EQ(ZEZuvu::BuildName("a (1) (99)", taken({"a (1) (99)"})), "a (1) (100)");
    // Without a space before the parenthesis the 3 belongs to the name, so a fresh counter is
    // added. A line break in the name has the same effect in the next case.
    EXPECT_EQ(ZEZuvu::BuildName("x(3)", taken({"x(3)"})), "x(3) (1)");
    EXPECT_EQ(ZEZuvu::BuildName("a\nb (3)", taken({"a\nb (3)"})), "a\nb (3) (1)");
    // This twenty-digit counter exceeds the largest unsigned 64-bit value, about 1.8e19, so
    // counting in a built-in integer would wrap or fail.
    EXPECT_EQ(ZEZuvu::BuildName("n (99999999999999999999)", taken({"n (99999999999999999999)"})),
              "n (100000000000000000000)");
}
