#pragma once
// The wave panel of a program slot view: a toolbar over the wave editor of
// the slot editor's active wave, and tabs with the wave list, the loop list
// and the sampling editor. The toolbar, the wave menu and the wave editor's
// context menu run the slot editor's wave, loop, slice, detection and
// processing commands (each its own undo step), audition the active wave
// while "Play wave" is held, boost its level, and hold the slicer controls
// (slicercontrols.h). Buttons follow three conditions (a wave selected, a
// loop selected, the active wave modified); menu entries test theirs each
// time the menu opens. Dropped wave files join the bank and the first one
// becomes the only selected wave. The panel keeps no model data besides the
// slice parameters and the boost level. Main thread only.
//
// The toolbar kit below is what the slot view's command panels share.
#include "editor/core/sloteditor.h"
#include "editor/core/valuebinding.h"
#include "editor/slots/toolbarbuttons.h"
#include "foundation/ustring.h"
#include "ui/button.h"
#include "ui/menu.h"
#include "ui/multisplitpane.h"
#include "ui/panel.h"
#include "ui/skin/styleflags.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace KRUi {
class TabbedPane;
class TextSlider;
} // namespace KRUi

namespace QX::Ui {

class ActionMenu;
class SlicerControls;
class WaveEditor;

namespace paneltools {

// A condition that enables the buttons attached to it.
using EnableBinding = ChangeBinding<std::function<bool()>, bool>;
using Enabler = EnableBinding::Binder<std::remove_cvref_t<decltype(set_enabled)>>;

inline KRUi::Tag tag_of(char const (&code)[5]) { return KRUi::Tag(KRLib::make_fourcc(code)); }
// Tags the component and puts it into the saved view state.
inline void keep_in_view_state(KRUi::Component& c, KRUi::Tag t) {
    c.tag(t);
    c.saveable(true);
}

// The toolbars' number fields: 4 characters wide, typed into after a
// double click, so that a press drags the value.
inline constexpr unsigned FieldChars = 4;
inline constexpr KRUi::StyleFlags FieldFlags = KRUi::StyleFlag::DoubleClick;

// An on/off button over a model; its face shows the value.
KRLib::Ref<KRUi::Button> toggle(std::shared_ptr<KRUi::ValueModel> model, char const* id, char const* tooltip);
// A yes/no number model over a getter and a setter.
std::shared_ptr<KRUi::ValueModel> switch_model(std::function<bool()> get, std::function<void(bool)> set);
// The narrow gap between groups of toolbar buttons.
KRLib::Ref<KRUi::HSpacer> separator();

// Menu entries: a command with an optional condition, a submenu, a line.
KRUi::Menu::Item entry(std::string title, std::function<void()> run, std::function<bool()> enabled = {});
KRUi::Menu::Item submenu(std::string title, std::vector<KRUi::Menu::Item> const& entries);
KRUi::Menu::Item line();

// Pops the menu up at the pointer on every secondary-button press on the
// component, after telling `pressed` where (in the component's area
// coordinates); the listener holds the menu and lasts as long as the
// component.
void popup_on_secondary(KRUi::Component& component, KRLib::Ref<KRUi::Menu> menu,
                        std::function<void(KRUi::Point)> pressed = {});

} // namespace paneltools

class WavePanel : public KRUi::MultiSplitPane {
public:
    static constexpr char const* StyleClass = "wave-panel";

    explicit WavePanel(SlotEditor& editor);
    ~WavePanel() override;

    SlotEditor& slot() const noexcept { return slot_; }
    KRUi::Panel& toolbar() const noexcept { return *toolbar_; }
    WaveEditor& waveEditor() const noexcept { return *waveEditor_; }
    KRUi::TabbedPane& tabs() const noexcept { return *tabs_; }
    ActionMenu& waveMenu() const noexcept { return *waveMenu_; }
    // The wave editor's menu, never placed in the tree.
    KRUi::Menu& contextMenu() const noexcept { return *contextMenu_; }
    SlicerControls& slicer() const noexcept { return *slicer_; }
    // The linear gain the boost button applies.
    float boostLevel() const;
    // Where the last secondary press on the wave view was, in the view's
    // area coordinates.
    KRUi::Point contextPoint() const noexcept { return *point_; }

private:
    struct Bindings;
    std::vector<KRUi::Menu::Item> waveMenuEntries();
    std::vector<KRUi::Menu::Item> setEntries();
    void addToolbar();
    void addTabs();
    void installDrops();
    void gotoMarker(std::uint32_t frame);

    SlotEditor& slot_;
    std::unique_ptr<Bindings> bindings_;
    std::unique_ptr<SlicerControls> slicer_;
    std::shared_ptr<KRUi::Point> point_;
    std::shared_ptr<KRUi::NumberModel> boost_;
    KRLib::Ref<KRUi::Menu> contextMenu_;
    KRUi::Panel* toolbar_ = nullptr;
    WaveEditor* waveEditor_ = nullptr;
    KRUi::TabbedPane* tabs_ = nullptr;
    ActionMenu* waveMenu_ = nullptr;
};

} // namespace QX::Ui
