#pragma once
// A finished recording run becomes waves of the bank and, when the run was
// made with its layout option, regions of the slot's program: into the
// slot's active group while that group is empty, otherwise into a new
// group named after the first new wave, which takes the regions selected
// at that moment with it. The whole collection is one undo step.
//
// A take never waits on a view: the sampling editor collects its takes at
// its idle tick, and when it goes with takes still pending (its window
// closed, its slot view rebuilt) it hands them to the editor object, whose
// task list collects them at the next idle tick through the active slot
// editor of the slot, or a slot editor made for the collection. Only the
// instance's closing drops them. Main thread only.
#include "editor/core/sloteditor.h"
#include "sampler/recorder.h"

#include <vector>

namespace QX::Ui {

enum class TakeCollection {
    Collected, // the waves are in the bank (or there were none)
    Deferred,  // the editor may not change its lists now: nothing changed
};

TakeCollection collect_take(SlotEditor& editor, Sampler::Waves const& waves, bool layout);

// The waves of a finished result; a run whose worker failed is logged and
// gives none.
Sampler::Waves take_waves(Editor& editor, Sampler::Result& result);

// Keeps waves taken from results and results still to come, earlier ones
// first, for the slot until they are collected; `layout` is the option of
// the recorder that made them.
void keep_takes(SlotEditor& editor, Sampler::Waves waves, std::vector<Sampler::Result> results, bool layout);

} // namespace QX::Ui
