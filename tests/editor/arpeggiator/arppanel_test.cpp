// The arpeggiator panel as a user meets it: each control edits its field
// of the current pattern within the field's range, a gesture is one undo
// step "Arpeggiator settings" (none when nothing changed), choosing a
// pattern re-targets every control without a step, every control carries
// its mapping target, and the instance plays the pattern as edited.
#include "tests/editor/arpeggiator/arpfixture.h"

#include "sampler/automationtargets.h"
#include "ui/button.h"
#include "ui/dial.h"
#include "ui/textslider.h"

#include <functional>

using namespace arpfixture;

namespace {

using editorfixture::BankImage;
using Read = std::function<double(Params const&)>;

Read const size = [](Params const& p) { return double(p.size.value()); };
Read const octave = [](Params const& p) { return double(p.octave.value()); };
Read const length = [](Params const& p) { return double(p.length.value()); };
Read const shuffle = [](Params const& p) { return double(p.shuffle.value()); };
Read const strum = [](Params const& p) { return double(p.strum.value()); };

constexpr char const* StepName = "Arpeggiator settings";

KRUi::Button& patternButton(ArpRig& r, int i) { return r.control<KRUi::Button>("arp-selector", std::size_t(i)); }

} // namespace

TEST(ArpPanel, TypedValuesAreLimitedAndEachIsOneStep) {
    struct Typed {
        char const* control;
        std::string text;
        Read read;
        double stored;
        std::string shown; // empty: no change
    };
    Typed const cases[] = {
        {"arp-size", "40", size, 32, "32"},     {"arp-size", "300", size, 32, "32"},
        {"arp-size", "257", size, 32, "32"},
        {"arp-size", "0", size, 1, "1"},        {"arp-size", "many", size, 16, ""},
        {"arp-octave", "7", octave, 4, "4"},    {"arp-octave", "2", octave, 2, "2"},
        {"arp-length", "50", length, 0.5, "50%"}, {"arp-length", "0.5", length, 0.5, "50%"},
        {"arp-length", "150", length, 1, ""},   {"arp-shuffle", "25", shuffle, 0.25, "25%"},
        {"arp-strum", "0", strum, 0, "0%"},
    };
    ArpRig r;
    for (Typed const& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " <- " + c.text);
        auto& slider = r.control<KRUi::TextSlider>(c.control);
        BankImage const before(r.bank());
        std::size_t const steps = r.steps();
        r.type(slider, c.text);
        r.idle();
        EXPECT_NEAR(c.read(r.pattern()), c.stored, 1e-4);
        if (c.shown.empty()) {
            EXPECT_EQ(r.steps(), steps);
            continue;
        }
        EXPECT_EQ(slider.model()->value().text(), c.shown);
        ASSERT_EQ(r.steps(), steps + 1);
        EXPECT_EQ(r.queue().undoName(), StepName);
        r.queue().undo();
        r.idle();
        EXPECT_EQ(BankImage(r.bank()).difference(before), "");
    }
}

// A dial drag is one step; a drag that comes back to where it started
// leaves none. The dial and the slider of the length share the field.
TEST(ArpPanel, DialDragIsOneStepUnlessItEndsWhereItStarted) {
    ArpRig r;
    auto& dial = r.control<KRUi::Dial>("arp-length");
    auto& slider = r.control<KRUi::TextSlider>("arp-length");
    r.dragUp(dial, -40);
    r.idle();
    EXPECT_LT(r.pattern().length.value(), 1.f);
    EXPECT_EQ(r.steps(), 1u);
    EXPECT_EQ(r.queue().undoName(), StepName);
    EXPECT_EQ(slider.model()->typeValue(), (long long)std::trunc(double(r.pattern().length.value()) * 10000));
    r.queue().undo();
    r.idle();
    EXPECT_EQ(r.pattern().length.value(), 1.f);
    EXPECT_EQ(dial.model()->typeValue(), 10000);

    Point const at = middle(dial);
    r.win.press(at);
    r.win.drag(Point(at.x, at.y + 30));
    r.win.drag(Point(at.x, at.y));
    r.win.release(at);
    r.win.run();
    EXPECT_EQ(r.pattern().length.value(), 1.f);
    EXPECT_EQ(r.steps(), 1u);
}

// The rate menu offers the 45 lengths, dotted first, in pages of 15; a
// choice and its undo both show in the menu.
TEST(ArpPanel, RateAndModeMenusOfferTheirValues) {
    ArpRig r;
    auto& rate = r.control<KRUi::Menu>("arp-rate");
    ASSERT_EQ(rate.entries.size(), 45u);
    EXPECT_EQ(rate.splitCount, 15);
    EXPECT_EQ(rate.entries[0]->title(), "16/1.");
    EXPECT_EQ(rate.entries[14]->title(), "1/128.");
    EXPECT_EQ(rate.entries[15]->title(), "16/1");
    EXPECT_EQ(rate.entries[30]->title(), "16/1T");
    for (auto const& e : rate.entries) EXPECT_NE(e->title(), "--");
    std::vector<std::string> titles;
    qxpanels::script(qxpanels::MenuAnswer{{"", "1/8"}, [&](NSMenu& m) {
                                              for (auto* item : m.items) titles.push_back(item->title);
                                          }});
    r.click(rate);
    EXPECT_EQ(qxpanels::pending(), 0u);
    ASSERT_EQ(titles.size(), 16u);
    EXPECT_EQ(titles.back(), "");
    EXPECT_EQ(r.pattern().rate, ZEZuvu::Beat(1, 8, ZEZuvu::BeatTraits::Straight));
    EXPECT_EQ(r.steps(), 1u);
    EXPECT_EQ(rate.selected()->title(), "1/8");
    r.queue().undo();
    r.idle();
    EXPECT_EQ(r.pattern().rate, ZEZuvu::Beat(1, 16, ZEZuvu::BeatTraits::Straight));
    EXPECT_EQ(rate.selected()->title(), "1/16");

    auto& mode = r.control<KRUi::Menu>("arp-mode");
    std::vector<std::string> modes;
    for (auto const& e : mode.entries) modes.push_back(e->title());
    EXPECT_EQ(modes, (std::vector<std::string>{"Up", "Down", "UpDown", "UpDown2", "Random", "Poly"}));
    r.choose(mode, {"Down"});
    EXPECT_EQ(r.pattern().mode.value(), int(ZEZuvu::FX::Arpeggiator::Down));
    EXPECT_EQ(r.steps(), 2u);
}

// Choosing pattern 3 shows its values in every control at once, leaves no
// undo step and plays it; the current pattern's button stays down.
TEST(ArpPanel, ChoosingAPatternRetargetsEveryControlWithoutAStep) {
    ArpRig r;
    Params& third = r.programSlot().arps.patterns[2];
    third.size = std::uint8_t(5);
    third.octave = 3;
    third.length = 0.25f;
    third.shuffle = 0.5f;
    third.strum = 0.75f;
    third.mode = ZEZuvu::EnumParam<&ZEZuvu::FX::Arpeggiator::mode_table>(ZEZuvu::FX::Arpeggiator::Random);
    third.rate = ZEZuvu::Beat(1, 4, ZEZuvu::BeatTraits::Triplet);
    r.click(patternButton(r, 2));
    r.idle();
    EXPECT_EQ(r.programSlot().arps.pattern, 2);
    EXPECT_EQ(r.steps(), 0u);
    EXPECT_EQ(r.control<KRUi::TextSlider>("arp-size").model()->value().text(), "5");
    EXPECT_EQ(r.control<KRUi::TextSlider>("arp-octave").model()->value().text(), "3");
    EXPECT_EQ(r.control<KRUi::TextSlider>("arp-length").model()->value().text(), "25%");
    EXPECT_EQ(r.control<KRUi::TextSlider>("arp-shuffle").model()->value().text(), "50%");
    EXPECT_EQ(r.control<KRUi::TextSlider>("arp-strum").model()->value().text(), "75%");
    EXPECT_EQ(r.control<KRUi::Menu>("arp-mode").selected()->title(), "Random");
    EXPECT_EQ(r.control<KRUi::Menu>("arp-rate").selected()->title(), "1/4T");
    for (int i = 0; i < 8; ++i) EXPECT_EQ(patternButton(r, i).state(), i == 2) << i;
    // An edit now lands in pattern 3.
    r.type(r.control<KRUi::TextSlider>("arp-size"), "9");
    EXPECT_EQ(third.size.value(), 9);
    EXPECT_EQ(r.programSlot().arps.patterns[0].size.value(), 16);
    // A click on the current pattern's button keeps it current and down.
    r.click(patternButton(r, 2));
    r.idle();
    EXPECT_EQ(r.programSlot().arps.pattern, 2);
    EXPECT_TRUE(patternButton(r, 2).state());
}

// Undo gives back the on switch and the pattern an edit started from, and
// the switch and the pattern buttons show them: the lit button is the
// pattern the controls edit, and a click after the undo switches on again.
TEST(ArpPanel, OnSwitchAndPatternButtonsFollowUndo) {
    ArpRig r;
    auto& on = r.control<KRUi::Button>("arp-on");
    r.click(on);
    ASSERT_TRUE(r.programSlot().arps.on);
    ASSERT_EQ(r.steps(), 1u);
    r.queue().undo();
    r.idle();
    EXPECT_FALSE(r.programSlot().arps.on);
    EXPECT_FALSE(on.state());
    r.queue().redo();
    r.idle();
    EXPECT_TRUE(on.state());
    r.queue().undo();
    r.idle();
    r.click(on);
    EXPECT_TRUE(r.programSlot().arps.on);
    EXPECT_TRUE(on.state());

    // An edit of pattern 1, then pattern 4 chosen: the undo of the edit
    // makes pattern 1 current again.
    r.type(r.control<KRUi::TextSlider>("arp-size"), "9");
    r.click(patternButton(r, 3));
    r.idle();
    ASSERT_EQ(r.programSlot().arps.pattern, 3);
    r.queue().undo();
    r.idle();
    ASSERT_EQ(r.programSlot().arps.pattern, 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(patternButton(r, i).state(), i == 0) << i;
    EXPECT_EQ(r.control<KRUi::TextSlider>("arp-size").model()->value().text(), "16");
}

// The host's automation of a mapped control shows in the panel, as it
// does in every other panel of the editor: the mode menu checks the mode
// the host set, and the on switch shows its state.
TEST(ArpPanel, ControlsFollowTheHostsAutomation) {
    ArpRig r;
    auto& mode = r.control<KRUi::Menu>("arp-mode");
    auto& on = r.control<KRUi::Button>("arp-on");
    qxpanels::script(qxpanels::MenuAnswer{{"Auto", "005: 5"}, {}});
    r.click(mode, appkit::Driver::Right);
    qxpanels::script(qxpanels::MenuAnswer{{"Auto", "006: 6"}, {}});
    r.click(on, appkit::Driver::Right);
    ASSERT_EQ(qxpanels::pending(), 0u);
    ZEZuvu::ParameterHandler& params = *r.q->parameters();
    params.value(5, 1.0);
    params.value(6, 1.0);
    r.idle();
    ASSERT_EQ(r.pattern().mode.value(), int(ZEZuvu::FX::Arpeggiator::Poly));
    ASSERT_TRUE(r.programSlot().arps.on);
    ASSERT_NE(mode.selected(), nullptr);
    EXPECT_EQ(mode.selected()->title(), "Poly");
    EXPECT_TRUE(on.state());
    params.value(6, 0.0);
    r.idle();
    ASSERT_FALSE(r.programSlot().arps.on);
    EXPECT_FALSE(on.state());
    // A click then switches it on.
    r.click(on);
    EXPECT_TRUE(r.programSlot().arps.on);
}

// The pattern chosen is stored with the slot: choosing one marks the slot
// changed, so that a save keeps it, though it leaves no undo step.
TEST(ArpPanel, ChoosingAPatternMarksTheSlotChanged) {
    ArpRig r;
    QX::ProgramSlot& slot = r.programSlot();
    slot.reset();
    ASSERT_FALSE(slot.KRLib::ModCounted::modified());
    r.click(patternButton(r, 2));
    r.idle();
    ASSERT_EQ(slot.arps.pattern, 2);
    EXPECT_EQ(r.steps(), 0u);
    EXPECT_TRUE(slot.KRLib::ModCounted::modified());
}

// A change of the pattern made elsewhere shows once the editor says the
// arpeggiator changed.
TEST(ArpPanel, ControlsFollowTheArpeggiatorsChangeEvents) {
    ArpRig r;
    auto& slider = r.control<KRUi::TextSlider>("arp-size");
    int heard = 0;
    KRLib::notification_registration const registration =
        slider.model()->listeners().add([&](KRUi::ValueModelEvent const& e) {
            if (e.code == KRUi::ValueModel::Changed) ++heard;
        });
    r.pattern().size = std::uint8_t(7);
    r.idle();
    r.editor().notify(QX::Ui::Editor::State::Sound, QX::Ui::Editor::EditChange);
    r.editor().notify(QX::Ui::Editor::State::Arpeggiator, QX::Ui::Editor::EditEdit);
    EXPECT_EQ(heard, 0);
    r.editor().notify(QX::Ui::Editor::State::Arpeggiator, QX::Ui::Editor::EditChange);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(slider.model()->value().text(), "7");
}

// Every control but the labels, spacers and presets is mapped under its
// target of the slot.
TEST(ArpPanel, ControlsCarryTheirMappingTargets) {
    ArpRig r;
    struct Target {
        char const* control;
        std::size_t index;
        QX::Mapped target;
    };
    Target const targets[] = {
        {"arp-on", 0, QX::Mapped::ArpOn},           {"arp-selector", 0, QX::Mapped::ArpPattern},
        {"arp-selector", 7, QX::Mapped::ArpPattern}, {"arp-rate", 0, QX::Mapped::ArpRate},
        {"arp-size", 0, QX::Mapped::ArpSize},       {"arp-mode", 0, QX::Mapped::ArpMode},
        {"arp-octave", 0, QX::Mapped::ArpOctave},   {"arp-length", 0, QX::Mapped::ArpLength},
        {"arp-length", 1, QX::Mapped::ArpLength},   {"arp-shuffle", 1, QX::Mapped::ArpShuffle},
        {"arp-strum", 0, QX::Mapped::ArpStrum},
    };
    for (Target const& t : targets) {
        KRUi::Component& c = r.control(t.control, t.index);
        std::string const name(QX::mapped_name(std::uint32_t(t.target)));
        SCOPED_TRACE(name);
        EXPECT_EQ(c.tag(), KRUi::Tag(std::uint32_t(t.target)));
        std::string const title = r.mappingTitle(c);
        EXPECT_TRUE(paneldriver::ends_with(title, name)) << title;
    }
}

// Switched on from the panel, the slot's arpeggiator plays the current
// pattern: eighth notes after the rate change, two steps after the size
// change, the second step an octave up.
TEST(ArpPanel, TheInstancePlaysThePatternAsEdited) {
    ArpRig r;
    r.click(r.control<KRUi::Button>("arp-on"));
    EXPECT_TRUE(r.programSlot().arps.on);
    EXPECT_EQ(r.steps(), 1u);
    r.choose(r.control<KRUi::Menu>("arp-rate"), {"", "1/8"});
    r.type(r.control<KRUi::TextSlider>("arp-size"), "2");
    r.pattern().steps[1].octave = 1;
    // At 120 beats a minute an eighth note is 12000 frames at 48 kHz.
    double const eighth = r.q->context().samplerate / 4;
    auto const starts = r.hold(60, 4 * eighth / r.q->context().samplerate + 0.05);
    ASSERT_GE(starts.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(double(starts[i].frame), double(i) * eighth, double(r.block));
        EXPECT_EQ(starts[i].key, i % 2 ? 72 : 60);
    }
    // Switched off, the key plays itself.
    r.click(r.control<KRUi::Button>("arp-on"));
    auto const plain = r.hold(60, 0.5);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].key, 60);
}

TEST(ArpPanel, PanelPicture) {
    ArpRig r;
    r.pattern().steps[3].on = false;
    r.pattern().steps[5].octave = 1;
    r.pattern().steps[6].length = 8;
    r.pattern().loop = std::uint8_t(2);
    r.idle();
    TestImage const shot = r.win.shot("arppanel");
    EXPECT_GT(countPixels(shot, Rect(0, 0, ArpRig::Width, ArpRig::Height), isInk), 200);
}
