/*
 * Lays out the controls for the selected groups' key switches and takes back a gesture that
 * changed nothing. A group may have no key switch at all: the controls then show shared defaults,
 * and the first write attaches a record. Each value control is bound to the group selection,
 * passed through watch() so that its events reach onEdit(), and put in the grid by place(). A
 * change binding keeps every control but the Enabled box disabled until the active group has a
 * switch that is enabled. The order of calls in the constructor matters, as many controls are
 * placed after the one before.
 */
#include "editor/groups/keyswitcheditor.h"

#include "editor/core/editing.h"
#include "editor/widgets/valuemenus.h"
#include "editor/window/midieditor.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "sampler/plugin.h"
#include "ui/button.h"
#include "ui/checkbox.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/textslider.h"

#include <mutex>
#include <string>

namespace QX::Ui {

namespace {

using State = Editor::State;
using QX::Group;
using QX::KeySwitch;

using EnabledParam = ZEZuvu::Param<bool, ZEZuvu::bool_traits>;
using SequenceParam = ZEZuvu::Param<std::uint8_t, ZEZuvu::plain_type, ZEZuvu::simple_bounds<std::uint8_t, 0, 100, 0>>;
using RandomParam = ZEZuvu::Param<float, ZEZuvu::plain_type, ZEZuvu::simple_bounds<float, 0.f, 1.f, 0.f>>;
using TempoParam = ZEZuvu::Param<float, ZEZuvu::plain_type, ZEZuvu::simple_bounds<float, 0.f, 500.f, 0.f>>;
using SwitchKey = ZEZuvu::Param<std::int8_t, ZEZuvu::RootKeyTraits, ZEZuvu::simple_bounds<std::int8_t, -1, 127, -1>>;

constexpr KRUi::StyleFlags DoubleClick = 0x4000;

char const* const TextS =
    "Sequence position / length -  The plug-in will keep an internal counter creating a consecutive note-on "
    "sequence for each group,\nstarting at 1 and resetting at 'length'. The group will trigger if the counter is "
    "equal to 'position";
char const* const TextR =
    "Random value range low / high - each note-on will generate a random number in the 0-1 range.\nThe group will "
    "trigger if the value is equal or higher than 'low' treshold and lower than 'high'.\nIf 'high' is equal or less "
    "than 'low', the trigger check is deactivated";
char const* const TextM =
    "Switch source - modulator or external control / automation.\"\n - When active, group will trigger if the "
    "source value is the low / high range.\n   Like the wave matrix trigger, this value is converted to a 0 - 127 "
    "range.\n   Thus a modulator value of zero translates to a trigger value of 63.";
char const* const TextB =
    "BPM low/high range - The group will trigger if the host BPM is equal or higher than the 'low' threshold, and "
    "lower than 'high'\n(If 'high' is equal or less than 'low', the trigger check is deactivated)";
char const* const TextK =
    "Keyboard range low/high - Defines the range of the keyboard to be used as trigger selectors for 'up', 'down' "
    "and 'last' key.";

KeySwitch const* record_of(Group const& g) { return g.keySwitch.get(); }

// A group without a record gets a default one, attached under the
// plug-in's lock that the selection's setter holds.
KeySwitch& attach_record(Group& g) {
    // The new record replaces whatever the group held, so callers come here only after finding
    // none.
    g.keySwitch = KRLib::copy_ptr<KeySwitch>(new KeySwitch());
    return *g.keySwitch;
}

// A field of the record as the parameter its control edits.
template <class P, class V>
auto switch_field(V KeySwitch::*member) {
    // Reading never creates a record; writing does when there is none. Setting seqPos to 3 on a
    // group without one leaves it with a record that has seqPos 3 and defaults elsewhere.
    return detail::make_field<Group>(
        [member](Group const& g) {
            KeySwitch const* k = record_of(g);
            return P(static_cast<typename P::value_type>((k ? *k : KeySwitchEditor::dummy_switch()).*member));
        },
        [member](Group& g, P const& p) {
            KeySwitch* k = g.keySwitch.get();
            (k ? *k : attach_record(g)).*member = static_cast<V>(p.value());
        });
}
template <class P, class V>
auto switch_enum(V KeySwitch::*member) {
    return detail::make_field<Group>(
        [member](Group const& g) {
            KeySwitch const* k = record_of(g);
            return P(int((k ? *k : KeySwitchEditor::dummy_switch()).*member));
        },
        [member](Group& g, P const& p) {
            KeySwitch* k = g.keySwitch.get();
            (k ? *k : attach_record(g)).*member = V(p.value());
        });
}

KRUi::GridBagContraints at(int column, int row, int columns = 1) {
    KRUi::GridBagContraints c;
    c.cell = {column, row};
    c.span = {columns, 1};
    return c;
}

} // namespace

QX::KeySwitch const& KeySwitchEditor::dummy_switch() {
    static KeySwitch const defaults{};
    return defaults;
}

KeySwitchEditor::KeySwitchEditor(SlotEditor& editor)
    : KRUi::Panel(KRLib::make_ref<KRUi::GridBagLayout2>(KRUi::Align(9), 5, KRUi::Point(5, 5)), KRUi::ResizeHorizontal),
      WidgetController<QX::KeySwitch, Editor>(editor), slot_(editor) {
    styleclass("keyswitch-editor");
    (void)dummy_switch();
    Editor& ed = editor;
    auto& groups = editor.groups;

    // No record and a record switched off count alike: both give false. The pointer is tested
    // first, as enabled is read through it.
    enabling_ = make_change_binding(std::function<bool()>([&editor] {
                                        KeySwitch const* k = record_of(*editor.group());
                                        return k && k->enabled;
                                    }),
                                    false);
    {
        // The binder lives only to the end of this block, so every control under the rule has to
        // be added inside it.
        auto rule = enabling_->binder(set_enabled);
        auto label = [this](char const* text, int column, int row) {
            addChild(KRLib::make_ref<KRUi::Label>(std::string(text), KRLib::Ref<KRUi::Background>(), 0u,
                                                  KRUi::StyleFlags(0)),
                     at(column, row), nullptr, true);
        };
        // A bound control placed in the grid, or after the control before it.
        auto place = [this](KRLib::Ref<KRUi::Component> c, char const* id, std::string const& tip,
                            std::optional<KRUi::GridBagContraints> where) {
            c->styleid(id);
            c->tooltip(tip);
            // With a cell given, the control goes there; without one it follows the last child.
            // Each slider therefore relies on being made right after its label or the other slider
            // of its pair.
            if (where) addChild(c, *where, nullptr, true);
            else addChild(c);
            return c;
        };
        auto slider = [&](auto field, char const* id, char const* tip) {
            using P = typename decltype(field)::value_type;
            return rule(place(watch(bind_select<KRUi::TextSlider, P>(ed, groups, field, 0u, DoubleClick)),
                              id, tip, std::nullopt));
        };
        // The key fields share SwitchKey, whose range is -1 to 127 with -1 as the default, one
        // below the lowest MIDI note.
        auto key = [&](auto field, char const* id, char const* tip) {
            return rule(place(watch(bind_select<MidiEditor, SwitchKey>(ed, groups, field, 0u, DoubleClick)),
                              id, tip, std::nullopt));
        };

        auto enabledModel = select_model<EnabledParam>(ed, groups, switch_field<EnabledParam>(&KeySwitch::enabled));
        // The check box and the binding share one model, so a click on the box also updates the
        // other controls.
        enabling_->bind(*enabledModel);
        // Not put under the rule: disabled along with the rest, it could not switch them on again.
        place(watch(KRLib::make_ref<KRUi::Checkbox>(enabledModel, std::string("Enabled"), 0u, KRUi::StyleFlags(0))),
              "keyswitch-enable", "Enable key switch for group", at(0, 0));
        // Not watched, because remove() opens its own edit instead of relying on a widget's begin
        // and end events.
        auto removeButton = KRLib::make_ref<KRUi::Button>(std::string("Remove"), 0u, KRUi::StyleFlags(KRUi::Button::Standard));
        removeButton->addActionListener([this] { remove(); });
        rule(place(removeButton, "keyswitch-remove", "Remove key switch from group", at(0, 1)));

        label("RR Src", 1, 0);
        // The menu spans columns 2 and 3, the two that a pair of sliders fills in the rows below,
        // so the next label stands in column 4.
        rule(place(watch(bind_select<ZEZuvu::Uix::EnumMenu, RRSourceParam>(ed, groups,
                                                                        switch_enum<RRSourceParam>(&KeySwitch::roundRobinSource),
                                                                        RRSourceParam(), 0u, KRUi::StyleFlags(0))),
                   "keyswitch-rr-src", "Round robin counter source", at(2, 0, 2)));
        label("Seq/R", 1, 1);
        slider(switch_field<SequenceParam>(&KeySwitch::seqPos), "keyswitch-seq-pos", TextS);
        slider(switch_field<SequenceParam>(&KeySwitch::seqLength), "keyswitch-seq-range", TextS);
        label("Random", 1, 2);
        slider(switch_field<RandomParam>(&KeySwitch::randLo), "keyswitch-rand-lo", TextR);
        slider(switch_field<RandomParam>(&KeySwitch::randHi), "keyswitch-rand-hi", TextR);

        label("Source", 4, 0);
        rule(place(watch(bind_select<ZEZuvu::Uix::EnumMenu, ModSourceParam>(ed, groups,
                                                                         switch_enum<ModSourceParam>(&KeySwitch::source),
                                                                         ModSourceParam(), 0u, KRUi::StyleFlags(0))),
                   "keyswitch-source", TextM, at(5, 0, 2)));
        label("Range", 4, 1);
        slider(switch_field<MidiVelocity>(&KeySwitch::rangeLo), "keyswitch-range-lo", TextM);
        slider(switch_field<MidiVelocity>(&KeySwitch::rangeHi), "keyswitch-range-hi", TextM);
        label("BPM", 4, 2);
        slider(switch_field<TempoParam>(&KeySwitch::bpmLo), "keyswitch-bpm-lo", TextB);
        slider(switch_field<TempoParam>(&KeySwitch::bpmHi), "keyswitch-bpm-hi", TextB);

        label("Key lo/hi", 7, 0);
        key(switch_field<SwitchKey>(&KeySwitch::keyLo), "keyswitch-key-lo", TextK);
        key(switch_field<SwitchKey>(&KeySwitch::keyHi), "keyswitch-key-hi", TextK);
        label("Down/up", 7, 1);
        key(switch_field<SwitchKey>(&KeySwitch::keyDown), "keyswitch-key-down",
            "Group will trigger if the key is currently depressed.");
        key(switch_field<SwitchKey>(&KeySwitch::keyUp), "keyswitch-key-up",
            "Group will trigger if the key is currently not depressed.");
        label("Last/prev", 7, 2);
        key(switch_field<SwitchKey>(&KeySwitch::keyLast), "keyswitch-key-last",
            "Group will trigger if the key was the last depressed key in the region defined by key 'low'/'high'.");
        key(switch_field<SwitchKey>(&KeySwitch::keyPrev), "keyswitch-key-prev",
            "Group will trigger if the key was the last previously depressed key.");
    } // the binder applies the current value to every control it holds
    // The answer can also change without a click on the box, when another group becomes active or
    // the editor reports a change.
    enabling_->bind(groups.listeners());
    enabling_->bind(ed.events());
}

template <class W>
KRLib::Ref<W> KeySwitchEditor::watch(KRLib::Ref<W> widget) {
    // The registration is kept in watching_, and the widget is returned so that the call can be
    // nested inside place().
    watching_.push_back(widget->addWidgetListener([this](KRUi::WidgetEvent& e) { onEdit(e); }));
    return widget;
}

void KeySwitchEditor::onEdit(KRUi::WidgetEvent const& e) {
    if (e.code == KRUi::Event::EditBegin) {
        // A bracket left open ends as its own step before the new one opens.
        if (editing()) onWidgetEvent(KRUi::WidgetEvent{nullptr, KRUi::Event::EditEnd, false}, State::KeySwitch);
        // Taken after an open bracket has been closed, so a later revert goes back to the start of
        // this gesture and no further.
        mark_ = slot_.recorded();
        before_.clear();
        // unchanged() compares these with the live records, so each entry must be a record of its
        // own and not the live one.
        for (auto const& [pos, g] : slot_.groups.indexed()) before_.emplace_back(g, g->keySwitch);
    } else if (e.code == KRUi::Event::EditEnd && editing() && unchanged()) {
        // The revert comes before the end event is passed on, while the edit is still open.
        slot_.revert(mark_);
    }
    onWidgetEvent(e, State::KeySwitch);
}

bool KeySwitchEditor::unchanged() const {
    for (auto const& [g, saved] : before_) {
        KeySwitch const* now = g->keySwitch.get();
        // Gaining or losing a record is a change in itself: a gesture that attaches a record and
        // returns to the default value still counts. After this test both are present or both
        // absent, so saved can be read whenever now is set.
        if (bool(now) != bool(saved)) return false;
        if (now && !now->sameValues(*saved)) return false;
    }
    return true;
}

KeySwitchEditor::~KeySwitchEditor() {
    // The binding goes first, so it cannot act on the controls while they are being removed.
    enabling_.reset();
    removeAll();
}

// Takes the record from every selected group, not just the active one; a group without one stays
// as it is.
void KeySwitchEditor::remove() {
    Editing edit(slot_, State::KeySwitch);
    // Declared after the edit, so it is released first and the edit closes without this lock held.
    std::lock_guard lock(slot_.plugin().processLock);
    for (auto const& [pos, g] : slot_.groups.indexed()) g->keySwitch.reset();
}

} // namespace QX::Ui
