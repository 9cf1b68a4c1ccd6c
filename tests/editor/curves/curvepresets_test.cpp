// The curve editor's preset bar: new presets take free names, a saved
// preset holds the curve's steps in its file, choosing one is one undo step,
// a preset counts as changed while the curve differs from it, and one kind
// of curve shares its presets among its owners.
#include "tests/editor/curves/curvefixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace curvefixture;

namespace {

// Collects the names in store order, so the tests below check both the naming and the place where
// a new preset is added.
template <class W>
std::vector<std::string> names(W const& store) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < store.size(); ++i) out.push_back(store.at(i).name);
    return out;
}

} // namespace

TEST(CurvePresets, NewPresetsTakeTheFirstFreeName) {
    CurveRig rig(Owner::Slot);
    auto& store = QX::Ui::presets(rig.ui).velCurvePresets();
    // The preset buttons are enabled only while the curve is a User curve, so the type has to be
    // chosen before the first click.
    rig.choose(rig.typeMenu(), "User");
    rig.click(rig.presets().createButton());
    rig.click(rig.presets().createButton());
    EXPECT_EQ(names(store), (std::vector<std::string>{"New Preset", "New Preset (1)"}));
    // Renaming frees "New Preset", and the next preset takes that name instead of counting on to
    // "(2)". It is still appended at the end of the store.
    store.renamePreset(0, "Soft");
    rig.click(rig.presets().createButton());
    EXPECT_EQ(names(store), (std::vector<std::string>{"Soft", "New Preset (1)", "New Preset"}));
    EXPECT_TRUE(store.at(2).changed()) << "a new preset waits for its file";
}

TEST(CurvePresets, ASavedPresetHoldsTheStepsAndChoosingItIsOneUndoStep) {
    CurveRig rig(Owner::Entry);
    auto& store = QX::Ui::presets(rig.ui).modCurvePresets();
    rig.choose(rig.typeMenu(), "User");
    rig.choose(rig.stepsMenu(), "16");
    rig.draw({{0, -0.5}, {1, 0.25}, {2, 0.75}});
    Held const drawn = rig.read();
    rig.click(rig.presets().createButton());
    rig.click(rig.presets().saveButton());
    ASSERT_EQ(store.size(), 1u);
    EXPECT_FALSE(store.at(0).changed());
    EXPECT_EQ(rig.presets().shownText(), "New Preset");

    std::string const file = store.at(0).file().path();
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    KRLib::IniFile const ini{KRLib::FS::Filename(file)};
    EXPECT_EQ(ini.get("Global", "Size").value_or(""), "16");
    std::string const values = ini.get("Global", "Steps").value_or("");
    // Steps are stored as value times 127 with the fraction cut off: -0.5 gives -63.5 and so -63,
    // 0.25 gives 31.75 and so 31, 0.75 gives 95.25 and so 95.
    EXPECT_EQ(values.substr(0, 10), "-63 31 95 ") << "the drawn steps, truncated";
    // A space follows every value, the last one included, so 16 steps mean 16 spaces.
    EXPECT_EQ(std::count(values.begin(), values.end(), ' '), 16) << values;

    rig.draw({{5, 0.5}});
    EXPECT_EQ(rig.presets().shownText(), "New Preset*") << "the curve left the preset";
    // Read after the extra stroke, because undoing the choice of the preset must return to this
    // curve and not to the saved one.
    Held const changed = rig.read();
    std::size_t const steps = rig.undoSteps();
    rig.presets().select(0);
    EXPECT_EQ(rig.read(), drawn);
    EXPECT_EQ(rig.undoSteps(), steps + 1);
    EXPECT_EQ(rig.presets().shownText(), "New Preset");
    rig.ui.queue().undo();
    EXPECT_EQ(rig.read(), changed);
}

TEST(CurvePresets, TheVelocityCurvesOfEveryOwnerShareTheirPresets) {
    CurveRig rig(Owner::Slot);
    rig.choose(rig.typeMenu(), "User");
    rig.click(rig.presets().createButton());
    // The sound's curve editor, opened beside the slot's.
    using SoundPanel = ModCurveEditor<QX::SoundParams, Curve::VelMapping>;
    // The second panel runs on the same slot editor but edits the sound's curve. The preset made
    // through the slot must show in its list without any reload.
    QX::SoundParams& sound = *rig.slot.sound();
    WidgetWindow other({560, 280});
    auto& panel = dynamic_cast<SoundPanel&>(other.put(
        SoundPanel::Button::defaultMaker()(rig.slot, [&sound]() -> Curve::VelCurveRef& { return sound.velocityCurve; },
                                           true),
        KRUi::Rect(0, 0, 560, 280)));
    other.open();
    ASSERT_EQ(panel.presets().list().list().rows(), 1u);
    EXPECT_EQ(panel.presets().list().list().value(KRUi::Row(0)).text(), "New Preset");
    EXPECT_EQ(QX::Ui::presets(rig.ui).modCurvePresets().size(), 0u) << "the modulation curves keep their own";
}

TEST(CurvePresets, AStoreLeavesOutAPresetWithoutStepsAndTheOthersLoad) {
    CurveRig rig(Owner::Matrix);
    auto& store = QX::Ui::presets(rig.ui).modCurvePresets();
    EXPECT_EQ(store.size(), 0u);
    namespace fs = std::filesystem;
    fs::path const folder = rig.dataFolder.path() / "presets" / "curves";
    fs::create_directories(folder);
    // The rig's own store was already loaded and empty, so these files are read only by the second
    // Presets object built on the same folder.
    qxtest::writeFile(folder / "zero.preset", "[Global]\nSize=0\n");
    qxtest::writeFile(folder / "four.preset", "[Global]\nSize=4\nSteps=10 20 30 40 \nSmooth=false\n");
    QX::Ui::Presets again(KRLib::FS::Filename(rig.dataFolder.path().string()));
    ASSERT_EQ(again.modCurvePresets().size(), 1u);
    EXPECT_EQ(again.modCurvePresets().at(0).name, "four");
    // Four steps over the 256 points of a modulation curve make 64 points each.
    EXPECT_EQ(again.modCurvePresets().at(0).value.table.step, 64u);
}
