/*
 * Ties edit states to the functions that save what such an edit may change. install_snapshots
 * registers them, and SlotEditor::createUndo later fetches the one for its state and calls it, so
 * registration must come before the first edit. The slot functions read the editor's selections
 * when called and add one or more undo actions to it.
 */
#include "editor/core/snapshots.h"

#include <memory>
#include <vector>

#include "editor/core/automationsnapshots.h"
#include "editor/core/regionsnapshots.h"
#include "editor/core/sloteditor.h"
#include "editor/core/soundsnapshots.h"
#include "editor/core/wavesnapshots.h"

namespace QX::Ui {

namespace {

using State = Editor::State;

// The items of a selection's positions in a list, bounds-tested.
template <class S, class T>
std::vector<T> items_at(const S& selection, const std::vector<T>& list) {
    std::vector<T> items;
    items.reserve(selection.size());
    // The item is read from the list by position, not taken from the selection's entry, so a
    // position past the list's end throws std::out_of_range.
    for (const auto& [position, item] : selection.indexed()) items.push_back(list.at(std::size_t(position)));
    return items;
}

// Loops lie by value in their wave and offer no reference to hold, so their snapshot names them by
// position.
template <class S>
std::vector<std::size_t> positions_of(const S& selection) {
    std::vector<std::size_t> positions;
    for (const auto& [position, item] : selection.indexed()) positions.push_back(std::size_t(position));
    return positions;
}

void sound_side(SlotEditor& e, State state) {
    Program& program = e.program();
    switch (state) {
    case State::KeySwitch:
        // A key switch edit can reach both groups and sounds, so both selections are saved under
        // this one state.
        e.add(std::make_unique<KeySwitchSnapshot>(e, items_at(e.groups, program.groups)));
        e.add(std::make_unique<SoundSnapshot>(e, state, items_at(e.sounds, program.sounds)));
        break;
    case State::Sound:
        e.add(std::make_unique<SoundSnapshot>(e, state, items_at(e.sounds, program.sounds)));
        break;
    case State::ModMatrix: {
        // With no sound selected the shared empty sound stands in, which keeps the reference
        // valid.
        SoundParams& sound =
            e.sounds.empty() ? *SoundParams::none() : *program.sounds.at(std::size_t(e.sounds.anchor()));
        // The whole entries array is saved here, while ModEntry saves one element: with entry 3 as
        // the anchor, just entries.at(3).
        e.add(std::make_unique<CopyModEntry>(e, state, sound, sound.entries));
        break;
    }
    case State::ModEntry: {
        SoundParams& sound = *program.sounds.at(std::size_t(e.sounds.anchor()));
        e.add(std::make_unique<CopyModEntry>(e, state, sound, sound.entries.at(std::size_t(e.entries.anchor()))));
        break;
    }
    case State::Arpeggiator:
        // The arpeggiator is saved from the slot, not from its program, so the selections play no
        // part.
        e.add(std::make_unique<CopyArp>(e, *e.slot()));
        break;
    default:
        break;
    }
}

void wave_side(SlotEditor& e, State state) {
    switch (state) {
    case State::WaveData:
        e.add(std::make_unique<WaveDataSnapshot>(e, items_at(e.waves, e.bank().waves)));
        break;
    case State::WaveInfo:
        e.add(std::make_unique<WaveInfoSnapshot>(e, items_at(e.waves, e.bank().waves)));
        break;
    case State::Wave:
        e.add(std::make_unique<WaveSnapshot>(e, items_at(e.waves, e.bank().waves)));
        break;
    case State::Loop:
        e.add(std::make_unique<LoopSnapshot>(e, e.wave(), positions_of(e.loops)));
        break;
    default:
        break;
    }
}

void mapping_side(SlotEditor& e, State state) {
    switch (state) {
    case State::Region:
        e.add(std::make_unique<RegionSnapshot>(e, items_at(e.regions, e.group()->regions)));
        break;
    case State::Matrix:
        e.add(std::make_unique<MatrixSnapshot>(e, e.bank().matrices.at(std::size_t(e.matrices.anchor()))));
        break;
    case State::MatrixCell: {
        std::vector<Cell> cells;
        // Only positions are gathered; CellSnapshot sorts them and looks each mapping up in the
        // matrix.
        for (const auto& [position, mapping] : e.cells.indexed()) cells.push_back(position);
        e.add(std::make_unique<CellSnapshot>(e, e.matrix(), std::move(cells)));
        break;
    }
    default:
        break;
    }
}

void automation(Editor& e, State) { e.add(std::make_unique<CopyMappings>(e)); }
// With no effect selected there is nothing an effect edit can change; an
// anchor past the six effects still fails.
void effects(Editor& e, State) {
    if (e.fx().empty()) return;
    e.add(std::make_unique<CopyEffectParams>(e));
}

} // namespace

// A new state needs an entry in these lists and a case in the function it names. With the entry
// alone, the function's default branch adds no snapshot.
void install_snapshots() {
    for (State s : {State::KeySwitch, State::Sound, State::ModMatrix, State::ModEntry, State::Arpeggiator})
        register_snapshots(s, SlotSnapshots(&sound_side));
    for (State s : {State::WaveData, State::WaveInfo, State::Wave, State::Loop})
        register_snapshots(s, SlotSnapshots(&wave_side));
    for (State s : {State::Region, State::Matrix, State::MatrixCell})
        register_snapshots(s, SlotSnapshots(&mapping_side));
    // These two take a plain Editor and use no slot selection, so they are registered as
    // BankSnapshots.
    register_snapshots(State::Automation, BankSnapshots(&automation));
    register_snapshots(State::Effects, BankSnapshots(&effects));
}

} // namespace QX::Ui
