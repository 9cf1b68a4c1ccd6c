#include "editor/commands/performancecommands.h"

#include "editor/core/editing.h"
#include "editor/core/programcopy.h"
#include "editor/core/replaceactions.h"
#include "editor/core/sloteditor.h"
#include "sampler/formats/parser.h"
#include "sampler/plugin.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

namespace QX::Ui {

namespace performancecommands_detail {

template <class R>
std::string unique_in(std::string const& base, std::vector<R> const& items) {
    return ZEZuvu::BuildName(base, items.begin(), items.end(), [](R const& item) -> std::string const& {
        return item->name;
    });
}

// Inside an edit of the performance list, whose snapshot of the active
// performance makes undo and redo switch back and forth.
void make_active(Editor& editor, PerformanceRef performance) { editor.parent().makeActive(std::move(performance)); }

} // namespace performancecommands_detail

using namespace performancecommands_detail;

void newPerformance(Editor& editor, std::string_view name) {
    if (!editor.canModifySets()) return;
    auto performance = KRLib::make_ref<Performance>();
    performance->name = std::string(name.empty() ? NewPerformanceName : name);
    addPerformance(editor, std::move(performance));
}

namespace {

// The lists of the items it plays that the bank does not list yet. Asked
// once the item's own edit has begun, which takes back a browsed program
// placed for its preview, and the waves that came with it.
template <class Item>
Editor::States lists_for(Bank const& bank, Item const* item) {
    Bank needs;
    needs.addAll(item);
    auto missing = [](auto const& wanted, auto const& listed) {
        return std::any_of(wanted.begin(), wanted.end(), [&listed](auto const& w) {
            return std::none_of(listed.begin(), listed.end(), [&w](auto const& l) { return l.get() == w.get(); });
        });
    };
    Editor::States states;
    if (missing(needs.waves, bank.waves)) states.insert(Editor::State::WaveList);
    if (missing(needs.matrices, bank.matrices)) states.insert(Editor::State::MatrixList);
    if (missing(needs.programs, bank.programs) && !std::is_same_v<Item, Program>)
        states.insert(Editor::State::ProgramList);
    return states;
}

} // namespace

// What the performance plays comes into the lists with it, as a program's
// does (addProgram below).
void addPerformance(Editor& editor, PerformanceRef performance) {
    if (!performance || !performance->active()) return;
    Bank& bank = editor.bank();
    performance->name = unique_in(performance->name, bank.performances);
    performance->touch();
    Editing edit(editor, Editor::State::PerformanceList);
    std::optional<Editing> lists;
    if (Editor::States const more = lists_for(bank, performance.get()); !more.empty()) lists.emplace(editor, more);
    bank.addAll(performance.get());
    make_active(editor, std::move(performance));
}

void duplicatePerformance(Editor& editor, PerformanceRef const& performance) {
    if (!editor.canModifySets() || !performance || !performance->active()) return;
    auto copy = KRLib::make_ref<Performance>(performance->clone());
    unfiled(*copy);
    addPerformance(editor, std::move(copy));
}

void duplicatePerformance(Editor& editor) { duplicatePerformance(editor, editor.bank().current); }

void deletePerformance(Editor& editor, PerformanceRef const& performance) {
    if (!editor.canModifySets() || !performance || !performance->active()) return;
    // The argument may be the bank's own reference to the active one.
    const PerformanceRef going = performance;
    Bank& bank = editor.bank();
    Editing edit(editor, Editor::State::PerformanceList);
    auto& list = bank.performances;
    auto next = replacement_iterator(list.begin(), list.end(), going);
    make_active(editor, next != list.end() ? *next : Performance::none());
    bank.remove(going);
}

void deletePerformance(Editor& editor) { deletePerformance(editor, editor.bank().current); }

void newProgram(Editor& editor, std::string_view name) {
    if (!editor.canModifySets()) return;
    auto program = KRLib::make_ref<Program>();
    program->name = std::string(name.empty() ? NewProgramName : name);
    addProgram(editor, std::move(program));
}

// What the program plays comes into the lists with it: a duplicate of a
// browsed program placed in the slot plays waves that the placement lists
// only until this edit takes it back.
void addProgram(Editor& editor, ProgramRef program) {
    if (!program || program.get() == Program::none().get()) return;
    Bank& bank = editor.bank();
    Editing edit(editor, Editor::State::ProgramList);
    std::optional<Editing> lists;
    if (Editor::States const more = lists_for(bank, program.get()); !more.empty()) lists.emplace(editor, more);
    program->name = unique_in(program->name, bank.programs);
    program->touch();
    bank.addAll(program.get());
}

void duplicateProgram(Editor& editor, ProgramRef const& program) {
    if (!editor.canModifySets() || !program || program.get() == Program::none().get()) return;
    addProgram(editor, duplicateOf(*program));
}

void ensureValidPerformance(Editor& editor) {
    if (!editor.bank().current->active()) newPerformance(editor);
}

void newSlot(Editor& editor, ProgramRef program) {
    if (!editor.canModifySets()) return;
    Bank const& bank = editor.bank();
    std::vector<ProgramSlotRef> const& slots = bank.current->slots;
    // After the last slot in list order, not after the highest channel.
    const ZEZuvu::Midi::Channel channel =
        slots.empty() ? 0 : ZEZuvu::Midi::Channel(std::min<int>(slots.back()->channel + 1, 15));
    if (!program) program = bank.programs.empty() ? Program::none() : bank.programs.front();
    addSlot(editor, KRLib::make_ref<ProgramSlot>(channel, std::move(program), 0));
}

void addSlot(Editor& editor, ProgramSlotRef slot) {
    if (!slot || !slot->active()) return;
    Editing structure(editor, Editor::State::Structure);
    ensureValidPerformance(editor);
    Performance& performance = editor.performance();
    if (!performance.active()) return;
    Parser::next_color(*slot, performance.slots);
    Editing edit(editor, Editor::State::SlotList);
    {
        std::lock_guard lock(editor.plugin().processLock);
        performance.slots.push_back(slot);
    }
    editor.ss().reset(performance.slots, slot);
}

void deleteSlot(Editor& editor) {
    if (!editor.canModifySets() || editor.ss().empty()) return;
    Editing edit(editor, Editor::State::SlotList);
    std::lock_guard lock(editor.plugin().processLock);
    editor.ss().delete_selected();
}

void duplicateSlot(Editor& editor) {
    if (!editor.canModifySets()) return;
    SlotEditor const* active = editor.slotEditor();
    if (!active || !active->slot() || !active->slot()->active()) return;
    // The slot with its own program, not a browsed one placed there for its
    // preview: the list's edit takes the placement back as it begins, and a
    // copy made before would play a program the bank does not list.
    Editing structure(editor, Editor::State::Structure);
    Editing list(editor, Editor::State::SlotList);
    auto copy = KRLib::make_ref<ProgramSlot>(*active->slot());
    // A slot of its own: automation and MIDI learn find slots by identity,
    // and a shared one would drive the original from the copy's controls.
    copy->uuid = KRLib::UUID();
    addSlot(editor, copy);
}

} // namespace QX::Ui
