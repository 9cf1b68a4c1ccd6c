// Region commands on regions laid out by each case, and what they do to
// the sound: a deleted region no longer plays.
#include "editor/commands/programcommands.h"
#include "editor/commands/regioncommands.h"
#include "tests/editor/commands/commandsfixture.h"

#include <cmath>

using namespace commandsfixture;
using namespace QX::Ui;
using Bounds = ZEZuvu::Midi::Bounds;

namespace {

struct Regions : Commands {
    // Replaces the first group's regions by regions over the key ranges.
    void lay(std::vector<std::pair<int, int>> const& keys) {
        group(0).regions.clear();
        for (auto [lo, hi] : keys)
            group(0).regions.push_back(KRLib::make_ref<QX::Region>(
                QX::Mapping::Mapped(std::in_place_index<0>, bank().waves[0]), QX::Mapping::Mode::RAM, std::nullopt,
                Bounds{std::int8_t(lo), 0, std::int8_t(hi), 127}));
        groups({0});
        se->regions.clear();
        for (std::size_t i = 0; i < keys.size(); ++i) se->regions.insert_at(i);
    }
    std::vector<std::pair<int, int>> keys() const {
        std::vector<std::pair<int, int>> out;
        for (auto const& r : group(0).regions) out.emplace_back(r->bounds.lowKey, r->bounds.highKey);
        return out;
    }
};

TEST_F(Regions, DistributingLaysTheRegionsSideBySideInKeyOrder) {
    struct Case {
        std::vector<std::pair<int, int>> before, after; // in list order
    };
    std::vector<Case> const cases = {
        {{{0, 127}, {0, 127}, {0, 127}}, {{0, 42}, {43, 85}, {86, 127}}},
        {{{36, 50}, {40, 83}, {60, 70}, {50, 55}}, {{36, 47}, {48, 59}, {72, 83}, {60, 71}}},
        // Equal low keys go by their high keys; equal pairs keep list order.
        {{{10, 90}, {10, 20}, {10, 20}}, {{64, 90}, {10, 36}, {37, 63}}},
        {{{20, 30}}, {{20, 30}}},
    };
    for (Case const& c : cases) {
        lay(c.before);
        for (auto const& r : group(0).regions) r->fade = Bounds{std::int8_t(r->bounds.lowKey + 1), 3,
                                                                std::int8_t(r->bounds.highKey - 1), 120};
        distributeRegionKey(*se);
        EXPECT_EQ(keys(), c.after);
        for (auto const& r : group(0).regions) {
            EXPECT_EQ(r->fade.lowKey, r->bounds.lowKey);
            EXPECT_EQ(r->fade.highKey, r->bounds.highKey);
            EXPECT_EQ(r->fade.lowVel, 3) << "velocity fades stay";
        }
    }
}

TEST_F(Regions, AligningMovesOneEdgeToTheOutermostValue) {
    lay({{36, 60}, {48, 100}, {40, 70}});
    alignRegionLeft(*se);
    EXPECT_EQ(keys(), (std::vector<std::pair<int, int>>{{36, 60}, {36, 100}, {36, 70}}));
    alignRegionRight(*se);
    EXPECT_EQ(keys(), (std::vector<std::pair<int, int>>{{36, 100}, {36, 100}, {36, 100}}));
    group(0).regions[0]->bounds.highVel = 100;
    alignRegionTop(*se);
    EXPECT_EQ(group(0).regions[0]->bounds.highVel, 127);
    EXPECT_EQ(rig.editor().queue().size(), 3u);
}

TEST_F(Regions, CommandsWithoutSelectedRegionsLeaveNoStep) {
    se->regions.clear();
    for (auto command : {&alignRegionLeft, &alignRegionRight, &alignRegionTop, &alignRegionBottom,
                         &distributeRegionKey, &distributeRegionVel, &resetRegionFade, &deleteRegion,
                         &duplicateRegion})
        command(*se);
    EXPECT_EQ(rig.editor().queue().size(), 0u);
}

TEST_F(Regions, NewRegionOnAnEmptySlotMakesProgramSoundAndGroupInOneStep) {
    rig.sines.slot->program = QX::Program::none();
    SlotEditor empty(rig.editor(), rig.sines.slot);
    snapshotfixture::Image const before(bank());
    newRegion(empty);
    QX::Program& p = empty.program();
    EXPECT_EQ(p.name, "New Program");
    ASSERT_EQ(p.sounds.size(), 1u);
    EXPECT_EQ(p.sounds[0]->name, "New Sound");
    ASSERT_EQ(p.groups.size(), 1u);
    EXPECT_EQ(p.groups[0]->name, "New Group");
    EXPECT_EQ(p.groups[0]->soundParams.get(), p.sounds[0].get());
    ASSERT_EQ(p.groups[0]->regions.size(), 1u);
    EXPECT_EQ(p.groups[0]->regions[0]->bounds, (Bounds{0, 0, 127, 127}));
    EXPECT_EQ(positions(empty.regions), (std::vector<std::size_t>{0}));
    ASSERT_EQ(rig.editor().queue().size(), 1u);
    rig.editor().queue().undo();
    EXPECT_EQ(before.differs(bank()), "");
    EXPECT_FALSE(rig.sines.slot->program->active());
}

TEST_F(Regions, RedoOfTheFirstRegionOfAProgramShowsItsGroupAgain) {
    // A program of the bank with no group yet, as a fresh slot's is: the
    // first region brings a group, which the undo takes away and the redo
    // brings back. The group list and the key map show the selected group,
    // so after the redo it is selected again, as after the edit.
    auto program = KRLib::make_ref<QX::Program>();
    program->name = "Empty";
    bank().add(program);
    rig.sines.slot->program = program;
    SlotEditor empty(rig.editor(), rig.sines.slot);
    ASSERT_TRUE(empty.groups.empty());
    newRegion(empty);
    ASSERT_EQ(program->groups.size(), 1u);
    ASSERT_EQ(positions(empty.groups), (std::vector<std::size_t>{0}));
    rig.editor().queue().undo();
    EXPECT_TRUE(program->groups.empty());
    EXPECT_TRUE(empty.groups.empty());
    rig.editor().queue().redo();
    ASSERT_EQ(program->groups.size(), 1u);
    EXPECT_EQ(positions(empty.groups), (std::vector<std::size_t>{0}));
    EXPECT_EQ(empty.group().get(), program->groups[0].get());
    EXPECT_EQ(empty.regions.set().container_size(), 1u) << "the region selection is over the group's regions";
}

TEST_F(Regions, ADeletedRegionNoLongerSoundsAndSoundsAgainAfterUndo) {
    // Key 30 sounds in the first region of each group.
    auto play = [&] {
        rig.send({enginefixture::on(30, 100)});
        rig.render(2);
        int const n = rig.sounding();
        rig.send({enginefixture::off(30)});
        rig.q->killAllVoices();
        rig.render(1);
        return n;
    };
    ASSERT_EQ(play(), 2);
    regions({0});
    deleteRegion(*se);
    EXPECT_EQ(play(), 1);
    rig.editor().queue().undo();
    EXPECT_EQ(play(), 2);
}

TEST_F(Regions, BakedPitchSoundsAsBefore) {
    // The group's octave moves into the region: the note keeps its pitch.
    auto pitch = [&] {
        rig.left.clear();
        rig.send({enginefixture::on(69, 100)});
        rig.render(40);
        rig.send({enginefixture::off(69)});
        rig.q->killAllVoices();
        rig.render(1);
        std::vector<float> const tail(rig.left.begin() + 4096, rig.left.begin() + 16384);
        return enginefixture::soxFrequency(tail, 48000, enginefixture::Rig::home.path());
    };
    // Only the first group plays the key.
    region(1, 0).bounds = region(1, 0).fade = Bounds{0, 0, 10, 127};
    group(0).coarse = 12;
    double const before = pitch();
    // The region's sine is recorded at key 60: key 69 an octave up.
    EXPECT_NEAR(before, 440 * std::pow(2.0, 21.0 / 12), 10);
    groups({0});
    bakePitch(*se);
    EXPECT_EQ(group(0).coarse, 0);
    EXPECT_NEAR(pitch(), before, 5);
}

} // namespace
