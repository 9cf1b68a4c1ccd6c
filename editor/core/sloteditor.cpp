/*
 * Keeps the selections of one slot consistent and takes undo snapshots from them. The links made
 * in chain() run downwards: a program refills groups and sounds, a group refills regions, and a
 * region picks its wave, loop and matrix. Edits come in through onEvent, which resets the set
 * whose list changed. createUndo saves the items selected at that moment, so an edit's target has
 * to be selected first.
 */
#include "editor/core/sloteditor.h"

#include "editor/core/editorimpl.h"
#include "editor/core/undoactions.h"
#include "sampler/automation.h"
#include "sampler/quillo.h"

#include <mutex>

namespace QX::Ui {

namespace {

// Null when the set has no list, nothing is selected or the anchor lies past the list's end. The
// pointer leads into the list itself, so group(), sound() and their like return references that a
// change of the list can invalidate.
template <class S>
auto const* anchor_item(S const& s) {
    using V = typename S::value_type;
    auto const* c = s.set().container();
    if (!c || s.empty() || !(s.anchor() < c->size())) return static_cast<V const*>(nullptr);
    return static_cast<V const*>(&(*c)[std::size_t(s.anchor())]);
}

template <class S>
auto selected(S const& s) {
    std::vector<typename S::value_type> items;
    for (auto const& [pos, item] : s.set().indexed()) items.push_back(item);
    return items;
}

template <class S, class C>
void reset_first(S& s, C& list) {
    s.reset(list);
    // Only a selection left empty falls back to the first item; one that survives the reset stays.
    if (s.empty() && !list.empty()) s.insert_at(0, true);
}

} // namespace

SlotEditor::SlotEditor(Editor& parent, ProgramSlotRef slot) : Editor(parent.impl_), slot_(std::move(slot)) {
    // program() dereferences the slot's program, so an empty slot gets the shared empty one.
    if (!slot_->program) slot_->program = QX::Program::none();
    QX::Bank& b = bank();
    // The sets get their lists before chain() connects the handlers, so no handler runs while
    // other sets still lack a list.
    programs.reset(b.programs);
    groups.reset(program().groups);
    sounds.reset(program().sounds);
    regions.reset(program().groups.empty() ? QX::Group::none()->regions : program().groups.front()->regions);
    waves.reset(b.waves);
    loops.reset(QX::Wave::none()->info().loops);
    matrices.reset(b.matrices);
    cells.reset(QX::WaveMatrix::none()->cells());
    entries.reset(QX::SoundParams::none()->entries);
    chain();
    registration_ = impl_->events.add([this](Event const& e) { onEvent(e); });
    previewing_ = false;
    cells.insert_at(Cell(0, 0), true);
    // With the links in place, this choice fills groups and sounds. The slot already holds the
    // program, so the handler assigns nothing and takes no lock.
    programs.insert(slot_->program, true);
    activate();
}

SlotEditor::~SlotEditor() {
    // MIDI learn started on one of this editor's controls would hand what it
    // caught to this editor: it ends here, and the control stops showing it.
    qx().automation().stop(static_cast<Editor const*>(this));
    // From here a late preview callback finds its weak pointer expired and returns without
    // touching this editor or calling done.
    alive_.reset();
    registration_.release();
    links_.clear();
    // Another slot editor activated in the meantime stays active.
    if (impl_->active == this) impl_->activate(nullptr);
}

void SlotEditor::chain() {
    links_.emplace_back(programs.add([this](ProgramSelection& s) {
        // Only a choice assigns the slot's program: a selection emptied by a
        // list reset (the program left the bank's list) leaves the slot as
        // it is, since that change would bypass the undo history.
        ProgramRef p = slot_->program;
        if (auto const* item = anchor_item(s)) p = *item;
        if (slot_->program.get() != p.get()) {
            // The lock covers the assignment alone and is released before the dependent selections
            // are reset.
            std::lock_guard lock(plugin().processLock);
            slot_->program = p;
        }
        reset_first(groups, p->groups);
        reset_first(sounds, p->sounds);
    }));
    links_.emplace_back(groups.add([this](GroupSelection&) {
        // Without a selected group this shows the empty group's regions, so no stale rows remain.
        regions.reset(group()->regions);
        if (!groups.empty() && group()->soundParams) sounds.insert(group()->soundParams, true);
    }));
    links_.emplace_back(sounds.add([this](SoundSelection&) { entries.reset(sound()->entries); }));
    links_.emplace_back(regions.add([this](RegionSelection&) {
        QX::Region const& r = *region();
        // The wave goes first because its handler resets the loops. For a wave with two loops and
        // r.loop() 1, that handler may choose loop 0, and the next line then replaces it with loop
        // 1; an r.loop() of 2 is out of range and chooses nothing.
        if (r.wave() && r.wave()->active()) waves.insert(r.wave(), true);
        if (r.loop() < wave()->info().loops.size()) loops.insert_at(r.loop(), true);
        if (r.matrix() && r.matrix()->active()) matrices.insert(r.matrix(), true);
    }));
    links_.emplace_back(waves.add([this](WaveSelection&) {
        loops.reset(wave()->info().loops);
        if (loops.empty() && !wave()->info().loops.empty()) loops.insert_at(0, true);
    }));
    links_.emplace_back(matrices.add([this](MatrixSelection&) {
        cells.reset(matrix()->cells());
        // Cell (0,0) is chosen only if it is not already the sole selection, which spares a
        // needless second notification.
        if (!(cells.set().selection().size() == 1 && cells.set().selection().contains(Cell(0, 0))))
            cells.insert_at(Cell(0, 0), true);
    }));
    links_.emplace_back(cells.add([this](CellSelection& s) {
        if (s.empty()) return;
        auto const& grid = matrix()->cells();
        Cell c = s.anchor();
        // The anchor may lie outside the grid of the current matrix: with a width of 2, column 2
        // or above stops here, before value() reads the cell.
        if (!(c.x < grid.width() && c.y < grid.height())) return;
        QX::Mapping const& m = s.set().value(c);
        if (m.wave()) waves.insert(m.wave(), true);
    }));
}

GroupRef const& SlotEditor::group() const {
    auto const* g = anchor_item(groups);
    return g ? *g : QX::Group::none();
}

SoundParamsRef const& SlotEditor::sound() const {
    auto const* s = anchor_item(sounds);
    return s ? *s : QX::SoundParams::none();
}

RegionRef const& SlotEditor::region() const {
    auto const* r = anchor_item(regions);
    return r ? *r : QX::Region::none();
}

KRLib::Ref<QX::Wave> const& SlotEditor::wave() const {
    auto const* w = anchor_item(waves);
    return w ? *w : QX::Wave::none();
}

KRLib::Ref<QX::WaveMatrix> const& SlotEditor::matrix() const {
    auto const* m = anchor_item(matrices);
    return m ? *m : QX::WaveMatrix::none();
}

void SlotEditor::activate() { impl_->activate(this); }

void SlotEditor::onEvent(Event const& e) {
    // The lists are not read again when an edit begins or while it is under way, only on the
    // remaining event codes.
    if (e.code == EditBegin || e.code == EditEdit) return;
    QX::Bank& b = bank();
    if (e.code == EditChange && e.state == State::Bank) {
        // Waves and matrices are renewed before programs, since the program's handlers can lead
        // down to a region that selects in both.
        waves.reset(b.waves);
        matrices.reset(b.matrices);
        programs.reset(b.programs, slot_->program);
        return;
    }
    switch (e.state) {
    case State::Slot:
    case State::ProgramList:
        programs.reset(b.programs, slot_->program);
        break;
    case State::Matrix:
        cells.reset(matrix()->cells());
        break;
    case State::GroupList:
        groups.reset(program().groups);
        // An undo that took the program's only groups away emptied the
        // selection; their redo brings them back unselected, and the key
        // map and region list, which show the selected group, stayed blank
        // over a program that plays. Its first group is chosen again, as a
        // program choice does.
        if (impl_->queue.processing()) reset_first(groups, program().groups);
        break;
    case State::SoundList:
        sounds.reset(program().sounds);
        break;
    case State::RegionList:
        regions.reset(group()->regions);
        break;
    case State::WaveList:
        waves.reset(b.waves);
        break;
    case State::LoopList:
        loops.reset(wave()->info().loops);
        break;
    case State::MatrixList:
        matrices.reset(b.matrices);
        break;
    default:
        break;
    }
}

// Saves what an edit of this state can change: first the slot and program items handled here, then
// whatever is registered for the state, then the base editor's share.
void SlotEditor::createUndo(State state) {
    switch (state) {
    case State::Slot:
        add(std::make_unique<CopyItems<QX::ProgramSlot, ProgramSlotRef>>(*this, state, &slot_, &slot_ + 1));
        break;
    case State::Program:
        add(std::make_unique<CopyItems<QX::Program, ProgramRef>>(*this, state, selected(programs)));
        break;
    case State::Group:
        // The copy covers the groups' GroupParams; their region lists are saved under RegionList.
        add(std::make_unique<CopyItems<QX::GroupParams, GroupRef>>(*this, state, selected(groups)));
        break;
    case State::GroupList:
        add(std::make_unique<CopyList<GroupRef, QX::Program>>(*this, state, program().groups, program()));
        break;
    case State::SoundList:
        add(std::make_unique<CopyList<SoundParamsRef, QX::Program>>(*this, state, program().sounds, program()));
        break;
    case State::RegionList:
        // Every selected group gets a list snapshot of its own, as an edit may change the regions
        // of several at once.
        for (auto const& [pos, g] : groups.set().indexed())
            add(std::make_unique<CopyList<RegionRef, QX::Group>>(*this, state, g->regions, *g));
        break;
    case State::LoopList: {
        QX::Wave& w = *waves.set().value(waves.anchor());
        add(std::make_unique<CopyList<ZEZuvu::Wave::Loop, QX::Wave>>(*this, state, w.info().loops, w));
        break;
    }
    default:
        break;
    }
    // States the switch passes over, such as Region or Wave, are served by a registered function;
    // the result tests false when there is none.
    if (SlotSnapshots f = slot_snapshots(state)) f(*this, state);
    // The automation maps refer to the program's sounds.
    if (state == State::SoundList) add_automation_snapshot(*this);
    Editor::createUndo(state);
}

void SlotEditor::begin_preview(KRLib::Ref<QX::Wave> w, std::function<void()> done,
                               std::optional<ZEZuvu::Wave::Range> range, std::optional<unsigned long> loop) {
    // A loop given by the caller wins. Otherwise, with loopPreview on and loop 2 as the anchor, 2
    // is passed; with it off, ~0ul goes out in place of an index.
    if (!loop && loopPreview && !loops.empty()) loop = static_cast<unsigned long>(loops.anchor());
    plugin().begin_preview(
        std::move(w),
        [this, alive = std::weak_ptr<bool>(alive_), done = std::move(done)] {
            if (alive.expired()) return;
            previewing_ = false;
            if (done) done();
        },
        range, loop.value_or(~0ul));
    // Set after the call, so that an earlier preview's callback, should it run inside
    // begin_preview, cannot leave the flag cleared.
    previewing_ = true;
}

void SlotEditor::kill_preview() { plugin().kill_preview(); }

KRLib::Ref<QX::Wave> SlotEditor::preview_wave() const { return previewing_ ? plugin().preview_wave() : KRLib::Ref<QX::Wave>(); }

} // namespace QX::Ui
