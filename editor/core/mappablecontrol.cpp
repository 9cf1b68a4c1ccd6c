/*
 * Ties a control of the editor to MIDI controllers and to host automation slots. A right click
 * copies the control's present bindings under the plugin's process lock, shows them in a menu and
 * carries out the choice. Making or dropping a binding opens an Automation edit first, then
 * changes the automation map under that same lock. Apart from the menu, the edit events of a
 * control bound to a host slot are passed on to the host.
 */
#include "editor/core/mappablecontrol.h"

#include "editor/core/editing.h"
#include "editor/core/editor.h"
#include "editor/core/sloteditor.h"
#include "plugin/enumnames.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "sampler/automation.h"
#include "sampler/automationtargets.h"
#include "sampler/autoparam.h"
#include "sampler/performance.h"
#include "sampler/quillo.h"
#include "ui/frame.h"

#include <mutex>
#include <optional>
#include <string>

namespace QX::Ui {

namespace {

using CtrlParam = ZEZuvu::EnumParam<&ZEZuvu::tables::midi_ctrl>;

// The 128 controllers make four groups of this size, and their highest number, 127, fills the
// three digits below.
constexpr std::int64_t ListPage = 32;
constexpr int ListDigits = 3;

KRLib::Ref<KRUi::Menu> make_list() {
    auto m = KRLib::make_ref<KRUi::Menu>();
    m->splitCount = ListPage;
    m->numberingWidth = ListDigits;
    return m;
}

// An empty result means unbound, which keeps controller 0 usable as a real binding.
std::optional<std::uint8_t> controller_of(Performance const& p, mapping_key const& key) {
    if (auto it = p.controllers.byKey.find(key); it != p.controllers.byKey.end()) return it->second;
    return std::nullopt;
}

// Several keys can share one controller, so its whole range is searched for the entry of this key.
// Without one, the filter falls back to all channels.
ControllerFilter filter_of(Performance const& p, mapping_key const& key, std::uint8_t controller) {
    auto [first, last] = p.controllers.byControl.equal_range(controller);
    for (auto it = first; it != last; ++it)
        if (std::get<0>(it->second) == key) return std::get<2>(it->second);
    return ZEZuvu::Midi::Channel(ZEZuvu::Midi::Omni);
}

} // namespace

Automation& automation(Plugin& plugin) { return dynamic_cast<Quillo&>(plugin).automation(); }

void assign_controller(Editor& editor, mapping_key const& key, int controller, ControllerFilter const& filter) {
    // Declared before the lock and so destroyed after it: the edit closes once the lock is free
    // again. The parameter is also made before locking, which leaves only the map change inside.
    Editing scope(editor, Editor::State::Automation);
    auto parameter = key_to_parameter(editor.performance(), key);
    std::lock_guard lock(editor.plugin().processLock);
    automation(editor.plugin()).map(key, controller, std::move(parameter), filter);
}

// Calls the map without a filter, unlike the controller form: a host slot has no MIDI channel to
// narrow.
void assign_automation(Editor& editor, mapping_key const& key, int slot) {
    Editing scope(editor, Editor::State::Automation);
    auto parameter = key_to_parameter(editor.performance(), key);
    std::lock_guard lock(editor.plugin().processLock);
    automation(editor.plugin()).map(key, slot, std::move(parameter));
}

namespace detail {

// Built at the first call and shared by every later menu. The entries hold a typed value and no
// action; mouseClick knows a chosen controller by that type.
KRLib::Ref<KRUi::Menu> const& controller_list() {
    static KRLib::Ref<KRUi::Menu> const list = [] {
        auto m = make_list();
        for (int c = 0; c < 128; ++c) m->add(KRUi::Menu::Item(KRUi::Value(CtrlParam(c)), c));
        return m;
    }();
    return list;
}

KRLib::Ref<KRUi::Menu> const& automation_list() {
    static KRLib::Ref<KRUi::Menu> const list = [] {
        auto m = make_list();
        for (int i = 0; i < AutoParam::Count; ++i) m->add(KRUi::Menu::Item(KRUi::Value(AutoParam(i)), i));
        return m;
    }();
    return list;
}

void event(Editor& editor, mapping_key const& key, KRUi::WidgetEvent const& e) {
    if (e.code != KRUi::Event::EditBegin && e.code != KRUi::Event::EditChange && e.code != KRUi::Event::EditEnd) return;
    std::optional<int> const index = automation(editor.plugin()).parameter(key);
    // A negative index counts as unbound. The upper bound is checked too: with 100 parameters,
    // index 99 passes and 100 is dropped before it reaches the host.
    if (!index || *index < 0) return;
    Plugin& plugin = editor.plugin();
    if (!plugin.parameters() || *index >= plugin.parameters()->size()) return;
    if (e.code == KRUi::Event::EditBegin)
        plugin.dispatcher()->beginEditParameter(*index);
    else if (e.code == KRUi::Event::EditChange)
        plugin.notifyEditedParameter(*index);
    else
        plugin.dispatcher()->endEditParameter(*index);
}

void mouseClick(Editor& editor, mapping_key const& key, KRUi::MouseEvent& e) {
    mouseClick(editor, key, ControllerFilter(ZEZuvu::Midi::Channel(ZEZuvu::Midi::Omni)), e);
}

void mouseClick(SlotEditor& editor, mapping_key const& key, KRUi::MouseEvent& e) {
    // The program the slot plays now, as a document keeps it: the binding
    // rests once the slot plays another.
    mouseClick(editor, key, ControllerFilter(SlotFilter(editor.slot()->uuid, editor.slot()->program)), e);
}

void mouseClick(Editor& editor, mapping_key const& key, ControllerFilter const& filter, KRUi::MouseEvent& e) {
    using Item = KRUi::Menu::Item;
    if (e.code != KRUi::Event::MouseClicked || e.buttons.button != KRUi::MouseButton::Right) return;
    // Set before anything is shown, so the click stays consumed even when the menu is dismissed or
    // has no frame to open in.
    e.consumed = true;
    Automation& map = automation(editor.plugin());
    Performance& performance = editor.performance();
    std::optional<std::uint8_t> controller;
    std::optional<int> host;
    {
        // The lock covers just these lookups. Both results are copies, so it is not held while the
        // menu waits for the user.
        std::lock_guard lock(editor.plugin().processLock);
        controller = controller_of(performance, key);
        if (auto it = performance.automation.byKey.find(key); it != performance.automation.byKey.end())
            host = it->second;
    }
    auto const parameter = key_to_parameter(performance, key);
    // True only when this very key is being learned; learning under way for another control leaves
    // the entry unchecked.
    bool const learning = map.listening() == std::optional<mapping_key>(key);

    // Marks show: the bindings and learning are checked entries.
    auto menu = KRLib::make_ref<KRUi::Menu>(KRUi::Menu::CheckMarks);
    menu->add(Item(KRUi::Value(parameter->fullName()), 0, {Item::Type::Disabled}));
    menu->separator();
    menu->add(Item(KRUi::Value(std::string("Midi CC")), 0, controller_list(), {}, {}, {}));
    menu->add(Item(KRUi::Value(std::string("Auto")), 0, automation_list(), {}, {}, {}));

    Editor* ed = &editor;
    // The learning belongs to this editor: a slot editor ends it as it goes,
    // before the callback could reach it.
    Item listen("Listen", [ed, key, filter, learning] {
        // The entry is a toggle, decided by the state when the menu was built: checked, it stops
        // the learning; otherwise it starts one for this key.
        Automation& a = automation(ed->plugin());
        if (learning) return a.stop();
        a.listen(
            [ed, key, filter](Automation::Learned learned) {
                // The type held tells the source: an int is a host slot, a byte is a MIDI
                // controller. Only the controller takes the filter.
                if (auto const* index = std::get_if<int>(&learned))
                    assign_automation(*ed, key, *index);
                else
                    assign_controller(*ed, key, std::get<std::uint8_t>(learned), filter);
            },
            key, ed);
    });
    // A bound host slot, slot 0 included, rules out learning until it is let go; a bound
    // controller does not.
    if (host && *host >= 0) listen.types.insert(Item::Type::Disabled);
    if (learning) listen.types.insert(Item::Type::Checked);
    menu->add(listen);

    if (controller) {
        std::uint8_t const c = *controller;
        // Removal passes the filter stored with the binding, not that of this click, since the two
        // can differ.
        ControllerFilter const bound = filter_of(performance, key, c);
        // Letting a binding go is an edit of the performance, as making one is.
        Item entry(std::string(CtrlParam(c).name()), [ed, key, c, bound] {
            Editing scope(*ed, Editor::State::Automation);
            std::lock_guard lock(ed->plugin().processLock);
            automation(ed->plugin()).map(key, c, nullptr, bound);
        });
        entry.types.insert(Item::Type::Checked);
        menu->add(entry);
    }
    if (host && *host >= 0) {
        int const index = *host;
        Item entry("Param " + std::to_string(index), [ed, key, index] {
            Editing scope(*ed, Editor::State::Automation);
            std::lock_guard lock(ed->plugin().processLock);
            // The null parameter is what makes this call remove the binding instead of setting it.
            automation(ed->plugin()).map(key, index, nullptr);
        });
        entry.types.insert(Item::Type::Checked);
        menu->add(entry);
    }

    KRUi::Component* at = e.sender;
    KRUi::Frame* frame = at ? at->frame() : nullptr;
    if (!frame) return;
    KRLib::Ref<Item> chosen(menu->show(frame, at->localToFrame(e.position)));
    if (!chosen) return;
    // List entries are told apart by value type, the others run their action. Picking controller 7
    // yields CtrlParam(7) and so assigns 7 with this click's filter, while a checked binding
    // carries plain text and falls through to its removal.
    if (auto const* c = chosen->value.get<CtrlParam>())
        assign_controller(editor, key, c->value(), filter);
    else if (auto const* slot = chosen->value.get<AutoParam>())
        assign_automation(editor, key, slot->value());
    else if (chosen->action)
        chosen->action();
}

} // namespace detail

} // namespace QX::Ui
