/*
 * Builds the region panel as a split pane of toolbar, key map and region table, and carries out
 * the token remap. The map is created before the toolbar, whose drop and view toggles read and
 * write the map's options. The toolbar in turn creates the menu that the panel, the map and the
 * table then share for right presses. Toolbar buttons follow two selection conditions held in
 * Bindings, while menu entries test theirs when asked. remap() exchanges the selected regions for
 * those the dialog returns and selects the new ones.
 */
#include "editor/slots/regionpanel.h"

#include "editor/commands/programcommands.h"
#include "editor/commands/regioncommands.h"
#include "editor/core/editing.h"
#include "editor/core/valuebinding.h"
#include "editor/mapping/automapdialog.h"
#include "editor/mapping/regioneditor.h"
#include "editor/mapping/regionlist.h"
#include "editor/slots/grouppanel.h"
#include "editor/waves/waveactions.h"
#include "editor/widgets/valuemenus.h"
#include "plugin/uikit/polledmodel.h"
#include "sampler/plugin.h"
#include "sampler/region.h"
#include "sampler/settings.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/panel.h"

#include <mutex>
#include <utility>
#include <vector>

namespace QX::Ui {

namespace regionpanel_detail {

constexpr KRUi::StyleFlags PanesAbove = KRUi::MultiSplitPane::VerticalFlag;

char const* const FixedTip = "Toggles root-key based / fixed key mapping.\n"
                             " Off - Samples dropped are laid out using root key info\n"
                             "       to determine splits and order\n"
                             " On -  Root keys are ignored and all samples are place at\n"
                             "       equidistant ranges\n"
                             "(Drag modifier : ALT)";
char const* const VelocityTip = "Map dropped samples as velocity layers. If root key info is enabled\n"
                                "samples will be partitioned into both velocity and key range, if not\n"
                                "all samples are placed in one single velocity layer set.\n"
                                "(Drag modifier : CTRL)";
char const* const InverseTip = "Toggle if dropped sample order is interpreted as ranging from low velocity\n"
                               "to high or vice versa";

using Getter = bool (RegionEditor::*)() const;
using Setter = void (RegionEditor::*)(bool);

// The map's options have a getter and a setter under one name; the Getter and Setter parameter
// types pick the right overload at the call. Both closures refer to the map, so it must outlive
// the models made from them.
auto option_access(RegionEditor& map, Getter get, Setter set) {
    return KRUi::make_get_set([&map, get] { return (map.*get)(); }, [&map, set](bool on) { (map.*set)(on); });
}
using OptionAccess = decltype(option_access(std::declval<RegionEditor&>(), Getter{}, Setter{}));
using PlainOption = KRUi::NumberModelImpl<OptionAccess>;
using PolledOption = ZEZuvu::PollingValueModel<PlainOption, KRLib::Notifications<>>;

// A drop option read again whenever the map says its state changed: a drag
// over it may switch the fixed and velocity options for its duration.
std::shared_ptr<KRUi::ValueModel> polled_option(RegionEditor& map, Getter get, Setter set) {
    return std::make_shared<PolledOption>(map.notifications(), option_access(map, get, set), 0, 1, 0);
}
// A view option only the button changes: read whenever the button asks.
std::shared_ptr<KRUi::ValueModel> plain_option(RegionEditor& map, Getter get, Setter set) {
    return std::make_shared<PlainOption>(option_access(map, get, set), 0, 1, 0);
}

bool any_root_override(SlotEditor& s) {
    // Stops at the first region that has an override. With nothing selected the loop does not run
    // and the result is false, which disables both root override entries.
    for (auto const& [position, region] : s.regions.indexed())
        if (region->hasRootOverride()) return true;
    return false;
}

} // namespace regionpanel_detail

// The two conditions toolbar buttons follow.
class RegionPanel::Bindings {
public:
    explicit Bindings(SlotEditor& slot)
        : groupsSelected([&slot] { return !slot.groups.empty(); }, false),
          regionsSelected([&slot] { return !slot.regions.empty(); }, false) {
        groupsSelected.bind(slot.groups.listeners());
        regionsSelected.bind(slot.regions.listeners());
    }
    subpanel::Binding groupsSelected;
    subpanel::Binding regionsSelected;
};

RegionPanel::RegionPanel(SlotEditor& slot, Preview const* preview)
    : KRUi::MultiSplitPane(regionpanel_detail::PanesAbove, 0), slot_(slot), bindings_(std::make_unique<Bindings>(slot)) {
    styleclass({StyleClass, "editor-panel"});
    // The options start with the wave's own root honoured and no token
    // read; the dialog keeps the user's answers in them.
    options_.useRoot = true;

    auto map = KRLib::make_ref<RegionEditor>(slot, preview);
    map_ = map.get();
    // Setting it writes the setting back: the toggle and the setting stay one.
    map->automap(bool(slot.settings().autoRemapOnDrop));
    addToolbar();

    auto table = KRLib::make_ref<RegionList>(slot);
    table_ = table.get();
    // menu_ and the first child both come from addToolbar(), so this part cannot move above it.
    // The toolbar is the exception for the panel's own handler: a right press on the tools does
    // not open the menu there.
    KRLib::Ref<KRUi::Menu> const menu(menu_);
    KRUi::Component const* bar = first_child();
    subpanel::popup_on_secondary(*this, menu, bar);
    subpanel::popup_on_secondary(*table->component(), menu);
    subpanel::popup_on_secondary(*map->component(), menu);

    for (KRLib::Ref<KRUi::Component> pane : {KRLib::Ref<KRUi::Component>(map), KRLib::Ref<KRUi::Component>(table)}) {
        KRUi::Component* added = addChild(pane);
        added->tag(RegionsTag);
        added->saveable(true);
    }
    table->weight(TableWeight);

    // Both shortcuts work while the focus is inside the panel. They do not pass through the menu's
    // conditions; for an empty list select_every() returns by itself.
    addAction(KRUi::KeyCode{0, U'A', KRUi::ModCommand}, [this](KRUi::Component&) { selectAll(); },
              WhenAncestorOfFocused);
    addAction(KRUi::KeyCode{KRUi::VKDelete, 0, 0}, [this](KRUi::Component&) { deleteRegion(slot_); },
              WhenAncestorOfFocused);

    // The listeners report later changes, not the selection the panel opens with, so both
    // conditions are read once here, after addToolbar() has bound the buttons.
    bindings_->groupsSelected.poll0(true);
    bindings_->regionsSelected.poll0(true);
}

// Without this call the children would go with the base class, after bindings_ and options_ are
// destroyed. Here they are detached while both still exist.
RegionPanel::~RegionPanel() { removeAllChildren(); }

void RegionPanel::addToolbar() {
    using namespace subpanel;
    using namespace regionpanel_detail;
    SlotEditor& s = slot_;
    RegionEditor& map = *map_;
    Bindings& b = *bindings_;
    auto bar = toolbar();

    // The entries ask afresh each time the menu opens.
    auto anyGroup = [&s] { return !s.groups.empty(); };
    auto anyRegion = [&s] { return !s.regions.empty(); };
    auto overridden = [&s] { return any_root_override(s); };
    std::vector<KRUi::Menu::Item> const entries{
        entry("New region", [&s] { newRegion(s); }),
        entry("Duplicate region", [&s] { duplicateRegion(s); }, anyRegion),
        entry("Delete region", [&s] { deleteRegion(s); }, anyRegion),
        separator_entry(),
        entry("Select all", [this] { selectAll(); }, anyGroup),
        separator_entry(),
        submenu_entry("Align", {entry("Low key", [&s] { alignRegionLeft(s); }, anyRegion),
                                entry("Low velocity", [&s] { alignRegionBottom(s); }, anyRegion),
                                entry("High key", [&s] { alignRegionRight(s); }, anyRegion),
                                entry("High velocity", [&s] { alignRegionTop(s); }, anyRegion)}),
        separator_entry(),
        entry("Remap by tokens", [this] { remap(); }, anyRegion),
        separator_entry(),
        submenu_entry("Distribute", {entry("Key", [&s] { distributeRegionKey(s); }, anyRegion),
                                     entry("Velocity", [&s] { distributeRegionVel(s); }, anyRegion)}),
        separator_entry(),
        entry("Reset fade(s)", [&s] { resetRegionFade(s); }, anyRegion),
        separator_entry(),
        entry("Clear root override(s)", [&s] { clearRootOverrides(s); }, overridden),
        entry("Bake root override(s)", [&s] { bakeRoots(s); }, overridden),
    };
    auto menu = KRLib::make_ref<ActionMenu>(s, entries);
    menu->tooltip("Region menu");
    menu_ = menu.get();
    bar->addChild(menu);
    bar->addChild(subpanel::separator());

    auto follow = [&bar](Binding& c, KRLib::Ref<KRUi::Button> button) {
        c.binder(set_enabled)(button);
        bar->addChild(button);
        return button;
    };
    bar->addChild(command_button("new", "Create new region", [&s] { newRegion(s); }));
    // The button follows the group selection, while the menu's entry waits for a selected region.
    follow(b.groupsSelected, command_button("duplicate", "Duplicate region(s)", [&s] { duplicateRegion(s); }));
    follow(b.regionsSelected, command_button("delete", "Delete region", [&s] { deleteRegion(s); }));
    bar->addChild(subpanel::separator());

    // The three layout options for dropped samples need a selected group. Their models listen to
    // the map, so a toggle also shows a change the map makes itself.
    follow(b.groupsSelected,
           toggle_button("map-fixed", FixedTip, polled_option(map, &RegionEditor::fixed, &RegionEditor::fixed)));
    follow(b.groupsSelected, toggle_button("map-velocity", VelocityTip,
                                           polled_option(map, &RegionEditor::velocity, &RegionEditor::velocity)));
    follow(b.groupsSelected, toggle_button("map-inverse", InverseTip,
                                           polled_option(map, &RegionEditor::inverse, &RegionEditor::inverse)));
    // This toggle follows no condition, so it can be set with no group selected. It is marked
    // saveable, unlike the two view toggles further down.
    KRUi::Component* automap =
        bar->addChild(toggle_button("map-automap", "Run token auto mapper on drag and drop",
                                    polled_option(map, &RegionEditor::automap, &RegionEditor::automap)));
    automap->tag(AutomapTag);
    automap->saveable(true);
    bar->addChild(subpanel::separator());

    // The command names go by position on the map: left and right are the low and high key, bottom
    // and top the low and high velocity.
    follow(b.regionsSelected, command_button("align-low-key", "Align low key", [&s] { alignRegionLeft(s); }));
    follow(b.regionsSelected, command_button("align-low-vel", "Align low velocity", [&s] { alignRegionBottom(s); }));
    follow(b.regionsSelected, command_button("align-high-vel", "Align high velocity", [&s] { alignRegionTop(s); }));
    follow(b.regionsSelected, command_button("align-high-key", "Align high key", [&s] { alignRegionRight(s); }));

    bar->addChild(KRLib::make_ref<KRUi::HSpacer>(100));
    bar->addChild(KRLib::make_ref<KRUi::Label>("All groups", 0u));
    auto allGroups = toggle_button("all-groups", "Show all groups",
                                   plain_option(map, &RegionEditor::allGroups, &RegionEditor::allGroups));
    allGroups->tag(AllGroupsTag);
    bar->addChild(allGroups);
    bar->addChild(KRLib::make_ref<KRUi::Label>("Grid", 0u));
    auto grid = toggle_button("toggle-grid", "Toggle grid", plain_option(map, &RegionEditor::grid, &RegionEditor::grid));
    grid->tag(GridTag);
    bar->addChild(grid);

    // Must be the first pane added: the constructor reads it back through first_child().
    KRUi::Component* added = addChild(bar);
    added->tag(ToolbarTag);
    added->saveable(true);
}

// Serves the menu entry and the shortcut. With 5 regions all selected and the anchor at index 4
// nothing is done or announced (4 + 1 is 5); with the anchor at 2 the selection is made again.
void RegionPanel::selectAll() { subpanel::select_every(slot_.regions); }

// New regions go to the end of the list, not into the old places. With A, B, C, D listed and B and
// D selected, a dialog that returns X and Y leaves A, C, X, Y with X and Y selected.
void RegionPanel::remap() {
    using State = Editor::State;
    SlotEditor& s = slot_;
    auto [regions, name] = AutoMapDialog::remap(s, selected_items(s.regions), options_);
    // A cancelled dialog leaves no step behind, not even an empty one.
    if (regions.empty()) return;
    // Opened after the dialog has closed and before the list is touched. RegionList covers the
    // exchanged regions, Group the name that may change with them.
    Editing edit(s, Editor::States{State::RegionList, State::Group});
    auto& set = s.regions._set();
    std::vector<RegionRef>& list = *set.container();
    {
        // The lock spans just the change to the list and the name, so other code that takes
        // processLock does not see the old regions gone and the new ones missing. The dialog and
        // the selection work stay outside it.
        std::lock_guard lock(s.plugin().processLock);
        set.delete_selected();
        list.insert(list.end(), regions.begin(), regions.end());
        if (name) s.group()->name = *name;
    }
    // Positions held from before the exchange no longer fit the list, so the selection is rebuilt
    // on it.
    set.reset(list);
    bool first = true;
    // exchange() returns the old value and stores false: for three regions the flag runs true,
    // false, false, which sets the first insert apart from the rest.
    for (RegionRef const& r : regions) set.insert(r, std::exchange(first, false));
    // Said once, whether or not the positions moved: the selected regions
    // are new objects.
    s.regions.listeners().notify(s.regions);
}

} // namespace QX::Ui
