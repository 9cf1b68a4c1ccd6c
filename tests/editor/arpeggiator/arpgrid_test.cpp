// The step grid of the arpeggiator panel: clicks and drags edit the steps
// of the current pattern, each gesture one undo step; it shows the pattern
// that is current when it paints, lays its columns out for the pattern's
// size, and marks the step the slot's arpeggiator plays.
#include "tests/editor/arpeggiator/arpfixture.h"

#include "ui/button.h"
#include "ui/textslider.h"

using namespace arpfixture;

namespace {

using editorfixture::BankImage;

// A point of the grid in window coordinates.
Point inGrid(ArpPanel::Grid const& g, Point local) { return g.localToFrame(g.area().topLeft() + local); }

// The middle of a step's row at an octave, away from its bar's right end.
Point stepAt(ArpPanel::Grid const& g, int step, int octave) {
    Rect const column = g.columnArea(std::size_t(step));
    double const y = g.grid().top + g.rowHeight() * (0.5 + double(2 - octave));
    return inGrid(g, Point(column.left + 3, y));
}

bool magenta(Rgba p) { return nearColor(p, Rgba{255, 0, 255, 255}, 60); }

} // namespace

TEST(ArpGrid, ClicksAndDragsEditStepsOneStepPerGesture) {
    ArpRig r;
    ArpPanel::Grid& g = r.panel->grid();
    BankImage const before(r.bank());
    struct Gesture {
        char const* what;
        std::function<void()> act;
        std::size_t steps; // undo steps the gesture leaves
        std::function<bool(Params const&)> done;
    };
    Gesture const gestures[] = {
        {"a right click switches an on step off",
         [&] { r.win.click(stepAt(g, 4, 0), 0, appkit::Driver::Right); }, 1,
         [](Params const& p) { return !p.steps[4].on; }},
        {"a left click switches it on again",
         [&] { r.win.click(stepAt(g, 4, 0)); }, 1, [](Params const& p) { return p.steps[4].on; }},
        {"a left press on an off step and a drag up switch it on and move it",
         [&] {
             {
                 std::lock_guard lock(r.q->processLock);
                 r.pattern().steps[6].on = false;
             }
             r.win.run();
             Point const from = stepAt(g, 6, 0);
             r.win.press(from);
             r.win.drag(stepAt(g, 6, 1));
             r.win.release(stepAt(g, 6, 1));
         },
         2, [](Params const& p) { return p.steps[6].on && p.steps[6].octave == 1; }},
        {"a press on an on step that ends where it started changes nothing",
         [&] { r.win.click(stepAt(g, 2, 0)); }, 0, [](Params const& p) { return p.steps[2].on && p.steps[2].octave == 0; }},
    };
    for (Gesture const& s : gestures) {
        SCOPED_TRACE(s.what);
        std::size_t const steps = r.steps();
        s.act();
        r.win.run();
        EXPECT_TRUE(s.done(r.pattern()));
        EXPECT_EQ(r.steps(), steps + s.steps);
        if (s.steps) {
            EXPECT_EQ(r.queue().undoName(), "Arpeggiator settings");
        }
    }
    while (r.queue().hasUndo()) r.queue().undo();
    r.pattern().steps[6].on = true; // set outside any edit above
    EXPECT_EQ(BankImage(r.bank()).difference(before), "");
}

// After a pattern switch the grid shows and edits the pattern now current;
// a size typed into the panel lays the columns out again.
TEST(ArpGrid, FollowsThePatternAndItsSize) {
    ArpRig r;
    ArpPanel::Grid& g = r.panel->grid();
    double const sixteen = g.columnWidth();
    r.click(r.control<KRUi::Button>("arp-selector", 4));
    r.idle();
    EXPECT_EQ(&g.pattern(), &r.programSlot().arps.patterns[4]);
    r.win.click(stepAt(g, 1, 0), 0, appkit::Driver::Right);
    r.win.run();
    EXPECT_FALSE(r.programSlot().arps.patterns[4].steps[1].on);
    EXPECT_TRUE(r.programSlot().arps.patterns[0].steps[1].on);
    r.type(r.control<KRUi::TextSlider>("arp-size"), "8");
    r.idle();
    r.idle();
    EXPECT_NEAR(g.columnWidth(), 2 * sixteen, 1);
}

// While the slot's arpeggiator plays, the grid marks the playing step with
// the "play" look; once it stops, no step is marked.
TEST(ArpGrid, MarksThePlayingStep) {
    ArpRig r;
    ArpPanel::Grid& g = r.panel->grid();
    r.programSlot().arps.on = true;
    r.pattern().rate = ZEZuvu::Beat(1, 4, ZEZuvu::BeatTraits::Straight);
    r.send({enginefixture::on(60, 100)});
    // Into the third quarter note: step 2 plays.
    r.renderSeconds(1.2);
    auto const& arp = r.programSlot().arpRuntime->arpeggiator;
    ASSERT_NE(arp.state, ZEZuvu::FX::Arpeggiator::Idle);
    int const playing = arp.step;
    EXPECT_EQ(playing, 2);
    r.idle();
    TestImage const shot = r.win.shot("arpgrid-playing");
    auto columnRect = [&](int step) { return g.localToFrame(g.columnArea(std::size_t(step)).offset(g.area().topLeft())); };
    EXPECT_GT(countPixels(shot, columnRect(playing), magenta), 0);
    EXPECT_EQ(countPixels(shot, columnRect(playing + 3), magenta), 0);

    r.send({enginefixture::off(60)});
    r.renderSeconds(0.6);
    r.idle();
    TestImage const stopped = r.win.shot("arpgrid-stopped");
    EXPECT_EQ(countPixels(stopped, g.localToFrame(g.area()), magenta), 0);
}

// Undo and redo show in the grid, and a click after them edits the pattern
// they made current: an undo can give back the pattern an edit began on.
TEST(ArpGrid, ShowsAndEditsWhatUndoGivesBack) {
    ArpRig r;
    ArpPanel::Grid& g = r.panel->grid();
    r.win.click(stepAt(g, 4, 0), 0, appkit::Driver::Right);
    r.win.run();
    ASSERT_FALSE(r.programSlot().arps.patterns[0].steps[4].on);
    r.click(r.control<KRUi::Button>("arp-selector", 5));
    r.idle();
    ASSERT_EQ(&g.pattern(), &r.programSlot().arps.patterns[5]);
    r.queue().undo();
    r.idle();
    ASSERT_EQ(r.programSlot().arps.pattern, 0);
    EXPECT_TRUE(r.programSlot().arps.patterns[0].steps[4].on);
    EXPECT_EQ(&g.pattern(), &r.programSlot().arps.patterns[0]);
    r.win.click(stepAt(g, 7, 0), 0, appkit::Driver::Right);
    r.win.run();
    EXPECT_FALSE(r.programSlot().arps.patterns[0].steps[7].on);
    EXPECT_TRUE(r.programSlot().arps.patterns[5].steps[7].on);
}

// A pattern the host's automation makes current shows in the grid.
TEST(ArpGrid, ShowsThePatternTheHostMakesCurrent) {
    ArpRig r;
    ArpPanel::Grid& g = r.panel->grid();
    qxpanels::script(qxpanels::MenuAnswer{{"Auto", "007: 7"}, {}});
    r.click(r.control<KRUi::Button>("arp-selector", 0), appkit::Driver::Right);
    ASSERT_EQ(qxpanels::pending(), 0u);
    r.q->parameters()->value(7, 1.0);
    r.idle();
    r.win.run();
    ASSERT_EQ(r.programSlot().arps.pattern, 7);
    EXPECT_EQ(&g.pattern(), &r.programSlot().arps.patterns[7]);
}
