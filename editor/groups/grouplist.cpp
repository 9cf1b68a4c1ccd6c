/*
 * Builds the table that shows a program's groups and carries out the drags that end or start on
 * it. The constructor makes the table over a shared model and hands it to the scroll pane. A drop
 * of regions passes supports(), which settles on none, copy or move; import() asks it again,
 * appends deep copies to the group at the drop row and deletes the originals after a dragged move.
 * A drag out goes through create(), which reads the current group only.
 */
#include "editor/groups/grouplist.h"

#include "editor/commands/programcommands.h"
#include "editor/commands/regioncommands.h"
#include "editor/core/editing.h"
#include "editor/core/undoactions.h"
#include "editor/groups/grouptable.h"
#include "editor/mapping/regionlist.h"
#include "editor/waves/slicemidifile.h"
#include "sampler/model.h"
#include "sampler/plugin.h"
#include "ui/frame.h"

#include <set>

namespace QX::Ui {

namespace {

KRLib::Logger groupListLog("Group List");

using State = Editor::State;

constexpr KRUi::StyleFlags GroupTableFlags = 0x23; // row and column lines, header
// Up and down always; sideways too, and only, when the slot is narrower
// than the columns.
constexpr KRUi::StyleFlags GroupBothWaysAsNeeded = 0x2 | 0x1 | 0x2000;

// A free function, because the table must exist before the scroll pane base is built, and so
// before any member. It leaves the caller's model pointer in place for model_.
KRLib::Ref<KRUi::Table> group_table(SlotEditor& editor, std::shared_ptr<GroupList::GroupModel> const& model) {
    ListTableParts const parts = list_table_parts(model, editor.groups, 2);
    // The names a new group and its sound are given show whole.
    widest_cells(*parts.columns, {{"Name", "New Group"},
                                  {"Sound", "New Sound"},
                                  {"Vol", "-inf dB"},
                                  {"Pan", "-100%"},
                                  {"Shift", "-48"},
                                  {"Tune", "-100"},
                                  {"Mode", "Oneshot"},
                                  {"Poly", "Legato"},
                                  {"Engine", "Timestretch"},
                                  {"Prio", "Highest"},
                                  {"Out", "Out 12"},
                                  {"Q", "Offline 2"}});
    auto table = KRLib::make_ref<KRUi::Table>(parts.model, parts.columns, parts.selection, model, nullptr, GroupTableFlags);
    configure_list_table(
        *table, model, "GLST",
        {KRLib::make_ref<SelectionListTransferHandler<QX::Group, SlotEditor::GroupSelection>>(editor, editor.groups),
         KRLib::make_ref<GroupList::GroupListTransferHandler>(editor)});
    table->addAction(KRUi::KeyCode{KRUi::VKDelete, 0, 0}, [&editor](KRUi::Component&) { deleteGroup(editor); },
                     KRUi::Component::WhenFocused);
    table->focusable(true);
    return table;
}

} // namespace

KRLib::Logger& group_list_logger() { return groupListLog; }

GroupList::GroupList(SlotEditor& editor) : GroupList(editor, std::make_shared<GroupModel>(editor)) {}

// The base is initialised before model_, so group_table() has finished with the model by the time
// it is moved from.
GroupList::GroupList(SlotEditor& editor, std::shared_ptr<GroupModel> model)
    : KRUi::ScrollPane(group_table(editor, model), GroupBothWaysAsNeeded), model_(std::move(model)) {
    table_ = KRLib::Ref<KRUi::Table>(dynamic_cast<KRUi::Table*>(component()));
}

GroupList::~GroupList() { removeAll(); }

GroupList::GroupListTransferHandler::GroupListTransferHandler(SlotEditor& editor)
    : editor_(editor),
      regions_(KRLib::make_ref<SelectionListTransferHandler<QX::Region, SlotEditor::RegionSelection>>(editor, editor.regions,
                                                                                                      region_flavour)) {}

GroupList::GroupListTransferHandler::~GroupListTransferHandler() = default;

KRUi::Transfer GroupList::GroupListTransferHandler::supports(KRUi::TransferSupport& d) const {
    if (!d.transferable || !region_flavour.is_supported(*d.transferable)) return KRUi::Transfer::None;
    // Only the slot editor's own whole region selection can move.
    std::vector<QX::Region*> const dropped = region_flavour.get(*d.transferable);
    // The drop counts as a move when it holds the same region pointers in the same order as the
    // selection. With regions A and B selected, a drop of A and B can move, while a drop of A
    // alone copies. An empty selection never moves, even against an empty drop.
    std::vector<QX::Region*> selected;
    for (auto const& [pos, r] : editor_.regions.indexed()) selected.push_back(r.get());
    KRUi::Transfer kind = !selected.empty() && selected == dropped ? KRUi::Transfer::Move : KRUi::Transfer::Copy;
    std::uint64_t const row = regions_->index(d, true);
    auto const& groups = editor_.program().groups;
    bool const drag = d.mode == KRUi::TransferMode::DragAndDrop;
    if (row >= groups.size()) return KRUi::Transfer::None;
    // A drag of the selection onto the active group would only append copies to it and delete the
    // originals, so it is refused.
    if (drag && kind == KRUi::Transfer::Move && groups[std::size_t(row)].get() == editor_.group().get())
        return KRUi::Transfer::None;
    if (drag && d.component)
        if (KRUi::Frame* f = d.component->frame(); f && (f->currentMouseButtons().flags & KRUi::ModCommand))
            kind = KRUi::Transfer::Copy;
    return kind;
}

KRUi::Transfer GroupList::GroupListTransferHandler::import(KRUi::TransferSupport& d) const {
    KRUi::Transfer const kind = supports(d);
    if (kind == KRUi::Transfer::None) return kind;
    std::uint64_t const row = regions_->index(d, true);
    std::vector<RegionRef> const copies = extract_deep_copy_list(editor_, region_flavour, *d.transferable);
    GroupRef const target = editor_.program().groups.at(std::size_t(row));
    Editing structure(editor_, State::Structure);
    // The new list is built aside: a group of 3 regions that receives 2 keeps its own at 0 to 2
    // and gets the copies at 3 and 4.
    std::vector<RegionRef> next = target->regions;
    next.insert(next.end(), copies.begin(), copies.end());
    editor_.run(std::make_unique<SetParamAction<std::vector<RegionRef>>>(editor_.plugin(), "Copy regions",
                                                                         target->regions, std::move(next),
                                                                         State::RegionList));
    // Deleting comes last, once the copies are in the target. A paste keeps the originals even
    // when supports() answered Move.
    if (kind == KRUi::Transfer::Move && d.mode == KRUi::TransferMode::DragAndDrop) deleteRegion(editor_);
    return kind;
}

// Null means there is nothing to offer: no group is selected, or the current group has no sliced
// wave.
std::unique_ptr<KRUi::Transferable> GroupList::GroupListTransferHandler::create(KRUi::Component*) const {
    if (editor_.groups.empty()) return nullptr;
    GroupRef const group = editor_.group();
    std::set<QX::Wave const*> met;
    std::vector<SliceMidiFile> files;
    for (RegionRef const& r : group->regions) {
        KRLib::Ref<QX::Wave> const& wave = r->wave();
        // Several regions can play one wave, and the set lets each sliced wave through once:
        // regions on A, A and an unsliced B give one file, for A.
        if (!wave->info().hasSlices() || !met.insert(wave.get()).second) continue;
        files.emplace_back(editor_, wave, group, editor_.slot()->channel);
    }
    if (files.empty()) return nullptr;
    return std::make_unique<SliceMidiSelection>(std::move(files));
}

} // namespace QX::Ui
