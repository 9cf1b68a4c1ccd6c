// Every control of the sound editor's pages as a user meets it: a drag,
// a click or a menu choice is one undo step that undo takes back exactly,
// and every control that edits a sound field offers the mapping menu of
// its own target, so that a MIDI controller or the host can drive it.
#include "tests/editor/sound/soundfixture.h"

#include "platform/appkitpanels/AppKitPanels.h"
#include "editor/curves/modcurveeditor.h"
#include "editor/sound/soundmodels.h"
#include "editor/widgets/modcurvebutton.h"
#include "editor/widgets/valuemenus.h"
#include "sampler/automationtargets.h"
#include "ui/button.h"
#include "ui/dial.h"
#include "ui/menu.h"
#include "ui/textslider.h"

#include <functional>
#include <map>
#include <set>

using namespace soundfixture;

namespace {

using QX::Mapped;
using QX::Ui::sound_models::LabeledSlider;
using QX::Ui::sound_models::LabeledTimeSlider;

// The pages whose controls carry targets: (tabbed pane, tab) or the AEG section.
struct PageRef {
    KRUi::Tag pane;
    std::size_t tab;
};
PageRef const pages[] = {{SoundEditor::AegTag, 0},        {SoundEditor::FilterTabsTag, 0},
                         {SoundEditor::FilterTabsTag, 1}, {SoundEditor::FilterTabsTag, 2},
                         {SoundEditor::LfoTabsTag, 0},    {SoundEditor::LfoTabsTag, 1},
                         {SoundEditor::EnvTabsTag, 0},    {SoundEditor::EnvTabsTag, 1},
                         {SoundEditor::EnvTabsTag, 2},    {SoundEditor::EnvTabsTag, 3},
                         {SoundEditor::EnvTabsTag, 4}};

KRUi::Component& show(SoundRig& s, PageRef p) {
    if (p.pane == SoundEditor::AegTag)
        return *dynamic_cast<KRUi::FoldingPane&>(*s.se->content().descendantTagged(p.pane)).content();
    return s.page(p.pane, p.tab);
}

// The controls a user can reach now: visible, enabled, tagged with a
// target. Untagged widgets carry 0 too, the volume's target, which only
// the volume's dial and slider stand for.
std::vector<KRUi::Component*> targeted(KRUi::Component& page) {
    std::vector<KRUi::Component*> found;
    page.enumerate([&](KRUi::Component& c) {
        bool const control = dynamic_cast<KRUi::WidgetEventSource*>(&c) != nullptr &&
                             !dynamic_cast<KRUi::Label*>(&c);
        if (!control || c.tag() < 0 || c.tag() > 100) return;
        bool const volume = dynamic_cast<KRUi::Dial*>(&c) || dynamic_cast<KRUi::TextSlider*>(&c);
        if (c.tag() == 0 && !(volume && dynamic_cast<SoundEditor::AegPanel*>(&page))) return;
        for (KRUi::Component const* at = &c; at != &page; at = at->parent())
            if (!at->visible() || !at->enabled()) return;
        found.push_back(&c);
    });
    return found;
}

// Through the pages' menus: steps enable the sequencer pages, and the
// tempo mode shows the beat controls of LFOs and sequencers.
void reachAll(SoundRig& s, bool tempo) {
    std::string const mode = tempo ? "Tempo" : "Normal";
    for (std::size_t i = 0; i < 2; ++i) {
        KRUi::Component& page = s.page(SoundEditor::LfoTabsTag, i);
        s.choose(s.control(page, std::uint32_t(Mapped::Lfo_1_Mode) + std::uint32_t(8 * i)), {mode});
    }
    for (std::size_t i = 0; i < 3; ++i) {
        KRUi::Component& page = s.page(SoundEditor::EnvTabsTag, 2 + i);
        if (s.params().seq[i].steps.empty())
            s.choose(s.control(page, std::uint32_t(SoundEditor::SeqPanel::StepsTag)), {"16"});
        s.choose(s.control(page, std::uint32_t(Mapped::Seq_1_Mode) + std::uint32_t(9 * i)), {mode});
    }
    s.idle();
}

} // namespace

// Every sound target but the envelope amount has a control; a right click
// on any of them opens the menu of that target.
TEST(SoundControls, EveryTargetIsMappableFromItsControls) {
    SoundRig s;
    std::set<std::uint32_t> reached;
    for (bool tempo : {false, true}) {
        reachAll(s, tempo);
        for (PageRef p : pages) {
            KRUi::Component& page = show(s, p);
            s.idle();
            for (KRUi::Component* c : targeted(page)) {
                auto const target = std::uint32_t(c->tag());
                SCOPED_TRACE(std::string(QX::mapped_name(target)));
                std::string title;
                qxpanels::script(qxpanels::MenuAnswer{{}, [&](NSMenu& m) { title = m.items.at(0)->title; }});
                s.click(*c, appkit::Driver::Right);
                EXPECT_EQ(qxpanels::pending(), 0u);
                qxpanels::clearScript();
                std::string const name(QX::mapped_name(target));
                // An insert's parameter is named after the insert's own.
                if (target >= std::uint32_t(Mapped::Insert_Param_1)) {
                    EXPECT_FALSE(title.empty());
                    reached.insert(target);
                    continue;
                }
                ASSERT_GE(title.size(), name.size());
                EXPECT_EQ(title.substr(title.size() - name.size()), name);
                reached.insert(target);
            }
        }
    }
    for (std::uint32_t t = 0; t <= 100; ++t)
        if (t != std::uint32_t(Mapped::AEG_Amp)) {
            EXPECT_TRUE(reached.count(t)) << QX::mapped_name(t);
        }
}

// A controller learned through the menu drives the field, and every control
// over the field shows the new value at the next idle tick.
TEST(SoundControls, AMappedControllerMovesTheFieldAndItsControls) {
    SoundRig s;
    KRUi::Component& page = s.page(SoundEditor::FilterTabsTag, 0);
    auto const cutoff = std::uint32_t(Mapped::Filter_1_Cutoff);
    auto* knob = dynamic_cast<KRUi::Dial*>(page.descendantTagged(KRUi::Tag(cutoff)));
    ASSERT_NE(knob, nullptr);
    std::vector<std::string> path;
    qxpanels::script(qxpanels::MenuAnswer{{}, [&](NSMenu& m) {
                                              NSMenu* levels = m.items.at(2)->submenu;
                                              path = {m.items.at(2)->title, levels->items.at(7)->title};
                                          }});
    s.click(*knob, appkit::Driver::Right);
    ASSERT_EQ(path.size(), 2u);
    s.choose(*knob, path, appkit::Driver::Right);
    s.send({enginefixture::cc(7, 0)});
    s.render(1);
    s.idle();
    EXPECT_EQ(s.params().filter1.cutoff.value(), 20);
    std::vector<KRUi::TextSlider*> sliders;
    for (auto* t : all<KRUi::TextSlider>(page))
        if (t->tag() == KRUi::Tag(cutoff)) sliders.push_back(t);
    ASSERT_EQ(sliders.size(), 1u);
    EXPECT_EQ(sliders[0]->text(), "20Hz");
    EXPECT_EQ(knob->model()->typeValue(), knob->model()->minValue());
}

// One gesture, one step: a drag on every dial and slider, and undo gives
// the bank back as it was.
TEST(SoundControls, EachDragIsOneUndoStep) {
    SoundRig s;
    reachAll(s, false);
    // An insert whose two parameters the sliders edit.
    KRUi::Component& fx = s.page(SoundEditor::FilterTabsTag, 2);
    s.choose(dynamic_cast<SoundEditor::FxPanel&>(fx).insertMenu(), {"Chorus"});
    for (PageRef p : pages) {
        KRUi::Component& page = show(s, p);
        s.idle();
        for (KRUi::Component* c : targeted(page)) {
            if (!dynamic_cast<KRUi::Dial*>(c) && !dynamic_cast<KRUi::TextSlider*>(c)) continue;
            SCOPED_TRACE(std::string(QX::mapped_name(std::uint32_t(c->tag()))));
            s.queue().clear();
            // The sound alone: what the pages edit.
            QX::SoundParamsBase const before(s.params());
            s.dragUp(*c, 100);
            if (s.queue().size() == 0) s.dragUp(*c, -100); // a field at its top
            ASSERT_EQ(s.queue().size(), 1u);
            EXPECT_FALSE(s.params() == before);
            s.queue().undo();
            EXPECT_TRUE(s.params() == before);
            s.queue().redo();
            s.idle();
        }
    }
}

TEST(SoundControls, AKeyStepOnATimeFieldGoesToTheNextTimeItShows) {
    // Documents keep whole milliseconds and the field shows them: a step
    // that the field does not show would change the sound unseen and be
    // lost on the next save.
    struct Case {
        char const* what;
        float from;
        char16_t key;
        unsigned short code;
        NSUInteger mods;
        float to;
        char const* shown;
    };
    constexpr NSUInteger Shift = NSEventModifierFlagShift;
    Case const cases[] = {
        {"shift up from a fraction", 1.56f, NSUpArrowFunctionKey, 126, Shift, 3, "3ms"},
        {"shift down from a fraction", 1.56f, NSDownArrowFunctionKey, 125, Shift, 1, "1ms"},
        {"up from a fraction", 1.56f, NSUpArrowFunctionKey, 126, 0, 3, "3ms"},
        {"shift up across a second", 999, NSUpArrowFunctionKey, 126, Shift, 1000, "1s"},
        {"shift down across a second", 1000, NSDownArrowFunctionKey, 125, Shift, 999, "999ms"},
        {"shift up in seconds", 1560, NSUpArrowFunctionKey, 126, Shift, 1570, "1.57s"},
        {"shift down at zero", 0, NSDownArrowFunctionKey, 125, Shift, 0, "0ms"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        SoundRig s;
        KRUi::Component& page = show(s, pages[0]);
        s.params().aeg.times[1] = c.from;
        s.idle();
        KRUi::TextSlider* decay = nullptr;
        for (KRUi::Component* t : targeted(page))
            if (t->tag() == KRUi::Tag(Mapped::AEG_Decay_1))
                if (auto* slider = dynamic_cast<KRUi::TextSlider*>(t)) decay = slider;
        ASSERT_NE(decay, nullptr);
        s.click(*decay);
        s.queue().clear();
        s.win.key(c.key, c.code, c.mods);
        s.idle();
        EXPECT_FLOAT_EQ(float(s.params().aeg.times[1]), c.to);
        EXPECT_EQ(decay->text(), c.shown);
        EXPECT_EQ(s.queue().size(), c.to == c.from ? 0u : 1u);
    }
}

TEST(SoundControls, EveryMenuOfAChoiceChecksTheCurrentOne) {
    SoundRig s;
    reachAll(s, false);
    for (PageRef p : pages) {
        KRUi::Component& page = show(s, p);
        s.idle();
        for (KRUi::Component* c : targeted(page)) {
            auto* menu = dynamic_cast<KRUi::Menu*>(c);
            if (!menu) continue;
            SCOPED_TRACE(std::string(QX::mapped_name(std::uint32_t(c->tag()))));
            int checked = 0;
            std::function<void(NSMenu const&)> count = [&](NSMenu const& m) {
                for (NSMenuItem const* item : m.items) {
                    if (item->state == NSControlStateValueOn) ++checked;
                    if (item->submenu) count(*item->submenu);
                }
            };
            qxpanels::script(qxpanels::MenuAnswer{{}, [&](NSMenu& m) { count(m); }});
            s.click(*menu);
            EXPECT_EQ(checked, 1);
        }
    }
}

// Menus and switches: a choice or a click is one step; the others follow.
TEST(SoundControls, MenuChoicesAndSwitchesAreOneUndoStepEach) {
    struct Case {
        PageRef page;
        Mapped target;
        std::vector<std::string> choice; // empty: a click
        bool (*changed)(QX::SoundParams const&);
    };
    using P = QX::SoundParams const&;
    Case const cases[] = {
        {{SoundEditor::FilterTabsTag, 0}, Mapped::Filter_1_Type, {"HighPass"},
         [](P s) { return s.filter1.type.value() == ZEZuvu::Filters::Biquad::HighPass; }},
        {{SoundEditor::FilterTabsTag, 1}, Mapped::Filter_2_Slope, {"24dB"},
         [](P s) { return s.filter2.slope.value() == ZEZuvu::Filters::SvfLTP::Slope24dB; }},
        {{SoundEditor::FilterTabsTag, 2}, Mapped::Send_Pre_Fader_2, {}, [](P s) { return s.sends[1].preFader; }},
        {{SoundEditor::LfoTabsTag, 1}, Mapped(int(Mapped::Lfo_2_Mode) + 6), {"Square"},
         [](P s) { return s.lfo[1].type.value() == ZEZuvu::Modulation::LFO::Square; }},
        {{SoundEditor::LfoTabsTag, 0}, Mapped(int(Mapped::Lfo_1_Mode) + 5), {"Voice"},
         [](P s) { return s.lfo[0].sync == QX::Sync::Voice; }},
        {{SoundEditor::EnvTabsTag, 3}, Mapped(int(Mapped::Seq_2_Mode) + 7), {"Smooth"},
         [](P s) { return s.seq[1].interpolation.value() == ZEZuvu::Modulation::Seq::Smooth; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(QX::mapped_name(std::uint32_t(c.target))));
        SoundRig s;
        if (c.page.pane == SoundEditor::EnvTabsTag) reachAll(s, false);
        std::size_t const made = s.queue().size();
        KRUi::Component& page = show(s, c.page);
        s.idle();
        editorfixture::BankImage const before(s.bank());
        KRUi::Component& control = s.control(page, std::uint32_t(c.target));
        if (c.choice.empty()) s.click(control);
        else s.choose(control, c.choice);
        EXPECT_TRUE(c.changed(s.params()));
        ASSERT_EQ(s.queue().size(), made + 1);
        s.queue().undo();
        EXPECT_FALSE(c.changed(s.params()));
        EXPECT_EQ(before.difference(editorfixture::BankImage(s.bank())), "");
    }
}

// The sound's velocity curve, chosen in the pop-up of its curve button while
// the slot's sound selection holds no sound or another one, is one undo step
// of that sound: the sound becomes the one the step records, as it does for
// the section's other controls.
TEST(SoundControls, AVelocityCurveChosenInItsPopupIsOneStepOfItsSound) {
    using Button = QX::Ui::ModCurveButton<QX::SoundParams, ZEZuvu::Modulation::Curve::VelMapping>;
    using Panel = QX::Ui::ModCurveEditor<QX::SoundParams, ZEZuvu::Modulation::Curve::VelMapping>;
    for (bool const other : {false, true}) {
        SCOPED_TRACE(other ? "another sound selected" : "no sound selected");
        SoundRig s;
        KRUi::Component& page = show(s, {SoundEditor::AegTag, 0});
        std::vector<Button*> const buttons = all<Button>(page);
        ASSERT_EQ(buttons.size(), 1u);
        Button& button = *buttons.front();
        if (other) {
            auto const another = KRLib::make_ref<QX::SoundParams>("other");
            s.slot.program().sounds.push_back(another);
            s.slot.sounds.insert(another, true);
            ASSERT_EQ(s.slot.sound().get(), another.get());
        } else {
            s.slot.sounds.clear();
        }
        s.idle();
        editorfixture::BankImage const before(s.bank());
        std::size_t const made = s.queue().size();
        s.click(button);
        ASSERT_NE(button.popup(), nullptr);
        ASSERT_EQ(button.popup()->children().size(), 1u);
        auto* panel = dynamic_cast<Panel*>(button.popup()->children()[0].get());
        ASSERT_NE(panel, nullptr);
        qxpanels::script(qxpanels::MenuAnswer{{"Exponential 3"}, {}});
        id const popup = objc::msg<id>(static_cast<id>(button.popup()->windowHandle()), "window");
        KRUi::Component const& menu = panel->typeMenu();
        KRUi::Point const at = menu.localToFrame(menu.area().center());
        s.win.driver.click(popup, NSMakePoint(at.x, at.y));
        s.win.run();
        ASSERT_TRUE(s.params().velocityCurve);
        EXPECT_EQ(s.params().velocityCurve->shape, ZEZuvu::Modulation::Curve::Exponential3);
        EXPECT_EQ(s.slot.sound().get(), s.sound.get()) << "the sound the curve belongs to";
        ASSERT_EQ(s.queue().size(), made + 1);
        s.queue().undo();
        EXPECT_EQ(before.difference(editorfixture::BankImage(s.bank())), "");
    }
}

// A send's destination menu shows the destination the send has, also
// after an undo or redo gave it back.
TEST(SoundControls, ASendDestinationMenuFollowsUndoAndRedo) {
    SoundRig s;
    KRUi::Component& page = show(s, {SoundEditor::FilterTabsTag, 2});
    s.idle();
    std::vector<QX::Ui::OutputMenu*> const menus = all<QX::Ui::OutputMenu>(page);
    ASSERT_EQ(menus.size(), 3u);
    KRUi::Menu& dest = *menus[1];
    int const was = s.params().sends[1].dest;
    auto shown = [&] {
        KRUi::Menu::Item const* at = dest.selected();
        return at ? at->title() : std::string("(none)");
    };
    std::string const before = shown();
    KRUi::Menu::Item const* other = nullptr;
    for (auto const& e : dest.entries)
        if (e->selectable() && e->title() != before) {
            other = e.get();
            break;
        }
    ASSERT_NE(other, nullptr);
    std::string const chosen = other->title();
    s.choose(dest, {chosen});
    s.idle();
    ASSERT_NE(s.params().sends[1].dest, was);
    EXPECT_EQ(shown(), chosen);
    s.queue().undo();
    s.idle();
    EXPECT_EQ(s.params().sends[1].dest, was);
    EXPECT_EQ(shown(), before) << "the menu still shows the undone destination";
    s.queue().redo();
    s.idle();
    EXPECT_EQ(shown(), chosen);
}

// Untouched, every labelled field of the envelope pages reads its name
// over its value, painted under the name, as the filter and LFO fields
// read their values without being touched.
TEST(SoundControls, EveryLabelledFieldReadsItsValueAtRest) {
    using Resting = std::pair<std::string, std::string>;
    struct Page {
        PageRef page;
        std::vector<Resting> fields; // in the order of the page
    };
    Page const pages[] = {
        {{SoundEditor::AegTag, 0},
         {{"Attack", "0ms"},    {"Decay 1", "500ms"}, {"Level 2", "0 dB"}, {"Decay 2", "300ms"}, {"Sustain", "0 dB"},
          {"Release", "50ms"},  {"Crv", "-1"},        {"Crv", "-1"},       {"Crv", "-1"},        {"Crv", "-1"},
          {"Volume", "0 dB"},   {"Pan", "0%"},        {"Velocity", "100%"}, {"Glide", "0ms"},    {"Start", "0ms"},
          {"Delay", "0ms"}}},
        {{SoundEditor::EnvTabsTag, 0},
         {{"Amp", "0 dB"},   {"Time 1", "0ms"},  {"Time 2", "0ms"},  {"Time 3", "0ms"},  {"Level 0", "0%"}, {"Level 1", "0%"},
          {"Level 2", "0%"}, {"Level 3", "0%"},  {"Crv 1", "-1"},    {"Crv 2", "-1"},    {"Crv 3", "-1"}}},
    };
    SoundRig s;
    for (Page const& p : pages) {
        KRUi::Component& page = show(s, p.page);
        for (int t = 0; t <= LabeledSlider::ShowTicks; ++t) s.idle();
        TestImage const shot = s.win.shot("sound-fields-at-rest");
        std::vector<KRUi::Component*> found;
        std::vector<Resting> read;
        page.enumerate([&](KRUi::Component& c) {
            auto take = [&](auto* field) {
                if (!field) return;
                EXPECT_FALSE(field->showsValue()) << field->label();
                read.push_back(field->restingText());
                found.push_back(&c);
            };
            take(dynamic_cast<LabeledSlider*>(&c));
            take(dynamic_cast<LabeledTimeSlider*>(&c));
        });
        EXPECT_EQ(read, p.fields);
        // The value is painted in the lower half of the field, under the
        // name: text pixels stand out from the field's ground there.
        for (KRUi::Component* c : found) {
            Rect const r = c->localToFrame(c->area());
            Rgba const ground = shot.at(int(r.left) + 2, int(r.bottom) - 2);
            int text = 0;
            for (int y = int(r.top + r.height() / 2); y < int(r.bottom) - 1; ++y)
                for (int x = int(r.left) + 1; x < int(r.right) - 1; ++x) text += !nearColor(shot.at(x, y), ground, 60);
            EXPECT_GT(text, 10) << "at " << r.left << "," << r.top;
        }
    }
}

// A sequencer of a count the steps menu has no entry for (four steps, from a
// document written elsewhere) shows its page, and a count chosen in the menu
// takes its place as one undo step.
TEST(SoundControls, ASequencerOfACountTheMenuLacksShowsAndTakesACountChosen) {
    SoundRig s;
    s.params().seq[0].steps = {10, 20, 30, 40};
    KRUi::Component& page = s.page(SoundEditor::EnvTabsTag, 2);
    s.idle();
    s.win.shot("sound-seq-four-steps");
    std::size_t const steps = s.queue().size();
    s.choose(s.control(page, std::uint32_t(SoundEditor::SeqPanel::StepsTag)), {"16"});
    EXPECT_EQ(s.params().seq[0].steps.size(), 16u);
    ASSERT_EQ(s.queue().size(), steps + 1);
    s.queue().undo();
    s.idle();
    EXPECT_EQ(s.params().seq[0].steps, (std::vector<std::int8_t>{10, 20, 30, 40}));
}
