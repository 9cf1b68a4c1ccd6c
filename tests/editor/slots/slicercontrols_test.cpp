// The slicer controls of the wave panel: the scheme toggles slice the
// active wave at once, a slider of the scheme that is on re-slices it at
// every step of a drag, and each gesture is one undo step that gives back
// both the parameters and the slices. The instance plays what the slices
// became.
#include "tests/editor/slots/wavepanelfixture.h"

#include "editor/waves/waveactions.h"

using namespace wavepanelfixture;
using Field = SlicerControls::Field;
using Scheme = SlicerControls::Scheme;

namespace {

// The loop-list changes the slicer reports while it runs.
struct Reslices {
    std::size_t count = 0;
    KRLib::notification_registration registration;
    explicit Reslices(QX::Ui::SlotEditor& slot)
        : registration(slot.events().add([this](QX::Ui::Editor::Event const& e) {
              if (e.code == QX::Ui::Editor::EditChange && e.state == QX::Ui::Editor::State::LoopList) ++count;
          })) {}
};

} // namespace

TEST(SlicerControls, AFreshPanelShowsTheDetectorDefaultsAndNoSlices) {
    WavePanelRig r;
    EXPECT_EQ(r.shown(Field::Threshold), "1.5");
    EXPECT_EQ(r.shown(Field::PeakFilter), "0");
    EXPECT_EQ(r.shown(Field::Smoothing), "0%");
    EXPECT_EQ(r.shown(Field::Slices), "0");
    EXPECT_FALSE(r.slicer().toggle(Scheme::Even).state());
    EXPECT_FALSE(r.slicer().toggle(Scheme::Beat).state());
    EXPECT_NE(r.control("num").tag(), r.control("threshold").tag()) << "each scheme's controls are told apart";
}

TEST(SlicerControls, TypedValuesAreReadInTheirFormAndClamped) {
    WavePanelRig r;
    r.type(r.control("smooth"), "150");
    EXPECT_EQ(r.slicer().params().adaptation, 100);
    EXPECT_EQ(r.shown(Field::Smoothing), "100%");
    r.type(r.control("smooth"), "word");
    EXPECT_EQ(r.slicer().params().adaptation, 100);
    r.type(r.control("threshold"), "2.25");
    EXPECT_FLOAT_EQ(r.slicer().params().threshold, 2.25f);
    r.type(r.control("num"), "500");
    EXPECT_EQ(r.slicer().params().count, 100u);
    EXPECT_EQ(r.steps(), 0u) << "with both schemes off nothing is recorded";
}

TEST(SlicerControls, WithBothSchemesOffADragSlicesNothing) {
    WavePanelRig r;
    r.dragUp(r.control("num"), 20);
    r.settle();
    EXPECT_EQ(r.slicer().params().count, 4u);
    EXPECT_EQ(r.shown(Field::Slices), "4");
    EXPECT_TRUE(r.sliceStarts().empty());
    EXPECT_EQ(r.steps(), 0u);
    EXPECT_FALSE(r.slicer().slicing());
}

TEST(SlicerControls, SwitchingASchemeOnSlicesAtOnceAndSwitchesTheOtherOff) {
    WavePanelRig r;
    r.type(r.control("num"), "4");
    r.click(r.control("beat"));
    r.settle();
    EXPECT_TRUE(r.slicer().toggle(Scheme::Beat).state());
    EXPECT_EQ(r.steps(), r.sliceStarts().empty() ? 0u : 1u);
    std::size_t const afterBeat = r.steps();

    r.click(r.control("evenly"));
    r.settle();
    EXPECT_TRUE(r.slicer().toggle(Scheme::Even).state());
    EXPECT_FALSE(r.slicer().toggle(Scheme::Beat).state());
    EXPECT_EQ(r.sliceStarts(), (std::vector<std::uint32_t>{0, Quarter, 2 * Quarter, 3 * Quarter}));
    EXPECT_EQ(r.steps(), afterBeat + 1);
    EXPECT_TRUE(r.menuStates().at("Slice/Layout slices")) << "the slice entries follow at once";

    // Switching a scheme off keeps its slices.
    r.click(r.control("evenly"));
    r.settle();
    EXPECT_FALSE(r.slicer().toggle(Scheme::Even).state());
    EXPECT_EQ(r.sliceStarts().size(), 4u);
}

TEST(SlicerControls, OnlyTheSlidersOfTheSchemeThatIsOnReslice) {
    WavePanelRig r;
    r.click(r.control("beat"));
    r.settle();
    auto const loops = r.tone->info().loops;
    std::size_t const steps = r.steps();
    Reslices reslices(r.slot);

    r.dragUp(r.control("num"), 20);
    r.settle();
    EXPECT_EQ(r.slicer().params().count, 4u);
    EXPECT_EQ(r.tone->info().loops, loops) << "the even scheme is off";
    EXPECT_EQ(reslices.count, 0u);
    EXPECT_EQ(r.steps(), steps);

    r.dragUp(r.control("threshold"), 20);
    r.settle();
    EXPECT_GE(reslices.count, 4u) << "every step of the drag slices again";
    EXPECT_FALSE(r.slicer().slicing()) << "the gesture ended with the release";
    EXPECT_EQ(r.steps(), steps + 1);
}

TEST(SlicerControls, UndoingADragGivesBackTheParametersAndTheSlices) {
    WavePanelRig r;
    r.click(r.control("beat"));
    r.settle();
    auto const loopsBefore = r.tone->info().loops;
    editorfixture::BankImage const before(r.bank());
    std::size_t const steps = r.steps();

    r.dragUp(r.control("threshold"), 150);
    r.settle();
    float const dragged = r.slicer().params().threshold;
    EXPECT_GT(dragged, 2.0f);
    auto const loopsAfter = r.tone->info().loops;
    ASSERT_EQ(r.steps(), steps + 1);

    r.queue().undo();
    r.settle();
    EXPECT_FLOAT_EQ(r.slicer().params().threshold, 1.5f);
    EXPECT_EQ(r.shown(Field::Threshold), "1.5");
    EXPECT_EQ(r.tone->info().loops, loopsBefore);
    EXPECT_EQ(editorfixture::BankImage(r.bank()).difference(before), "");

    r.queue().redo();
    r.settle();
    EXPECT_FLOAT_EQ(r.slicer().params().threshold, dragged);
    EXPECT_EQ(r.tone->info().loops, loopsAfter);
}

// The step of a drag outlives the panel (a slot view closed, the window
// rebuilt at another size): its undo and redo still give back the slices,
// and touch no parameters the panel took with it.
TEST(SlicerControls, ADragsStepOutlivesThePanel) {
    WavePanelRig r;
    r.click(r.control("evenly"));
    r.settle();
    auto const loopsBefore = r.tone->info().loops;
    r.dragUp(r.control("num"), 20);
    r.settle();
    auto const loopsAfter = r.tone->info().loops;
    ASSERT_NE(loopsAfter, loopsBefore);
    r.panel->parent()->removeChild(r.panel);
    r.panel = nullptr;
    r.queue().undo();
    EXPECT_EQ(r.tone->info().loops, loopsBefore);
    r.queue().redo();
    EXPECT_EQ(r.tone->info().loops, loopsAfter);
}

TEST(SlicerControls, ADragReslicesWhatTheInstancePlays) {
    WavePanelRig r(true);
    r.type(r.control("num"), "2");
    r.click(r.control("evenly"));
    r.chooseWaveMenu({"Slice", "Layout slices"});
    ASSERT_EQ(r.slot.program().groups.size(), 1u);
    ASSERT_EQ(r.slot.program().groups.front()->regions.size(), 2u);
    // Two halves: key 61 plays the loud one, key 62 nothing.
    double const quiet = r.level(60), loud = r.level(61);
    EXPECT_GT(loud, quiet * 2);
    EXPECT_LT(r.level(62), quiet * 0.1);

    std::size_t const steps = r.steps();
    r.dragUp(r.control("num"), 10);
    r.settle();
    ASSERT_EQ(r.slicer().params().count, 4u);
    EXPECT_EQ(r.sliceStarts(), (std::vector<std::uint32_t>{0, Quarter, 2 * Quarter, 3 * Quarter}));
    ASSERT_EQ(r.slot.program().groups.front()->regions.size(), 4u);
    EXPECT_EQ(r.steps(), steps + 1);
    // Key 60 plays the quietest quarter now, key 63 the loudest.
    std::vector<double> levels;
    for (int key = 60; key < 64; ++key) levels.push_back(r.level(key));
    for (std::size_t k = 1; k < 4; ++k) EXPECT_GT(levels[k], levels[k - 1] * 1.5) << k;

    r.queue().undo();
    r.settle();
    EXPECT_EQ(r.slicer().params().count, 2u);
    EXPECT_EQ(r.sliceStarts().size(), 2u);
    EXPECT_NEAR(r.level(61), loud, loud * 0.05);
    EXPECT_LT(r.level(62), quiet * 0.1);
}
