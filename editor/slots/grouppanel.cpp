#include "editor/slots/grouppanel.h"

#include "editor/commands/programcommands.h"
#include "editor/groups/grouplist.h"
#include "editor/groups/keyswitcheditor.h"
#include "editor/widgets/valuemenus.h"
#include "editor/window/midieditor.h"
#include "sampler/program.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/skin/styleflags.h"
#include "ui/textslider.h"

#include <cstdint>
#include <string>

namespace QX::Ui {

namespace subpanel {

KRLib::Ref<KRUi::Button> toggle_button(char const* id, char const* tooltip, std::shared_ptr<KRUi::ValueModel> model) {
    auto b = KRLib::make_ref<KRUi::Button>(std::move(model), KRLib::Ref<KRUi::Component>(), KRUi::Button::Toggle);
    b->styleid(id);
    b->tooltip(tooltip);
    return b;
}

KRLib::Ref<KRUi::HSpacer> separator() {
    auto s = KRLib::make_ref<KRUi::HSpacer>(0);
    s->styleclass("toolbar-separator");
    return s;
}

// A row of tools that wraps when the slot is narrower than the row.
KRLib::Ref<KRUi::Panel> toolbar() {
    return KRLib::make_ref<KRUi::Panel>(KRLib::make_ref<KRUi::WrapLayout>(), KRUi::ResizeHorizontal);
}

KRUi::Menu::Item entry(char const* text, std::function<void()> run, std::function<bool()> enabled) {
    KRUi::Menu::Item item(text, std::move(run));
    item.enabled = std::move(enabled);
    return item;
}

KRUi::Menu::Item separator_entry() { return KRUi::Menu::Item({KRUi::Menu::Item::Type::Separator}); }

KRUi::Menu::Item submenu_entry(char const* text, std::vector<KRUi::Menu::Item> const& entries) {
    KRUi::Menu::Entries items;
    for (auto const& e : entries) items.push_back(KRLib::make_ref<KRUi::Menu::Item>(e));
    KRUi::Menu::Item item{std::string(text)};
    item.submenu = KRLib::make_ref<KRUi::Menu>(std::move(items), 0u, KRUi::StyleFlags(0));
    return item;
}

void popup_on_secondary(KRUi::Component& on, KRLib::Ref<KRUi::Menu> menu, KRUi::Component const* except) {
    // Only the press opens it: the release and the click of the same
    // gesture would open it again once the first pop-up is answered.
    on.mouseEvents().add([&on, menu, except](KRUi::MouseEvent& e) {
        if (e.code != KRUi::Event::MousePressed || e.buttons.button != KRUi::MouseButton::Right) return;
        KRUi::Point const at = on.localToFrame(e.position);
        if (except && except->visible() && except->localToFrame(except->area()).contains(at)) return;
        e.consumed = true;
        menu->popup(on.frame(), at);
    });
}

} // namespace subpanel

namespace grouppanel_detail {

using State = Editor::State;
using ZEZuvu::Midi::Bounds;

constexpr KRUi::StyleFlags TypeOnDoubleClick = KRUi::StyleFlag::DoubleClick;
constexpr unsigned BoundsChars = 3;

// One bound of a program's MIDI bounds, stored as entered: the panel
// neither orders nor limits a low and high pair.
auto bound_of(std::int8_t Bounds::*member) {
    return detail::make_field<QX::Program>([member](QX::Program const& p) { return p.bounds.*member; },
                                           [member](QX::Program& p, std::int8_t v) { p.bounds.*member = v; });
}

} // namespace grouppanel_detail

GroupPanel::GroupPanel(SlotEditor& slot)
    : KRUi::Panel(KRLib::make_ref<KRUi::StackLayout>(KRUi::Align(KRUi::AlignBits::Left | KRUi::AlignBits::Top), 5,
                                                     KRUi::Point(5, 5)),
                  KRUi::ResizeBoth),
      WidgetController(slot),
      hasProgram_(std::make_unique<subpanel::Binding>([&slot] { return !slot.programs.empty(); }, false)),
      hasGroups_(std::make_unique<subpanel::Binding>([&slot] { return !slot.groups.empty(); }, false)) {
    styleclass({StyleClass, "editor-panel"});
    focusable(true);
    hasProgram_->bind(slot.programs.listeners());
    hasGroups_->bind(slot.groups.listeners());
    addToolbar();
    KRUi::Component& bar = *first_child();

    auto table = KRLib::make_ref<GroupList>(slot);
    table_ = table.get();
    KRLib::Ref<KRUi::Menu> const menu(menu_);
    subpanel::popup_on_secondary(*this, menu, &bar);
    subpanel::popup_on_secondary(*table->component(), menu);
    KRUi::Component* added = addChild(table);
    added->tag(TableTag);
    added->saveable(true);

    // Built hidden with the toolbar's toggle; every new panel starts so.
    added = addChild(KRLib::Ref<KeySwitchEditor>(switches_));
    added->tag(SwitchesTag);
    added->saveable(true);

    hasProgram_->poll0(true);
    hasGroups_->poll0(true);
}

// The children go first: a bounds field detached inside a drag ends its
// gesture, and the controller's base then closes what is still open.
GroupPanel::~GroupPanel() { removeAllChildren(); }

void GroupPanel::addToolbar() {
    using namespace subpanel;
    using namespace grouppanel_detail;
    SlotEditor& s = editor();
    auto bar = toolbar();

    // The entries ask afresh each time the menu opens.
    auto anyGroup = [&s] { return !s.groups.empty(); };
    auto hasProgram = [&s] { return !s.programs.empty(); };
    std::vector<KRUi::Menu::Item> const entries{
        entry("New", [&s] { newGroup(s); }),
        entry("Duplicate", [&s] { duplicateGroup(s); }, anyGroup),
        entry("Delete", [&s] { deleteGroup(s); }, anyGroup),
        separator_entry(),
        entry("Select all", [&s] { select_every(s.groups); }, hasProgram),
        separator_entry(),
        entry("Merge", [&s] { mergeGroups(s); }, [&s] { return s.groups.size() >= 2; }),
        submenu_entry("Bake", {entry("Pitch", [&s] { bakePitch(s); }, anyGroup),
                               entry("Volume/pan", [&s] { bakeVolumePan(s); }, anyGroup)}),
    };
    auto menu = KRLib::make_ref<ActionMenu>(s, entries);
    menu->tooltip("Group menu");
    menu_ = menu.get();
    bar->addChild(menu);
    bar->addChild(separator());

    bar->addChild(command_button("new", "Create new group", [&s] { newGroup(s); }));
    // Enabled with a program, though it duplicates nothing until a group
    // is selected; the menu's entry waits for a selection.
    auto duplicate = command_button("duplicate", "Duplicate group(s)", [&s] { duplicateGroup(s); });
    hasProgram_->binder(set_enabled)(duplicate);
    bar->addChild(duplicate);
    auto remove = command_button("delete", "Delete group", [&s] { deleteGroup(s); });
    hasGroups_->binder(set_enabled)(remove);
    bar->addChild(remove);
    bar->addChild(separator());
    bar->addChild(KRLib::make_ref<KRUi::HSpacer>(100));
    bar->addChild(KRLib::make_ref<KRUi::Label>("Program bounds", 0u));

    auto addBound = [&]<class P>(P, char const* id, char const* tooltip, std::int8_t Bounds::*member) {
        auto field = listen(
            bind_select<KRUi::TextSlider, P>(s, s.programs, bound_of(member), BoundsChars, TypeOnDoubleClick),
            State::Program);
        field->styleid(id);
        field->tooltip(tooltip);
        hasProgram_->binder(set_enabled)(field);
        bar->addChild(field);
    };
    addBound(MidiKey(), "program-low-key", "Program MIDI bounds low key", &Bounds::lowKey);
    addBound(MidiVelocity(), "program-low-vel", "Program MIDI bounds low velocity", &Bounds::lowVel);
    addBound(MidiKey(), "program-high-key", "Program MIDI bounds high key", &Bounds::highKey);
    addBound(MidiVelocity(), "program-high-vel", "Program MIDI bounds high velocity", &Bounds::highVel);

    // Showing the key switch editor is a view change only: no edit, no step.
    auto switches = KRLib::make_ref<KeySwitchEditor>(s);
    switches->visible(false);
    switches_ = switches.get();
    auto shown = KRUi::make_get_set([switches] { return switches->visible(); },
                                    [switches](bool on) { switches->visible(on); });
    auto toggle = toggle_button(
        "toggle-keyswitch-editor", "Open key switch editor",
        std::make_shared<KRUi::NumberModelImpl<decltype(shown)>>(std::move(shown), 0, 1, 0));
    toggle->tag(ToggleTag);
    bar->addChild(toggle);

    addChild(bar);
}

} // namespace QX::Ui
