/*
 * Gives the slot its program and edits that program's groups. Commands that build or copy an item
 * finish in addProgram or addGroup, which do the naming, the insertion and the selection. Outer
 * edits enclose the nested ones so that a command made of several steps is undone as one. Changes
 * to the slot's program and to the group and region lists are made under the plug-in's process
 * lock, with the selection lists refreshed after the insertions.
 */
#include "editor/commands/programcommands.h"

#include "editor/commands/performancecommands.h"
#include "editor/commands/programdeletion.h"
#include "editor/commands/regioncommands.h"
#include "editor/core/editing.h"
#include "editor/core/undoactions.h"
#include "sampler/formats/parser.h"
#include "sampler/quillo.h"

#include <algorithm>
#include <mutex>

namespace QX::Ui {

using State = Editor::State;

namespace {

std::string or_default(std::string_view name, char const* fallback) {
    return name.empty() ? std::string(fallback) : std::string(name);
}

// A copy of every region of the list; the former objects stay as they are
// for the snapshots that hold them.
std::vector<RegionRef> copies(std::vector<RegionRef> const& regions) {
    std::vector<RegionRef> out;
    out.reserve(regions.size());
    for (RegionRef const& r : regions) out.push_back(KRLib::make_ref<QX::Region>(*r));
    return out;
}

// Moves a group setting into the regions of each selected group. change folds the group's value
// into a region copy, and neutral then clears it on the group. Whatever change reads, neutral must
// reset, or the setting would count twice.
template <class F, class N>
void bake(SlotEditor& editor, F change, N neutral) {
    if (!editor.canModifySets() || !editor.group()->active()) return;
    Editing edit(editor, Editor::States{State::RegionList, State::Group});
    std::lock_guard lock(editor.plugin().processLock);
    for (GroupRef const& g : selected_items(editor.groups)) {
        std::vector<RegionRef> next = copies(g->regions);
        for (RegionRef const& r : next) change(*g, *r);
        g->regions = std::move(next);
        // Comes after the loop over the regions, since change still reads the group's values for
        // every one of them.
        neutral(*g);
    }
}

// Clamps while the value is still an int: a shift of 130 becomes 127, where a direct cast to
// int8_t would wrap to -126.
template <class T>
T limited(int v, int lo, int hi) {
    return T(std::clamp(v, lo, hi));
}

} // namespace

void newProgram(SlotEditor& editor, std::string_view name) {
    if (!editor.canModifySets()) return;
    auto program = KRLib::make_ref<QX::Program>();
    program->name = or_default(name, "New Program");
    addProgram(editor, std::move(program));
}

void addProgram(SlotEditor& editor, ProgramRef program) {
    Editing structure(editor, State::Structure);
    // The cast selects the overload that lists the program in the bank. Without it the call would
    // resolve to this function again and recurse without end.
    QX::Ui::addProgram(static_cast<Editor&>(editor), program);
    Editing slot(editor, State::Slot);
    {
        std::lock_guard lock(editor.plugin().processLock);
        editor.slot()->program = program;
    }
    editor.programs.reset(editor.bank().programs, program);
    editor.programs.insert(program, true);
}

void duplicateProgram(SlotEditor& editor) {
    if (!editor.canModifySets()) return;
    QX::Program const& source = editor.program();
    if (!source.active()) return;
    addProgram(editor, duplicateOf(source));
}

void deleteProgram(SlotEditor& editor) {
    if (!editor.canModifySets()) return;
    // The slot's own program, not a browsed one placed there for its
    // preview: the list's edit takes the placement back as it begins, and
    // a step that recorded the slot with the placed program would give it
    // back one the bank does not list.
    Editing structure(editor, State::Structure);
    Editing list(editor, State::ProgramList);
    ProgramRef const program = editor.slot()->program;
    if (!program || !program->active()) return;
    QX::Ui::deleteProgram(static_cast<Editor&>(editor), program);
}

void newGroup(SlotEditor& editor, std::string_view name) {
    if (!editor.canModifySets()) return;
    Editing structure(editor, State::Structure);
    if (!editor.program().active()) newProgram(editor, name);
    // Fetched only now, because newProgram above may have given the slot a different program.
    QX::Program& program = editor.program();
    auto group = KRLib::make_ref<QX::Group>(or_default(name, "New Group"));
    group->name = or_default(name, "New Group");
    if (!program.sounds.empty()) group->soundParams = program.sounds.back();
    // Collected before deleteRegion removes the selected regions from their groups; these
    // references keep them alive until the new group takes them over.
    std::vector<RegionRef> taken = selected_items(editor.regions);
    if (!taken.empty()) {
        deleteRegion(editor);
        group->regions = std::move(taken);
    }
    addGroup(editor, std::move(group), State::GroupList, true);
}

void addGroup(SlotEditor& editor, GroupRef group, Editor::State state, bool select) {
    QX::Program& program = editor.program();
    // The name and colour are worked out while the group is still outside the list, so it is not
    // compared with itself.
    std::string const name = unique_name(group->name, program.groups, [](GroupRef const& g) { return g->name; });
    QX::Parser::next_color(*group, program.groups);
    Editing edit(editor, state);
    group->name = name;
    group->touch();
    {
        std::lock_guard lock(editor.plugin().processLock);
        program.groups.push_back(group);
    }
    editor.groups.reset(program.groups);
    editor.groups.insert(group, select);
}

void deleteGroup(SlotEditor& editor) {
    if (!editor.canModifySets() || editor.groups.empty()) return;
    Editing edit(editor, State::GroupList);
    std::lock_guard lock(editor.plugin().processLock);
    editor.groups.delete_selected();
}

void duplicateGroup(SlotEditor& editor) {
    if (!editor.canModifySets() || !editor.group()->active()) return;
    Editing edit(editor, State::GroupList);
    bool first = true;
    for (GroupRef const& g : selected_items(editor.groups)) {
        // The enclosing edit already covers the group list, so the nested one opens only
        // Structure. Only the first copy is inserted with select set.
        addGroup(editor, KRLib::make_ref<QX::Group>(g->clone()), State::Structure, first);
        first = false;
    }
}

void mergeGroups(SlotEditor& editor) {
    if (!editor.canModifySets() || !editor.group()->active()) return;
    Editing edit(editor, Editor::States{State::RegionList, State::GroupList});
    std::lock_guard lock(editor.plugin().processLock);
    // A reference of its own, since the selection is about to change and the anchor must survive
    // that.
    GroupRef target = editor.group();
    for (GroupRef const& g : selected_items(editor.groups))
        if (g.get() != target.get()) target->regions.insert(target->regions.end(), g->regions.begin(), g->regions.end());
    // Taking the anchor out of the selection leaves only the emptied-out donors for
    // delete_selected. When the anchor was the sole selected group, nothing remains and no
    // deletion runs.
    editor.groups.erase(target);
    if (!editor.groups.empty()) editor.groups.delete_selected();
    editor.groups.reset(editor.program().groups);
    editor.groups.insert(target, true);
}

void bakePitch(SlotEditor& editor) {
    bake(
        editor,
        [](QX::Group& g, QX::Region& r) {
            // The note keeps its pitch: cents past a region's +-50 move a
            // semitone into the shift while the shift has room for it.
            int shift = int(r.shift) + int(g.coarse), tune = int(r.tune) + int(g.fine);
            // Shift 2 and tune 40 in a group with coarse 1 and fine 30 add up to shift 3, tune 70,
            // which becomes shift 4, tune -30. At shift 127 there is no carry, and tune 70 is
            // clamped to 50.
            if (tune > 50 && shift < 127) {
                tune -= 100;
                ++shift;
            } else if (tune < -50 && shift > -127) {
                tune += 100;
                --shift;
            }
            r.shift = limited<std::int8_t>(shift, -127, 127);
            r.tune = limited<std::int8_t>(tune, -50, 50);
        },
        [](QX::Group& g) { g.coarse = g.fine = 0; });
}

void bakeVolumePan(SlotEditor& editor) {
    bake(
        editor,
        [](QX::Group& g, QX::Region& r) {
            // The level is a factor and multiplies, while pan is an offset and adds: pan 0.75 in a
            // group at 0.5 gives 1.25, held at 1.
            r.attenuation = std::clamp(r.attenuation * g.volume, 0.0f, 64.0f);
            r.pan = std::clamp(r.pan + g.pan, -1.0f, 1.0f);
        },
        [](QX::Group& g) {
            g.volume = 1.0f;
            g.pan = 0.0f;
        });
}

} // namespace QX::Ui
