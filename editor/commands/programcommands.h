#pragma once
// The slot editor's commands that give its slot a program and edit the
// program's groups: new, added, duplicated and deleted programs and groups,
// merged groups, and group tuning or level moved down into the regions.
// Each command is one undoable transaction; commands that create, duplicate
// or delete items do nothing while the editor cannot change its lists.
// Main thread only.
#include "editor/core/sloteditor.h"

#include "editor/core/replaceactions.h"

#include <string>
#include <string_view>
#include <vector>

namespace QX::Ui {

// The selected items in ascending list order.
template <class S>
std::vector<typename S::value_type> selected_items(S const& selection) {
    std::vector<typename S::value_type> items;
    for (auto const& [position, item] : selection.indexed()) items.push_back(item);
    return items;
}

// The first name from the base on that no item of the list has.
template <class L, class Name>
std::string unique_name(std::string const& base, L const& list, Name name_of) {
    return ZEZuvu::BuildName(base, std::begin(list), std::end(list), name_of);
}

// A new empty program for the slot; an empty name gives "New Program".
void newProgram(SlotEditor& editor, std::string_view name = {});
// Adds the program to the bank under a unique name and makes it the slot's.
void addProgram(SlotEditor& editor, ProgramRef program);
// A copy of the slot's program becomes the slot's program.
void duplicateProgram(SlotEditor& editor);
// Takes the slot's program out of the bank; every slot that played it
// plays its neighbour in the bank's list instead.
void deleteProgram(SlotEditor& editor);

// A new group that takes over the selected regions; an empty name gives
// "New Group". Makes a program on the way when the slot has none.
void newGroup(SlotEditor& editor, std::string_view name = {});
// Adds a group made elsewhere inside an edit of the given state, named
// uniquely and coloured after the program's last group.
void addGroup(SlotEditor& editor, GroupRef group, Editor::State state, bool select);
void deleteGroup(SlotEditor& editor);
void duplicateGroup(SlotEditor& editor);
// The selected groups' regions move into the anchor group, which stays.
void mergeGroups(SlotEditor& editor);
// Group transposition and fine tune, and group volume and pan, move into
// the regions (as new region copies); the group values become neutral.
void bakePitch(SlotEditor& editor);
void bakeVolumePan(SlotEditor& editor);

} // namespace QX::Ui
