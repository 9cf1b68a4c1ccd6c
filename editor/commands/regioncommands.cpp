/*
 * Edits the regions of the anchor group, first making the program, sound and group a new region
 * needs. New and duplicated regions go through addRegion, which appends under the process lock and
 * rebuilds the editor's region selection from the group. Aligning and distributing run through two
 * helpers that take the bound as a member pointer, so one body serves both keys and velocities.
 * Edits opened inside another, as in newRegion, belong to the outer undo step.
 */
#include "editor/commands/regioncommands.h"

#include "editor/commands/programcommands.h"
#include "editor/commands/soundcommands.h"
#include "editor/core/editing.h"
#include "sampler/quillo.h"

#include <algorithm>
#include <mutex>

namespace QX::Ui {

using State = Editor::State;
using Bounds = ZEZuvu::Midi::Bounds;

namespace {

// Clamps before narrowing: a computed 128 would not fit the signed byte.
std::int8_t key_value(int v) { return std::int8_t(std::clamp(v, 0, 127)); }

// Sets one bound of every selected region, and its fade, to the extreme
// value among them (the anchor's value first).
template <class Pick>
void align(SlotEditor& editor, std::int8_t Bounds::*bound, Pick better) {
    if (editor.regions.empty()) return;
    std::vector<RegionRef> const regions = selected_items(editor.regions);
    Editing edit(editor, State::Region);
    int edge = editor.region()->bounds.*bound;
    for (RegionRef const& r : regions)
        if (better(int(r->bounds.*bound), edge)) edge = r->bounds.*bound;
    // A negative extreme is written as 0: low bounds of -1 and 40 both become 0.
    edge = std::max(edge, 0);
    for (RegionRef const& r : regions) {
        r->bounds.*bound = std::int8_t(edge);
        r->fade.*bound = std::int8_t(edge);
    }
}

void distribute(SlotEditor& editor, std::int8_t Bounds::*low, std::int8_t Bounds::*high) {
    // Also keeps the division by the number of regions below from dividing by zero.
    if (editor.regions.empty()) return;
    std::vector<RegionRef> regions = selected_items(editor.regions);
    Editing edit(editor, State::Region);
    int lo = 127, hi = 0;
    for (RegionRef const& r : regions) {
        lo = std::min(lo, int(r->bounds.*low));
        hi = std::max(hi, int(r->bounds.*high));
    }
    // Sorting by the old bounds keeps the regions in their present order along the axis, and it
    // has to finish before the loop below overwrites those bounds. Regions with equal bounds stay
    // in selection order.
    std::stable_sort(regions.begin(), regions.end(), [&](RegionRef const& a, RegionRef const& b) {
        if (a->bounds.*low != b->bounds.*low) return a->bounds.*low < b->bounds.*low;
        return a->bounds.*high < b->bounds.*high;
    });
    // The distance from a region's low to its high bound, both inclusive, hence the extra 1 in
    // each step. Three regions over 36 to 71 give 35 / 3 = 11, so 36-47, 48-59 and 60-71. Over 0
    // to 127 they give 42, and the last one would end at 128 without the clamp.
    int const w = (hi - lo) / int(regions.size());
    int cur = lo;
    for (RegionRef const& r : regions) {
        r->bounds.*low = r->fade.*low = key_value(cur);
        r->bounds.*high = r->fade.*high = key_value(cur + w);
        cur += w + 1;
    }
}

} // namespace

// The program comes first because the sound and the group are stored in it; editor.program() is
// asked again for each check, as newProgram may have changed the answer.
void ensureValidGroupAndSounds(SlotEditor& editor, std::string_view name) {
    if (!editor.program().active()) newProgram(editor, name);
    if (editor.program().sounds.empty()) newSound(editor);
    if (editor.program().groups.empty()) newGroup(editor, name);
}

void newRegion(SlotEditor& editor, std::string_view name) {
    if (!editor.canModifySets()) return;
    Editing structure(editor, State::Structure);
    ensureValidGroupAndSounds(editor, name);
    auto region = KRLib::make_ref<QX::Region>();
    addRegion(editor, region, State::RegionList, true);
    editor.regions.insert(region, true);
}

void addRegion(SlotEditor& editor, RegionRef region, Editor::State state, bool select) {
    GroupRef const group = editor.group();
    if (!group->active()) return;
    Editing edit(editor, state);
    // Appending may move the vector's storage. Declared after the edit, the guard is released
    // before the edit closes.
    std::lock_guard lock(editor.plugin().processLock);
    group->regions.push_back(region);
    editor.regions.reset(group->regions);
    editor.regions.insert(region, select);
}

void deleteRegion(SlotEditor& editor) {
    Editing edit(editor, State::RegionList);
    if (editor.regions.empty()) return;
    std::lock_guard lock(editor.plugin().processLock);
    editor.regions.delete_selected();
}

void duplicateRegion(SlotEditor& editor) {
    Editing edit(editor, State::RegionList);
    // Only the first copy is inserted with select set, replacing the originals in the selection;
    // the later ones must not push it out again.
    bool first = true;
    for (RegionRef const& r : selected_items(editor.regions)) {
        addRegion(editor, KRLib::make_ref<QX::Region>(*r), State::Structure, first);
        first = false;
    }
}

void alignRegionLeft(SlotEditor& editor) { align(editor, &Bounds::lowKey, std::less<int>()); }
void alignRegionRight(SlotEditor& editor) { align(editor, &Bounds::highKey, std::greater<int>()); }
void alignRegionTop(SlotEditor& editor) { align(editor, &Bounds::highVel, std::greater<int>()); }
void alignRegionBottom(SlotEditor& editor) { align(editor, &Bounds::lowVel, std::less<int>()); }

void distributeRegionKey(SlotEditor& editor) { distribute(editor, &Bounds::lowKey, &Bounds::highKey); }
void distributeRegionVel(SlotEditor& editor) { distribute(editor, &Bounds::lowVel, &Bounds::highVel); }

void resetRegionFade(SlotEditor& editor) {
    if (editor.regions.empty()) return;
    std::vector<RegionRef> const regions = selected_items(editor.regions);
    Editing edit(editor, State::Region);
    // With the same limits as the bounds, a fade has no span left to act over.
    for (RegionRef const& r : regions) r->fade = r->bounds;
}

} // namespace QX::Ui
