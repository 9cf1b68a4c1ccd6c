// The region map on a private X display, used by the person at it through
// the X server alone (xdotool): a region held and dragged across the map
// moves with the pointer, Escape before the release puts it back where it
// was, and the release afterwards changes nothing, leaving nothing to undo.
// Skipped without Xvfb or xdotool.
#include "editor/editorview.h"
#include "editor/mapping/mapview.h"
#include "editor/slots/regionpanel.h"
#include "editor/slots/slotpanel.h"
#include "editor/window/mainwindow.h"
#include "sampler/region.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/widgetwindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

// Xlib's macros come after every other header.
#include "tests/editor/window/editorx11fixture.h"

#if __has_include(<X11/Xlib.h>)

namespace {

using View = QX::Ui::SlotPanel::SlotView;
using Map = QX::Ui::RegionEditor::MapView;
using ZEZuvu::Midi::Bounds;

View* firstView(KRUi::Component& c) {
    if (auto* v = dynamic_cast<View*>(&c); v && v->visible()) return v;
    for (auto const& child : c.children())
        if (View* v = firstView(*child)) return v;
    return nullptr;
}

class MapOnX11 : public editorx11fixture::EditorOnX11 {};

} // namespace

TEST_F(MapOnX11, EscapeWhileARegionIsDraggedPutsItBackAndLeavesNothingToUndo) {
    View* view = firstView(frame());
    ASSERT_NE(view, nullptr) << "the window shows no slot";
    if (!view->pane(2).visible()) act([&](qxtest::XUser& u) { click(u, view->foldButton(2)); });
    ASSERT_TRUE(view->pane(2).visible()) << "the regions did not open";
    auto* map = dynamic_cast<Map*>(dynamic_cast<QX::Ui::RegionPanel&>(view->pane(2)).map().component());
    ASSERT_NE(map, nullptr);
    view->groups.insert_at(0, true);
    ASSERT_FALSE(view->group()->regions.empty());
    QX::RegionRef const region = view->group()->regions.front();
    // Narrow, so that a drag to the right has room to move it.
    Bounds const start{40, 0, 60, 127};
    region->bounds = region->fade = start;
    map->invalid();
    win.run();
    std::size_t const steps = ui.queue().size();
    KRUi::Point const grip = map->localToFrame(map->bounds(start).center());
    int const x = int(grip.x), y = int(grip.y);

    // What the window's loop sees as the person goes: the region moved,
    // then back where it started.
    std::atomic<bool> moved = false, back = false;
    auto const watch = [&] {
        bool const there = region->bounds == start;
        if (!there) moved = true;
        if (moved && there) back = true;
    };
    bool sawMove = false, sawBack = false;
    act(
        [&](qxtest::XUser& u) {
            auto to = [&](int px) { u.move(px, y, {}, windowX); };
            to(x);
            u.xdotool({"mousedown", "1"});
            for (int step = 1; step <= 4; ++step) to(x + 12 * step);
            sawMove = qxtest::waitFor([&] { return moved.load(); });
            u.xdotool({"key", "Escape"});
            sawBack = qxtest::waitFor([&] { return back.load(); });
            to(x + 70);
            u.xdotool({"mouseup", "1"});
        },
        watch);
    EXPECT_TRUE(sawMove) << "the drag did not move the region";
    EXPECT_TRUE(sawBack) << "Escape did not put the region back";
    EXPECT_EQ(region->bounds, start) << "the release moved it after all";
    EXPECT_EQ(region->fade, start);
    EXPECT_EQ(ui.queue().size(), steps) << "the taken-back drag left an undo step";
    win.shot("editor-x11-map-escaped");
}

#endif
