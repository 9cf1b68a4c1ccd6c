/*
 * Takes drags and pastes of sounds onto the region map. supports reads what is offered into the
 * view's drop state, layout places it, update lays it out again as the pointer moves, import turns
 * the placed sources into regions of the current group or gives a targeted region its sound, and
 * imported clears up. The view's current state is what the map paints, and backup holds it as it
 * was before the transfer, so supports has to run before the others.
 */
#include "editor/mapping/mappinghandler.h"

#include "editor/commands/regioncommands.h"
#include "editor/core/editing.h"
#include "editor/core/sloteditor.h"
#include "editor/mapping/automapdialog.h"
#include "editor/mapping/maplayout.h"
#include "editor/transfer/globaltransferhandler.h"
#include "editor/transfer/selectionlistflavour.h"
#include "editor/waves/slicer.h"
#include "sampler/group.h"
#include "sampler/plugin.h"
#include "sampler/program.h"
#include "sampler/settings.h"
#include "sampler/wave.h"
#include "ui/dialogs.h"
#include "ui/frame.h"

#include <filesystem>
#include <mutex>

namespace QX::Ui {

using State = Editor::State;

RegionEditor::MappingHandler::MappingHandler(MapView& view)
    : view_(view), slot_(view.slot()), loader_(std::make_unique<MapLoader>(view.slot())),
      regions_(KRLib::make_ref<SelectionListTransferHandler<QX::Region>>(view.slot(), view.slot().regions,
                                                                          region_flavour)) {}

RegionEditor::MappingHandler::~MappingHandler() = default;

KRUi::Transfer RegionEditor::MappingHandler::supports(KRUi::TransferSupport& d) const {
    // Kept before the drag's keys change anything: layout works out the fixed option from this
    // copy, and import and imported put it back.
    view_.backup = view_.current;
    loader_->clear();
    QX::MapSources sources;
    try {
        sources = loader_->begin(d, nullptr);
    } catch (std::exception const&) {
        view_.current = view_.backup;
        return KRUi::Transfer::None;
    }
    if (sources.empty()) return KRUi::Transfer::None;
    // Dragged regions keep their own places; sounds without one take the
    // root their names give.
    if (!region_flavour.is_supported(*d.transferable)) name_roots(d, sources, slot_.settings().octaveOffset.value());
    view_.current.sources = std::move(sources);
    // Starts as the whole keyboard for layout to narrow. With the pointer at key 48 the range
    // becomes 48 to 127; holding Shift and moving on to 72 makes it 48 to 72.
    view_.current.range = ZEZuvu::Midi::Bounds{0, 0, 127, 127};
    view_.current.shiftUsed = false;
    layout(d);
    // Copy wins when the source offers both, so a move is the choice only where copying is not
    // offered.
    if (d.actions.contains(KRUi::Transfer::Copy)) return KRUi::Transfer::Copy;
    return d.actions.contains(KRUi::Transfer::Move) ? KRUi::Transfer::Move : KRUi::Transfer::None;
}

KRUi::Transfer RegionEditor::MappingHandler::update(KRUi::TransferSupport& d) const {
    if (view_.current.sources.empty()) return KRUi::Transfer::None;
    layout(d);
    return d.action;
}

void RegionEditor::MappingHandler::layout(KRUi::TransferSupport& d) const {
    MapView::map_state& s = view_.current;
    KRUi::ButtonState const held = view_.frame() ? view_.frame()->currentMouseButtons() : KRUi::ButtonState{};
    if (d.location) {
        KRUi::Point const at = d.location->point;
        ZEZuvu::Midi::Note const n = view_.point_to_note(at);
        if (held.any(KRUi::ModShift)) {
            s.range.highKey = n.key;
            s.shiftUsed = true;
        } else {
            s.range.lowKey = n.key;
        }
        s.target = {};
        // A target needs a single source and a pointer off the keyboard strip. The first region
        // that holds both the key and the velocity is taken, and the early return skips the groups
        // after it.
        if (s.sources.size() == 1 && !view_.keyboard_rect().contains(at)) {
            GroupRef holder;
            view_.for_each_group([&](QX::Group& g) {
                if (s.target) return;
                for (RegionRef const& r : g.regions)
                    if (r->contains(n.key, n.velocity)) {
                        s.target = r;
                        holder = GroupRef(&g);
                        return;
                    }
            });
            // Selected after the walk, because for_each_group may be iterating the very group
            // selection that this insert changes.
            if (holder) slot_.groups.insert(holder, false);
        }
    } else if (!slot_.regions.empty()) {
        // Without a location, as with a paste, the selected region takes the sound.
        s.target = slot_.region();
    }
    if (s.target) s.range = s.target->bounds;
    if (d.location) {
        s.velocity = held.any(KRUi::ModCommand);
        // Worked out from backup and not from the last layout, so that holding Option over many
        // updates flips the option once: a fixed of true stays false until the key is let go.
        s.fixed = view_.backup.fixed != held.any(KRUi::ModOption);
    }
    view_.notifications.notify();
    DropOptions const options{s.fixed, s.velocity, s.inverse};
    s.placed = place(s.sources, s.range, options, slot_.settings().fixedKeyRange.value(), s.shiftUsed);
    view_.invalid();
}

KRUi::Transfer RegionEditor::MappingHandler::import(KRUi::TransferSupport& d) const {
    KRUi::Transfer const taken = take(d);
    // A paste that takes nothing hears no end of its transfer: the drop
    // state, and with it the options the user set, is back now.
    if (taken == KRUi::Transfer::None) view_.current = view_.backup;
    return taken;
}

KRUi::Transfer RegionEditor::MappingHandler::take(KRUi::TransferSupport& d) const {
    try {
        Editing structure(slot_, State::Structure);
        // The drop state is emptied before the loader or a dialog runs; from here on only this
        // copy is read, and the caller puts the options back.
        MapView::map_state const s = std::exchange(view_.current, MapView::map_state{});
        std::vector<RegionRef> regions = loader_->load(d, s.placed);
        if (regions.empty()) return KRUi::Transfer::None;
        // Slices are offered for one new region without a target. They run from that region's low
        // key and velocity upwards: one placed at key 36 gives its slices the range 36 to 127.
        if (!s.target && regions.size() == 1) {
            KRLib::Ref<QX::Wave> const& wave = regions.front()->wave();
            if (wave->active() && wave->info().hasSlices() &&
                KRUi::Dialogs::okCancel("Layout slices", "Layout slices?", nullptr)) {
                ZEZuvu::Midi::Bounds const& b = regions.front()->bounds;
                regions = Slicer::layout(wave, wave->info().loops, ZEZuvu::Midi::Bounds{b.lowKey, b.lowVel, 127, 127},
                                         slot_.settings().fixedKeyRange.value());
            }
        }
        ensureValidGroupAndSounds(slot_);
        // The targeted region keeps its place and takes over the mapping of the first loaded
        // region; further ones, possible with a paste, are not used.
        if (s.target) {
            slot_.regions.insert(s.target, true);
            Editing edit(slot_, State::Region);
            // A note starting on the render thread reads what the region maps.
            std::lock_guard lock(slot_.plugin().processLock);
            s.target->mapped(regions.front()->mapped());
            return KRUi::Transfer::Copy;
        }
        // A program with groups of which none is selected has somewhere to
        // put the regions: its first group, not the shared empty one.
        if (!slot_.group()->active() && !slot_.program().groups.empty())
            slot_.groups.insert(slot_.program().groups.front(), true);
        GroupRef const group = slot_.group();
        if (!group->active()) return KRUi::Transfer::None;
        Editing edit(slot_, Editor::States{State::RegionList, State::Group});
        if (s.automap) {
            QX::AutoMapperOptions options;
            options.useRoot = true;
            auto [remapped, name] = AutoMapDialog::remap(slot_, regions, options);
            // An empty result leaves the regions as they were placed.
            if (!remapped.empty()) {
                regions = std::move(remapped);
                if (name) group->name = *name;
            }
        }
        {
            // Held for the insertion alone: the questions to the user have been answered by now,
            // so the lock does not last as long as a dialog.
            std::lock_guard lock(slot_.plugin().processLock);
            group->regions.insert(group->regions.end(), regions.begin(), regions.end());
        }
        // The selection is set on the group's list after the new regions are in it. Of three
        // regions the first is inserted with true and the other two with false.
        slot_.regions.reset(group->regions);
        bool first = true;
        for (RegionRef const& r : regions) slot_.regions.insert(r, std::exchange(first, false));
        return KRUi::Transfer::Copy;
    } catch (...) {
        // The edits close with what was done; a failed drop reports failure.
        return KRUi::Transfer::None;
    }
}

// Options come back from backup, while sources, placed and target are dropped. Backup is emptied
// too, so it serves one restore and the next transfer has to fill it again in supports.
void RegionEditor::MappingHandler::imported(KRUi::TransferSupport&, KRUi::Transfer) const {
    view_.current = view_.backup;
    view_.current.sources.clear();
    view_.current.placed.clear();
    view_.current.target = {};
    view_.current.range = ZEZuvu::Midi::Bounds{0, 0, 127, 127};
    view_.backup = MapView::map_state{};
    loader_->clear();
    view_.invalid();
}

std::unique_ptr<KRUi::Transferable> RegionEditor::MappingHandler::create(KRUi::Component*) const {
    return make_raw_list_transferable(region_flavour, slot_.regions);
}

void RegionEditor::MappingHandler::exported(KRUi::TransferSupport& d, KRUi::Transfer action) const {
    regions_->exported(d, action);
}

} // namespace QX::Ui
