// The modulation matrix page: amounts shown, typed and dragged in the unit
// and range of their row's destination; the focus choosing the row that
// edits snapshot; and matrix presets recalled as one undo step. Then the
// modulator pages' own rules: rate or tempo length by mode, the activity
// of a sounding voice, and sequencer pages enabled by their steps.
#include "tests/editor/sound/soundfixture.h"
#include "tests/sampler/formats/formatsfixture.h"

#include "editor/curves/modcurveeditor.h"
#include "editor/presets/presetbrowser.h"
#include "editor/widgets/modcurvebutton.h"
#include "editor/widgets/valuemenus.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "plugin/uikit/stepsequenceview.h"
#include "sampler/automationtargets.h"
#include "ui/dial.h"
#include "ui/menu.h"
#include "ui/textslider.h"

#include <sstream>

using namespace soundfixture;
using QX::Mapped;
using QX::Modulation::Dest;
using ModParam = SoundEditor::ModParam;

namespace {

std::string text(ModParam const& p) {
    std::ostringstream out;
    p.print(out);
    return out.str();
}

KRUi::TabbedPane& matrix(SoundEditor& editor) {
    auto& fold = dynamic_cast<KRUi::FoldingPane&>(*editor.content().descendantTagged(SoundEditor::ModTag));
    return dynamic_cast<KRUi::TabbedPane&>(*fold.content());
}
KRUi::TabbedPane& matrix(SoundRig& s) { return matrix(*s.se); }

// The controls of an entry on its page, in the order of its two rows.
std::vector<KRUi::Component*> rowControls(KRUi::Component& page, std::size_t entry) {
    std::vector<KRUi::Component*> found;
    page.enumerate([&](KRUi::Component& c) {
        if (c.tag() == KRUi::Tag(entry) && dynamic_cast<KRUi::WidgetEventSource*>(&c)) found.push_back(&c);
    });
    return found;
}
// The amount and the via amount field of an entry.
std::vector<KRUi::TextSlider*> amountFields(KRUi::Component& page, std::size_t entry) {
    std::vector<KRUi::TextSlider*> fields;
    for (auto* c : rowControls(page, entry))
        if (auto* t = dynamic_cast<KRUi::TextSlider*>(c)) fields.push_back(t);
    return fields;
}

} // namespace

TEST(ModParam, AmountsTakeTheUnitAndRangeOfTheDestination) {
    auto sound = KRLib::make_ref<QX::SoundParams>("s");
    Dest dest = Dest::Pitch;
    float amount = 100;
    ModParam p(*sound, dest, amount);
    struct Shown {
        Dest dest;
        float amount;
        char const* text;
    } const shown[] = {{Dest::Pitch, 100, "100Ct"},         {Dest::Pan, 100, "200%"},
                       {Dest::LoopStart, 100, "100ms"},     {Dest::Filter1Freq, 0.5f, "0Hz"},
                       {Dest::Filter1Freq, 19980, "20kHz"}, {Dest::Filter1Freq, -1500, "-1.5e+03Hz"},
                       {Dest::Volume, -1, "-inf dB"},       {Dest::Volume, 1, "6 dB"},
                       {Dest::Volume, -0.75f, "-12 dB"},    {Dest::None, 5, ""},
                       {Dest::InsertPar1, -5, "0%"},        {Dest::AEGAttack, 1.5f, "1.5"}};
    for (Shown const& c : shown) {
        dest = c.dest;
        amount = c.amount;
        EXPECT_EQ(text(p), c.text) << int(c.dest) << " " << c.amount;
        EXPECT_EQ(amount, c.amount) << "reading never changes the stored amount";
    }

    struct Read {
        Dest dest;
        char const* text;
        float stored;
    } const reads[] = {{Dest::Volume, "6 dB", std::pow(10.f, 0.3f) - 1}, {Dest::Volume, "12 dB", 1},
                       {Dest::SendLevel1, "50", 0.5f},                    {Dest::SendLevel1, "50%", 0.5f},
                       {Dest::SendLevel1, "0.5", 0.5f},                   {Dest::SendLevel1, "-250%", -1},
                       {Dest::Glide, "1.5 s", 1500},                      {Dest::Glide, "2 m", 100000},
                       {Dest::Pitch, "12 St 50", 1250},                   {Dest::Filter1Freq, "25 kHz", 20000},
                       {Dest::Filter1Freq, "-30000", -19980}};
    for (Read const& c : reads) {
        dest = c.dest;
        amount = 0;
        std::istringstream in(c.text);
        p.read(in);
        EXPECT_NEAR(amount, c.stored, 1e-3) << c.text;
    }
    dest = Dest::Glide;
    amount = 7;
    std::istringstream bad("3 x");
    EXPECT_THROW(p.read(bad), std::invalid_argument);
    EXPECT_EQ(amount, 7.f) << "a rejected text leaves the amount";
    dest = Dest::None;
    p.value(ZEZuvu::ValueVariant(3.0));
    EXPECT_EQ(amount, 7.f) << "no destination: edits do nothing";

    // Positions: the value times the kind's resolution, across its range.
    dest = Dest::Pitch;
    amount = 0;
    p.normalized(0.75);
    EXPECT_EQ(amount, 2400.f);
    dest = Dest::AEGTime;
    p.normalized(0.75);
    EXPECT_EQ(amount, 4.f);
    ZEZuvu::Uix::VParamModelImpl<ModParam> model(p);
    EXPECT_EQ(model.minValue(), -1280);
    EXPECT_EQ(model.typeValue(), 640);
    dest = Dest::Filter1Freq;
    EXPECT_EQ(model.minValue(), -19980);
    EXPECT_EQ(model.maxValue(), 20000);
    dest = Dest::None;
    EXPECT_EQ(model.typeValue(), 0) << "no destination: a value that is no number, at position 0";
    EXPECT_EQ(model.minValue(), 0);
    EXPECT_EQ(model.maxValue(), 0);
    dest = Dest::Filter1Freq;
    auto copy = p.copy();
    copy->value(ZEZuvu::ValueVariant(std::int32_t(300)));
    EXPECT_EQ(amount, 300.f) << "a copy edits the same entry";
}

// The amount field of a row follows its destination: chosen in the row's
// menu, the same stored amount is shown and typed in the new unit.
TEST(ModPanel, TheAmountFieldFollowsItsRowsDestination) {
    SoundRig s;
    KRUi::Component& page = *matrix(s).tabs().at(1);
    matrix(s).select(1);
    s.win.run();
    // Entry 6 is the third of page "2".
    std::vector<KRUi::TextSlider*> fields = amountFields(page, 6);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_GT(fields[1]->area().top, fields[0]->area().top) << "the via amount under the amount";
    auto* dest = dynamic_cast<ZEZuvu::Uix::EnumMenu*>(rowControls(page, 6).at(2));
    ASSERT_NE(dest, nullptr);
    s.choose(*dest, {"Filter 1 Freq"});
    EXPECT_EQ(s.slot.entries.anchor(), 6u) << "the row's control took the focus";
    auto& entry = s.params().entries[6];
    EXPECT_EQ(entry.destination, Dest::Filter1Freq);
    s.type(*fields[0], "1.5 kHz");
    s.type(*fields[1], "-200");
    EXPECT_EQ(entry.amount, 1500.f);
    EXPECT_EQ(entry.amount_via, -200.f);
    s.idle();
    EXPECT_EQ(fields[0]->text(), "1.5kHz");
    s.choose(*dest, {"Pitch"});
    s.idle();
    EXPECT_EQ(entry.amount, 1500.f) << "a new destination leaves the stored amount";
    EXPECT_EQ(fields[0]->text(), "1500Ct");
    editorfixture::BankImage const before(s.bank());
    s.queue().clear();
    s.dragUp(*fields[0], 40);
    ASSERT_EQ(s.queue().size(), 1u);
    EXPECT_GT(entry.amount, 1500.f);
    s.queue().undo();
    EXPECT_EQ(before.difference(editorfixture::BankImage(s.bank())), "");
    s.win.shot("sound-mod-row");
}

// A destination chosen in a fresh row shows both amounts in its unit at
// once, as the same row shows them once the sound is saved and read back:
// an amount still at zero read empty until a reload, then "0Ct".
TEST(ModPanel, ARowShowsItsAmountsAlikeBeforeASaveAndAfterAReload) {
    struct Case {
        std::size_t entry;
        char const* destination;
        char const* shown;
    } const cases[] = {{4, "Pitch", "0Ct"}, {5, "Filter 1 Freq", "0Hz"}, {6, "Pan", "0%"}, {7, "Glide", "0ms"}};
    SoundRig s;
    // Page "2": the entries of page "1" share their tags with the many
    // components tagged 0.
    KRUi::Component& page = *matrix(s).tabs().at(1);
    matrix(s).select(1);
    s.win.run();
    for (Case const& c : cases) {
        auto* dest = dynamic_cast<ZEZuvu::Uix::EnumMenu*>(rowControls(page, c.entry).at(2));
        ASSERT_NE(dest, nullptr);
        s.choose(*dest, {c.destination});
        // A via source as well, so that the via amount is a value of the row.
        std::vector<QX::Ui::ModSourceMenu*> sources;
        for (auto* control : rowControls(page, c.entry))
            if (auto* m = dynamic_cast<QX::Ui::ModSourceMenu*>(control)) sources.push_back(m);
        ASSERT_EQ(sources.size(), 2u);
        s.choose(*sources[1], {"LFO1"});
    }
    s.idle();
    TestImage const fresh = s.win.shot("sound-mod-rows-fresh");

    QX::Program stored;
    stored.sounds.push_back(s.sound);
    formatsfixture::TableLoader loader;
    auto const program = formatsfixture::parseProgram(loader, formatsfixture::store(stored));
    ASSERT_EQ(program->sounds.size(), 1u);
    QX::SoundParamsRef const reloaded = program->sounds.front();
    WidgetWindow again{Point(SoundRig::Width, SoundRig::Height)};
    auto& editor = again.put(KRLib::make_ref<SoundEditor>(s.slot, reloaded), Rect(0, 0, SoundRig::Width, SoundRig::Height));
    again.open();
    again.run();
    KRUi::Component& pageAgain = *matrix(editor).tabs().at(1);
    matrix(editor).select(1);
    again.run();
    TestImage const read = again.shot("sound-mod-rows-reloaded");

    for (Case const& c : cases) {
        SCOPED_TRACE(c.destination);
        ASSERT_EQ(reloaded->entries[c.entry].destination, s.params().entries[c.entry].destination);
        std::vector<KRUi::TextSlider*> const before = amountFields(page, c.entry), after = amountFields(pageAgain, c.entry);
        ASSERT_EQ(before.size(), 2u);
        ASSERT_EQ(after.size(), 2u);
        for (std::size_t k = 0; k < 2; ++k) {
            char const* const which = k == 0 ? "amount" : "via amount";
            EXPECT_EQ(before[k]->text(), c.shown) << which;
            EXPECT_EQ(before[k]->shownText(), c.shown) << which << " as the fresh row shows it";
            EXPECT_EQ(after[k]->shownText(), c.shown) << which << " as the reloaded row shows it";
            // The field's inside, its edge left out: text, and the same
            // text in both windows.
            Rect const r = before[k]->localToFrame(before[k]->area());
            ASSERT_EQ(r, after[k]->localToFrame(after[k]->area())) << which;
            Rect const inside(r.left + 3, r.top + 3, r.right - 3, r.bottom - 3);
            EXPECT_GT(countPixels(fresh, inside, isInk), 5) << which << " shows its text in the fresh row";
            int differing = 0;
            for (int y = int(inside.top); y < int(inside.bottom); ++y)
                for (int x = int(inside.left); x < int(inside.right); ++x)
                    differing += !nearColor(fresh.at(x, y), read.at(x, y), 8);
            EXPECT_EQ(differing, 0) << which << " looks the same after the reload";
        }
    }

    // A destination that comes back by undo, read at the idle tick, shows
    // its unit as well.
    Case const& first = cases[0];
    auto* dest = dynamic_cast<ZEZuvu::Uix::EnumMenu*>(rowControls(page, first.entry).at(2));
    s.choose(*dest, {"--"});
    s.idle();
    std::vector<KRUi::TextSlider*> const fields = amountFields(page, first.entry);
    EXPECT_EQ(fields[0]->shownText(), "");
    EXPECT_EQ(fields[1]->shownText(), "");
    s.queue().undo();
    s.idle();
    ASSERT_EQ(s.params().entries[first.entry].destination, Dest::Pitch);
    EXPECT_EQ(fields[0]->shownText(), first.shown);
    EXPECT_EQ(fields[1]->shownText(), first.shown);
}

// The curve of an entry, chosen in the pop-up of its curve button while the
// selection has moved to another entry, is one undo step of that entry.
TEST(ModPanel, ACurveChosenInItsPopupIsOneStepOfItsEntry) {
    using Button = QX::Ui::ModCurveButton<QX::Modulation::Entry, QX::Modulation::Entry::Curve>;
    using Panel = QX::Ui::ModCurveEditor<QX::Modulation::Entry, QX::Modulation::Entry::Curve>;
    SoundRig s;
    KRUi::Component& page = *matrix(s).tabs().at(1);
    matrix(s).select(1);
    s.win.run();
    Button* button = nullptr;
    page.enumerate([&](KRUi::Component& c) {
        if (c.tag() == KRUi::Tag(6) && !button) button = dynamic_cast<Button*>(&c);
    });
    ASSERT_NE(button, nullptr);
    editorfixture::BankImage const before(s.bank());
    s.queue().clear();
    s.click(*button);
    ASSERT_NE(button->popup(), nullptr);
    s.slot.entries.insert_at(0, true);
    ASSERT_EQ(button->popup()->children().size(), 1u);
    auto* panel = dynamic_cast<Panel*>(button->popup()->children()[0].get());
    ASSERT_NE(panel, nullptr);
    qxpanels::script(qxpanels::MenuAnswer{{"Logarithmic 1"}, {}});
    id const popup = objc::msg<id>(static_cast<id>(button->popup()->windowHandle()), "window");
    KRUi::Component const& menu = panel->typeMenu();
    KRUi::Point const at = menu.localToFrame(menu.area().center());
    s.win.driver.click(popup, NSMakePoint(at.x, at.y));
    s.win.run();
    EXPECT_EQ(s.slot.entries.anchor(), 6u) << "the entry its curve belongs to";
    ASSERT_TRUE(s.params().entries[6].src_curve);
    EXPECT_EQ(s.params().entries[6].src_curve->shape, ZEZuvu::Modulation::Curve::Logarithmic1);
    ASSERT_EQ(s.queue().size(), 1u);
    s.queue().undo();
    EXPECT_EQ(before.difference(editorfixture::BankImage(s.bank())), "");
}

TEST(ModPanel, MatrixPresetsRecallAsOneUndoStep) {
    SoundRig s;
    auto& browser = dynamic_cast<SoundEditor::ModPanel&>(matrix(s)).presets();
    auto& rows = s.params().entries;
    rows[3].source = QX::Modulation::Source::LFO2;
    rows[3].destination = Dest::Pan;
    rows[3].amount = 0.5f;
    s.click(browser.createButton());
    ASSERT_EQ(browser.selected(), 0);
    s.click(browser.createButton());
    ASSERT_EQ(browser.list().list().rows(), 2u);
    EXPECT_EQ(browser.list().list().value(KRUi::Row(1)).text(), "New Preset (1)");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(s.q->appDir.str()) / "presets/modulation/New Preset.preset"));
    for (auto& row : rows) row = QX::Modulation::Entry();
    EXPECT_TRUE(browser.shownText().ends_with("*")) << "the matrix differs from the preset";
    editorfixture::BankImage const before(s.bank());
    s.queue().clear();
    browser.select(0);
    EXPECT_EQ(rows[3].destination, Dest::Pan);
    EXPECT_EQ(rows[3].amount, 0.5f);
    ASSERT_EQ(s.queue().size(), 1u);
    s.queue().undo();
    EXPECT_TRUE(rows[3].off());
    EXPECT_EQ(before.difference(editorfixture::BankImage(s.bank())), "");
    s.win.shot("sound-mod-presets");
}

// "Tempo" swaps the rate controls for the length controls in their cells,
// and back on undo; the indicator follows the LFO of the sounding voice.
TEST(LfoPanel, ModeSwapsRateAndLengthAndTheIndicatorFollowsTheVoice) {
    SoundRig s;
    auto& page = dynamic_cast<SoundEditor::LfoPanel&>(s.page(SoundEditor::LfoTabsTag, 0));
    auto const rate = std::uint32_t(Mapped::Lfo_1_Mode) + 1, beat = rate + 1;
    auto visibleTagged = [&](std::uint32_t tag) {
        int n = 0;
        page.enumerate([&](KRUi::Component& c) { n += c.tag() == KRUi::Tag(tag) && c.visible(); });
        return n;
    };
    EXPECT_EQ(visibleTagged(rate), 2);
    EXPECT_EQ(visibleTagged(beat), 0);
    s.choose(s.control(page, std::uint32_t(Mapped::Lfo_1_Mode)), {"Tempo"});
    s.idle();
    EXPECT_EQ(visibleTagged(rate), 0);
    EXPECT_EQ(visibleTagged(beat), 2);
    s.win.shot("sound-lfo-tempo");
    s.queue().undo();
    s.idle();
    EXPECT_EQ(visibleTagged(rate), 2);

    s.type(s.control(page, std::uint32_t(Mapped::Lfo_1_Mode) + 7), "100%");
    EXPECT_EQ(page.activity().typeValue(), -5000) << "nothing sounds";
    s.send({enginefixture::on(60, 127)});
    s.render(20);
    s.idle();
    QX::Voice const* voice = nullptr;
    for (auto const& v : s.q->voices)
        if (v.active() && v.playing().group->soundParams == s.sound) voice = &v;
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(page.activity().typeValue(), long(std::trunc(std::clamp(voice->lfoOutput(0), -1.f, 1.f) * 5000)));
    EXPECT_THROW(page.activity().typeValue(0), std::runtime_error);
}

// Sixteen slots show two LFO pages each, most of them hidden: a hidden page
// leaves the idle ticks once the voices move, and comes back as it paints.
TEST(LfoPanel, AHiddenPageLeavesTheIdleTicksAndComesBackAsItPaints) {
    SoundRig s;
    auto& second = dynamic_cast<SoundEditor::LfoPanel&>(s.page(SoundEditor::LfoTabsTag, 1));
    s.type(s.control(second, std::uint32_t(Mapped::Lfo_2_Mode) + 7), "100%");
    auto& first = dynamic_cast<SoundEditor::LfoPanel&>(s.page(SoundEditor::LfoTabsTag, 0));
    ASSERT_FALSE(second.showing());
    EXPECT_TRUE(second.idleEnabled());
    s.send({enginefixture::on(60, 127)});
    s.render(20);
    s.idle();
    EXPECT_FALSE(second.idleEnabled()) << "hidden while a voice sounds";
    EXPECT_TRUE(first.idleEnabled()) << "shown";
    s.page(SoundEditor::LfoTabsTag, 1);
    s.idle();
    EXPECT_TRUE(second.idleEnabled()) << "painted again";
    s.render(1);
    s.page(SoundEditor::LfoTabsTag, 0);
    s.idle();
    EXPECT_FALSE(second.idleEnabled());
}

// A sequencer page without steps is disabled but for its steps menu; a
// count enables it, "Tempo" enables the sync mode, undo gives both back.
TEST(SeqPanel, StepsEnableThePageAndTheModeTheSyncMode) {
    SoundRig s;
    auto& page = dynamic_cast<SoundEditor::SeqPanel&>(s.page(SoundEditor::EnvTabsTag, 3));
    auto& steps = s.control(page, std::uint32_t(SoundEditor::SeqPanel::StepsTag));
    auto const first = std::uint32_t(Mapped::Seq_2_Mode);
    auto& syncMode = s.control(page, first + 6);
    auto& amp = s.control(page, first + 8);
    EXPECT_TRUE(steps.enabled());
    EXPECT_FALSE(amp.enabled());
    EXPECT_FALSE(page.view().enabled());
    s.win.shot("sound-seq-off");
    s.choose(steps, {"16"});
    EXPECT_EQ(s.params().seq[1].steps, std::vector<std::int8_t>(16, 0));
    EXPECT_TRUE(amp.enabled());
    EXPECT_FALSE(syncMode.enabled()) << "Normal mode";
    s.choose(s.control(page, first), {"Tempo"});
    EXPECT_TRUE(syncMode.enabled());
    // A stroke across the view draws steps as one step of undo.
    std::size_t const made = s.queue().size();
    Rect const r = page.view().localToFrame(page.view().area());
    s.win.press(Point(r.left + 6, r.top + 6));
    s.win.drag(Point(r.right - 6, r.top + 6));
    s.win.release(Point(r.right - 6, r.top + 6));
    s.win.run();
    EXPECT_EQ(s.queue().size(), made + 1);
    EXPECT_GT(s.params().seq[1].steps.front(), 100);
    s.win.shot("sound-seq-drawn");
    s.queue().undo();
    s.queue().undo();
    s.queue().undo();
    s.idle();
    EXPECT_TRUE(s.params().seq[1].steps.empty());
    EXPECT_FALSE(amp.enabled());
    EXPECT_FALSE(syncMode.enabled());
    EXPECT_FALSE(std::any_of(steps.parent()->children().begin(), steps.parent()->children().end(),
                             [](auto const& c) { return c->styletype() == "label" && !c->enabled(); }))
        << "labels keep their look";
}
