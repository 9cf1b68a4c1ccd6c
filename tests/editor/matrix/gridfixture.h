#pragma once
// The wave matrix grid of the matrix rig in its zooming pane, in a window
// of the built-in look: points of the window at axis values, the grid's
// colours, and presses, drags and keys as the user makes them.
#include "editor/matrix/matrixview.h"
#include "editor/ui.h"
#include "editor/matrix/matrixviewimpl.h"
#include "tests/editor/matrix/matrixfixture.h"
#include "ui/idletask.h"

#include <algorithm>
#include <cmath>

namespace gridfixture {

using namespace matrixfixture;
using Grid = QX::Ui::MatrixView::Impl;

inline constexpr NSUInteger Shift = NSEventModifierFlagShift;
inline constexpr NSUInteger Command = NSEventModifierFlagCommand;
inline constexpr NSUInteger Option = NSEventModifierFlagOption;

// The built-in colours of the cells, by state.
inline constexpr Rgba CellNormal{0, 191, 255, 255};  // DeepSkyBlue
inline constexpr Rgba CellOver{135, 206, 235, 255};  // SkyBlue
inline constexpr Rgba CellActive{135, 206, 250, 255}; // LightSkyBlue

struct GridSetup : MatrixRig {
    WidgetWindow win;
    QX::Ui::MatrixView* pane = nullptr;
    Grid* grid = nullptr;

    // With the preview, the grid shows and ends the editor's preview placing.
    // Without `open` the caller adds more to the window and opens it.
    explicit GridSetup(Point size = Point(420, 300), bool preview = false, bool open = true) : win(size) {
        QX::Ui::Preview* shown = preview ? &rig.editor().preview() : nullptr;
        Point const paneSize(std::min(size.x, 420.0), size.y);
        pane = &win.put(KRLib::make_ref<QX::Ui::MatrixView>(slot, shown), Rect(Point(), open ? size : paneSize));
        grid = &pane->grid();
        if (!open) return;
        win.open();
        tick();
    }

    // Idle ticks of the toolkit and of the editor's polls.
    void tick() {
        win.run();
        KRUi::IdleUpdater::shared().tick();
        rig.editor().onIdle();
        win.run();
    }
    // The window point in the middle of the axis-value square (x, y); 255
    // stands beside (left of, below) the grid.
    Point at(int x, int y) const {
        Rect const g = grid->gridRect();
        double const sx = g.width() / 127, sy = g.height() / 127;
        // Upwards, value v covers the unit below v: 127 - v whole units
        // from the top.
        Point const local(x == Grid::Outside ? g.left - 3 : g.left + sx * (x + 0.5),
                          y == Grid::Outside ? g.bottom + 3 : g.bottom - sy * (y - 0.5));
        return grid->localToFrame(local + grid->area().topLeft());
    }
    // The window rectangle of a cell.
    Rect cell(int column, int row) const {
        Rect const r = grid->cellRect(column, row);
        Point const tl = grid->localToFrame(r.topLeft() + grid->area().topLeft());
        return Rect(tl, r.size());
    }
    void press(Point p, NSUInteger mods = 0, NSInteger clicks = 1) {
        win.press(p, mods, appkit::Driver::Left, clicks);
        win.run();
    }
    void release(Point p, NSUInteger mods = 0, NSInteger clicks = 1) {
        win.release(p, mods, appkit::Driver::Left, clicks);
        win.run();
    }
    void click(Point p, NSUInteger mods = 0) {
        press(p, mods);
        release(p, mods);
    }
    void drag(Point p, NSUInteger mods = 0) {
        win.drag(p, mods);
        win.run();
    }
    void arrow(char16_t key, unsigned short code, NSUInteger mods = 0) {
        win.key(key, code, mods);
        win.run();
    }
    // Modifier keys held from the next event on.
    void hold(NSUInteger mods) {
        win.driver.keyDown(win.window, u"", u"", 0, mods);
        win.driver.flush();
    }
};

// A pixel inside the marks a cell shows (what sounds, where a drop goes).
inline Rgba markOf(TestImage const& img, Rect const& r) { return img.at(int(r.left + 4.5), int(r.top + 4.5)); }

} // namespace gridfixture
