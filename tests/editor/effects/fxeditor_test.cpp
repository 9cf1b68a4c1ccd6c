// The effect slot editor as a user meets it: a panel of every unit type
// with one control per parameter by its kind, the type switch as one undo
// step that the effect bus hears at once, bypass, mute and the destination,
// the slot a click selects, the delay's tempo-synced lengths, a send
// effect edited through the panel in what the instance renders, and an
// instance closed after a switch.
#include "tests/editor/effects/fxfixture.h"

#include "editor/commands/performancecommands.h"
#include "tests/editor/window/windowcheck.h"

#include "plugin/uikit/labeled.h"
#include "ui/dial.h"
#include "ui/menu.h"
#include "ui/textslider.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace fxfixture;
using Type = QX::Effect::Type;
using Kind = ZEZuvu::VParam::Kind;

namespace {

long long values(ZEZuvu::VParam::Info const& info) {
    return ZEZuvu::detail::from_variant<long long>(info.max) - ZEZuvu::detail::from_variant<long long>(info.min) + 1;
}

double rms(std::vector<float> const& x) {
    double sum = 0;
    for (float v : x) sum += double(v) * v;
    return std::sqrt(sum / double(std::max<std::size_t>(x.size(), 1)));
}

std::string type_name(Type t) { return std::string(QX::Effect::types().names[std::size_t(t)]); }

// A control that shows its value at rest, not a name in its place.
bool atRest(KRUi::Component const& c) {
    return dynamic_cast<ZEZuvu::Uix::Labeled<KRUi::TextSlider> const*>(&c) == nullptr &&
           dynamic_cast<ZEZuvu::Uix::Labeled<KRUi::Menu> const*>(&c) == nullptr;
}

} // namespace

TEST(FXEditor, EveryUnitTypeGetsOneControlPerParameterByKind) {
    FxRig rig;
    for (int t = 0; t < QX::Effect::TypeCount; ++t) {
        Type const type = Type(t);
        SCOPED_TRACE(type_name(type));
        rig.choose(rig.as<KRUi::Menu>(FXEditor::TypeTag), {type_name(type)});
        ASSERT_EQ(rig.effect().type(), type);
        QX::Effect& e = rig.effect();
        bool const usable = !e.empty();
        rig.win.shot("fx-editor-" + type_name(type));
        // An empty slot shows no levels: nothing it could mix.
        for (KRUi::Tag head : {FXEditor::WetTag, FXEditor::DryTag, FXEditor::WetValueTag, FXEditor::DryValueTag}) {
            KRUi::Component& c = *rig.control(head);
            EXPECT_TRUE(head == FXEditor::WetTag || head == FXEditor::DryTag ? dynamic_cast<KRUi::Dial*>(&c) != nullptr
                                                                             : atRest(c));
            EXPECT_EQ(c.enabled(), usable);
            EXPECT_EQ(c.visible(), usable);
            EXPECT_TRUE(rig.panel->head().isDescendant(&c));
        }
        for (KRUi::Tag head : {FXEditor::WetLabelTag, FXEditor::DryLabelTag})
            EXPECT_EQ(rig.control(head)->visible(), usable);
        std::size_t grid = 0;
        for (std::size_t i = 2; i < e.num_params(); ++i) {
            SCOPED_TRACE(std::string(e.param(i).name()));
            ZEZuvu::VParam::Info const info = e.param(i).info();
            std::vector<KRUi::Component*> made;
            bool const beat = type == Type::Delay && (i == 6 || i == 7);
            if (beat) {
                made.push_back(&rig.as<ZEZuvu::Uix::EnumMenu>(tag('M', 'E', i)));
            } else if (info.kind <= Kind::Integer) {
                made.push_back(&rig.as<KRUi::Dial>(tag('D', 'I', i)));
                made.push_back(&rig.as<KRUi::TextSlider>(tag('T', 'X', i)));
                EXPECT_TRUE(atRest(*made.back())) << "the value shows under the dial";
            } else if (info.kind == Kind::Boolean || values(info) == 2) {
                made.push_back(&rig.as<KRUi::Button>(tag('S', 'W', i)));
            } else {
                auto& menu = rig.as<KRUi::Menu>(tag('M', 'E', i));
                EXPECT_EQ(menu.entries.size(), std::size_t(values(info)));
                EXPECT_TRUE(atRest(menu)) << "the menu shows its value";
                made.push_back(&menu);
            }
            // A control that shows its value has its name above it.
            if (!beat && dynamic_cast<KRUi::Button*>(made.front()) == nullptr) {
                auto& name = rig.as<KRUi::Label>(tag('N', 'A', i));
                EXPECT_EQ(name.text(), std::string(e.param(i).name()));
                if (usable) EXPECT_LE(name.area().bottom, made.front()->area().top);
                made.push_back(&name);
            }
            for (KRUi::Component* c : made) {
                ++grid;
                if (!usable) {
                    EXPECT_FALSE(c->enabled());
                    EXPECT_FALSE(c->visible());
                } else if (type != Type::Delay) {
                    EXPECT_TRUE(c->enabled());
                    EXPECT_TRUE(c->visible());
                }
                std::string const& tip = e.tooltip(i);
                EXPECT_EQ(c->tooltip(), tip.empty() ? std::string(e.param(i).name()) : tip);
            }
        }
        // The controls and the spacer after them, nothing else.
        EXPECT_EQ(rig.panel->controls().children().size(), grid + 1);
    }
}

TEST(FXEditor, TheTypeSwitchIsOneUndoStepAndTheBusHearsIt) {
    FxRig rig;
    std::vector<float> const dry = rig.play();
    {
        QX::Effect& e = rig.effect();
        e.bypass = false;
        e.mute = false;
    }
    std::size_t const steps = rig.ui.queue().size();
    rig.choose(rig.as<KRUi::Menu>(FXEditor::TypeTag), {"Bitcrusher"});
    ASSERT_EQ(rig.effect().type(), Type::Bitcrusher);
    EXPECT_EQ(rig.ui.queue().size(), steps + 1);
    EXPECT_EQ(rig.ui.queue().undoName(), "FX type");
    // Crushed to few bits, the note sounds otherwise.
    rig.effect().unit().param(2).value(ZEZuvu::ValueVariant(std::int32_t(2)));
    std::vector<float> const wet = rig.play();
    EXPECT_GT(difference(dry, wet), 1e-3);

    rig.choose(rig.as<KRUi::Menu>(FXEditor::TypeTag), {"Bitcrusher"});
    EXPECT_EQ(rig.ui.queue().size(), steps + 1) << "the type it has changes nothing";

    KRUi::Component const* crusher = rig.control(tag('D', 'I', 2));
    rig.ui.queue().undo();
    rig.settle();
    EXPECT_EQ(rig.effect().type(), Type::None);
    ASSERT_NE(rig.control(tag('D', 'I', 2)), nullptr) << "the placeholder's controls";
    EXPECT_NE(rig.control(tag('D', 'I', 2)), crusher) << "the controls are made again for the slot's unit";
    EXPECT_FALSE(rig.control(tag('D', 'I', 2))->enabled());
    EXPECT_LT(difference(dry, rig.play()), 1e-4);
    rig.ui.queue().redo();
    rig.settle();
    EXPECT_EQ(rig.effect().type(), Type::Bitcrusher);
    EXPECT_NE(rig.control(tag('D', 'I', 2)), nullptr);
    EXPECT_LT(difference(wet, rig.play()), 1e-4) << "redo brings the switched effect back as it was";
}

// A save between the switch and its undo leaves the file holding the
// switched effect: the effect the undo brings back is one to save (so its
// performance, and with it the bank, offers to be saved); the redo brings
// back what the file holds.
TEST(FXEditor, AnUndoOfATypeSwitchAfterASaveMarksTheSlotToSave) {
    FxRig rig;
    rig.bank().reset();
    ASSERT_FALSE(rig.effect().modified());
    rig.choose(rig.as<KRUi::Menu>(FXEditor::TypeTag), {"Chorus"});
    ASSERT_EQ(rig.effect().type(), Type::Chorus);
    EXPECT_TRUE(rig.effect().modified());
    rig.bank().reset();
    ASSERT_FALSE(rig.effect().modified());
    rig.ui.queue().undo();
    rig.settle();
    ASSERT_EQ(rig.effect().type(), Type::None);
    EXPECT_TRUE(rig.effect().modified()) << "the file holds the chorus";
    EXPECT_TRUE(rig.bank().modified());
    rig.ui.queue().redo();
    rig.settle();
    ASSERT_EQ(rig.effect().type(), Type::Chorus);
    EXPECT_FALSE(rig.effect().modified()) << "the file holds what the redo brings back";
}

TEST(FXEditor, ANewTypeKeepsTheLevelsAndSwitchesOfTheOld) {
    FxRig rig(2);
    rig.choose(rig.as<KRUi::Menu>(FXEditor::TypeTag), {"Chorus"});
    QX::Effect& chorus = rig.effect();
    chorus.unit().wet().value(ZEZuvu::ValueVariant(0.25f));
    chorus.unit().dry().value(ZEZuvu::ValueVariant(0.5f));
    chorus.bypass = true;
    chorus.mute = true;
    chorus.output = 3;
    ZEZuvu::ValueVariant const wet = chorus.unit().wet().value(), dry = chorus.unit().dry().value();
    rig.choose(rig.as<KRUi::Menu>(FXEditor::TypeTag), {"Phaser"});
    QX::Effect& phaser = rig.effect();
    ASSERT_EQ(phaser.type(), Type::Phaser);
    EXPECT_EQ(phaser.unit().wet().value(), wet);
    EXPECT_EQ(phaser.unit().dry().value(), dry);
    EXPECT_TRUE(phaser.bypass);
    EXPECT_TRUE(phaser.mute);
    EXPECT_EQ(phaser.output, 0) << "a new effect goes to the first output";
    auto fresh = ZEZuvu::FX::Unit::create(ZEZuvu::FX::Unit::Phaser);
    for (std::size_t i = 2; i < phaser.num_params(); ++i) EXPECT_EQ(phaser.param(i).value(), fresh->param(i).value());
}

TEST(FXEditor, AnInstanceClosesQuietlyAfterATypeSwitchThatPlayed) {
    // A saturation is its own processor: the bus plays the unit itself,
    // which the bank going at close would free under it.
    FxRig rig;
    rig.choose(rig.as<KRUi::Menu>(FXEditor::TypeTag), {"Saturation"});
    ASSERT_EQ(rig.effect().type(), Type::Saturation);
    rig.play();
}

TEST(FXEditor, BypassAndMuteSwitchAtOnceWithoutAnUndoStep) {
    FxRig rig;
    struct Case {
        KRUi::Tag tag;
        bool QX::Effect::*flag;
    };
    for (Case c : {Case{FXEditor::BypassTag, &QX::Effect::bypass}, Case{FXEditor::MuteTag, &QX::Effect::mute}}) {
        std::size_t const steps = rig.ui.queue().size();
        std::uint32_t const count = rig.effect().modcount();
        rig.click(*rig.control(c.tag));
        EXPECT_TRUE(rig.effect().*c.flag);
        EXPECT_EQ(rig.ui.queue().size(), steps);
        EXPECT_EQ(rig.effect().modcount(), count) << "the bank is not marked changed";
        rig.click(*rig.control(c.tag));
        EXPECT_FALSE(rig.effect().*c.flag);
    }
}

namespace {

// The box of the pixels in an area of a picture that stand out from its
// ground (the colour at its corner); empty when none do.
KRUi::Rect ink(TestImage const& shot, KRUi::Rect r) {
    Rgba const ground = shot.at(int(r.left) + 1, int(r.top) + 1);
    KRUi::Rect box(r.right, r.bottom, r.left, r.top);
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x) {
            Rgba const p = shot.at(x, y);
            if (std::max({std::abs(p.r - ground.r), std::abs(p.g - ground.g), std::abs(p.b - ground.b)}) < 80) continue;
            box = KRUi::Rect(std::min(box.left, double(x)), std::min(box.top, double(y)),
                             std::max(box.right, double(x + 1)), std::max(box.bottom, double(y + 1)));
        }
    return box.right > box.left ? box : KRUi::Rect();
}

// The first letter of the text in an area: from the first column of ink to
// the first column without.
KRUi::Rect firstLetter(TestImage const& shot, KRUi::Rect r) {
    KRUi::Rect const all = ink(shot, r);
    if (all.empty()) return all;
    double right = all.left;
    while (right < all.right && !ink(shot, KRUi::Rect(right, r.top, right + 1, r.bottom)).empty()) ++right;
    return ink(shot, KRUi::Rect(all.left, r.top, right, r.bottom));
}

int accentPixels(TestImage const& shot, KRUi::Rect r) {
    int n = 0;
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x) {
            Rgba const p = shot.at(x, y);
            n += p.r > 200 && p.g > 130 && p.g < 200 && p.b < 110;
        }
    return n;
}

KRUi::Rect placeOf(KRUi::Component const& c) { return c.localToFrame(c.area()); }

} // namespace

// Under the product's look: the power picture is lit only while the slot
// runs an effect, the slot says its number, an empty slot shows no levels,
// and every parameter's name stands in one size over its control.
TEST(FXEditor, TheSlotShowsWhatRunsItsNumberAndItsNamesInOneSize) {
    FxRig rig(2);
    ASSERT_TRUE(rig.win.useDefaultSkin());
    EXPECT_EQ(rig.as<KRUi::Label>(FXEditor::NumberTag).text(), "FX 3");
    struct Case {
        Type type;
        bool bypass, lit;
    };
    for (Case c : {Case{Type::None, false, false}, Case{Type::Reverb, false, true}, Case{Type::Reverb, true, false},
                   Case{Type::Delay, false, true}, Case{Type::None, true, false}}) {
        std::string const name = type_name(c.type) + (c.bypass ? "-bypassed" : "");
        SCOPED_TRACE(name);
        rig.choose(rig.as<KRUi::Menu>(FXEditor::TypeTag), {type_name(c.type)});
        if (rig.effect().bypass != c.bypass) rig.click(*rig.control(FXEditor::BypassTag));
        rig.win.move({999, 199});
        rig.settle();
        TestImage const shot = rig.win.shot("fx-slot-" + name);
        // Nothing sticks out or is squeezed, every control shows itself and
        // its text reads, as the whole window's check has it.
        std::vector<windowcheck::Finding> found;
        std::set<std::string> seen;
        windowcheck::layoutFaults(*rig.panel, rig.win.size.x, found);
        windowcheck::pictureFaults(*rig.panel, shot, found, seen);
        for (auto const& f : found) ADD_FAILURE() << f.key << ": " << f.problem;
        EXPECT_EQ(accentPixels(shot, placeOf(*rig.control(FXEditor::BypassTag))) > 40, c.lit);
        EXPECT_FALSE(ink(shot, placeOf(rig.as<KRUi::Label>(FXEditor::NumberTag))).empty()) << "the number shows";
        // Right of the type menu the head shows the levels, or nothing.
        KRUi::Rect const head = placeOf(rig.panel->head());
        KRUi::Rect const type = placeOf(*rig.control(FXEditor::TypeTag));
        EXPECT_EQ(ink(shot, KRUi::Rect(type.right + 4, head.top, head.right, head.bottom)).empty(),
                  c.type == Type::None);
        if (c.type == Type::None) continue;
        EXPECT_FALSE(ink(shot, placeOf(*rig.control(FXEditor::WetValueTag))).empty()) << "the wet level shows";
        // Every name's first letter a capital of one height, on one line
        // (within the pixel a letter's edge may fall either side of).
        std::vector<std::pair<KRUi::Rect, KRUi::Rect>> letters; // the label's place, its first letter
        for (auto const& child : rig.panel->controls().children())
            if (child->tag() >> 16 == ('N' << 8 | 'A'))
                letters.emplace_back(placeOf(*child), firstLetter(shot, placeOf(*child)));
        ASSERT_GT(letters.size(), 3u);
        auto const& [row, first] = letters.back();
        for (auto const& [place, letter] : letters) {
            EXPECT_NEAR(letter.height(), first.height(), 1);
            if (place.top == row.top) EXPECT_NEAR(letter.top, first.top, 1);
        }
    }
}

TEST(FXEditor, TheDestinationOffersEveryBusButTheEffectsOwn) {
    FxRig rig(3);
    auto& menu = rig.as<KRUi::Menu>(FXEditor::OutputTag);
    int const outputs = rig.q->num_busses(ZEZuvu::AudioPlugin::BusScope::Output);
    ASSERT_EQ(int(menu.entries.size()), rig.q->destinations());
    for (auto const& entry : menu.entries)
        EXPECT_EQ(entry->is(KRUi::Menu::Item::Type::Disabled), entry->tag == KRUi::Tag(outputs + 3)) << entry->title();
    std::string const other = menu.entries.at(std::size_t(outputs))->title();
    rig.choose(menu, {other});
    EXPECT_EQ(rig.effect().output, outputs) << "effect bus 1 takes what effect 4 sends";
    std::string const own = menu.entries.at(std::size_t(outputs + 3))->title();
    rig.choose(menu, {own});
    EXPECT_EQ(rig.effect().output, outputs) << "its own bus cannot be chosen";
}

// A destination chosen is a change of the bank that a save must keep: the
// slot counts as changed (so its performance and bank do, and the bank's
// save is offered), where it looked as saved as before.
TEST(FXEditor, ADestinationChosenMarksTheSlotChanged) {
    FxRig rig(2);
    rig.effect().reset();
    ASSERT_FALSE(rig.effect().modified());
    auto& menu = rig.as<KRUi::Menu>(FXEditor::OutputTag);
    std::size_t const steps = rig.ui.queue().size();
    rig.choose(menu, {menu.entries.at(1)->title()});
    ASSERT_EQ(rig.effect().output, 1);
    EXPECT_TRUE(rig.effect().modified());
    EXPECT_EQ(rig.ui.queue().size(), steps);
}

TEST(FXEditor, AGestureOnASlotMakesItsParametersTheOnesAnEditSnapshots) {
    // The press of a drag gives the panel the focus first; the wheel and a
    // command click (the default value) reach the dial with no focus on the
    // way, and still edit slot 3, not the slot selected before.
    struct Case {
        char const* what;
        std::function<void(WidgetWindow&, KRUi::Point)> gesture;
    };
    Case const cases[] = {
        {"a drag", [](WidgetWindow& win, KRUi::Point at) {
             win.press(at);
             win.drag(at + KRUi::Point(40, -40));
             win.release(at + KRUi::Point(40, -40));
         }},
        {"the wheel", [](WidgetWindow& win, KRUi::Point at) { win.wheel(at, 3); }},
        {"a command click", [](WidgetWindow& win, KRUi::Point at) { win.click(at, NSEventModifierFlagCommand); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        struct Rig : FreshHome, editorfixture::EditorRig {
        } base;
        QX::Ui::Ui& ui = base.editor();
        WidgetWindow win({1000, 420});
        std::vector<FXEditor*> slots;
        for (int i = 0; i < 2; ++i)
            slots.push_back(&win.put(KRLib::make_ref<FXEditor>(ui, 2 + i), KRUi::Rect(0, 200 * i, 1000, 200 * i + 200)));
        win.open();
        for (FXEditor* s : slots) QX::Ui::switch_fx(ui, s->index(), Type::Tremolo);
        win.run();
        KRUi::IdleUpdater::shared().tick();
        win.run();
        ui.fx().insert_at(2, true);
        FXEditor& third = *slots[1];
        auto& param = third.effect().param(2);
        // Off its default, so that the command click moves it.
        param.normalized(0.2);
        ZEZuvu::ValueVariant const before = param.value();
        std::size_t const steps = ui.queue().size();
        c.gesture(win, middle(*third.control(tag('D', 'I', 2))));
        win.run();
        EXPECT_EQ(std::size_t(ui.fx().anchor()), 3u);
        ASSERT_NE(param.value(), before);
        EXPECT_EQ(ui.queue().size(), steps + 1);
        EXPECT_EQ(ui.queue().undoName(), "Effect parameters");
        ui.queue().undo();
        EXPECT_EQ(param.value(), before);
    }
}

TEST(FXEditor, TheControlsFollowTheSlotOfThePerformanceMadeActive) {
    FxRig rig;
    QX::Ui::switch_fx(rig.ui, 0, Type::Tremolo);
    rig.settle();
    QX::PerformanceRef const first = rig.bank().current;
    QX::Ui::duplicatePerformance(rig.ui);
    rig.settle();
    ASSERT_NE(rig.bank().current.get(), first.get());
    QX::Effect const kept = first->effects[0];
    std::size_t const steps = rig.ui.queue().size();
    rig.win.wheel(middle(*rig.control(tag('D', 'I', 2))), 3);
    rig.settle();
    EXPECT_TRUE(first->effects[0] == kept) << "the performance no longer active";
    EXPECT_FALSE(rig.effect() == first->effects[0]) << "the active one";
    EXPECT_EQ(rig.ui.queue().size(), steps + 1);
}

TEST(FXEditor, AFieldLeftByThePerformanceMadeActiveLeavesNoEditOpen) {
    // The controls made again for the new slot take the focus from a field
    // typed in, whose last word goes to the slot it showed; the next edit
    // is a step of its own, whether the field took its text or not.
    struct Case {
        char const* typed;
        char const* kept; // by the slot no longer active
    };
    for (Case const c : {Case{"50", "50Hz"}, Case{"vn9g", "0.5Hz"}}) {
        SCOPED_TRACE(c.typed);
        FxRig rig;
        QX::Ui::switch_fx(rig.ui, 0, Type::Tremolo);
        rig.settle();
        auto& field = rig.as<KRUi::TextSlider>(tag('T', 'X', 2));
        rig.win.click(middle(field), 0, appkit::Driver::Left, 2);
        rig.win.driver.type(rig.win.window, c.typed);
        rig.settle();
        ASSERT_TRUE(field.isEditing());
        QX::PerformanceRef const first = rig.bank().current;
        QX::Ui::duplicatePerformance(rig.ui);
        rig.settle();
        std::ostringstream kept;
        first->effects[0].param(2).print(kept);
        EXPECT_EQ(kept.str(), c.kept);
        EXPECT_FALSE(rig.ui.editing());
        std::size_t const steps = rig.ui.queue().size();
        rig.choose(rig.as<KRUi::Menu>(FXEditor::TypeTag), {"Flanger"});
        ASSERT_EQ(rig.effect().type(), Type::Flanger);
        EXPECT_EQ(rig.ui.queue().size(), steps + 1);
    }
}

// A value typed into a field and committed shows as the parameter writes
// it, unit and all, as it showed before the edit; so does the value an
// undo gives back.
TEST(FXEditor, ATypedValueAndItsUndoShowAsTheParameterWritesThem) {
    FxRig rig;
    QX::Ui::switch_fx(rig.ui, 0, Type::Tremolo);
    rig.settle();
    auto& field = rig.as<KRUi::TextSlider>(tag('T', 'X', 2));
    ASSERT_EQ(field.shownText(), "0.5Hz");
    rig.win.click(middle(field), 0, appkit::Driver::Left, 2);
    rig.win.driver.type(rig.win.window, "3");
    rig.win.key(13, 36);
    rig.settle();
    ASSERT_FALSE(field.isEditing());
    std::ostringstream value;
    rig.effect().param(2).print(value);
    EXPECT_EQ(value.str(), "3Hz");
    EXPECT_EQ(field.shownText(), "3Hz");
    rig.ui.queue().undo();
    rig.settle();
    EXPECT_EQ(field.shownText(), "0.5Hz");
}

TEST(FXEditor, AWordTypedInAnyFieldIsDroppedAsThePerformanceMadeActiveRebuildsThePanel) {
    // Each of an effect's fields holding a word where its number goes when
    // its controls are made again for another slot: the rebuild runs to its
    // end, the slot it showed keeps its value, and nothing is reported.
    for (Type const type : {Type::Tremolo, Type::Delay, Type::Reverb}) {
        int typedIn = 0;
        for (std::size_t i = 0; i < 16; ++i) {
            FxRig rig;
            QX::Ui::switch_fx(rig.ui, 0, type);
            rig.settle();
            auto* field = dynamic_cast<KRUi::TextSlider*>(rig.control(tag('T', 'X', i)));
            if (!field || !field->visible() || !field->enabled()) continue;
            ++typedIn;
            SCOPED_TRACE("effect " + std::to_string(int(type)) + ", field " + std::to_string(i));
            int reported = 0;
            rig.win.frame->exceptionHandler([&] { ++reported; });
            KRLib::Ref<KRUi::TextSlider> const old(field);
            rig.win.click(middle(*field), 0, appkit::Driver::Left, 2);
            rig.win.driver.type(rig.win.window, "loud");
            rig.settle();
            ASSERT_TRUE(field->isEditing());
            QX::PerformanceRef const first = rig.bank().current;
            std::ostringstream before;
            first->effects[0].param(i).print(before);
            EXPECT_NO_THROW(QX::Ui::duplicatePerformance(rig.ui));
            rig.settle();
            EXPECT_EQ(reported, 0);
            std::ostringstream kept;
            first->effects[0].param(i).print(kept);
            EXPECT_EQ(kept.str(), before.str());
            EXPECT_FALSE(rig.ui.editing());
            EXPECT_EQ(old->frame(), nullptr) << "the old field went whole";
            KRUi::Component* made = rig.control(tag('T', 'X', i));
            ASSERT_NE(made, nullptr);
            EXPECT_NE(made, old.get());
            EXPECT_EQ(made->frame(), rig.win.frame.get()) << "the new controls are in the window";
        }
        EXPECT_GT(typedIn, 1) << "effect " << int(type);
    }
}

TEST(FXEditor, TheDelayShowsItsTempoLengthsWhileItFollowsTheTempo) {
    FxRig rig;
    rig.choose(rig.as<KRUi::Menu>(FXEditor::TypeTag), {"Delay"});
    ASSERT_EQ(rig.effect().type(), Type::Delay);
    struct Case {
        bool sync, split;
        bool dials[2], sliders[2], beats[2]; // enabled, left and right
    };
    Case const cases[] = {
        {false, false, {true, false}, {true, false}, {false, false}},
        {false, true, {true, true}, {true, true}, {false, false}},
        {true, false, {false, false}, {false, false}, {true, false}},
        {true, true, {false, false}, {false, false}, {true, true}},
    };
    auto& sync = rig.as<KRUi::Button>(tag('S', 'W', 2));
    auto& split = rig.as<KRUi::Button>(tag('S', 'W', 10));
    KRUi::Rect const leftSlider = rig.control(tag('T', 'X', 4))->area();
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.sync) + std::to_string(c.split));
        if (sync.state() != c.sync) rig.click(sync);
        if (split.state() != c.split) rig.click(split);
        ASSERT_EQ(sync.state(), c.sync);
        for (int side = 0; side < 2; ++side) {
            EXPECT_EQ(rig.control(tag('D', 'I', 4 + side))->enabled(), c.dials[side]);
            EXPECT_TRUE(rig.control(tag('D', 'I', 4 + side))->visible());
            EXPECT_EQ(rig.control(tag('T', 'X', 4 + side))->visible(), !c.sync);
            EXPECT_EQ(rig.control(tag('T', 'X', 4 + side))->enabled(), c.sliders[side]);
            EXPECT_EQ(rig.control(tag('M', 'E', 6 + side))->visible(), c.sync);
            EXPECT_EQ(rig.control(tag('M', 'E', 6 + side))->enabled(), c.beats[side]);
        }
        EXPECT_EQ(rig.control(tag('M', 'E', 6))->area(), leftSlider) << "a length takes its time's cell";
        EXPECT_EQ(rig.control(tag('T', 'X', 4))->area(), leftSlider) << "hidden controls keep their cells";
    }
    rig.win.shot("fx-editor-Delay-synced");
    // A panel built for a synchronised delay shows the lengths from the start.
    FXEditor& again = rig.win.put(KRLib::make_ref<FXEditor>(rig.ui, 0), KRUi::Rect(0, 0, 1000, 200));
    EXPECT_FALSE(again.control(tag('T', 'X', 4))->visible());
    EXPECT_FALSE(again.control(tag('D', 'I', 5))->enabled());
    EXPECT_TRUE(again.control(tag('M', 'E', 7))->visible());
}

TEST(FXEditor, BuildingAMenuLeavesItsParameterAsItWas) {
    FxRig rig;
    rig.choose(rig.as<KRUi::Menu>(FXEditor::TypeTag), {"Delay"});
    QX::Effect& e = rig.effect();
    auto position = [&e] { return ZEZuvu::detail::from_variant<long long>(e.param(3).value()); };
    e.param(3).value(ZEZuvu::ValueVariant(std::int32_t(2)));
    QX::Ui::build_fx_controls(*rig.panel);
    rig.settle();
    EXPECT_EQ(position(), 2);
    auto& mode = rig.as<KRUi::Menu>(tag('M', 'E', 3));
    ASSERT_EQ(mode.entries.size(), 3u);
    EXPECT_EQ(mode.entries[0]->title(), "Mono");
    EXPECT_EQ(mode.entries[2]->title(), "PingPong");
    rig.choose(mode, {"Stereo"});
    EXPECT_EQ(position(), 1);
}

TEST(FXEditor, ASendEffectEditedInThePanelChangesWhatTheBusRenders) {
    FxRig rig;
    rig.choose(rig.as<KRUi::Menu>(FXEditor::TypeTag), {"Bitcrusher"});
    std::vector<float> const before = rig.play();
    std::size_t const steps = rig.ui.queue().size();
    auto& bits = rig.as<KRUi::Dial>(tag('D', 'I', 2));
    // Down and to the left turns a dial toward its low end.
    KRUi::Point const from = middle(bits), low = from + KRUi::Point(-80, 80);
    rig.win.press(from);
    rig.win.drag(from + KRUi::Point(-40, 40));
    rig.win.drag(low);
    rig.win.release(low);
    rig.settle();
    EXPECT_EQ(ZEZuvu::detail::from_variant<long long>(rig.effect().param(2).value()), 1);
    EXPECT_EQ(rig.ui.queue().size(), steps + 1) << "one gesture, one step";
    // The crusher's sampling phase runs on from note to note, so the
    // notes compare by their level, not sample by sample.
    std::vector<float> const crushed = rig.play();
    EXPECT_GT(std::fabs(rms(crushed) / rms(before) - 1), 0.1) << "one bit: a square, not a sine";
    rig.ui.queue().undo();
    EXPECT_EQ(ZEZuvu::detail::from_variant<long long>(rig.effect().param(2).value()), 16);
    EXPECT_NEAR(rms(rig.play()) / rms(before), 1, 0.03);
}
