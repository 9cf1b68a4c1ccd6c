// The cell controls of the wave matrix editor panel, driven as the user
// types, picks and clicks: what each writes into the selected cells (or
// the anchor cell alone), what it shows, one undo step per gesture that
// gives the bank back, and which edits stop the notes that sound.
#include "tests/editor/matrix/panelfixture.h"

#include "sampler/voice.h"
#include "tests/sampler/engine/enginefixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace panelfixture;
using Mode = QX::Mapping::Mode;

// The three cells of the upper listed row, column by column. Tests that select them get the last
// one, column 2, as the anchor.
std::vector<Cell> const TopRow{Cell(0, 0), Cell(1, 0), Cell(2, 0)};

// Voices of the slot that play the matrix's cell, or a region.
int voicesOf(MatrixRig const& r, std::function<bool(QX::Voice const&)> const& match) {
    int n = 0;
    auto const& q = *r.rig.q;
    // Only slots below the high-water mark are looked at, and `active()` is asked first, so
    // `match` never sees an idle voice and may read what the voice plays.
    for (std::size_t i = 0; i < q.highWater; ++i)
        if (q.voices[i].active() && match(q.voices[i])) ++n;
    return n;
}

} // namespace

// Each row gives what is typed, a test on the stored value and the text shown afterwards. Tune 80
// is cut to 50, -6 dB is stored as 10^(-6/20) = 0.501, and 36.1 dB gives about 63.8, just under
// the limit of 64, hence the wider tolerance.
TEST(MatrixCellControls, TypedValuesGoIntoEverySelectedCellAsOneUndoStep) {
    struct Case {
        char const* what;
        PanelSetup::Control control;
        char const* typed;
        std::function<bool(QX::Mapping const&)> stored;
        char const* shown;
    } const cases[] = {
        {"tune", PanelSetup::Tune, "5", [](QX::Mapping const& m) { return m.tune == 5; }, "5"},
        {"tune beyond its range", PanelSetup::Tune, "80", [](QX::Mapping const& m) { return m.tune == 50; }, "50"},
        {"shift", PanelSetup::Shift, "-12", [](QX::Mapping const& m) { return m.shift == -12; }, "-12"},
        {"attenuation in decibels", PanelSetup::Attenuation, "-6",
         [](QX::Mapping const& m) { return std::fabs(m.attenuation - 0.501f) < 0.001f; }, "-6 dB"},
        {"no attenuation", PanelSetup::Attenuation, "-inf", [](QX::Mapping const& m) { return m.attenuation == 0; },
         "-inf dB"},
        {"the loudest", PanelSetup::Attenuation, "36.1",
         [](QX::Mapping const& m) { return std::fabs(m.attenuation - 63.8f) < 0.1f; }, "36.1 dB"},
        {"pan to the left", PanelSetup::Pan, "-100", [](QX::Mapping const& m) { return m.pan == -1; }, "-100%"},
        {"pan half right", PanelSetup::Pan, "50", [](QX::Mapping const& m) { return m.pan == 0.5f; }, "50%"},
        {"fine tune keeps each wave's root", PanelSetup::Fine, "20",
         [](QX::Mapping const& m) { return m.fine() == 20 && m.root() == m.wave()->info().root; }, "20"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        PanelSetup s;
        s.select(TopRow);
        Image const before(s.bank());
        std::size_t const steps = s.steps();
        s.typeInto(c.control, c.typed);
        for (Cell const& cell : TopRow) EXPECT_TRUE(c.stored(s.matrix->cell(cell.x, cell.y))) << int(cell.x);
        // The same test must fail on a cell outside the selection. This works only while the typed
        // values differ from what the rig puts there, so a new case must not use a starting value.
        EXPECT_FALSE(c.stored(s.matrix->cell(0, 1))) << "an unselected cell keeps its value";
        EXPECT_EQ(s.text(c.control), c.shown);
        // Three cells were written but the queue grew by one, which is why the single undo below
        // can be held against the whole image.
        ASSERT_EQ(s.steps(), steps + 1);
        s.queue().undo();
        EXPECT_EQ(Image(s.bank()).difference(before), "");
    }
}

TEST(MatrixCellControls, TheControlsShowTheAnchorCell) {
    PanelSetup s;
    s.select(TopRow);
    s.typeInto(PanelSetup::Tune, "5");
    EXPECT_EQ(s.text(PanelSetup::Tune), "5");
    s.slot.cells.insert_at(Cell(0, 1), false);
    // The selection was changed in the slot and not by a click, so the panel gets an idle pass to
    // catch up before its text is read.
    s.idle(s.win);
    EXPECT_EQ(s.text(PanelSetup::Tune), "0") << "a new anchor with its own tune";
    s.win.shot("matrixeditor-cell-anchor");
    s.slot.cells.clear();
    s.idle(s.win);
    EXPECT_EQ(s.text(PanelSetup::Tune), "0") << "an emptied selection keeps what was shown";
    // With no anchor there is no wave to take loops from, and the chooser falls back to its one
    // fixed row.
    EXPECT_EQ(s.rows(PanelSetup::Loop), std::vector<std::string>{"<none>"});
}

// The thresholds are listed as three column starts followed by two row starts, {0, 40, 80, 0, 64}
// to begin with. A breakpoint may go up as far as the next one, so 100 becomes 80, but stays at
// least one above the one before, so 0 becomes 1. The last may reach 127.
TEST(MatrixCellControls, ThresholdsMoveTheAnchorsBreakpointBetweenItsNeighbours) {
    struct Case {
        char const* what;
        Cell anchor;
        PanelSetup::Control control;
        char const* typed;
        std::vector<std::int8_t> thresholds;
    } const cases[] = {
        {"the middle column up to the next", Cell(1, 0), PanelSetup::XThreshold, "100", {0, 80, 80, 0, 64}},
        {"the middle column down", Cell(1, 0), PanelSetup::XThreshold, "10", {0, 10, 80, 0, 64}},
        {"never onto the first", Cell(1, 0), PanelSetup::XThreshold, "0", {0, 1, 80, 0, 64}},
        {"the last column to the end", Cell(2, 1), PanelSetup::XThreshold, "127", {0, 40, 127, 0, 64}},
        {"typed beyond the axis", Cell(2, 1), PanelSetup::XThreshold, "300", {0, 40, 127, 0, 64}},
        {"the upper row", Cell(0, 1), PanelSetup::YThreshold, "100", {0, 40, 80, 0, 100}},
        {"the first column never moves", Cell(0, 0), PanelSetup::XThreshold, "50", {0, 40, 80, 0, 64}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        PanelSetup s;
        // A note is started before the edit so that the count of sounding voices can be compared
        // after it; with silence on both sides the check would prove nothing.
        s.rig.send({enginefixture::on(60, 100)});
        s.rig.render(1);
        int const voices = s.rig.sounding();
        s.select({c.anchor});
        Image const before(s.bank());
        std::size_t const steps = s.steps();
        s.typeInto(c.control, c.typed);
        EXPECT_EQ(s.matrix->thresholds(), c.thresholds);
        std::int8_t const shownValue =
            c.control == PanelSetup::XThreshold ? s.matrix->xthreshold(c.anchor.x) : s.matrix->ythreshold(c.anchor.y);
        // The field has to show the value that was stored, not the one typed: after "300" it reads
        // "127".
        EXPECT_EQ(s.text(c.control), std::to_string(int(shownValue)));
        s.rig.render(1);
        EXPECT_EQ(s.rig.sounding(), voices) << "a breakpoint stops no note";
        // Typing into the fixed first column changes nothing and must not leave an empty undo
        // step. Such a case ends here, as an undo would have no edit of its own to take back.
        bool const moved = c.thresholds != std::vector<std::int8_t>{0, 40, 80, 0, 64};
        ASSERT_EQ(s.steps(), steps + (moved ? 1 : 0));
        if (!moved) continue;
        s.queue().undo();
        EXPECT_EQ(Image(s.bank()).difference(before), "");
    }
}

TEST(MatrixCellControls, TheRootFieldShowsAndRemovesTheOverride) {
    PanelSetup s;
    s.select({Cell(0, 0)});
    QX::Mapping const& cell = s.matrix->cell(0, 0);
    ASSERT_EQ(cell.root(), 69) << "Alpha's own root";
    EXPECT_EQ(s.text(PanelSetup::Root), "A4");
    // The cases run in order on one cell. Typing A4 after C4 shows that the override goes away
    // when the value matches the wave again, and "no" stores -1, which does count as an override
    // and shows as the bare star.
    struct Case {
        char const* typed;
        int root;
        bool override;
        char const* shown;
    } const cases[] = {
        {"C4", 60, true, "C4*"},
        {"A4", 69, false, "A4"}, // the wave's own root and fine tune: no override
        {"no", -1, true, "*"},
    };
    for (auto const& c : cases) {
        s.typeInto(PanelSetup::Root, c.typed);
        EXPECT_EQ(cell.root(), c.root) << c.typed;
        EXPECT_EQ(cell.hasRootOverride(), c.override) << c.typed;
        EXPECT_EQ(s.text(PanelSetup::Root), c.shown) << c.typed;
    }
    // The image is taken while the root is still -1, so the undo has to bring back that override
    // and not simply the wave's own root.
    Image const before(s.bank());
    s.typeInto(PanelSetup::Root, "D4");
    s.queue().undo();
    EXPECT_EQ(Image(s.bank()).difference(before), "");
}

TEST(MatrixCellControls, ThePlaybackModeTakesWhatTheWaveAllows) {
    PanelSetup s;
    s.select({Cell(1, 0)});
    ASSERT_FALSE(s.matrix->cell(1, 0).wave()->streamable()) << "a wave held in memory";
    // "DFD" ends as RAM because this wave can't be streamed. "Slice" comes before "--" on purpose:
    // the cell then holds another mode, and its return to RAM is a real change.
    struct Case {
        char const* chosen;
        Mode stored;
        char const* shown;
    } const cases[] = {{"DFD", Mode::RAM, "RAM"}, {"Slice", Mode::Slice, "Slice"}, {"--", Mode::RAM, "RAM"}};
    for (auto const& c : cases) {
        s.chooseCell(PanelSetup::Mode, c.chosen);
        EXPECT_EQ(s.matrix->cell(1, 0).mode(), c.stored) << c.chosen;
        EXPECT_EQ(static_cast<KRUi::Menu&>(s.control(PanelSetup::Mode)).model()->value().text(), c.shown) << c.chosen;
    }
}

TEST(MatrixCellControls, TheWaveChooserChangesTheAnchorAndStopsTheNewWavesNotes) {
    PanelSetup s;
    auto const& beta = s.waves[1];
    QX::Region const* betaRegion = s.slot.program().groups.front()->regions.back().get();
    ASSERT_EQ(betaRegion->wave().get(), beta.get());
    // The anchor is the cell named last, (2, 1). The other four are selected to show that, unlike
    // the typed values, a chosen wave does not spread over the selection.
    s.select({Cell(0, 0), Cell(1, 0), Cell(2, 0), Cell(0, 1), Cell(2, 1)});
    ASSERT_EQ(s.slot.cells.anchor(), Cell(2, 1));
    // This note sounds through the region that plays Beta and not through the matrix, so it tells
    // whether the edit reaches other users of the chosen wave.
    s.rig.send({enginefixture::on(70, 100)});
    s.rig.render(1);
    auto playsBeta = [&](QX::Voice const& v) { return v.playing().region == betaRegion; };
    ASSERT_GT(voicesOf(s, playsBeta), 0);
    Image const before(s.bank());
    std::size_t const steps = s.steps();
    s.pick(PanelSetup::Wave, 1);
    EXPECT_EQ(s.waveAt(2, 1), "Beta");
    EXPECT_EQ(s.waveAt(0, 0), "Alpha") << "the other selected cells keep theirs";
    EXPECT_EQ(s.waveAt(2, 0), "Gamma");
    // Nothing is rendered between the pick and this count, so the voices must have been stopped by
    // the edit itself.
    EXPECT_EQ(voicesOf(s, playsBeta), 0) << "notes of the chosen wave stop";
    EXPECT_EQ(static_cast<KRUi::Dropdown&>(s.control(PanelSetup::Wave)).text(), "Beta");
    ASSERT_EQ(s.steps(), steps + 1);
    s.queue().undo();
    EXPECT_EQ(Image(s.bank()).difference(before), "");
    s.idle(s.win);
    EXPECT_EQ(static_cast<KRUi::Dropdown&>(s.control(PanelSetup::Wave)).text(), "Alpha") << "the chooser follows undo";
}

TEST(MatrixCellControls, TheLoopChoosersListTheWavesLoops) {
    PanelSetup s;
    auto& info = s.waves[0]->info();
    // The loops are added before the cell is selected, so that the choosers already find them when
    // they fill their rows.
    info.loops.push_back(ZEZuvu::Wave::Loop("Intro", 0, 1000, ZEZuvu::Wave::Loop::Forward));
    info.loops.push_back(ZEZuvu::Wave::Loop("Body", 1000, 4000, ZEZuvu::Wave::Loop::Forward));
    s.select({Cell(0, 0)});
    std::vector<std::string> const listed{"<none>", "Intro", "Body"};
    EXPECT_EQ(s.rows(PanelSetup::Loop), listed);
    EXPECT_EQ(s.rows(PanelSetup::Release), listed);
    QX::Mapping const& cell = s.matrix->cell(0, 0);
    std::size_t const steps = s.steps();
    struct Case {
        PanelSetup::Control chooser;
        KRUi::Row row;
        std::size_t loop, release;
    } const cases[] = {
        {PanelSetup::Loop, 2, 1, QX::Mapping::npos},
        {PanelSetup::Release, 1, 1, 0},
        {PanelSetup::Loop, 0, QX::Mapping::npos, 0},
    };
    std::size_t n = 0;
    for (auto const& c : cases) {
        s.pick(c.chooser, c.row);
        EXPECT_EQ(cell.loop(), c.loop) << c.row;
        EXPECT_EQ(cell.release(), c.release) << c.row;
        EXPECT_EQ(s.steps(), steps + ++n) << "each pick is one undo step";
    }
    s.win.shot("matrixeditor-loops");
    // The cell of a wave without loops offers none.
    s.select({Cell(1, 0)});
    EXPECT_EQ(s.rows(PanelSetup::Loop), std::vector<std::string>{"<none>"});
}

// Beside the grid the slot's matrix panel gives the controls no more room
// than they ask for, under the product's look: there the loop choosers
// still show the whole name of no loop, which cut short read "<non".
TEST(MatrixCellControls, TheLoopChoosersShowNoLoopWholeAtTheNarrowestPanel) {
    PanelSetup s;
    ASSERT_TRUE(s.win.useDefaultSkin());
    s.win.run();
    s.select({Cell(1, 0)});
    // The least width is asked for after the skin is in place and has been run once, since fonts
    // and insets of the look decide it.
    Point const least = s.panel->minimalSize();
    s.panel->area(Rect(0, 0, least.x, PanelHeight), true, true);
    s.win.run();
    TestImage const img = s.win.shot("matrixeditor-narrowest");
    for (PanelSetup::Control c : {PanelSetup::Loop, PanelSetup::Release}) {
        SCOPED_TRACE(c == PanelSetup::Loop ? "loop" : "release");
        auto const& chooser = static_cast<KRUi::Dropdown const&>(s.control(c));
        ASSERT_EQ(chooser.text(), "<none>");
        // The arrow takes its share of the widget, so just the rest is room for the name.
        double const room = chooser.area().width() - chooser.arrow().area().width();
        EXPECT_GE(room, chooser.minimalTextSize("<none>", 0, chooser.styleFlags).x) << "the name is cut";
        // The picture shows the closing ">": the ink goes on to where the
        // whole name ends.
        Rect const a = chooser.localToFrame(chooser.area());
        // The background is sampled two points inside the corner. The scan below keeps three rows
        // clear of the top and bottom edges, so that the frame does not count as ink, and `right`
        // ends as the last column that differs from this colour, or -1 if none does.
        Rgba const ground = img.at(int(a.left) + 2, int(a.top) + 2);
        int right = -1;
        for (int x = int(a.left); x < int(a.left + room); ++x)
            for (int y = int(a.top) + 3; y < int(a.bottom) - 3; ++y)
                if (!nearColor(img.at(x, y), ground, 40)) right = x;
        double const end = a.left + chooser.insets.x + chooser.fontOrNormal()->textSize("<none>").x;
        // The four points of slack allow for the blank margin a glyph can have at its end; a
        // missing ">" would fall short by more.
        EXPECT_GE(right, int(end) - 4) << "the name's end is not drawn";
    }
}

TEST(MatrixCellControls, OnlyEditsThatChangeTheLoadedSamplesStopASoundingCell) {
    struct Case {
        char const* what;
        std::function<void(PanelSetup&)> edit;
        bool stops;
    } const cases[] = {
        {"tune", [](PanelSetup& p) { p.typeInto(PanelSetup::Tune, "7"); }, false},
        {"pan", [](PanelSetup& p) { p.typeInto(PanelSetup::Pan, "20"); }, false},
        {"root", [](PanelSetup& p) { p.typeInto(PanelSetup::Root, "C3"); }, false},
        // A wave held in memory keeps its samples whatever the direction
        // and the mode.
        {"reverse", [](PanelSetup& p) { p.win.click(p.centre(p.control(PanelSetup::Reverse))); p.idle(p.win); }, false},
        {"mode", [](PanelSetup& p) { p.chooseCell(PanelSetup::Mode, "Slice"); }, false},
        {"another wave", [](PanelSetup& p) { p.pick(PanelSetup::Wave, 2); }, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        PanelSetup s;
        // The first note a counting matrix plays goes to its first cell.
        s.select({Cell(0, 0)});
        s.rig.send({enginefixture::on(90, 100)});
        s.rig.render(1);
        // Cell 0 is the one selected above, column 0 of row 0. Both the matrix and the cell index
        // are compared, so voices of plain regions on the same key are left out.
        auto inCell = [&](QX::Voice const& v) { return v.matrix() == s.matrix.get() && v.cell() == 0; };
        ASSERT_EQ(voicesOf(s, inCell), 1);
        std::size_t const steps = s.steps();
        c.edit(s);
        // Without this check an edit that did nothing would pass as one that rightly keeps the
        // note.
        EXPECT_EQ(s.steps(), steps + 1) << "the edit took place";
        // One more block lets the engine act on the edit before the voices are counted again.
        s.rig.render(1);
        EXPECT_EQ(voicesOf(s, inCell), c.stops ? 0 : 1);
    }
}
