// The wave table as a user edits it: typed names, roots, tunings, markers
// and tempos reach every selected wave within each wave's own limits in
// one undo step, the step buttons walk a marker from one zero crossing of
// the samples to the next (once per click, repeating while held), the rows
// sort by their columns, and a new root is heard in the next note.
#include "tests/editor/views/wavelistfixture.h"

#include "editor/views/wavetable.h"
#include "editor/waves/waveactions.h"

namespace {

using namespace wavelistfixture;
using QX::Ui::SlotEditor;
using QX::Ui::WaveList;
using Model = WaveList::WaveModel;

// Members are initialised in declaration order, so both waves are in the bank before the slot
// editor is made. Putting the slot first would leave it built over a bank of three waves.
struct WaveTable : ::testing::Test {
    ListRig rig;
    // Beside the rig's three sines: a stereo wave and a mono one.
    KRLib::Ref<QX::Wave> a = rig.add("Alpha", 3000, 2, stereoSine);
    // A mono wave on the same sine, moved by 17 frames so that its sign changes fall elsewhere
    // than Alpha's: the first is at frame 29 here and at 46 there. A marker moved by beta's own
    // samples would thus land on a different frame.
    KRLib::Ref<QX::Wave> b = rig.add("beta", 1500, 1, [](unsigned, unsigned i) { return stereoSine(1, i + 17); });
    SlotEditor slot{rig.editor(), rig.bank().current->slots.front()};
    // Rows in bank order, after the three sines in rows 0 to 2. They name these waves only while
    // the table is unsorted, since the gestures of the window take view rows.
    static constexpr KRUi::Row A = 3, B = 4;

    // Writes the fields directly under the process lock, past the undo queue, so that setting up a
    // case leaves no step to undo. Nothing is limited here: the caller must keep start <= end <=
    // frames.
    void markers(QX::Wave& w, std::uint32_t start, std::uint32_t end) {
        std::lock_guard lock(rig.q->processLock);
        w.info().start = start;
        w.info().end = end;
    }
    // B, then A: A is the active wave.
    void selectBoth() {
        // With true the wave replaces the selection, with false it joins it. The order matters
        // because the wave inserted last is the active one, whose samples the step buttons search.
        slot.waves.insert(b, true);
        slot.waves.insert(a, false);
    }
};

TEST_F(WaveTable, RowsShowEveryWaveOfTheBank) {
    PanelWindow<WaveList> w(slot);
    ASSERT_EQ(w.table.rows(), 5u);
    EXPECT_EQ(w.table.model()->columns(), 10u);
    EXPECT_EQ(w.table.tag(), KRUi::Tag(KRLib::make_fourcc("WLST"))) << "its view state's tag";
    EXPECT_EQ(w.column(Model::Name), (Names{"sine0.wav", "sine1.wav", "sine2.wav", "Alpha", "beta"}));
    EXPECT_EQ(w.column(Model::Root), (Names{"A4", "C4", "C5", "", ""})) << "no root shows nothing";
    EXPECT_EQ(w.column(Model::Start), (Names{"0", "0", "0", "0", "0"}));
    EXPECT_EQ(w.column(Model::End), (Names{"88200", "44100", "22050", "3000", "1500"}));
    {
        // A direct write that announces nothing. The check below needs no run of the window,
        // because the texts are read from the table at the time of the call.
        std::lock_guard lock(rig.q->processLock);
        a->info().tempo = 120;
    }
    EXPECT_EQ(w.column(Model::Tempo)[3], "120 BPM");
    // The four step columns have no title, so Name is the only one of these five that must give a
    // text.
    for (unsigned long c : {Model::Name, Model::StartBack, Model::StartForward, Model::EndBack, Model::EndForward})
        EXPECT_EQ(w.table.model()->columnName(c).text(), c == Model::Name ? "Name" : "") << c;

    slot.waves.insert(a, true);
    w.win.run();
    TestImage const img = w.win.shot("wave-list");
    // The selected row's name is drawn in its cell.
    Point const name = w.at(Model::Name, A);
    // Counts the ink in a box of 60 by 10 around the middle of the cell. More than 15 such pixels
    // means that text was drawn, whatever the exact glyphs are.
    EXPECT_GT(countPixels(img, Rect(name.x - 30, name.y - 5, name.x + 30, name.y + 5), isInk), 15);
    // Step columns keep their width when the table grows and shrinks.
    for (double width : {500.0, 800.0, 380.0}) {
        // The widths go past the window's 520 and then well below the first one, so a column that
        // had grown with the table and not come back would show. The name column has to take up
        // the difference.
        w.panel->area(Rect(10, 10, 10 + width, 190), true, true);
        w.win.run();
        for (unsigned long c : {Model::StartBack, Model::StartForward, Model::EndBack, Model::EndForward})
            EXPECT_EQ(w.table.cellRect(Cell(c, 0)).width(), 16) << "column " << c << " at " << width;
        EXPECT_GT(w.table.cellRect(Cell(Model::Name, 0)).width(), 16);
    }
}

TEST_F(WaveTable, TypedValuesReachEverySelectedWaveWithinItsLimits) {
    struct Markers {
        std::uint32_t start, end;
    };
    // One typed text with the markers both waves have before it and the value each must end with.
    // The limits are those of each wave: a start of 800 fits A, which ends at 1000, but stops at
    // 500 in B. An end of 200 fits A, which starts at 100, but stops at 300 in B.
    struct Case {
        char const* what;
        unsigned long column;
        char const* typed;
        Markers a, b; // before
        double expectA, expectB;
    } const cases[] = {
        {"fine above the range", Model::Fine, "60", {0, 3000}, {0, 1500}, 50, 50},
        {"fine below the range", Model::Fine, "-70", {0, 3000}, {0, 1500}, -50, -50},
        {"fine far above the range", Model::Fine, "400", {0, 3000}, {0, 1500}, 50, 50},
        {"tempo above the range", Model::Tempo, "400", {0, 3000}, {0, 1500}, 300, 300},
        {"tempo below the range", Model::Tempo, "-5", {0, 3000}, {0, 1500}, 0, 0},
        {"tempo with its unit", Model::Tempo, "92.5 BPM", {0, 3000}, {0, 1500}, 92.5, 92.5},
        {"a root by its name", Model::Root, "A3", {0, 3000}, {0, 1500}, 57, 57},
        {"a root by its number", Model::Root, "64", {0, 3000}, {0, 1500}, 64, 64},
        {"no root", Model::Root, "no", {0, 3000}, {0, 1500}, -1, -1},
        {"an emptied root", Model::Root, "", {0, 3000}, {0, 1500}, -1, -1},
        {"start within both", Model::Start, "400", {0, 1000}, {0, 500}, 400, 400},
        {"start past B's end", Model::Start, "800", {0, 1000}, {0, 500}, 800, 500},
        {"start past A's end", Model::Start, "1200", {0, 1000}, {0, 500}, 1000, 500},
        {"end before B's start", Model::End, "200", {100, 2000}, {300, 1500}, 200, 300},
        {"end past B's length", Model::End, "1800", {100, 2000}, {300, 1500}, 1800, 1500},
        {"end past A's length", Model::End, "9000", {100, 2000}, {300, 1500}, 3000, 1500},
    };
    // Everything is returned as a double, so that one pair of expectations serves whole frames, a
    // tempo of 92.5 and the -1 of a wave without a root.
    auto field = [](QX::Wave const& w, unsigned long column) -> double {
        auto const& i = w.info();
        switch (column) {
        case Model::Root: return i.root;
        case Model::Fine: return i.fine;
        case Model::Start: return i.start;
        case Model::End: return i.end;
        default: return i.tempo;
        }
    };
    PanelWindow<WaveList> w(slot);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Root 69 and tempo 120 differ from every value expected of those columns, so an edit
            // that wrote nothing can't pass. The waves are made without a root, and clearing one
            // that isn't there would leave nothing to undo.
            std::lock_guard lock(rig.q->processLock);
            a->info().root = b->info().root = 69;
            a->info().tempo = b->info().tempo = 120;
        }
        markers(*a, c.a.start, c.a.end);
        markers(*b, c.b.start, c.b.end);
        selectBoth();
        w.win.run();
        // The image is taken after the markers are set and the queue is emptied next, so the undo
        // below has to lead back to exactly this state and can only find the step of this edit.
        BankImage const before(rig.bank());
        rig.queue().clear();

        // The widget is opened by a long press. An ordinary click would first reduce the selection
        // to A, and B would never get the value.
        w.type(c.column, A, c.typed, true);

        EXPECT_EQ(field(*a, c.column), c.expectA);
        EXPECT_EQ(field(*b, c.column), c.expectB);
        EXPECT_EQ(slot.waves.size(), 2u) << "the edit lost the selection";
        rig.editor().onIdle();
        if (c.column == Model::Root) w.win.shot("wave-list-root-typed");
        ASSERT_TRUE(rig.queue().hasUndo());
        rig.queue().undo();
        EXPECT_EQ(BankImage(rig.bank()).difference(before), "");
        EXPECT_FALSE(rig.queue().hasUndo()) << "more than one undo step";
    }
}

TEST_F(WaveTable, NamesAreTypedAndUndone) {
    PanelWindow<WaveList> w(slot);
    selectBoth();
    w.win.run();
    BankImage const before(rig.bank());
    // Both waves end up with the very same name: unlike loop names, wave names aren't counted up
    // when they collide.
    w.type(Model::Name, A, "Kick", true);
    EXPECT_EQ(a->name, "Kick");
    EXPECT_EQ(b->name, "Kick");
    EXPECT_EQ(w.column(Model::Name)[3], "Kick");
    rig.queue().undo();
    EXPECT_EQ(BankImage(rig.bank()).difference(before), "");
    EXPECT_EQ(w.column(Model::Name)[4], "beta");
}

TEST_F(WaveTable, TextThatIsNotANumberChangesNothing) {
    PanelWindow<WaveList> w(slot);
    slot.waves.insert(a, true);
    w.win.run();
    BankImage const before(rig.bank());
    // The size is compared at the end as well as the bank, because a rejected text must not leave
    // even an empty step in the queue.
    std::size_t const steps = rig.queue().size();
    for (unsigned long c : {Model::Fine, Model::Start, Model::End, Model::Tempo, Model::Root}) {
        // The word is neither a number nor the name of a key. In the root column only such text is
        // refused, while "no" or an empty text is a valid way to clear the root.
        w.type(c, A, "soon");
        EXPECT_EQ(BankImage(rig.bank()).difference(before), "") << c;
    }
    EXPECT_EQ(rig.queue().size(), steps);
}

TEST_F(WaveTable, WithoutASelectionNothingIsWritten) {
    PanelWindow<WaveList> w(slot);
    slot.waves.clear();
    BankImage const before(rig.bank());
    auto& model = w.panel->model();
    for (unsigned long c : {Model::StartBack, Model::StartForward, Model::EndBack, Model::EndForward}) {
        auto* button = dynamic_cast<KRUi::Button*>(model.column(c).widget.get());
        ASSERT_NE(button, nullptr);
        // The button is armed, pressed and released through its own model. No mouse event reaches
        // the table, so the selection is still empty when the action runs.
        button->model()->armed(true);
        button->model()->pressed(true);
        button->model()->pressed(false);
    }
    // The search behind the buttons is also called directly, and has to cope with having no active
    // wave whose samples it could read.
    model.find_zero(&QX::Ui::update_wave_start, false, false);
    EXPECT_EQ(BankImage(rig.bank()).difference(before), "");
    // Cells are written through their widgets alone. A value set on the model throws, be it a
    // number or a text, and the try block below is there to check the message too.
    EXPECT_THROW(model.value(KRUi::Value(5), Cell(Model::Fine, 0)), std::runtime_error);
    try {
        model.value(KRUi::Value(std::string("x")), Cell(Model::Name, 0));
        ADD_FAILURE() << "a direct write was taken";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Read-only value");
    }
    EXPECT_EQ(BankImage(rig.bank()).difference(before), "");
}

} // namespace

namespace {

TEST_F(WaveTable, StepButtonsWalkMarkersToTheZeroCrossingsOfTheSamples) {
    // One sign change, at frame 600.
    KRLib::Ref<QX::Wave> step = rig.add("Step", 1000, 1, [](unsigned, unsigned i) { return i < 600 ? 0.25f : -0.25f; });
    // The slot editor was made with the fixture, before this wave was added. The reset hands it
    // the bank's present list, in which the new wave is row 5.
    slot.waves.reset(rig.bank().waves);
    PanelWindow<WaveList> w(slot);
    struct Case {
        char const* what;
        bool stepWave;     // the one-crossing wave alone, else A (active) with B
        unsigned long column;
        int clicks;
    } const cases[] = {
        {"start forward", false, Model::StartForward, 1},
        {"start forward three times", false, Model::StartForward, 3},
        {"start back twice", false, Model::StartBack, 2},
        {"end back", false, Model::EndBack, 1},
        {"end forward twice", false, Model::EndForward, 2},
        {"no crossing before the start", true, Model::StartBack, 1},
        {"to the only crossing and no further", true, Model::StartForward, 2},
    };
    // The cases share one window and one set of waves, so each sets all the markers again and must
    // undo its own steps completely.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        bool const end = c.column == Model::EndBack || c.column == Model::EndForward;
        bool const back = c.column == Model::StartBack || c.column == Model::EndBack;
        markers(*a, 1000, 2500);
        markers(*b, 200, 1400);
        // The only crossing, at 600, lies between these markers. Going back from 300 finds nothing
        // and the start stays; going forward reaches 600 with the first click and stays there with
        // the second.
        markers(*step, 300, 1000);
        QX::Wave& active = c.stepWave ? *step : *a;
        if (c.stepWave) slot.waves.insert(step, true);
        else selectBoth();
        w.win.run();
        BankImage const before(rig.bank());
        rig.queue().clear();
        // Only the active wave is sampled, since its crossings decide the frame for the whole
        // selection.
        Samples const x = samplesOf(active);
        std::uint32_t expected = end ? active.info().end : active.info().start;

        int moves = 0;
        for (int k = 0; k < c.clicks; ++k) {
            w.click(c.column, c.stepWave ? 5 : A);
            // Each search goes on from the last expected frame and not from the marker just read,
            // so an error in one click can't become the starting point of the next. Three clicks
            // forward from 1000 give 1048, 1098 and 1148.
            std::uint32_t const next = crossingOf(x, expected, back);
            // A click that finds no further crossing makes no undo step and must not be counted.
            // The last case clicks twice but moves once, so one undo has to empty the queue.
            moves += next != expected;
            expected = next;
            EXPECT_EQ(end ? active.info().end : active.info().start, expected) << "click " << k;
        }
        EXPECT_EQ(slot.waves.size(), c.stepWave ? 1u : 2u) << "a click on a step changed the selection";
        if (!c.stepWave) {
            // B takes the same frame within its own markers.
            auto const& i = b->info();
            // B's end can move against the direction of the button. When A's end goes back from
            // 2500 to 2451, B's goes from 1400 up to 1500, its full length.
            if (end) EXPECT_EQ(i.end, expected < i.start ? i.start : std::min(expected, i.frames));
            else EXPECT_EQ(i.start, std::min(expected, i.end));
        }
        // One undo step per click that moved the marker.
        for (int k = 0; k < moves; ++k) {
            ASSERT_TRUE(rig.queue().hasUndo());
            rig.queue().undo();
        }
        EXPECT_FALSE(rig.queue().hasUndo());
        EXPECT_EQ(BankImage(rig.bank()).difference(before), "");
    }
}

TEST_F(WaveTable, HoldingAStepButtonRepeatsItInOneUndoStep) {
    PanelWindow<WaveList> w(slot);
    markers(*a, 100, 2500);
    slot.waves.insert(a, true);
    w.win.run();
    BankImage const before(rig.bank());
    rig.queue().clear();
    Samples const x = samplesOf(*a);
    // The frame after a number of steps, worked out from the samples each time. From 100 the first
    // four are 146, 196, 246 and 296.
    auto walked = [&](int steps) {
        std::uint32_t p = 100;
        for (int k = 0; k < steps; ++k) p = crossingOf(x, p, false);
        return p;
    };
    Point const button = w.at(Model::StartForward, A);
    w.win.move(button);
    w.win.press(button);
    // Steps at the press, after half a second, then every quarter second.
    struct Moment {
        double at; // seconds since the press
        // The steps fall at 0, 0.5, 0.75 and 1 second, and each moment keeps at least 0.05 s away
        // from them, so a little jitter in the timer doesn't change the count.
        int steps;
    } const moments[] = {{0.1, 1}, {0.45, 1}, {0.6, 2}, {0.8, 3}, {1.05, 4}};
    double now = 0;
    for (Moment const& m : moments) {
        // The driver runs for a duration and not until a time, hence the difference to the moment
        // before.
        w.win.driver.run(m.at - now);
        now = m.at;
        EXPECT_EQ(a->info().start, walked(m.steps)) << "at " << m.at << " s";
    }
    w.win.shot("wave-list-step-held");
    w.win.release(button);
    // A full second is long enough for several more repeats, had the release not stopped them.
    w.win.driver.run(1.0);
    EXPECT_EQ(a->info().start, walked(4)) << "the button repeated after its release";
    ASSERT_TRUE(rig.queue().hasUndo());
    rig.queue().undo();
    EXPECT_EQ(BankImage(rig.bank()).difference(before), "");
    EXPECT_FALSE(rig.queue().hasUndo()) << "a held button made more than one undo step";
}

TEST_F(WaveTable, RowsSortByTheirColumns) {
    // Differs from "Alpha" in the case of one letter only, which makes the order of the two depend
    // on the comparison of bytes.
    b->name = "alpha";
    PanelWindow<WaveList> w(slot);
    struct Case {
        unsigned long column;
        // The sorting carries over from one case to the next. Clicks on a title go from ascending
        // to descending and then back to the bank's order, so the two clicks on Root continue from
        // the case before and end unsorted.
        int clicks; // on the column's title
        Names order;
    } const cases[] = {
        // Bytes: every capital before any small letter.
        {Model::Name, 1, {"Alpha", "alpha", "sine0.wav", "sine1.wav", "sine2.wav"}},
        {Model::Name, 1, {"sine2.wav", "sine1.wav", "sine0.wav", "alpha", "Alpha"}},
        {Model::Name, 1, {"sine0.wav", "sine1.wav", "sine2.wav", "Alpha", "alpha"}},
        // Waves without a root first; equal rows keep the bank's order.
        {Model::Root, 1, {"Alpha", "alpha", "sine1.wav", "sine0.wav", "sine2.wav"}},
        {Model::Root, 2, {"sine0.wav", "sine1.wav", "sine2.wav", "Alpha", "alpha"}},
        {Model::End, 1, {"alpha", "Alpha", "sine2.wav", "sine1.wav", "sine0.wav"}},
    };
    for (Case const& c : cases) {
        for (int k = 0; k < c.clicks; ++k) w.sortBy(c.column);
        EXPECT_EQ(w.column(Model::Name), c.order) << "column " << c.column;
    }
    // The selection stays on its waves, whatever their places in view.
    slot.waves.insert(a, true);
    w.win.run();
    // The selection counts rows as shown, and remap turns them into rows of the model. Sorted by
    // End, Alpha is shown in row 1 while it is entry 3 of the bank.
    KRUi::Row const shown = w.table.selection()->lastSelected();
    EXPECT_EQ(w.table.value(w.table.remap(Cell(Model::Name, (unsigned long)(shown)))).text(), "Alpha");
    w.click(Model::Name, 0);
    // A click goes through the same mapping the other way: the first row shown has to select entry
    // 4 of the bank, not entry 0.
    EXPECT_EQ(slot.wave().get(), rig.bank().waves[4].get()) << "the first row shown is the shortest wave";
    w.win.shot("wave-list-sorted");
}

TEST_F(WaveTable, ATypedRootIsHeardInTheNextNote) {
    // The rig's first region plays sine0 (440 Hz, root A4) from key 0 to 59;
    // the other group, which plays every key, is left out.
    {
        std::lock_guard lock(rig.q->processLock);
        rig.bank().programs.front()->groups[1]->regions.clear();
    }
    PanelWindow<WaveList> w(slot);
    // Plays key 57 and measures its frequency from 0.1 to 0.4 s of the note (frames 4800 to 19200
    // at 48000 a second), which leaves out the attack. The 0.3 s after the key is released let the
    // note fade before the next measurement.
    auto pitch = [&] {
        rig.left.clear();
        rig.send({enginefixture::on(57, 100)});
        rig.renderSeconds(0.5);
        rig.send({enginefixture::off(57)});
        rig.renderSeconds(0.3);
        std::vector<float> const note(rig.left.begin() + 4800, rig.left.begin() + 19200);
        return enginefixture::soxFrequency(note, 48000, rig.dir.path());
    };
    // Key 57 lies 12 semitones below root 69, which halves the 440 Hz of the wave. With the root
    // at 57 the key plays it at its own pitch.
    EXPECT_NEAR(pitch(), 220, 3) << "an octave below the root";
    w.type(Model::Root, 0, "A3");
    EXPECT_EQ(rig.waveAt(0).info().root, 57);
    EXPECT_NEAR(pitch(), 440, 4) << "key 57 is the new root";
    rig.queue().undo();
    EXPECT_NEAR(pitch(), 220, 3);
}

} // namespace

// A command on the whole wave (here a cut of its range) changes what its
// row shows, and so does its undo: the rows are drawn again each time.
TEST_F(WaveTable, AWaveCommandAndItsUndoDrawTheRowsAgain) {
    PanelWindow<WaveList> w(slot);
    slot.waves.insert(a, true);
    w.win.run();
    int changes = 0;
    auto count = [&](KRUi::TableModelEvent const& e) {
        // Other events, such as those of a moved selection, must not count as a redraw of the
        // rows.
        if (e.code == KRUi::TableModel::Changed || e.code == KRUi::TableModel::StructureChanged) ++changes;
    };
    // The listener holds references to the locals above. The registration is declared after them
    // and is therefore destroyed first.
    KRLib::notification_registration const heard = w.table.model()->listeners().add(count);
    // A's markers still span all of its 3000 frames, so the cut leaves nothing and the End column
    // reads 0.
    QX::Ui::cutWaveRange(slot, std::nullopt);
    w.win.run();
    ASSERT_EQ(w.column(Model::End)[A], "0");
    EXPECT_GT(changes, 0);
    // Set back before the undo and again before the redo, so that each of them has to announce its
    // own change.
    changes = 0;
    rig.queue().undo();
    w.win.run();
    ASSERT_EQ(w.column(Model::End)[A], "3000");
    EXPECT_GT(changes, 0) << "the undone cut shows";
    changes = 0;
    rig.queue().redo();
    w.win.run();
    EXPECT_GT(changes, 0) << "the cut done again shows";
}
