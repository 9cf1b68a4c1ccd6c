#pragma once
// The bank-level commands that create, add, duplicate and delete the
// bank's performances and programs and the program slots of the active
// performance. Each is one undoable transaction: it opens the editor
// states of the lists it changes, so the editor core snapshots them first.
// Commands that create, duplicate or delete do nothing while the editor
// refuses changes of its lists (an undo is being applied, or an item edit
// is open); the add commands are also used inside other commands and do
// not ask. Main thread only.
#include "editor/core/editor.h"
#include "editor/core/programcopy.h"
#include "sampler/performance.h"
#include "sampler/program.h"
#include "sampler/programslot.h"

#include <string_view>

namespace QX::Ui {

inline constexpr std::string_view NewPerformanceName = "New Performance";
inline constexpr std::string_view NewProgramName = "New Program";

// An empty name gives "New Performance"; the new one becomes active.
void newPerformance(Editor& editor, std::string_view name = {});
// Gives it a name no other performance has and makes it the active one.
void addPerformance(Editor& editor, PerformanceRef performance);
void duplicatePerformance(Editor& editor, PerformanceRef const& performance);
void duplicatePerformance(Editor& editor);
// Its neighbour (the one before it, else the one after) becomes active.
void deletePerformance(Editor& editor, PerformanceRef const& performance);
void deletePerformance(Editor& editor);

// An empty name gives "New Program"; no slot plays it yet.
void newProgram(Editor& editor, std::string_view name = {});
void addProgram(Editor& editor, ProgramRef program);
void duplicateProgram(Editor& editor, ProgramRef const& program);
// Creates "New Performance" when the bank has no active one.
void ensureValidPerformance(Editor& editor);

// A slot on the channel after the last slot's (at most 16) playing the
// program, or the bank's first program when none is given.
void newSlot(Editor& editor, ProgramRef program = {});
// Appends the slot to the active performance, with the next colour, and
// selects it.
void addSlot(Editor& editor, ProgramSlotRef slot);
// Deletes the selected slot; the one now at its place is selected.
void deleteSlot(Editor& editor);
// Appends a copy of the active slot editor's slot.
void duplicateSlot(Editor& editor);

} // namespace QX::Ui
