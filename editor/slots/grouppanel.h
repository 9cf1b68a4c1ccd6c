#pragma once
// The body of a program slot's "Groups" fold: a toolbar with the group
// menu, the buttons that create, duplicate and delete groups and the
// program's MIDI bounds; the table of the program's groups; and, under it,
// the key switch editor of the selected groups, hidden until the toolbar's
// last button shows it. Every button and entry runs a command of the slot
// editor (one undo step each); a drag or typed value in a bounds field is
// one undo step of the program. The panel follows the model by polling
// and through the slot editor's program and group selections. Main thread
// only.
#include "editor/core/sloteditor.h"
#include "editor/core/valuebinding.h"
#include "editor/slots/toolbarbuttons.h"
#include "ui/menu.h"
#include "ui/panel.h"

#include <functional>
#include <memory>
#include <vector>

namespace KRUi {
class Button;
}

namespace QX::Ui {

class ActionMenu;
class GroupList;
class KeySwitchEditor;

// The parts the group and region panels build their toolbars and menus
// from.
namespace subpanel {

using Binding = ChangeBinding<std::function<bool()>, bool>;

// An on/off button over a boolean model: each click flips the value.
KRLib::Ref<KRUi::Button> toggle_button(char const* id, char const* tooltip, std::shared_ptr<KRUi::ValueModel> model);
// The fixed-width gap between groups of toolbar buttons.
KRLib::Ref<KRUi::HSpacer> separator();
// A toolbar row: the default flow layout, stretched across only.
KRLib::Ref<KRUi::Panel> toolbar();

// A command entry, enabled while its condition holds (always without one).
KRUi::Menu::Item entry(char const* text, std::function<void()> run, std::function<bool()> enabled = {});
KRUi::Menu::Item separator_entry();
KRUi::Menu::Item submenu_entry(char const* text, std::vector<KRUi::Menu::Item> const& entries);

// Selects every item of the selection's list, and tells its listeners
// only when that changed the selection: the set's own select_all walks the
// anchor through every position and reports a change even when everything
// was selected already.
template <class Selection>
void select_every(Selection& s) {
    auto const* list = s.container();
    if (!list || list->empty()) return;
    if (s.size() == list->size() && s.anchor() + 1 == list->size()) return;
    s.select_all();
}

// A secondary-button press on the component, outside `except` when one is
// given, pops the menu up at the pointer; other presses pass on.
void popup_on_secondary(KRUi::Component& on, KRLib::Ref<KRUi::Menu> menu, KRUi::Component const* except = nullptr);

} // namespace subpanel

class GroupPanel : public KRUi::Panel, public WidgetController<QX::Program, SlotEditor> {
public:
    static constexpr char const* StyleClass = "group-panel";
    // The group table's tag: the selected regions are what a focus in it
    // previews.
    static constexpr KRUi::Tag TableTag = 2;
    static constexpr KRUi::Tag SwitchesTag = KRUi::Tag(KRLib::make_fourcc("KSED"));
    static constexpr KRUi::Tag ToggleTag = KRUi::Tag(KRLib::make_fourcc("OKSE"));

    explicit GroupPanel(SlotEditor& slot);
    ~GroupPanel() override;

    ActionMenu& menu() const noexcept { return *menu_; }
    GroupList& table() const noexcept { return *table_; }
    KeySwitchEditor& switches() const noexcept { return *switches_; }

private:
    void addToolbar();

    std::unique_ptr<subpanel::Binding> hasProgram_;
    std::unique_ptr<subpanel::Binding> hasGroups_;
    ActionMenu* menu_ = nullptr;
    GroupList* table_ = nullptr;
    KeySwitchEditor* switches_ = nullptr;
};

} // namespace QX::Ui
