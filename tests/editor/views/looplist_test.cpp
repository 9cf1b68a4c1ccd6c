// The loop list as a user edits it: the active wave's loops and slices in
// rows; typed points stay within the loop and the wave's markers and move
// every selected loop, while name, mode, crossfade and repeat count change
// the active loop alone; a slice has no crossfade or repeat count; the step
// buttons walk a point from one zero crossing of the samples to the next;
// forward Delete deletes the selected loops. Every gesture is one undo
// step, and a new loop mode is heard in the next note.
#include "tests/editor/views/wavelistfixture.h"

#include "ui/label.h"

namespace {

using namespace wavelistfixture;
using QX::Ui::LoopList;
using QX::Ui::SlotEditor;
using ZEZuvu::Wave::Loop;
using ZEZuvu::Wave::LoopBase;
using Loops = LoopList::LoopModel;

// A wave of its own with two loops and two slices, within markers that
// leave room on both sides.
struct LoopRig {
    // Members are made in this order: the wave is added through the rig and the slot editor takes
    // the rig's editor and bank, so the rig has to stay first.
    ListRig rig;
    KRLib::Ref<QX::Wave> wave = make(rig);
    SlotEditor slot{rig.editor(), rig.bank().current->slots.front()};

    static KRLib::Ref<QX::Wave> make(ListRig& rig) {
        auto w = rig.add("Loops", 20000, 2, stereoSine);
        // The wave already belongs to the rig at this point, so its info is written under the
        // process lock, as in the other tests that change loops directly.
        std::lock_guard lock(rig.q->processLock);
        auto& info = w->info();
        // The markers leave 500 frames free before and 1000 after them, so a typed point can miss
        // a marker and still lie within the wave. Loops set directly aren't held to the markers:
        // Hit begins at 0.
        info.start = 500;
        info.end = 19000;
        info.loops = {Loop("Sustain", 1000, 9000, LoopBase::Forward), Loop("Tail", 12000, 18000, LoopBase::Bidirectional),
                      Loop("Hit", 0, 4000, LoopBase::Slice), Loop("Pinned", 4000, 8000, LoopBase::PinnedSlice)};
        info.loops[0].xfade = 200;
        info.loops[1].repeat = 2;
        return w;
    }
    // Makes the wave the slot editor's active one before a list is built on it; the list shows the
    // loops of the active wave.
    LoopRig() { slot.waves.insert(wave, true); }
    // This is the live vector, not a copy. A test that compares with an earlier state has to copy
    // the loops first.
    std::vector<Loop>& loops() const { return wave->info().loops; }
};

TEST(LoopList, RowsShowTheActiveWavesLoopsAndSlices) {
    LoopRig r;
    PanelWindow<LoopList> w(r.slot);
    ASSERT_EQ(w.table.rows(), 4u);
    EXPECT_EQ(w.table.model()->columns(), 10u);
    EXPECT_EQ(w.column(Loops::Name), (Names{"Sustain", "Tail", "Hit", "Pinned"}));
    EXPECT_EQ(w.column(Loops::Mode), (Names{"Forward", "Bidirectional", "Slice", "PinnedSlice"}));
    EXPECT_EQ(w.column(Loops::Start), (Names{"1000", "12000", "0", "4000"}));
    EXPECT_EQ(w.column(Loops::End), (Names{"9000", "18000", "4000", "8000"}));
    EXPECT_EQ(w.column(Loops::XFade), (Names{"200", "0", "0", "0"}));
    EXPECT_EQ(w.column(Loops::Repeat), (Names{"0", "2", "0", "0"}));
    EXPECT_EQ(r.slot.loops.anchor(), 0u) << "the first loop is active";
    EXPECT_EQ(w.table.tag(), KRUi::Tag(KRLib::make_fourcc("LLST"))) << "its view state's tag";
    EXPECT_FALSE(w.table.dragEnabled()) << "loops do not leave the list";

    // A slice has no crossfade and no repeat count: "--", and no editor.
    auto& model = w.panel->model();
    for (unsigned long c : {Loops::XFade, Loops::Repeat}) {
        for (unsigned long row : {2ul, 3ul}) {
            EXPECT_FALSE(model.editable(Cell(c, row))) << c << " " << row;
            // A cell that can't be edited still gets a component to show, here a plain label with
            // the dashes.
            auto shown = model.editorComponent(w.table, model.value(Cell(c, row)), Cell(c, row), false);
            auto* dash = dynamic_cast<KRUi::Label*>(shown.get());
            ASSERT_NE(dash, nullptr);
            EXPECT_EQ(dash->text(), "--");
        }
        EXPECT_TRUE(model.editable(Cell(c, 0)));
    }
    // Also tried through the table itself: opening a slice's cell must leave no editor active,
    // whatever the model says.
    w.open(Loops::XFade, 2);
    EXPECT_EQ(w.table.activeEditor(), nullptr) << "a slice's crossfade opened";
    TestImage const img = w.win.shot("loop-list");
    // The dashes sit at the start of the cell, the ground elsewhere.
    double const half = w.table.cellRect(Cell(Loops::XFade, 2)).width() / 2;
    Point const dash = w.at(Loops::XFade, 2, 12 - half);
    EXPECT_GT(countPixels(img, Rect(dash.x - 8, dash.y - 4, dash.x + 8, dash.y + 4), isInk), 3);
    Point const rest = w.at(Loops::XFade, 2, 12);
    EXPECT_EQ(countPixels(img, Rect(rest.x - 8, rest.y - 4, rest.x + 8, rest.y + 4), isInk), 0);

    // Another wave shows its own loops; no wave, none.
    r.slot.waves.insert(r.rig.bank().waves[0], true);
    w.win.run();
    EXPECT_EQ(w.table.rows(), 0u);
    r.slot.waves.insert(r.wave, true);
    w.win.run();
    EXPECT_EQ(w.table.rows(), 4u);
    r.slot.waves.clear();
    w.win.run();
    EXPECT_EQ(w.table.rows(), 0u);
}

TEST(LoopList, TypedValuesStayWithinTheLoopAndTheWavesMarkers) {
    struct Case {
        char const* what;
        unsigned long column;
        char const* typed;
        Loop expected; // the first loop afterwards, from Sustain 1000..9000 with a crossfade of 200
    };
    // The defaults are Sustain as the rig makes it, so each case spells out just what its typing
    // changes, including a crossfade cut down along with the loop.
    auto sustain = [](std::uint32_t s, std::uint32_t e, std::uint32_t x = 200, std::uint32_t rep = 0,
                      std::string name = "Sustain", LoopBase::Mode mode = LoopBase::Forward) {
        Loop l(std::move(name), s, e, mode);
        l.xfade = x;
        l.repeat = rep;
        return l;
    };
    // A start of 9500 is held one frame before the end, at 8999, and the crossfade of 200 shrinks
    // to the single frame left. An end of 1100 leaves 100 frames, so the crossfade becomes 100. A
    // crossfade of 20000 is held to the loop's 8000 frames.
    Case const cases[] = {
        {"start below the wave's start marker", Loops::Start, "100", sustain(500, 9000)},
        // A loop keeps a frame: one of none is dropped when a state is read again.
        {"start past the loop's end: length 1", Loops::Start, "9500", sustain(8999, 9000, 1)},
        {"end before the loop's start: length 1", Loops::End, "800", sustain(1000, 1001, 1)},
        {"end past the wave's end marker", Loops::End, "19500", sustain(1000, 19000)},
        {"shorter than the crossfade", Loops::End, "1100", sustain(1000, 1100, 100)},
        {"crossfade longer than the loop", Loops::XFade, "20000", sustain(1000, 9000, 8000)},
        {"crossfade", Loops::XFade, "350", sustain(1000, 9000, 350)},
        {"repeat count", Loops::Repeat, "3", sustain(1000, 9000, 200, 3)},
        {"name", Loops::Name, "Body", sustain(1000, 9000, 200, 0, "Body")},
    };
    // One rig serves all the cases, so each has to undo its edit completely for the next to start
    // from the same loops.
    LoopRig r;
    PanelWindow<LoopList> w(r.slot);
    Loop const first = r.loops()[0], second = r.loops()[1];
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        BankImage const before(r.rig.bank());
        // An empty queue makes the count exact: after one undo nothing may be left, which proves
        // that the edit was a single step.
        r.rig.queue().clear();
        w.type(c.column, 0, c.typed);
        // Whole loops are compared, so a change to a field the case doesn't name fails as well.
        EXPECT_TRUE(r.loops()[0] == c.expected)
            << r.loops()[0].name << " " << r.loops()[0].start << ".." << r.loops()[0].end << " x" << r.loops()[0].xfade
            << " r" << r.loops()[0].repeat;
        EXPECT_TRUE(r.loops()[1] == second) << "an unselected loop changed";
        ASSERT_TRUE(r.rig.queue().hasUndo());
        r.rig.queue().undo();
        EXPECT_TRUE(r.loops()[0] == first);
        EXPECT_EQ(BankImage(r.rig.bank()).difference(before), "");
        EXPECT_FALSE(r.rig.queue().hasUndo()) << "more than one undo step";
    }
}

TEST(LoopList, PointsMoveEverySelectedLoopTheOtherCellsTheActiveOneAlone) {
    LoopRig r;
    PanelWindow<LoopList> w(r.slot);
    // Tail, Hit, then Sustain: Sustain is the active loop.
    r.slot.loops.insert_at(1, true);
    // False adds to the selection, while true starts it anew. The loop added last is the active
    // one, so the order of these calls matters.
    r.slot.loops.insert_at(2, false);
    r.slot.loops.insert_at(0, false);
    w.win.run();
    std::vector<Loop> const before = r.loops();

    // 1500 lies past the start marker and before all three ends (9000, 18000 and 4000), so each
    // loop can take it unchanged.
    w.type(Loops::Start, 0, "1500", true);
    EXPECT_EQ(r.loops()[0].start, 1500u);
    EXPECT_EQ(r.loops()[1].start, 1500u) << "each start stays within its own loop";
    EXPECT_EQ(r.loops()[2].start, 1500u);
    EXPECT_EQ(r.loops()[3].start, 4000u) << "an unselected loop moved";
    // All three starts are now 1500, so an end of 10000 is valid for each. Hit grows from 4000 and
    // Tail shrinks from 18000.
    w.type(Loops::End, 0, "10000", true);
    EXPECT_EQ(r.loops()[0].end, 10000u);
    EXPECT_EQ(r.loops()[1].end, 10000u);
    EXPECT_EQ(r.loops()[2].end, 10000u);

    // Copied after the points have moved, so the comparison below shows only what the name,
    // crossfade and repeat cells do to the other selected loops.
    std::vector<Loop> const points = r.loops();
    for (auto const& [column, text] : {std::pair{Loops::Name, "Body"}, {Loops::XFade, "300"}, {Loops::Repeat, "5"}}) {
        w.type(column, 0, text, true);
        // The selection must outlast each edit. Were it reduced to one row, the unchanged loops
        // below would prove nothing.
        EXPECT_EQ(r.slot.loops.size(), 3u);
    }
    EXPECT_EQ(r.loops()[0].name, "Body");
    EXPECT_EQ(r.loops()[0].xfade, 300u);
    EXPECT_EQ(r.loops()[0].repeat, 5u);
    for (std::size_t i : {1u, 2u}) EXPECT_TRUE(r.loops()[i] == points[i]) << "loop " << i << " changed";
    w.win.shot("loop-list-several-selected");
    // Five edits, each over the whole selection, are five steps: start, end, name, crossfade and
    // repeat count.
    for (int k = 0; k < 5; ++k) r.rig.queue().undo();
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(r.loops()[i] == before[i]) << i;
}

TEST(LoopList, TheModeMenuSwitchesASlicesCellsOffAndOn) {
    LoopRig r;
    PanelWindow<LoopList> w(r.slot);
    BankImage const before(r.rig.bank());
    r.rig.queue().clear();
    std::vector<std::string> titles;
    auto choose = [&](std::string mode) {
        titles.clear();
        // The answer is set up before the cell is opened, because opening it brings up the menu.
        // The callback notes the titles offered before the choice is made.
        qxpanels::script(qxpanels::MenuAnswer{{std::move(mode)}, [&](NSMenu& m) {
                                                  for (auto const* i : m.items) titles.push_back(i->title);
                                              }});
        w.open(Loops::Mode, 0);
        w.win.run();
    };
    auto& model = w.panel->model();

    choose("Slice");
    EXPECT_EQ(titles, (Names{"None", "Forward", "Backward", "Bidirectional", "Slice", "PinnedSlice"}));
    EXPECT_EQ(r.loops()[0].mode, LoopBase::Slice);
    EXPECT_FALSE(model.editable(Cell(Loops::XFade, 0)));
    EXPECT_FALSE(model.editable(Cell(Loops::Repeat, 0)));
    EXPECT_EQ(w.column(Loops::Mode)[0], "Slice");
    w.win.shot("loop-list-sliced");

    // Going through Slice and back shows that the mode only closes the crossfade cell: the stored
    // 200 is kept, not cleared.
    choose("Forward");
    EXPECT_EQ(r.loops()[0].mode, LoopBase::Forward);
    EXPECT_TRUE(model.editable(Cell(Loops::XFade, 0)));
    EXPECT_EQ(r.loops()[0].xfade, 200u) << "the crossfade came back as it was";
    EXPECT_EQ(w.column(Loops::XFade)[0], "200");

    // Two choices were made, so the first undo returns to Slice and the second to the loop as it
    // was.
    r.rig.queue().undo();
    EXPECT_EQ(r.loops()[0].mode, LoopBase::Slice);
    r.rig.queue().undo();
    EXPECT_EQ(BankImage(r.rig.bank()).difference(before), "");
    EXPECT_FALSE(r.rig.queue().hasUndo()) << "a choice made more than one undo step";
}

TEST(LoopList, StepButtonsWalkLoopPointsToTheZeroCrossingsOfTheSamples) {
    struct Case {
        unsigned long column;
        int clicks;
    } const cases[] = {
        {Loops::StartForward, 2}, {Loops::StartBack, 1}, {Loops::EndBack, 3}, {Loops::EndForward, 1},
    };
    LoopRig r;
    PanelWindow<LoopList> w(r.slot);
    // The expected points are worked out from the samples themselves, not read back from the list.
    Samples const x = samplesOf(*r.wave);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.column);
        bool const end = c.column == Loops::EndBack || c.column == Loops::EndForward;
        bool const back = c.column == Loops::StartBack || c.column == Loops::EndBack;
        // Tail, then Sustain, the active loop.
        r.slot.loops.insert_at(1, true);
        r.slot.loops.insert_at(0, false);
        w.win.run();
        BankImage const before(r.rig.bank());
        r.rig.queue().clear();
        std::uint32_t expected = end ? r.loops()[0].end : r.loops()[0].start;
        for (int k = 0; k < c.clicks; ++k) {
            w.click(c.column, 0);
            // Each crossing is sought from the one before it, so several clicks must walk on and
            // not find the same frame again.
            expected = crossingOf(x, expected, back);
        }
        Loop const& sustain = r.loops()[0];
        Loop const& tail = r.loops()[1];
        EXPECT_EQ(end ? sustain.end : sustain.start, expected);
        // Tail takes the same frame, within its own other point and a frame from it.
        if (end) EXPECT_EQ(tail.end, std::max(expected, tail.start + 1));
        else EXPECT_EQ(tail.start, std::min(expected, tail.end - 1));
        EXPECT_EQ(r.slot.loops.size(), 2u);
        for (int k = 0; k < c.clicks; ++k) r.rig.queue().undo();
        EXPECT_EQ(BankImage(r.rig.bank()).difference(before), "");
        EXPECT_FALSE(r.rig.queue().hasUndo()) << "more than one undo step a click";
    }

    // Held: the press, then after half a second, then every quarter second.
    r.slot.loops.insert_at(0, true);
    w.win.run();
    BankImage const before(r.rig.bank());
    r.rig.queue().clear();
    Point const button = w.at(Loops::EndBack, 0);
    w.win.move(button);
    w.win.press(button);
    // In 0.8 seconds the button acts at the press, at 0.5 and at 0.75; the next step would come at
    // 1.0. That makes the three crossings expected below, with room for a slow turn of the loop.
    w.win.driver.run(0.8);
    std::uint32_t expected = 9000;
    for (int k = 0; k < 3; ++k) expected = crossingOf(x, expected, true);
    EXPECT_EQ(r.loops()[0].end, expected);
    w.win.release(button);
    w.win.run();
    // The whole hold is one gesture, so a single undo takes back all three steps and leaves the
    // queue empty.
    r.rig.queue().undo();
    EXPECT_EQ(BankImage(r.rig.bank()).difference(before), "");
    EXPECT_FALSE(r.rig.queue().hasUndo());
}

TEST(LoopList, ForwardDeleteDeletesTheSelectedLoops) {
    LoopRig r;
    PanelWindow<LoopList> w(r.slot);
    BankImage const before(r.rig.bank());
    w.click(Loops::Name, 0);
    w.click(Loops::Name, 1, NSEventModifierFlagShift);
    ASSERT_EQ(r.slot.loops.size(), 2u);
    // Keys go to the component with the focus, so the table takes it before any are typed.
    w.table.takeFocus();
    // Backspace comes first, while both loops are still selected, to show that it leaves them
    // alone; the forward Delete after it has the same selection to work on.
    w.win.key(127, 51);
    w.win.run();
    EXPECT_EQ(r.loops().size(), 4u) << "Backspace deleted";
    w.win.key(NSDeleteFunctionKey, 117);
    w.win.run();
    EXPECT_EQ(w.column(Loops::Name), (Names{"Hit", "Pinned"}));
    r.rig.queue().undo();
    EXPECT_EQ(BankImage(r.rig.bank()).difference(before), "");
    EXPECT_EQ(w.table.rows(), 4u);

    // Without a wave there is nothing to delete.
    r.slot.waves.clear();
    w.win.run();
    w.table.takeFocus();
    w.win.key(NSDeleteFunctionKey, 117);
    w.win.run();
    EXPECT_EQ(BankImage(r.rig.bank()).difference(before), "");
}

TEST(LoopList, RowsSortByStartAndByTheBytesOfTheirNames) {
    LoopRig r;
    {
        std::lock_guard lock(r.rig.q->processLock);
        // A small h has a higher byte value than any capital, so this name must sort last by
        // bytes, where an order that ignores case would put it first.
        r.loops()[2].name = "hit";
    }
    PanelWindow<LoopList> w(r.slot);
    w.sortBy(Loops::Start);
    // By start the order is 0, 1000, 4000, 12000, which differs from the order in the wave, where
    // Tail stands second.
    EXPECT_EQ(w.column(Loops::Name), (Names{"hit", "Sustain", "Pinned", "Tail"}));
    w.sortBy(Loops::Start);
    w.sortBy(Loops::Start);
    w.sortBy(Loops::Name);
    EXPECT_EQ(w.column(Loops::Name), (Names{"Pinned", "Sustain", "Tail", "hit"})) << "capitals first";
    w.win.shot("loop-list-sorted");
}

TEST(LoopList, ANewModeIsHeardInTheNextNote) {
    LoopRig r;
    // Key 100 plays the wave with its first loop; a held note sounds past
    // the end of the wave only while that loop loops.
    {
        std::lock_guard lock(r.rig.q->processLock);
        auto region = KRLib::make_ref<QX::Region>(QX::Mapping::Mapped(std::in_place_index<0>, r.wave), QX::Mapping::Mode::RAM,
                                                  std::nullopt, ZEZuvu::Midi::Bounds{100, 0, 100, 127});
        // The region refers to the loop by its index in the wave, so a mode changed in the list
        // applies to the loop this region plays.
        region->loop(0);
        r.rig.bank().programs.front()->groups.front()->regions.push_back(region);
    }
    PanelWindow<LoopList> w(r.slot);
    auto tail = [&] {
        // Clearing the buffer makes the frame numbers below count from this note's start. The
        // second after the note-off lets it die away before the next call.
        r.rig.left.clear();
        r.rig.send({enginefixture::on(100, 100)});
        r.rig.renderSeconds(1.0);
        r.rig.send({enginefixture::off(100)});
        r.rig.renderSeconds(1.0);
        // The wave lasts under half a second.
        return enginefixture::peak(r.rig.left, 36000, 48000);
    };
    EXPECT_GT(tail(), 0.05f) << "the forward loop does not sustain";
    // The mode is changed between notes and heard in the next one: with None the note stops at the
    // wave's end, so the stretch measured must be silent.
    qxpanels::script(qxpanels::MenuAnswer{{"None"}, {}});
    w.open(Loops::Mode, 0);
    w.win.run();
    ASSERT_EQ(r.loops()[0].mode, LoopBase::None);
    EXPECT_LT(tail(), 0.001f) << "a loop of no mode still loops";
    // Undo has to reach the sound too, not just the row: the next note must sustain again.
    r.rig.queue().undo();
    EXPECT_GT(tail(), 0.05f);
}

} // namespace
