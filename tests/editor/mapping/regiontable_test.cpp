// The region table as a user edits it: every column shows its field, the
// zone, fade, root, fine, mode and reverse columns write every selected
// region while mute, level, pan, shift and tune write the active one, each
// gesture is one undo step that gives the bank back, cells that do not
// apply to a wave matrix or a sliced region are disabled, and the edits
// change what the instance plays.
#include "tests/editor/mapping/regionlistfixture.h"

#include "tests/sampler/engine/enginefixture.h"
#include "ui/checkbox.h"

#include <gtest/gtest.h>

namespace {

using namespace regionlistfixture;
using editorfixture::BankImage;
using ZEZuvu::Midi::Bounds;

// The fields get values that differ from one another where they can, so a column that reads its
// neighbour's field gives a wrong text in the row. They are set straight on the region, which
// leaves the undo queue and the editor's notices out of this test.
TEST(RegionTable, EveryColumnShowsItsField) {
    RegionListSetup s;
    QX::Region& r = s.region(0);
    r.bounds = Bounds{36, 10, 48, 100};
    r.fade = Bounds{38, 20, 46, 90};
    r.root(57);
    r.fine(-7);
    r.mode(QX::Mapping::Mode::RAM);
    r.reverse(true);
    r.wave()->info().loops = {ZEZuvu::Wave::Loop("Sustain", 100, 2000, ZEZuvu::Wave::LoopBase::Forward),
                              ZEZuvu::Wave::Loop("Tail", 3000, 4000, ZEZuvu::Wave::LoopBase::Forward)};
    r.loop(1);
    r.mute = true;
    r.attenuation = 0.5f;
    r.pan = -1;
    r.shift = 12;
    r.tune = -10;

    Texts titles;
    for (unsigned long c = 0; c < s.model().columns(); ++c) titles.push_back(s.model().columnName(c).text());
    EXPECT_EQ(titles, (Texts{"", "Lo K", "Hi K", "Lo V", "Hi V", "Lo FK", "Hi FK", "Lo FV", "Hi FV", "Root", "Fine",
                             "Sample/Matrix", "Mode", "Rev", "Sus.", "Rel.", "Att", "Pan", "Shift", "Tune"}));
    // Key 36 reads as C2 and 57 as A3; the star marks a root that differs from the wave's own. The
    // stored attenuation is a linear factor, shown as 20 * log10(0.5) = -6.02, rounded to "-6 dB",
    // and pan -1 is shown as a percentage.
    EXPECT_EQ(s.row(0), (Texts{"1", "C2", "C3", "10", "100", "D2", "A#2", "20", "90", "A3*", "-7", r.wave()->name, "RAM",
                               "1", "Tail", "<none>", "-6 dB", "-100%", "12", "-10"}));
    // The root of the wave itself carries no mark; the second region
    // plays its wave from its own root.
    r.root(ZEZuvu::Wave::RootInfo{r.wave()->info().root, r.wave()->info().fine});
    EXPECT_EQ(s.model().value(Cell(RegionModel::Root, 0)).text(), "A4");
    r.attenuation = 0;
    // A factor of 0 has no finite value in decibels, so it needs its own text.
    EXPECT_EQ(s.model().value(Cell(RegionModel::Level, 0)).text(), "-inf dB");
    // `Count` is one past the last column and row 3 is one past the last of the three regions, so
    // these two lines pin the first index that is out of range on either axis.
    EXPECT_THROW(s.model().value(Cell(RegionModel::Count, 0)), std::out_of_range);
    EXPECT_THROW(s.model().enabled(Cell(0, 3)), std::out_of_range);

    // The muted row's button is drawn on, the others off; the reversed
    // row's box is ticked.
    s.table().invalid();
    // The fields were written without an editor step, so the table was marked for repainting by
    // hand above. The run lets it paint before the picture is taken; a shot without it could show
    // the old rows.
    s.win.run();
    TestImage const img = s.win.shot("region-table");
    TableDriver d = s.driver();
    // Counts the ink in a square of 10 by 10 points around the cell's middle, small enough to
    // leave out the grid lines and the neighbouring cells. Comparing two rows of one column avoids
    // a fixed count that would depend on how the tick is drawn.
    auto const ink = [&](unsigned long column, KRUi::Row row) {
        KRUi::Point const p = d.at(column, row);
        return countPixels(img, KRUi::Rect(p.x - 5, p.y - 5, p.x + 5, p.y + 5), isInk);
    };
    Rgba const on = img.at(int(d.at(RegionModel::Mute, 0).x), int(d.at(RegionModel::Mute, 0).y));
    Rgba const off = img.at(int(d.at(RegionModel::Mute, 1).x), int(d.at(RegionModel::Mute, 1).y));
    EXPECT_FALSE(nearColor(on, off, 8)) << "a muted row looks like the others";
    EXPECT_GT(ink(RegionModel::Reverse, 0), ink(RegionModel::Reverse, 1)) << "no tick in the reversed row";
}

// Region 0 stays a plain wave region and serves as the control, region 1 plays a matrix and region
// 2 is sliced. A matrix takes away mode, reverse and both loops, while slicing takes away the
// release loop alone.
TEST(RegionTable, MatrixAndSliceRowsDisableWhatDoesNotApply) {
    RegionListSetup s;
    auto matrix = KRLib::make_ref<QX::WaveMatrix>();
    matrix->name = "Grid";
    s.rig.bank().matrices.push_back(matrix);
    s.region(1).matrix(matrix);
    s.region(2).mode(QX::Mapping::Mode::Slice);
    struct Case {
        KRUi::Row row;
        std::vector<unsigned long> disabled;
    } const cases[] = {
        {0, {}},
        {1, {RegionModel::Mode, RegionModel::Reverse, RegionModel::Sustain, RegionModel::Release}},
        {2, {RegionModel::Release}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.row);
        // The loop runs over every column and not just the listed ones, so a cell that is disabled
        // by mistake fails as surely as one that was left enabled.
        for (unsigned long col = 0; col < RegionModel::Count; ++col) {
            bool const off = std::find(c.disabled.begin(), c.disabled.end(), col) != c.disabled.end();
            Cell const cell(col, (unsigned long)(c.row));
            EXPECT_EQ(s.model().editable(cell), !off) << col;
            auto shown = s.model().editorComponent(s.table(), s.model().value(cell), cell, false);
            auto const* label = dynamic_cast<KRUi::Label*>(shown.get());
            // The cast gives null where the cell shows some other widget than a label, and the
            // `&&` turns that into "not off". A disabled cell must therefore be a label that reads
            // exactly "--".
            EXPECT_EQ(label && label->text() == "--", off) << col;
        }
    }
    // A double click on a disabled cell opens nothing.
    TableDriver d = s.driver();
    d.doubleClick(d.at(RegionModel::Mode, 1));
    EXPECT_EQ(s.table().activeEditor(), nullptr);
    TestImage const img = s.win.shot("region-table-matrix-and-slice");
    (void)img;
}

// One value typed into one cell goes to three regions, yet is limited separately for each. The
// test checks the selection, the three results and the single undo step, in that order.
TEST(RegionTable, SelectionWideColumnsWriteEverySelectedRegionInOneStep) {
    RegionListSetup s;
    TableDriver d = s.driver();
    // Row 0 pressed, rows 1 and 2 added with Shift: the third is active.
    s.win.click(d.at(RegionModel::Fine, 0));
    s.win.click(d.at(RegionModel::Fine, 2), NSEventModifierFlagShift);
    s.win.run();
    ASSERT_EQ(s.slot.regions.size(), 3u);
    // The active row has to be known here, because `enterHeld` presses row 2 and relies on that
    // row being the anchor of the selection. A plain double click would not keep the other rows
    // selected.
    ASSERT_EQ(s.slot.region().get(), &s.region(2));
    BankImage const before(s.rig.bank());
    std::size_t const steps = s.queue().size();

    // Each key bound limited by the region's own other bound.
    d.enterHeld(RegionModel::LowKey, 2, "110");
    EXPECT_EQ(s.slot.regions.size(), 3u) << "the held press kept the selection";
    // The typed 110 lies above this region's high key of 59 and stops there. The third region
    // spans 100 to 120 and takes 110 unchanged, so the limit is not shared across the selection.
    EXPECT_EQ(s.region(0).bounds.lowKey, 59) << "not above its own high key";
    EXPECT_EQ(s.region(1).bounds.lowKey, 110);
    EXPECT_EQ(s.region(2).bounds.lowKey, 110);
    EXPECT_EQ(s.queue().size(), steps + 1) << "one undo step for the typed value";
    s.win.shot("region-table-editing");

    // A single undo has to restore all three regions; the image was taken after the selection was
    // made, so it differs by the typed value alone.
    s.queue().undo();
    EXPECT_EQ(BankImage(s.rig.bank()).difference(before), "");
}

TEST(RegionTable, ActiveOnlyColumnsWriteTheActiveRegion) {
    // Levels are typed in decibels and stored as a factor: 6 dB gives 10^(6/20) = 1.9953. 40 dB
    // would give 100 and is held at 64, which is about 36.1 dB. Pan is typed in percent, so 50 is
    // stored as 0.5.
    struct Case {
        char const* what;
        unsigned long column;
        std::string typed;
        std::function<double(QX::Region const&)> field;
        double expected;
    } const cases[] = {
        {"Att 6 dB", RegionModel::Level, "6", [](QX::Region const& r) { return r.attenuation; }, 1.9953},
        {"Att 40 dB stays at the most", RegionModel::Level, "40", [](QX::Region const& r) { return r.attenuation; }, 64},
        {"Pan 50%", RegionModel::Pan, "50", [](QX::Region const& r) { return r.pan; }, 0.5},
        {"Shift 12", RegionModel::Shift, "12", [](QX::Region const& r) { return r.shift; }, 12},
        {"Tune 10", RegionModel::Tune, "10", [](QX::Region const& r) { return r.tune; }, 10},
        {"Tune 80 stays at 50", RegionModel::Tune, "80", [](QX::Region const& r) { return r.tune; }, 50},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own rig, so the selection, the undo queue and the fields of one
        // case can't colour the next.
        RegionListSetup s;
        TableDriver d = s.driver();
        s.win.click(d.at(RegionModel::Fine, 0));
        s.win.click(d.at(RegionModel::Fine, 2), NSEventModifierFlagShift);
        s.win.run();
        // The values of the two selected but inactive regions are read before the edit and
        // compared exactly afterwards, whatever the rig starts them with.
        double const others[] = {c.field(s.region(0)), c.field(s.region(1))};
        BankImage const before(s.rig.bank());
        d.enterHeld(c.column, 2, c.typed);
        EXPECT_NEAR(c.field(s.region(2)), c.expected, 0.001);
        EXPECT_EQ(c.field(s.region(0)), others[0]);
        EXPECT_EQ(c.field(s.region(1)), others[1]);
        ASSERT_TRUE(s.queue().hasUndo());
        s.queue().undo();
        EXPECT_EQ(BankImage(s.rig.bank()).difference(before), "");
    }
}

// A fade edge lies inside its zone. One that sits on the zone's bound is carried along when the
// bound moves; one further in stays, as long as the new bound does not pass it.
TEST(RegionTable, FadeBoundsFollowTheirZoneBounds) {
    RegionListSetup s;
    QX::Region& r = s.region(0);
    r.bounds = r.fade = Bounds{36, 0, 48, 127};
    s.slot.regions.insert_at(0, true);
    struct Step {
        unsigned long column;
        char const* typed;
        int lowKey, lowFade, highFade;
    } const steps[] = {
        {RegionModel::LowKey, "40", 40, 40, 48},     // the fade edge on its bound moves with it
        {RegionModel::LowFadeKey, "30", 40, 40, 48}, // not below the low key
        {RegionModel::HighFadeKey, "60", 40, 40, 48}, // not above the high key
        {RegionModel::LowKey, "60", 48, 48, 48},     // not above the high key, the fade along
    };
    TableDriver d = s.driver();
    // The steps build on each other and nothing is reset between them. After "40" the low key and
    // its fade are both 40, so "30" is raised to 40; the last "60" is cut to the high key 48 and
    // takes the low fade from 40 to 48 with it.
    for (Step const& st : steps) {
        SCOPED_TRACE(st.typed);
        d.enter(st.column, 0, st.typed);
        EXPECT_EQ(r.bounds.lowKey, st.lowKey);
        EXPECT_EQ(r.fade.lowKey, st.lowFade);
        EXPECT_EQ(r.fade.highKey, st.highFade);
    }
    // A fade edge inside its zone stays where it is.
    r.bounds = Bounds{36, 0, 48, 127};
    // The low fade now starts two keys above the low key. Moving the bound from 36 to 37 still
    // leaves the edge at 38 inside the zone, so there is no reason to touch it.
    r.fade = Bounds{38, 0, 48, 127};
    d.enter(RegionModel::LowKey, 0, "37");
    EXPECT_EQ(r.bounds.lowKey, 37);
    EXPECT_EQ(r.fade.lowKey, 38);
}

// Writes through the model with no widget open. Level, pan, shift and mute accept such a write and
// apply their own limits and units: "40" is stored as the largest factor, 64, and reads back as
// "36.1 dB". The key bound and the sample column refuse it.
TEST(RegionTable, DirectCellWritesFollowTheColumn) {
    RegionListSetup s;
    struct Case {
        unsigned long column;
        KRUi::Value value;
        char const* shown; // empty: refused
    } const cases[] = {
        {RegionModel::Level, KRUi::Value(std::string("40")), "36.1 dB"},
        {RegionModel::Pan, KRUi::Value(std::string("-100")), "-100%"},
        {RegionModel::Shift, KRUi::Value(std::string("-12")), "-12"},
        {RegionModel::Mute, KRUi::Value(true), "1"},
        {RegionModel::LowKey, KRUi::Value(std::string("40")), nullptr},
        {RegionModel::Sound, KRUi::Value(std::string("x")), nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.column);
        Cell const cell(c.column, 1);
        if (!c.shown) {
            // A hand-written try block is used because the message is compared too: another
            // `runtime_error` must not pass for the refusal. `ADD_FAILURE` covers the case where
            // nothing is thrown.
            try {
                s.model().value(c.value, cell);
                ADD_FAILURE() << "the write went through";
            } catch (std::runtime_error const& e) {
                EXPECT_EQ(std::string(e.what()), "Read-only value");
            }
            continue;
        }
        s.model().value(c.value, cell);
        EXPECT_EQ(s.model().value(cell).text(), c.shown);
    }
    // Text that is no number fails in the conversion, with a different exception from the refusal
    // above, since this column does accept writes.
    EXPECT_THROW(s.model().value(KRUi::Value(std::string("loud")), Cell(RegionModel::Pan, 1)), KRLib::bad_lexical_cast);
}

// Roots of 70, 40 and -1 sort numerically to rows 2, 1, 0; sorted as shown text they could come
// out differently. For the sustain column region 1 is the one given a loop, and it goes last.
TEST(RegionTable, SortsByEachColumnsOwnOrder) {
    RegionListSetup s;
    s.region(0).root(70);
    s.region(1).root(40);
    s.region(2).root(-1);
    s.region(1).wave()->info().loops = {ZEZuvu::Wave::Loop("A", 0, 100, ZEZuvu::Wave::LoopBase::Forward)};
    s.region(1).loop(0);
    s.region(2).loop(QX::Mapping::npos);
    struct Case {
        unsigned long column;
        std::vector<KRUi::Row> order;
    } const cases[] = {
        {RegionModel::Root, {2, 1, 0}},
        {RegionModel::Sustain, {0, 2, 1}},
        {RegionModel::LowKey, {0, 1, 2}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.column);
        s.model().key(c.column, KRUi::RowSorter::Ascending);
        std::vector<KRUi::Row> order;
        for (KRUi::Row v = 0; v < s.model().rows(); ++v) order.push_back(s.model().view2model(v));
        EXPECT_EQ(order, c.order);
        // Sorting is switched off again so that the next column starts from the model's own order
        // and not from the rows this case left behind.
        s.model().key(c.column, KRUi::RowSorter::None);
    }
    // The root column compares values of its own type, so plain integers make the cast inside it
    // throw instead of being ordered by some fallback.
    EXPECT_THROW(s.model().column(RegionModel::Root).compare(KRUi::Value(1), KRUi::Value(2)), std::bad_cast);
}

TEST(RegionTable, APressOnAMuteCellTogglesItAndTheNoteFallsSilent) {
    RegionListSetup s;
    s.slot.program().groups[1]->muted = QX::Soloable::Muted::True; // it covers every key
    TableDriver d = s.driver();
    BankImage const before(s.rig.bank());
    // Plays one note from an empty buffer and returns its peak over the 20 blocks of 512 frames in
    // which the key is held. The 40 blocks after the release let the note die away, so that the
    // next call does not pick up its tail.
    auto play = [&] {
        s.rig.left.clear();
        s.rig.send({enginefixture::on(57, 100)});
        s.rig.render(20);
        s.rig.send({enginefixture::off(57)});
        s.rig.render(40);
        return enginefixture::peak(s.rig.left, 0, 512 * 20);
    };
    EXPECT_GT(play(), 0.05f);

    // One single click, with no double click to open an editor: this column acts on the press
    // itself.
    s.win.click(d.at(RegionModel::Mute, 0));
    s.win.run();
    EXPECT_TRUE(s.region(0).mute) << "one press toggles at once";
    EXPECT_FALSE(s.region(1).mute);
    EXPECT_EQ(play(), 0.0f) << "a muted region does not sound";
    TestImage const img = s.win.shot("region-table-muted");
    (void)img;

    ASSERT_TRUE(s.queue().hasUndo());
    s.queue().undo();
    EXPECT_EQ(BankImage(s.rig.bank()).difference(before), "");
    EXPECT_GT(play(), 0.05f);
    // A single click on any other cell selects only.
    s.win.click(d.at(RegionModel::Shift, 1));
    s.win.run();
    EXPECT_EQ(s.table().activeEditor(), nullptr);
    EXPECT_EQ(s.slot.region().get(), &s.region(1));
}

TEST(RegionTable, TypedRootChangesThePitchAndUndoGivesItBack) {
    RegionListSetup s;
    s.slot.program().groups[1]->muted = QX::Soloable::Muted::True; // it covers every key
    TableDriver d = s.driver();
    // Measures the frequency from frame 2048 to frame 14336. That skips the start of the note and
    // ends before its release, since the key is held for 30 blocks, or 15360 frames.
    auto pitch = [&] {
        s.rig.left.clear();
        s.rig.send({enginefixture::on(57, 100)});
        s.rig.render(30);
        s.rig.send({enginefixture::off(57)});
        s.rig.render(30);
        std::vector<float> const note(s.rig.left.begin() + 2048, s.rig.left.begin() + 512 * 28);
        return enginefixture::soxFrequency(note, 48000, s.rig.home.path());
    };
    // Key 57 lies twelve semitones below the wave's root 69, so the wave plays at half its 440 Hz.
    // Once the root is typed as A3, key and root agree and the full 440 Hz is heard.
    EXPECT_NEAR(pitch(), 220, 4) << "A3 on a wave recorded at A4";
    BankImage const before(s.rig.bank());
    d.enter(RegionModel::Root, 0, "A3");
    EXPECT_EQ(s.region(0).root(), 57);
    EXPECT_EQ(s.model().value(Cell(RegionModel::Root, 0)).text(), "A3*");
    EXPECT_NEAR(pitch(), 440, 6) << "the key plays the wave at its own pitch now";
    s.queue().undo();
    EXPECT_EQ(BankImage(s.rig.bank()).difference(before), "");
    EXPECT_NEAR(pitch(), 220, 4);
}

TEST(RegionTable, WaveInfoEditsRefreshEveryCell) {
    RegionListSetup s;
    std::vector<KRUi::Cell> heard;
    KRLib::notification_registration r = s.model().KRUi::TableModel::listeners().add(
        [&](KRUi::TableModelEvent const& e) { heard.push_back(e.cell); });
    s.slot.regions.insert_at(1, true);
    // Selecting the region may itself send events, and these must not count as the answer to the
    // edit below.
    heard.clear();
    {
        // The inner block ends the edit before the checks, so notices sent when the `Editing`
        // object is destroyed are heard as well.
        QX::Ui::Editing edit(s.slot, QX::Ui::Editor::State::WaveInfo);
        s.slot.wave()->info().root = 50;
    }
    ASSERT_FALSE(heard.empty());
    // An event with both coordinates at the largest value stands for the whole table. One wave can
    // be played by several regions, so refreshing just the selected row could leave others out of
    // date.
    EXPECT_TRUE(std::any_of(heard.begin(), heard.end(),
                            [](KRUi::Cell c) { return c.x == ~0ul && c.y == ~0ul; }));
}

TEST(RegionTable, WithNoRegionSelectedAnEditChangesNothing) {
    RegionListSetup s;
    s.slot.regions.clear();
    // A copy by value, taken before the edits: with nothing selected a write could land in the
    // shared empty region, and the bank's image would not show that.
    QX::Region const emptyBefore(*QX::Region::none());
    BankImage const before(s.rig.bank());
    // The columns' widgets are reached directly, since there is no selected row whose cell a user
    // could open. One writes the active region and the other the whole selection, so both paths
    // are tried.
    auto& shift = *s.model().column(RegionModel::Shift).widget;
    auto& lowKey = *s.model().column(RegionModel::LowKey).widget;
    static_cast<KRUi::TextSlider&>(shift).text("5");
    static_cast<KRUi::TextSlider&>(lowKey).text("70");
    EXPECT_EQ(BankImage(s.rig.bank()).difference(before), "");
    EXPECT_TRUE(*QX::Region::none() == emptyBefore);
    EXPECT_EQ(static_cast<KRUi::TextSlider&>(shift).text(), "0");
}

} // namespace
