#pragma once
// A region map over the first slot of the editor rig, in a window of the
// built-in look: the first group coloured red with three regions (one with
// key fades, one plain, one selected), 4 pixels per key and 3 per velocity
// step, so that a range one key or one step off moves an edge past the
// pixels the tests look at.
#include "editor/mapping/mapview.h"

#include "editor/core/sloteditor.h"
#include "sampler/group.h"
#include "sampler/program.h"
#include "sampler/region.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/widgetwindow.h"

namespace mapfixture {

using KRUi::Color;
using KRUi::Point;
using KRUi::Rect;
using QX::Ui::RegionEditor;
using ZEZuvu::Midi::Bounds;

constexpr double Width = 12 + 128 * 4;
constexpr double Height = 12 + 127 * 3 + 36 + 3;

struct MapSetup {
    editorfixture::EditorRig rig;
    QX::Ui::SlotEditor slot{rig.editor(), rig.bank().current->slots.front()};
    WidgetWindow win{Point(Width, Height)};
    RegionEditor::MapView* view = nullptr;
    QX::GroupRef group;
    QX::RegionRef faded, plain, chosen;

    MapSetup() {
        group = slot.program().groups.front();
        group->color = Color(200, 40, 40);
        auto const& regions = group->regions;
        faded = regions[0];
        plain = regions[1];
        faded->bounds = faded->fade = Bounds{10, 20, 29, 90};
        faded->fade.lowKey = 16;
        faded->fade.highKey = 23;
        plain->bounds = plain->fade = Bounds{60, 40, 80, 127};
        chosen = KRLib::make_ref<QX::Region>(*plain);
        chosen->bounds = chosen->fade = Bounds{90, 10, 110, 60};
        group->regions.push_back(chosen);
        slot.groups.insert(group, true);
        slot.regions.reset(group->regions);
        slot.regions.insert(chosen, true);
        view = &win.put(KRLib::make_ref<RegionEditor::MapView>(slot), Rect(0, 0, Width, Height));
        view->grid = false;
        win.open();
    }
};

} // namespace mapfixture
