#pragma once
// Controls that a MIDI controller or host automation may drive. Their edit
// gestures reach the host as one automation gesture while the control's key
// is bound to a host parameter, and a secondary click opens the assignment
// menu: the parameter's name, the controller list, the automation slot
// list, MIDI learn, and the bindings the key has now. Main thread only.
#include "sampler/automationmapping.h"
#include "ui/event.h"
#include "ui/menu.h"
#include "ui/widget.h"

namespace QX {
class Automation;
class Plugin;
} // namespace QX

namespace QX::Ui {

class Editor;
class SlotEditor;

// The automation map of an engine.
Automation& automation(Plugin& plugin);

namespace detail {

// Forwards "EDITBEGI", "EDITCHNG" and "EDITEND " to the host when the key
// has a host parameter in the active performance.
void event(Editor& editor, mapping_key const& key, KRUi::WidgetEvent const& e);

// The assignment menu on a click of the secondary button. Controls of the
// top-level editor bind controllers on every channel, those of a slot
// editor only for its program slot.
void mouseClick(Editor& editor, mapping_key const& key, KRUi::MouseEvent& e);
void mouseClick(SlotEditor& editor, mapping_key const& key, KRUi::MouseEvent& e);
void mouseClick(Editor& editor, mapping_key const& key, ControllerFilter const& filter, KRUi::MouseEvent& e);

// The shared lists the menu opens: 128 controllers by name, 128 automation
// slots by number, shown 32 to a level with three-digit positions.
KRLib::Ref<KRUi::Menu> const& controller_list();
KRLib::Ref<KRUi::Menu> const& automation_list();

} // namespace detail

// Binds a key to a controller (with its filter) or to a host automation
// slot, as one undoable step of the automation state.
void assign_controller(Editor& editor, mapping_key const& key, int controller, ControllerFilter const& filter);
void assign_automation(Editor& editor, mapping_key const& key, int slot);

} // namespace QX::Ui
