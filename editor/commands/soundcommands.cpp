/*
 * Adds and removes a program's sound sets and keeps its groups pointing at one. Creating and
 * duplicating both end in addSound, which settles the name, stores the set and hands it to the
 * selected groups. Deleting works the other way: it picks a replacement, moves the affected groups
 * to it and then drops the selected sets. Group references and the set list change under the
 * process lock.
 */
#include "editor/commands/soundcommands.h"

#include "editor/commands/programcommands.h"
#include "editor/core/editing.h"
#include "editor/core/undoactions.h"
#include "sampler/quillo.h"

#include <algorithm>
#include <mutex>

namespace QX::Ui {

using State = Editor::State;

void newSound(SlotEditor& editor, std::string_view name) {
    if (!editor.canModifySets()) return;
    // The step is the command's, whichever snapshot comes first in it.
    Editing structure(editor, State::Structure, "New Sound");
    // addSound does nothing on an inactive program, so one has to exist by then.
    if (!editor.program().active()) newProgram(editor, name);
    auto sound = KRLib::make_ref<QX::SoundParams>(std::string());
    sound->name = "New Sound";
    addSound(editor, std::move(sound));
}

void addSound(SlotEditor& editor, SoundParamsRef sound) {
    QX::Program& program = editor.program();
    // The shared empty program and set stay as they are.
    if (!program.active() || !sound) return;
    // Worked out before the set joins the list, so that it does not clash with its own name.
    std::string const name =
        unique_name(sound->name, program.sounds, [](SoundParamsRef const& s) { return s->name; });
    std::vector<GroupRef> const groups = selected_items(editor.groups);
    Editing edit(editor, Editor::States{State::SoundList, State::Group});
    sound->name = name;
    sound->touch();
    {
        // Voices read a group's set through its reference.
        std::lock_guard lock(editor.plugin().processLock);
        program.sounds.push_back(sound);
        for (GroupRef const& g : groups) g->soundParams = sound;
    }
    editor.sounds.reset(program.sounds);
    editor.sounds.insert(sound, true);
}

void deleteSound(SlotEditor& editor) {
    if (!editor.canModifySets() || editor.sounds.empty()) return;
    QX::Program& program = editor.program();
    SoundParamsRef const anchor = editor.sound();
    // Looked up while the anchor still has its place in the list; without a neighbour the groups
    // fall back to the shared empty set.
    auto it = replacement_iterator(program.sounds.begin(), program.sounds.end(), anchor);
    SoundParamsRef const replacement = it == program.sounds.end() ? QX::SoundParams::none() : *it;
    std::vector<SoundParamsRef> const going = selected_items(editor.sounds);
    std::vector<GroupRef> users;
    for (GroupRef const& g : program.groups)
        if (std::any_of(going.begin(), going.end(), [&](SoundParamsRef const& s) { return s.get() == g->soundParams.get(); }))
            users.push_back(g);
    Editing edit(editor, State::SoundList);
    // Groups using a deleted set need not be selected, so the snapshot gets them as an explicit
    // list, before they are repointed.
    editor.add(std::make_unique<CopyItems<QX::GroupParams, GroupRef>>(editor, State::Group, users));
    // One hold covers repointing and deletion. It ends before the edit closes, as pruning the
    // automation snapshot takes this lock itself.
    std::lock_guard lock(editor.plugin().processLock);
    for (GroupRef const& g : users) {
        g->soundParams = replacement;
        g->touch();
    }
    editor.sounds.delete_selected();
}

void duplicateSound(SlotEditor& editor) {
    Editing structure(editor, State::Structure, "Duplicate Sound");
    auto copy = KRLib::make_ref<QX::SoundParams>(*editor.sound());
    // Automation mappings find a set by its id: the copy is a set of its own.
    copy->uuid = KRLib::UUID();
    // The copy still bears its source's name here; addSound makes it unique.
    addSound(editor, std::move(copy));
}

} // namespace QX::Ui
