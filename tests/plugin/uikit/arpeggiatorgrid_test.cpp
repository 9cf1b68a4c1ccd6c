// The arpeggiator grid as a player uses it: steps made and removed by
// clicks, moved between octaves, shifted by semitones, stretched, their
// volume painted and the loop start moved, each gesture one edit bracket;
// and the picture it paints of the pattern and the play position.
#include "plugin/uikit/arpeggiatorgrid.h"
#include "tests/support/widgetwindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace KRUi;
using ZEZuvu::FX::Arpeggiator;
using ZEZuvu::Uix::_ArpDrag;
using ZEZuvu::Uix::ArpGrid;

namespace {

// A window with one grid in it, set 10 points in from each side. The grid edits params in place,
// so the tests set up steps there and read the outcome of a gesture from the same object.
struct GridSetup {
    WidgetWindow win{Point(420, 200)};
    Arpeggiator arp;
    Arpeggiator::Params params;
    ArpGrid* grid = nullptr;
    Rect area{10, 10, 410, 190};

    explicit GridSetup(int steps = 16) {
        params.size = static_cast<unsigned char>(steps);
        for (auto& s : params.steps) s.on = false;
        grid = &win.put(KRLib::make_ref<ArpGrid>(arp, params), area);
        win.open();
    }
    // The window point of the middle of a step's column in an octave row.
    Point cell(int step, int octave) const {
        // The grid rectangle is relative to the widget, hence the added corner of area. Octave 2
        // is the top row and -2 the fifth: octave 1 gives 2 - 1 + 0.5, one and a half rows down.
        Rect const& g = grid->grid();
        return area.topLeft() + Point(g.left + (step + 0.5) * grid->columnWidth(),
                                      g.top + (2 - octave + 0.5) * grid->rowHeight());
    }
    Point at(Point local) const { return area.topLeft() + local; }
    // Length counts quarters of a column, so the default 4 fills one column and 8 fills two.
    void on(int i, int octave = 0, int semi = 0, int length = 4, int volume = 100) {
        auto& s = params.steps[std::size_t(i)];
        s = Arpeggiator::Step{true, std::int8_t(octave), std::int8_t(semi), std::uint8_t(length), std::int8_t(volume)};
    }
    // Needs at least one point; a single one makes a plain click, since the drag loop then has
    // nothing to do. The modifiers are held from the press to the release.
    void gesture(std::vector<Point> const& points, NSUInteger mods = 0, appkit::Driver::Button b = appkit::Driver::Left) {
        win.move(points.front());
        win.press(points.front(), mods, b);
        for (std::size_t i = 1; i < points.size(); ++i) win.drag(points[i], mods);
        win.release(points.back(), mods, b);
        win.run();
    }
};

} // namespace

TEST(ArpGrid, LeftClickOnARestMakesAStepAtTheClickedOctave) {
    GridSetup s;
    EditLog log(*s.grid);
    std::vector<std::pair<int, _ArpDrag>> kinds;
    auto const reg = s.grid->addEditListener([&](ArpGrid::EditEvent& e) {
        if (e.code == Event::EditBegin) kinds.emplace_back(e.key.step, e.kind);
    });
    s.gesture({s.cell(3, 1)});
    auto const& st = s.params.steps[3];
    EXPECT_TRUE(st.on);
    EXPECT_EQ(st.octave, 1);
    // The toggle, then the placing at the clicked octave.
    EXPECT_EQ(log.take(), "BCEBCE");
    // Must be fatal: the next two lines index both entries.
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_EQ(kinds[0], std::make_pair(3, _ArpDrag::Toggle));
    EXPECT_EQ(kinds[1], std::make_pair(3, _ArpDrag::Octave));
    EXPECT_FALSE(s.grid->bracketOpen());
}

TEST(ArpGrid, RightClickRemovesAStepInOneBracket) {
    GridSetup s;
    s.on(5, -1);
    EditLog log(*s.grid);
    s.gesture({s.cell(5, -1)}, 0, appkit::Driver::Right);
    EXPECT_FALSE(s.params.steps[5].on);
    EXPECT_EQ(log.take(), "BCE");
    // A right press on a rest changes nothing and opens nothing.
    s.gesture({s.cell(6, 0), s.cell(6, 2)}, 0, appkit::Driver::Right);
    EXPECT_FALSE(s.params.steps[6].on);
    EXPECT_EQ(log.take(), "");
    EXPECT_FALSE(s.grid->bracketOpen());
}

// The length grip belongs to the left button: a right click anywhere on a
// block removes it, near its right end as well.
TEST(ArpGrid, RightClickNearABlocksRightEndRemovesItToo) {
    // The lengths give blocks from half a column to two columns wide, and the distances are points
    // inward from the right end, where a left press would take the length grip.
    struct Case {
        int length;
        double fromRight;
    } const cases[] = {{4, 2}, {4, 4.5}, {8, 1}, {2, 3}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << ", " << c.fromRight << " from the right end");
        GridSetup s;
        s.on(5, 1, 0, c.length);
        Rect const block = s.grid->bounds({5, 1}, 0);
        EditLog log(*s.grid);
        s.gesture({s.at(Point(block.right - c.fromRight, block.center().y))}, 0, appkit::Driver::Right);
        EXPECT_FALSE(s.params.steps[5].on);
        // Removal clears the on flag and keeps the length; a press mistaken for a grip drag would
        // show here.
        EXPECT_EQ(s.params.steps[5].length, c.length);
        EXPECT_EQ(log.take(), "BCE");
        EXPECT_FALSE(s.grid->bracketOpen());
    }
}

TEST(ArpGrid, DraggingAStepMovesItBetweenOctavesInOneBracket) {
    GridSetup s;
    s.on(2, 0);
    EditLog log(*s.grid);
    // The last point has the same x as the others: cell already includes the widget's left of 10,
    // which at adds again, so 10 is taken off first. Its y is the widget's top edge, where the
    // octave stays at 2, so the log has two changes for three drags.
    s.gesture({s.cell(2, 0), s.cell(2, 1), s.cell(2, 2), s.at(Point(s.cell(2, 2).x - 10, 0))});
    EXPECT_EQ(s.params.steps[2].octave, 2);
    EXPECT_EQ(log.take(), "BCCE");
    // One jump across four octaves is one change. The second drag ends at y 199, below the
    // widget's bottom of 190, and the octave holds at -2 without another change.
    s.gesture({s.cell(2, 2), s.cell(2, -2), Point(s.cell(2, 0).x, 199)});
    EXPECT_EQ(s.params.steps[2].octave, -2);
    EXPECT_EQ(log.take(), "BCE");
    // A press that leaves the step where it is sends nothing.
    s.gesture({s.cell(2, -2)});
    // A left click on an existing step does not switch it off, and no bracket opens without a
    // change.
    EXPECT_EQ(log.take(), "");
}

TEST(ArpGrid, DragsStopAtTheirLimits) {
    GridSetup s;
    double const top = s.area.top, bottom = s.area.bottom;
    {
        SCOPED_TRACE("volume above the grid");
        s.on(4, 0, 0, 4, 60);
        // With Option held the height of the pointer sets the volume. Five points above the widget
        // would exceed the range, so the value stops at 127.
        s.gesture({s.cell(4, 0), Point(s.cell(4, 0).x, top - 5)}, NSEventModifierFlagOption);
        EXPECT_EQ(s.params.steps[4].velocity, 127);
    }
    {
        SCOPED_TRACE("volume below the grid");
        s.gesture({s.cell(4, 0), Point(s.cell(4, 0).x, bottom + 5)}, NSEventModifierFlagOption);
        EXPECT_EQ(s.params.steps[4].velocity, 0);
    }
    {
        SCOPED_TRACE("semitones far up");
        s.on(7, 0);
        s.gesture({s.cell(7, 0), Point(s.cell(7, 0).x, top - 100)}, NSEventModifierFlagShift);
        EXPECT_EQ(s.params.steps[7].semi, 11);
    }
    {
        SCOPED_TRACE("semitones far down");
        // The step still stands at 11 from the block before, so this drag has to cross the whole
        // range to reach -11.
        s.gesture({s.cell(7, 0), Point(s.cell(7, 0).x, bottom + 300)}, NSEventModifierFlagShift);
        EXPECT_EQ(s.params.steps[7].semi, -11);
    }
    {
        SCOPED_TRACE("semitones by a row");
        s.on(8, 0);
        Point const p = s.cell(8, 0);
        s.gesture({p, Point(p.x, p.y - s.grid->rowHeight())}, NSEventModifierFlagShift);
        EXPECT_EQ(s.params.steps[8].semi, 11); // 22 a row, clamped
        s.on(9, 0);
        Point const q = s.cell(9, 0);
        // At 22 semitones a row this is 5.5 semitones of travel; the fraction is dropped, giving
        // 5.
        s.gesture({q, Point(q.x, q.y - s.grid->rowHeight() * 5.5 / 22)}, NSEventModifierFlagShift);
        EXPECT_EQ(s.params.steps[9].semi, 5);
    }
}

TEST(ArpGrid, LengthFollowsTheRightEdgeDownToOneQuarter) {
    GridSetup s;
    s.on(1, 0);
    Rect const block = s.grid->bounds({1, 0}, 0);
    Point const edge = s.at(Point(block.right - 2, block.center().y));
    double const col = s.grid->columnWidth();
    EditLog log(*s.grid);
    s.gesture({edge, Point(edge.x + col * 1.5, edge.y)});
    // The new length is the distance from the block's left edge to the pointer, in quarters of a
    // column, truncated. With a block and columns 20 wide: (20 - 2 + 30) / 20 * 4 = 9.6, so 9.
    EXPECT_EQ(s.params.steps[1].length, int(std::trunc((block.right - 2 + col * 1.5 - block.left) / col * 4)));
    EXPECT_EQ(log.take().front(), 'B');
    // The first drag moved the right edge, so the grip has to be located again.
    Rect const longer = s.grid->bounds({1, 0}, 0);
    Point const grip = s.at(Point(longer.right - 1, longer.center().y));
    // The pointer ends left of the whole widget, where the distance from the block's left edge is
    // negative; the length stops at 1 and does not reach zero.
    s.gesture({grip, Point(s.area.left - 20, grip.y)});
    EXPECT_EQ(s.params.steps[1].length, 1);
    std::string const events = log.take();
    EXPECT_EQ(events.front(), 'B');
    EXPECT_EQ(events.back(), 'E');
    EXPECT_EQ(std::count(events.begin(), events.end(), 'B'), 1);
}

// A block that runs past the last column shows only up to the grid's
// right edge: its length is grabbed there, where the user sees its end.
TEST(ArpGrid, ALengthRunningPastTheLastColumnIsGrabbedAtTheGridsEdge) {
    // Each block ends beyond column 16: 15 + 8/4 = 17, 14 + 16/4 = 18 and 15 + 128/4 = 47.
    struct Case {
        int step, length;
    } const cases[] = {{15, 8}, {14, 16}, {15, 128}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << ", length " << c.length);
        GridSetup s;
        s.on(c.step, 0, 0, c.length);
        Rect const& g = s.grid->grid();
        // A precondition of the case: the block's true end lies farther out than the grip reaches,
        // so the press below can grab the length only if the visible edge counts as the end.
        ASSERT_GT(s.grid->bounds({std::uint8_t(c.step), 0}, 0).right, g.right + ArpGrid::LengthGrip);
        double const col = s.grid->columnWidth();
        Point const edge = s.at(Point(g.right - 2, s.cell(c.step, 0).y - s.area.top));
        EditLog log(*s.grid);
        // The drag ends half a column right of the step's left edge, which is two quarters,
        // whatever the length was before.
        s.gesture({edge, Point(s.area.left + g.left + (c.step + 0.5) * col, edge.y)});
        EXPECT_EQ(s.params.steps[std::size_t(c.step)].length, 2);
        EXPECT_TRUE(s.params.steps[std::size_t(c.step)].on);
        EXPECT_EQ(s.params.steps[std::size_t(c.step)].octave, 0);
        std::string const events = log.take();
        EXPECT_EQ(std::count(events.begin(), events.end(), 'B'), 1) << events;
        EXPECT_EQ(events.back(), 'E');
    }
}

TEST(ArpGrid, AltDragPaintsSeveralStepsOneBracketEach) {
    GridSetup s;
    for (int i = 0; i < 4; ++i) s.on(i, 0, 0, 4, 10);
    EditLog log(*s.grid);
    // The middle of the grid's height stands for half of 127, about 63, far enough from the
    // starting 10 to show that a step was painted.
    double const y = s.area.top + s.grid->grid().top + s.grid->grid().height() / 2;
    s.gesture({Point(s.cell(0, 0).x, y), Point(s.cell(1, 0).x, y), Point(s.cell(2, 0).x, y), Point(s.cell(3, 0).x, y)},
              NSEventModifierFlagOption);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.params.steps[std::size_t(i)].velocity, 63, 1) << i;
    // The bracket of one step closes before that of the next opens, so the brackets never nest or
    // overlap within the gesture.
    EXPECT_EQ(log.take(), "BCEBCEBCEBCE");
}

TEST(ArpGrid, LoopMarkerDragsToTheColumnAtMostThirtyTwo) {
    GridSetup s(16);
    s.params.loop = 2;
    EditLog log(*s.grid);
    // The marker sits over the column of the loop step, so loop 2 is grabbed 2.5 columns from the
    // grid's left.
    Point const marker = s.at(Point(s.grid->grid().left + 2.5 * s.grid->columnWidth(), s.grid->loopArea().center().y));
    s.gesture({marker, Point(s.cell(9, 0).x, marker.y)});
    EXPECT_EQ(s.params.loop.value(), 9);
    EXPECT_EQ(log.take(), "BCE");
    // Beyond the last column the column number itself is stored.
    Point const m9 = Point(s.cell(9, 0).x, marker.y);
    // x 419 is the last point inside the window and 9 past the widget's right edge.
    s.gesture({m9, Point(419, marker.y)});
    Rect const& g = s.grid->grid();
    int const beyond = int(std::trunc(16 * (419 - s.area.left - g.left) / g.width()));
    EXPECT_EQ(s.params.loop.value(), std::min(beyond, 32));
    // Columns count from 0 to 15, so 16 or more proves the value was not held to the last column.
    EXPECT_GE(s.params.loop.value(), 16);
    // Command grabs the marker from anywhere in the strip.
    Point const far(s.cell(14, 0).x, marker.y);
    s.gesture({far, Point(s.cell(4, 0).x, marker.y)}, NSEventModifierFlagCommand);
    EXPECT_EQ(s.params.loop.value(), 4);
}

TEST(ArpGrid, ALongStepAddressesTheColumnsItCovers) {
    GridSetup s;
    s.on(2, 0, 0, 8);
    // Length 8 covers columns 2 and 3, so column 3 answers with step 2 and column 4 with itself.
    // The points lie in the row above the block: the column alone decides.
    EXPECT_EQ(s.grid->location(s.cell(3, 1) - s.area.topLeft()).step, 2);
    EXPECT_EQ(s.grid->location(s.cell(4, 1) - s.area.topLeft()).step, 4);
    s.gesture({s.cell(3, 0), s.cell(3, 1)});
    EXPECT_EQ(s.params.steps[2].octave, 1);
    EXPECT_FALSE(s.params.steps[3].on);
    // Beside the grid the nearest column is meant.
    EXPECT_EQ(s.grid->location(Point(-50, 80)).step, 0);
    EXPECT_EQ(s.grid->location(Point(5000, 80)).step, 15);
}

TEST(ArpGrid, ChangingTheStepCountRelaysOutBeforeTheNextPress) {
    GridSetup s(16);
    double const w16 = s.grid->columnWidth();
    // Nothing tells the grid about the new size; the press itself has to notice it before it looks
    // up the column.
    s.params.size = 8;
    // A press in the column that is step 5 of eight.
    Point const p = s.at(Point(s.grid->grid().left + 5.5 * w16 * 2, s.grid->grid().top + 2.5 * s.grid->rowHeight()));
    s.gesture({p});
    EXPECT_DOUBLE_EQ(s.grid->columnWidth(), w16 * 2);
    EXPECT_TRUE(s.params.steps[5].on);
    EXPECT_FALSE(s.params.steps[11].on);
}

TEST(ArpGrid, IdleTickFollowsThePlayPositionAndTheStepCount) {
    GridSetup s;
    // Lets the pending work settle first, so the rise in the count below comes from the changed
    // size.
    s.win.run();
    int const before = s.grid->invalidations();
    s.params.size = 12;
    s.grid->onIdle();
    EXPECT_GT(s.grid->invalidations(), before);
}

TEST(ArpGrid, PaintsStepsVolumesOffsetsLoopAndPlayPosition) {
    GridSetup s;
    // The three steps are chosen so that their marks stay apart: top row at full volume, bottom
    // row across two columns at about half, and a raised block in the middle row at a quarter.
    s.on(0, 2, 0, 4, 127);
    s.on(3, -2, 0, 8, 64);
    s.on(6, 0, 5, 4, 32);
    s.params.loop = 1;
    TestImage const plain = s.win.shot("arpeggiator-grid");
    Rect const& g = s.grid->grid();
    double const cw = s.grid->columnWidth(), rh = s.grid->rowHeight();
    auto px = [&](TestImage const& img, double lx, double ly) { return img.at(int(s.area.left + lx), int(s.area.top + ly)); };
    Rgba const red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, magenta{255, 0, 255, 255};
    // Blocks sit in their octave rows.
    EXPECT_TRUE(nearColor(px(plain, g.left + 0.5 * cw, g.top + 0.5 * rh), red));
    EXPECT_TRUE(nearColor(px(plain, g.left + 3.5 * cw, g.top + 4.5 * rh), red));
    EXPECT_TRUE(nearColor(px(plain, g.left + 4.5 * cw, g.top + 4.5 * rh), red)); // length 8: two columns
    EXPECT_FALSE(nearColor(px(plain, g.left + 5.5 * cw, g.top + 4.5 * rh), red));
    // Five semitones lift a block by 5/22 of a row.
    double const lift = 5 * rh / 22;
    // An unshifted block of octave 0 would fill the third row, from 2 to 3 row heights. Sampling
    // one point below the lifted top and one below the lifted bottom pins both edges.
    EXPECT_TRUE(nearColor(px(plain, g.left + 6.5 * cw, g.top + 2 * rh - lift + 1), red));
    EXPECT_FALSE(nearColor(px(plain, g.left + 6.5 * cw, g.top + 3 * rh - lift + 1), red));
    // A volume bar of 64 reaches half the grid height; one of 32 a quarter.
    double const half = g.top + g.height() * (127 - 64) / 127.0;
    EXPECT_TRUE(nearColor(px(plain, g.left + 3.5 * cw, half + 2), green));
    EXPECT_FALSE(nearColor(px(plain, g.left + 3.5 * cw, half - 2), green));
    double const quarter = g.top + g.height() * (127 - 32) / 127.0;
    EXPECT_TRUE(nearColor(px(plain, g.left + 6.5 * cw, quarter + 2), green));
    EXPECT_FALSE(nearColor(px(plain, g.left + 6.5 * cw, quarter - 2), green));
    // The loop marker over step 1.
    Rect const l = s.grid->loopArea();
    EXPECT_TRUE(nearColor(px(plain, l.left + 1.5 * cw, l.center().y), blue));
    EXPECT_FALSE(nearColor(px(plain, l.left + 0.5 * cw, l.center().y), blue));
    // The offset shows in the strip under its step.
    Rect const strip(s.area.left + g.left + 6 * cw, s.area.top + g.bottom, s.area.left + g.left + 7 * cw,
                     s.area.top + g.bottom + rh);
    // Counts light pixels instead of comparing a shape, so the check does not depend on how the
    // glyphs are drawn.
    EXPECT_GT(countPixels(plain, strip, [](Rgba p) { return p.r > 200 && p.g > 200 && p.b > 200; }), 3);

    // Playing: the current step's block changes colour and the cursor shows.
    s.arp.state = Arpeggiator::Sounding;
    s.arp.step = 3;
    s.arp.position = 0.5;
    // The play state was set directly on the arpeggiator, so the driver has to run for a moment
    // for the grid to pick it up and repaint.
    s.win.driver.run(0.1);
    TestImage const playing = s.win.shot("arpeggiator-grid-playing");
    // Sampled in the second column of step 3's block: the whole block changes colour, and the
    // cursor at 3.5 columns stays out of the sample. Step 0 keeps its red.
    EXPECT_TRUE(nearColor(px(playing, g.left + 4.5 * cw, g.top + 4.5 * rh), magenta));
    EXPECT_TRUE(nearColor(px(playing, g.left + 0.5 * cw, g.top + 0.5 * rh), red));
    double const cx = s.area.left + g.left + 3.5 * cw;
    // Position 0.5 in step 3 puts the cursor at 3.5 columns. This narrow area lies in the octave 1
    // row, above the volume bar and away from the block, so the black pixels found here belong to
    // the cursor; the picture taken before playing has none.
    Rect const line(cx - 1, s.area.top + g.top + 1.2 * rh, cx + 2, s.area.top + g.top + 1.8 * rh);
    auto black = [](Rgba p) { return p.r < 50 && p.g < 50 && p.b < 50; };
    EXPECT_GT(countPixels(playing, line, black), int(0.5 * rh));
    EXPECT_EQ(countPixels(plain, line, black), 0);
}
