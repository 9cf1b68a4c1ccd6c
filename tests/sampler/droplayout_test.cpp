// Drop layouts: fixed widths, velocity layers that meet without
// overlapping, and the spread by root keys.
#include <gtest/gtest.h>

#include "sampler/droplayout.h"
#include "sampler/model.h"

namespace {

using B = ZEZuvu::Midi::Bounds;

// Makes one source per root with ids counting up from 0 and the full key and velocity range; a
// root of -1 stands for a source without one. Bounds are written as low key, low velocity, high
// key, high velocity.
QX::MapSources rooted(const std::vector<int>& roots) {
    QX::MapSources s;
    std::uint64_t i = 0;
    for (int r : roots) s.emplace_back(i++, B{0, 0, 127, 127}, ZEZuvu::Wave::RootInfo{std::int8_t(r), 0});
    return s;
}

std::vector<B> boundsOf(const QX::MapSources& s) {
    std::vector<B> b;
    for (const auto& m : s) b.push_back(m.bounds);
    return b;
}

// Widens the roots to int, so that they compare with plain int lists and print as numbers, not as
// characters.
std::vector<int> rootsOf(const QX::MapSources& s) {
    std::vector<int> r;
    for (const auto& m : s) r.push_back(m.root.root);
    return r;
}

TEST(DropLayout, FixedPlacesSourcesSideBySideUpToTheTopKey) {
    // Twelve keys from 120 would end at 131 and are cut at 127. The next two would start beyond
    // the top, so both land on key 127 instead of being dropped.
    EXPECT_EQ(boundsOf(QX::fixed(rooted({60, 61, 62}), B{120, 10, 127, 100}, 12)),
              (std::vector<B>{{120, 10, 127, 100}, {127, 10, 127, 100}, {127, 10, 127, 100}}));
    // A width of 0 is treated as 1, giving keys 36 and 37.
    EXPECT_EQ(boundsOf(QX::fixed(rooted({1, 2}), B{36, 0, 127, 127}, 0)),
              (std::vector<B>{{36, 0, 36, 127}, {37, 0, 37, 127}}));
    const auto twelve = QX::fixed(rooted(std::vector<int>(12, 60)), B{60, 0, 127, 127}, 1);
    ASSERT_EQ(twelve.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(twelve[std::size_t(i)].bounds, (B{std::int8_t(60 + i), 0, std::int8_t(60 + i), 127}));
}

// The low edges in the table equal 127 * i / n rounded down: three layers start at 0, 42 and 84.
// Each layer ends one below the next, and the last takes the top.
TEST(DropLayout, VelocityLayersMeetWithoutOverlapping) {
    struct Case {
        std::size_t n;
        B bounds;
        std::vector<B> expected;
    };
    const Case cases[] = {
        {1, {10, 20, 50, 100}, {{10, 20, 50, 100}}},
        {2, {0, 0, 127, 127}, {{0, 0, 127, 62}, {0, 63, 127, 127}}},
        {3, {0, 0, 127, 127}, {{0, 0, 127, 41}, {0, 42, 127, 83}, {0, 84, 127, 127}}},
    };
    for (const Case& c : cases) {
        QX::MapSources s;
        for (std::size_t i = 0; i < c.n; ++i) s.emplace_back(i);
        EXPECT_EQ(boundsOf(QX::velocity(s, c.bounds)), c.expected) << c.n;
    }
    QX::MapSources many;
    for (std::uint64_t i = 0; i < 127; ++i) many.emplace_back(i);
    // With 127 layers each is one velocity wide, except the last, which covers 126 and 127.
    const auto layers = QX::velocity(many, B{});
    for (std::size_t i = 0; i < layers.size(); ++i) {
        EXPECT_EQ(layers[i].bounds.lowVel, int(i));
        if (i + 1 < layers.size()) {
            EXPECT_LT(layers[i].bounds.highVel, layers[i + 1].bounds.lowVel);
        }
    }
    EXPECT_EQ(layers.back().bounds.highVel, 127);
}

TEST(DropLayout, LayoutSpreadsByRootAndCentresTheFirstRange) {
    // Sources come back sorted by root. The borders lie halfway between neighbours, rounded down:
    // 48 and 52 meet at 50, 52 and 55 at 53. The first range reaches as far below its root as
    // above it, 48 - 2 = 46.
    const auto placed = QX::layout(rooted({52, 48, 55}), std::nullopt, false, 1, false);
    EXPECT_EQ(rootsOf(placed), (std::vector<int>{48, 52, 55}));
    EXPECT_EQ(boundsOf(placed), (std::vector<B>{{46, 0, 50, 127}, {51, 0, 53, 127}, {54, 0, 57, 127}}));
    // With the last argument true the top range runs on to the high key given, 100 instead of 57.
    EXPECT_EQ(boundsOf(QX::layout(rooted({48, 52, 55}), B{0, 0, 100, 127}, false, 1, true)).back(), (B{54, 0, 100, 127}));
}

// Roots move by whole octaves until they lie between the low key and the octave above it, both
// ends included: 60 stops at 48, 49 goes on to 37, and 20 climbs to 44.
TEST(DropLayout, OctaveFlagMovesTheRootsNextToTheLowKey) {
    struct Case {
        int root, moved;
    };
    for (const Case c : {Case{60, 48}, Case{40, 40}, Case{20, 44}, Case{36, 36}, Case{49, 37}}) {
        const auto placed = QX::layout(rooted({c.root}), B{36, 0, 127, 127}, true, 1, false);
        EXPECT_EQ(placed[0].root.root, c.moved) << c.root;
        // The flag is set only when the root really moved.
        EXPECT_EQ(placed[0].transposed, c.moved != c.root);
    }
}

// Sources with one root share their keys and split the velocities in the same thirds as the
// velocity layout.
TEST(DropLayout, SourcesSharingARootBecomeEqualVelocityLayers) {
    const auto placed = QX::layout(rooted({60, 60, 60}), std::nullopt, false, 1, false);
    std::vector<std::pair<int, int>> layers;
    for (const auto& s : placed) layers.emplace_back(s.bounds.lowVel, s.bounds.highVel);
    EXPECT_EQ(layers, (std::vector<std::pair<int, int>>{{0, 41}, {42, 83}, {84, 127}}));
    EXPECT_EQ(placed[0].bounds.lowKey, placed[2].bounds.lowKey);
}

TEST(DropLayout, SourcesWithoutRootComeFirstAtTheWidthGiven) {
    // The source without a root is given second but laid first: width 4 from key 24 covers 24 to
    // 27, and the rooted one follows at 28.
    const auto placed = QX::layout(rooted({60, -1}), B{24, 0, 127, 127}, false, 4, false);
    EXPECT_EQ(placed[0].root.root, -1);
    EXPECT_EQ(placed[0].bounds, (B{24, 0, 27, 127}));
    EXPECT_EQ(placed[1].bounds.lowKey, 28);
}

TEST(DropLayout, TwelveRootsOfAnOctaveMeetHalfwayBetweenTheirRoots) {
    std::vector<int> roots;
    for (int r = 60; r < 72; r += 1) roots.push_back(r);
    const auto placed = QX::layout(rooted(roots), std::nullopt, false, 1, false);
    ASSERT_EQ(placed.size(), 12u);
    // Halfway between 60 and 61 rounds down to 60, which leaves nothing above the root to mirror,
    // and the low key becomes 0.
    EXPECT_EQ(placed[0].bounds, (B{0, 0, 60, 127})) << "the first reaches down to the bottom";
    // The first and last are left out because their outer edges have no neighbour to meet.
    for (std::size_t i = 1; i + 1 < placed.size(); ++i) {
        EXPECT_EQ(placed[i].bounds.lowKey, placed[i].root.root) << i;
        EXPECT_EQ(placed[i].bounds.highKey, placed[i].root.root) << i;
    }
    EXPECT_EQ(placed.back().bounds, (B{71, 0, 72, 127})) << "the last mirrors its lower half";
}

TEST(DropLayout, SixtyOneChromaticRootsCoverTheirKeysOncePerKey) {
    std::vector<int> roots;
    for (int r = 36; r <= 96; ++r) roots.push_back(r);
    QX::MapSources s;
    for (int r : roots) s.emplace_back(std::uint64_t(r), B{}, ZEZuvu::Wave::RootInfo{std::int8_t(r), 0});
    // The bounds start at the lowest root and end at the highest, so the outer ranges are held to
    // a single key as well.
    const auto placed = QX::layout(s, B{36, 0, 96, 127}, false, 1, true);
    ASSERT_EQ(placed.size(), 61u);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(placed[i].bounds.lowKey, 36 + int(i)) << i;
        EXPECT_EQ(placed[i].bounds.highKey, 36 + int(i)) << i;
    }
    const auto fixedKeys = QX::fixed(s, B{36, 0, 127, 127}, 1);
    EXPECT_EQ(fixedKeys.back().bounds.lowKey, 96);
}

// Waves dropped with nowhere to point at: without a root they play from
// middle C at their own pitch, never on a single key at MIDI 0; with roots
// they spread as the plain layout spreads them.
TEST(DropLayout, UnpointedWavesWithoutARootPlayFromMiddleC) {
    struct Case {
        std::vector<int> roots;
        int width;
        std::vector<int> laidRoots;
        std::vector<B> bounds;
    } const cases[] = {
        {{-1}, 1, {60}, {B{0, 0, 120, 127}}},
        {{-1, -1}, 1, {60, 61}, {B{0, 0, 60, 127}, B{61, 0, 122, 127}}},
        {{-1, -1}, 12, {60, 72}, {B{54, 0, 66, 127}, B{67, 0, 80, 127}}},
        {{48, 60, 72}, 1, {48, 60, 72}, {B{42, 0, 54, 127}, B{55, 0, 66, 127}, B{67, 0, 79, 127}}},
        {{-1, 48}, 1, {48, 60}, {B{42, 0, 54, 127}, B{55, 0, 68, 127}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.roots) + " width " + std::to_string(c.width));
        const auto placed = QX::unpointed_layout(rooted(c.roots), c.width);
        EXPECT_EQ(rootsOf(placed), c.laidRoots);
        EXPECT_EQ(boundsOf(placed), c.bounds);
    }
    const auto matrix = KRLib::make_ref<QX::WaveMatrix>();
    // The source is built from a bare pointer; the local Ref keeps the matrix alive through the
    // call.
    const auto placed = QX::unpointed_layout({QX::MapSource(matrix.get())}, 1);
    EXPECT_EQ(rootsOf(placed), std::vector<int>{-1}) << "a matrix plays its cells at their own roots";
}

} // namespace
