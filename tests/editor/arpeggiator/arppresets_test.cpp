// The panel's preset bar over the store's arpeggiator presets: new presets
// take free names, choosing one writes it into the current pattern alone
// as one undo step, the bar marks the preset while the pattern differs
// from it, and preset files read as the store writes them.
#include "tests/editor/arpeggiator/arpfixture.h"

#include "tests/support/testenv.h"
#include "ui/textslider.h"

#include <filesystem>

using namespace arpfixture;

namespace {

using editorfixture::BankImage;

std::vector<std::string> names(ArpRig& r) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < r.presets().size(); ++i) out.push_back(r.presets().at(i).name);
    return out;
}

// Presses the bar's create button.
void create(ArpRig& r) { r.click(r.browser().createButton()); }

} // namespace

TEST(ArpPresets, NewPresetsTakeFreeNames) {
    ArpRig r;
    for (int i = 0; i < 3; ++i) create(r);
    EXPECT_EQ(names(r), (std::vector<std::string>{"New Preset", "New Preset (1)", "New Preset (2)"}));
    EXPECT_EQ(r.presets().at(0).value, r.pattern());
    EXPECT_EQ(r.steps(), 0u);
}

// A preset changes the current pattern only: the pattern index, the on
// switch and the seven other patterns stay; one undo takes it back, and
// choosing the preset the pattern already equals leaves no step.
TEST(ArpPresets, ChoosingAPresetWritesTheCurrentPatternAlone) {
    ArpRig r;
    Params stored = r.pattern();
    stored.size = std::uint8_t(6);
    stored.steps[2].on = false;
    stored.rate = ZEZuvu::Beat(1, 32, ZEZuvu::BeatTraits::Straight);
    r.presets().newPreset(stored);
    r.programSlot().arps.pattern = 3;
    r.programSlot().arps.on = true;
    r.programSlot().arps.patterns[5].size = std::uint8_t(11);
    auto const others = r.programSlot().arps.patterns;
    BankImage const before(r.bank());

    r.browser().select(0);
    r.idle();
    EXPECT_EQ(r.pattern(), stored);
    EXPECT_EQ(r.programSlot().arps.pattern, 3);
    EXPECT_TRUE(r.programSlot().arps.on);
    for (std::size_t i = 0; i < others.size(); ++i) {
        if (i == 3) continue;
        EXPECT_EQ(r.programSlot().arps.patterns[i], others[i]) << i;
    }
    EXPECT_EQ(r.steps(), 1u);
    EXPECT_EQ(r.queue().undoName(), "Arpeggiator settings");
    EXPECT_EQ(r.control<KRUi::TextSlider>("arp-size").model()->value().text(), "6");
    EXPECT_EQ(r.browser().shownText(), "New Preset*");

    r.browser().select(0);
    EXPECT_EQ(r.steps(), 1u);
    r.queue().undo();
    r.idle();
    EXPECT_EQ(BankImage(r.bank()).difference(before), "");
}

// Saved, the chosen preset is unmarked; a step switched off on the grid
// marks it again.
TEST(ArpPresets, TheBarMarksAPresetThePatternDiffersFrom) {
    ArpRig r;
    create(r);
    r.browser().select(0);
    r.click(r.browser().saveButton());
    r.idle();
    EXPECT_FALSE(r.presets().at(0).changed());
    EXPECT_EQ(r.browser().shownText(), "New Preset");
    ArpPanel::Grid& g = r.panel->grid();
    Rect const column = g.columnArea(5);
    Point const at = g.localToFrame(g.area().topLeft() + Point(column.left + 3, g.grid().top + g.rowHeight() * 2.5));
    r.win.click(at, 0, appkit::Driver::Right);
    r.win.run();
    r.idle();
    EXPECT_FALSE(r.pattern().steps[5].on);
    EXPECT_EQ(r.browser().shownText(), "New Preset*");
}

// What the store writes it reads back; a removed preset keeps its file and
// is listed again by the next store; missing keys read as the store's
// defaults: no strum, every step on.
TEST(ArpPresets, PresetFilesRoundTrip) {
    ArpRig r;
    Params p = r.pattern();
    p.size = std::uint8_t(12);
    p.loop = std::uint8_t(3);
    p.shuffle = 0.25f;
    p.steps[7] = ZEZuvu::FX::Arpeggiator::Step{true, -2, 11, 128, 5};
    r.presets().newPreset(p);
    r.presets().savePreset(p, 0);
    r.presets().removePreset(0);
    EXPECT_EQ(r.presets().size(), 0u);
    std::filesystem::path const folder = r.data.path() / "presets" / "arpeggiator";
    qxtest::writeFile(folder / "Bare.preset", "[Preset]\nName=Bare\n[Global]\nSize=4\n");
    r.openStore();
    ASSERT_EQ(r.presets().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        auto const& preset = r.presets().at(i);
        SCOPED_TRACE(preset.name);
        if (preset.name == "Bare") {
            EXPECT_EQ(preset.value.size.value(), 4);
            EXPECT_EQ(preset.value.strum.value(), 0.f);
            for (auto const& s : preset.value.steps) EXPECT_EQ(s, ZEZuvu::FX::Arpeggiator::Step{});
        } else {
            EXPECT_EQ(preset.name, "New Preset");
            EXPECT_EQ(preset.value, p);
        }
    }
    // A new slot's patterns strum fully.
    EXPECT_EQ(r.pattern().strum.value(), 1.f);
}
