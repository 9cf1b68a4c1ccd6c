#include "editor/commands/programdeletion.h"

#include "editor/commands/performancecommands.h"
#include "editor/core/editing.h"
#include "editor/core/replaceactions.h"
#include "editor/core/undoactions.h"
#include "editor/transfer/preview.h"
#include "sampler/bank.h"
#include "sampler/plugin.h"
#include "sampler/settings.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace QX::Ui {

namespace programdeletion_detail {

// Every slot of every performance, in performance and then slot order,
// that plays the program.
std::vector<ProgramSlotRef> slots_playing(Bank const& bank, Program const* program) {
    std::vector<ProgramSlotRef> found;
    for (PerformanceRef const& performance : bank.performances)
        for (ProgramSlotRef const& slot : performance->slots)
            if (slot->program.get() == program) found.push_back(slot);
    return found;
}

} // namespace programdeletion_detail

using namespace programdeletion_detail;

void deleteProgram(Editor& editor, ProgramRef const& program) {
    if (!editor.canModifySets() || !program || program.get() == Program::none().get()) return;
    // The argument may be the bank's own reference to it.
    const ProgramRef going = program;
    Bank& bank = editor.bank();
    // A browsed program placed in a slot for its audition is listed only
    // while it plays there. The deletion takes it back first: the slots'
    // snapshot would otherwise record the placed program, and the
    // neighbour chosen for them could be it, both gone from the bank once
    // the audition ends. Deleting the audition itself only ends it.
    if (editor.hasPreview()) editor.preview().withdraw();
    if (std::find(bank.programs.begin(), bank.programs.end(), going) == bank.programs.end()) return;
    Editing structure(editor, Editor::State::Structure);

    auto next = replacement_iterator(bank.programs.begin(), bank.programs.end(), going);
    ProgramRef replacement = next == bank.programs.end() ? Program::none() : *next;
    if (!replacement->active() && bool(editor.settings().autoCreateSoundItems)) {
        newProgram(editor);
        if (!bank.programs.empty()) replacement = bank.programs.back();
    }

    const std::vector<ProgramSlotRef> affected = slots_playing(bank, going.get());
    editor.add(std::make_unique<CopyItems<ProgramSlot, ProgramSlotRef>>(editor, Editor::State::Slot, affected));

    Editing list(editor, Editor::State::ProgramList);
    bank.remove(going);
    if (replacement->active()) bank.add(replacement);
    std::lock_guard lock(editor.plugin().processLock);
    for (ProgramSlotRef const& slot : affected) {
        slot->program = replacement;
        slot->touch();
    }
}

} // namespace QX::Ui
