#pragma once
// The slot editor's commands over the anchor group's regions: new, added,
// duplicated and deleted regions, and the selected regions lined up,
// spread side by side or stripped of their crossfades. One undoable
// transaction each. Main thread only.
#include "editor/core/sloteditor.h"

#include <string_view>

namespace QX::Ui {

// Makes a program, a sound and a group where the slot lacks them, so that
// regions have somewhere to go. Opens no edit of its own.
void ensureValidGroupAndSounds(SlotEditor& editor, std::string_view name = {});
// A full-range region in the anchor group, selected alone.
void newRegion(SlotEditor& editor, std::string_view name = {});
// Appends the region to the anchor group inside an edit of the given state.
// Without an anchor group nothing is added: the shared empty group must
// stay empty.
void addRegion(SlotEditor& editor, RegionRef region, Editor::State state, bool select);
void deleteRegion(SlotEditor& editor);
void duplicateRegion(SlotEditor& editor);

// One bound of every selected region (and its fade) set to the outermost
// value among them.
void alignRegionLeft(SlotEditor& editor);
void alignRegionRight(SlotEditor& editor);
void alignRegionTop(SlotEditor& editor);
void alignRegionBottom(SlotEditor& editor);
// The selected regions side by side over their joint key (velocity) range.
void distributeRegionKey(SlotEditor& editor);
void distributeRegionVel(SlotEditor& editor);
void resetRegionFade(SlotEditor& editor);

} // namespace QX::Ui
