#include "editor/slots/slottransfer.h"

#include "editor/commands/performancecommands.h"
#include "editor/commands/regioncommands.h"
#include "editor/core/editing.h"
#include "editor/mapping/automapdialog.h"
#include "editor/mapping/maplayout.h"
#include "editor/transfer/maploader.h"
#include "editor/window/models.h"
#include "sampler/droplayout.h"
#include "sampler/quillo.h"
#include "sampler/settings.h"
#include "ui/frame.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace QX::Ui {

namespace {

using KRUi::Transfer;

// A slot drag begun with the primary modifier held copies wherever it
// lands, also where the platform still offers a move. One drag at a time.
bool slottransfer_copying = false;

QX::URLFilter slottransfer_filter() {
    return QX::URLFilter({QX::Bank::Item::Program, QX::Bank::Item::Wave, QX::Bank::Item::WaveMatrix});
}

// The dragged slots, none for data of another process.
std::vector<QX::ProgramSlot*> slottransfer_carried(KRUi::Transferable const& t) {
    try {
        return slot_flavour.get(t);
    } catch (std::exception const&) {
        return {};
    }
}

// A fresh program for the new slot whose first group maps what was
// dropped, worked on through the slot's view (else a slot editor of its own).
void slottransfer_map(SlotPanel& panel, KRUi::TransferSupport const& d, Editor& editor, QX::Bank& loaded,
                      QX::AutoMapperOptions& options) {
    QX::ProgramSlot* chosen = selected_slot(editor.ss());
    if (!chosen) return;
    ProgramSlotRef const slot(chosen);
    {
        std::lock_guard lock(editor.plugin().processLock);
        slot->program = QX::Program::none();
    }
    std::optional<SlotEditor> own;
    SlotEditor* target = nullptr;
    for (SlotPanel::SlotView* v : panel.views())
        if (v->slot().get() == slot.get()) target = v;
    if (!target) target = &own.emplace(editor, slot);
    target->programs.reset(editor.bank().programs, QX::Program::none());
    ensureValidGroupAndSounds(*target);
    QX::Program& program = *slot->program;
    if (!program.active() || program.groups.empty()) return;

    MapLoader loader(editor);
    // Laid out as the command line lays out waves: by the roots the waves
    // or their names give, else side by side from middle C.
    QX::MapSources sources = loader.begin(d, &loaded);
    name_roots(d, sources, editor.settings().octaveOffset.value());
    QX::MapSources const laid = QX::unpointed_layout(sources, editor.settings().fixedKeyRange.value());
    std::vector<RegionRef> regions = loader.regions(d, loaded, laid);
    GroupRef const group = program.groups.front();
    if (editor.settings().autoRemapOnDrop) {
        auto [remapped, name] = AutoMapDialog::remap(editor, regions, options);
        if (!remapped.empty()) {
            regions = std::move(remapped);
            if (name) group->name = *name;
        }
    }
    {
        std::lock_guard lock(editor.plugin().processLock);
        group->regions = std::move(regions);
    }
    target->regions.reset(group->regions);
    editor.notify(Editor::State::RegionList, Editor::EditChange);
}

void slottransfer_panel(SlotPanel& panel, KRUi::TransferSupport const& d, Editor& editor, QX::Bank& loaded,
                        QX::AutoMapperOptions& options) {
    Editing structure(editor, Editor::State::Structure);
    bool const mappable = !loaded.waves.empty() || !loaded.matrices.empty();
    ProgramRef const program = loaded.programs.empty() ? ProgramRef() : loaded.programs.front();
    panel.openRegionsOnNextView = !program && mappable;
    newSlot(editor, program);
    // A rebuild that made no view (the editor refused the slot) must not
    // open the regions of a view made later for something else.
    panel.openRegionsOnNextView = false;
    if (program || !mappable) return;
    slottransfer_map(panel, d, editor, loaded, options);
}

void slottransfer_view(SlotPanel::SlotView& view, QX::Bank& loaded) {
    QX::Bank& bank = view.bank();
    KRUi::Tag shown = 0;
    if (!loaded.programs.empty()) {
        Editing edit(view, Editor::State::Slot);
        view.programs.reset(bank.programs, loaded.programs.front());
        shown = four_cc("SLOT");
    } else if (!loaded.matrices.empty()) {
        view.matrices.reset(bank.matrices, loaded.matrices.front());
        shown = four_cc("MATP");
    } else if (!loaded.waves.empty()) {
        view.waves.reset(bank.waves, loaded.waves.front());
        shown = four_cc("WAPA");
    }
    if (KRUi::Component* c = shown ? view.childTagged(shown) : nullptr) c->makeVisible();
}

void slottransfer_pane(SlotPanel::SlotView& view, QX::Bank& loaded) {
    if (!loaded.programs.empty()) {
        // The slot takes the program: a change of the slot, undone with the drop.
        Editing edit(view, Editor::State::Slot);
        view.programs.insert(loaded.programs.front(), true);
    }
    if (!loaded.matrices.empty()) view.matrices.insert(loaded.matrices.front(), true);
    if (!loaded.waves.empty()) view.waves.insert(loaded.waves.front(), true);
}

} // namespace

// ---- dragged slots

SlotPanel::SlotTransferHandler::SlotTransferHandler(Editor& editor, bool inView)
    : Base(editor, editor.ss(), slot_flavour), inView_(inView) {}

Transfer SlotPanel::SlotTransferHandler::update(KRUi::TransferSupport& d) const {
    if (!d.component || !d.transferable || !slot_flavour.is_supported(*d.transferable)) return Transfer::None;
    std::vector<QX::ProgramSlot*> const carried = slottransfer_carried(*d.transferable);
    if (carried.empty() || index(d, true) == npos) return Transfer::None;
    std::vector<ProgramSlotRef> const& slots = editor().performance().slots;
    bool const inside = std::any_of(carried.begin(), carried.end(), [&](QX::ProgramSlot* s) {
        return std::any_of(slots.begin(), slots.end(), [s](ProgramSlotRef const& r) { return r.get() == s; });
    });
    // A paste or a drag that offers only a copy copies: the same slot
    // object must not stand twice in a performance.
    bool const copying = d.mode == KRUi::TransferMode::DragAndDrop && slottransfer_copying;
    if (inside && d.actions.contains(Transfer::Move) && !copying) return Transfer::Move;
    return Transfer::Copy;
}

Transfer SlotPanel::SlotTransferHandler::import(KRUi::TransferSupport& d) const {
    Editor::SlotSelection& ss = editor().ss();
    std::vector<ProgramSlotRef>& slots = editor().performance().slots;
    if (ss.set().container() != &slots) ss.reset(slots);
    return Base::import(d);
}

std::unique_ptr<KRUi::Transferable> SlotPanel::SlotTransferHandler::create(KRUi::Component* c) const {
    if (!inView_ || editor().performance().slots.size() < 2) return nullptr;
    return Base::create(c);
}

void SlotPanel::SlotTransferHandler::source(KRUi::TransferSupport& d) const {
    Base::source(d);
    if (d.mode != KRUi::TransferMode::DragAndDrop || !d.component) return;
    bool copy = false;
    if (KRUi::Frame* f = d.component->frame()) copy = f->currentMouseButtons().flags & KRUi::ModCommand;
    d.actions = {copy ? Transfer::Copy : Transfer::Move};
    slottransfer_copying = copy;
    if (KRUi::Component* view = d.component->parent()) {
        hidden_ = KRLib::Ref<KRUi::Component>(view);
        view->visible(false);
    }
}

void SlotPanel::SlotTransferHandler::exported(KRUi::TransferSupport& d, Transfer action) const {
    if (d.mode == KRUi::TransferMode::Clipboard) {
        Editor::SlotSelection& ss = editor().ss();
        std::vector<ProgramSlotRef>& slots = editor().performance().slots;
        if (ss.set().container() != &slots) ss.reset(slots);
        Base::exported(d, action);
        return;
    }
    slottransfer_copying = false;
    if (KRLib::Ref<KRUi::Component> view = std::exchange(hidden_, {})) view->visible(true);
}

std::uint64_t SlotPanel::SlotTransferHandler::index(KRUi::TransferSupport const& d, bool) const {
    KRUi::Component* target = d.component;
    if (!target) return npos;
    if (!inView_ && d.location) {
        std::uint64_t n = 0;
        for (auto const& child : target->children()) {
            if (child->visible() && child->area().top > d.location->point.y) return n;
            ++n;
        }
    }
    for (KRUi::Component* c = target; c; c = c->parent()) {
        auto const* slot = dynamic_cast<SlotEditor const*>(c);
        if (!slot) continue;
        std::vector<ProgramSlotRef> const& slots = editor().performance().slots;
        auto it = std::find_if(slots.begin(), slots.end(),
                               [&](ProgramSlotRef const& r) { return r.get() == slot->slot().get(); });
        return it == slots.end() ? npos : std::uint64_t(it - slots.begin());
    }
    return npos;
}

// ---- dropped files

KRLib::Ref<GlobalTransferHandler> slot_panel_drop(SlotPanel& panel) {
    auto handler = KRLib::make_ref<GlobalTransferHandler>(panel.editor(), slottransfer_filter());
    SlotPanel* owner = &panel;
    // The token choices of the auto-map dialog last as long as the column.
    auto options = std::make_shared<QX::AutoMapperOptions>();
    options->useRoot = true;
    // Runs while the load's edit is open: the load and the new slot are
    // one undo step.
    handler->keep(handler->add([owner, options](KRUi::TransferSupport const& d, Editor& editor, QX::Bank& loaded) {
        slottransfer_panel(*owner, d, editor, loaded, *options);
    }));
    return handler;
}

KRLib::Ref<GlobalTransferHandler> slot_view_drop(SlotPanel::SlotView& view) {
    auto handler = KRLib::make_ref<GlobalTransferHandler>(static_cast<SlotEditor&>(view).parent(), slottransfer_filter());
    SlotPanel::SlotView* owner = &view;
    handler->keep(handler->add(
        [owner](KRUi::TransferSupport const&, Editor&, QX::Bank& loaded) { slottransfer_view(*owner, loaded); }));
    return handler;
}

KRLib::Ref<GlobalTransferHandler> slot_pane_drop(SlotPanel::SlotView& view) {
    auto handler = KRLib::make_ref<GlobalTransferHandler>(static_cast<SlotEditor&>(view), slottransfer_filter());
    SlotPanel::SlotView* owner = &view;
    handler->keep(handler->add(
        [owner](KRUi::TransferSupport const&, Editor&, QX::Bank& loaded) { slottransfer_pane(*owner, loaded); }));
    return handler;
}

} // namespace QX::Ui
