// The group table as a user edits it: typed values land in every selected
// group within the column's limits in one undo step per gesture, mute and
// solo follow the solo rules outside the history and silence what they
// mute, the sound column changes the active group only, and rows sort by
// each column's own order.
#include "tests/editor/groups/groupsfixture.h"

namespace {

using namespace groupsfixture;
using editorfixture::BankImage;

// Each case starts from a fresh setup, selects the first two of three groups and types into the
// second row only, so the first group shows that the value reaches the whole selection and the
// third that it goes no further. Limits apply to what is stored: "10" in the volume column ends at
// a factor of 2, and 20·log10(2) is about 6.02, hence "6 dB".
TEST(GroupTable, TypedValuesLandInEverySelectedGroupWithinTheLimits) {
    struct Case {
        unsigned long column;
        char const* typed;
        // Reads the edited field back as a double, so that whole-number and fractional fields
        // share one table of cases.
        std::function<double(QX::Group const&)> field;
        double stored;
        char const* shown;
    } const cases[] = {
        {GroupModel::Volume, "-6", [](QX::Group const& g) { return g.volume; }, 0.501, "-6 dB"},
        {GroupModel::Volume, "10", [](QX::Group const& g) { return g.volume; }, 2, "6 dB"},
        {GroupModel::Volume, "-inf", [](QX::Group const& g) { return g.volume; }, 0, "-inf dB"},
        {GroupModel::Pan, "50", [](QX::Group const& g) { return g.pan; }, 0.5, "50%"},
        {GroupModel::Pan, "0.25", [](QX::Group const& g) { return g.pan; }, 0.25, "25%"},
        {GroupModel::Pan, "150", [](QX::Group const& g) { return g.pan; }, 1, "100%"},
        {GroupModel::Tune, "60", [](QX::Group const& g) { return g.fine; }, 50, "50"},
        {GroupModel::Tune, "-70", [](QX::Group const& g) { return g.fine; }, -50, "-50"},
        {GroupModel::Shift, "-128", [](QX::Group const& g) { return g.coarse; }, -127, "-127"},
        {GroupModel::KeyTracking, "1500", [](QX::Group const& g) { return g.scale; }, 1200, "1200"},
        {GroupModel::Choke, "9", [](QX::Group const& g) { return g.chokeGroup; }, 8, "8"},
    };
    // "-6" is stored as 10^(-6/20), about 0.501. In the pan column "50" is taken as a percentage
    // and "0.25" as a fraction already, while "150" passes the end and becomes 1.
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + " " + c.typed);
        GroupListSetup s;
        TableDriver d = s.driver();
        s.win.click(d.at(GroupModel::Name, 0));
        s.win.click(d.at(GroupModel::Name, 1), NSEventModifierFlagShift);
        s.win.run();
        // Taken after the selection is made, so the comparison at the end can only differ by what
        // the edit left behind.
        BankImage const before(s.rig.bank());
        double const third = c.field(*s.groups[2]);
        d.enterHeld(c.column, 1, c.typed);
        EXPECT_NEAR(c.field(*s.groups[0]), c.stored, 0.001);
        EXPECT_NEAR(c.field(*s.groups[1]), c.stored, 0.001);
        EXPECT_EQ(c.field(*s.groups[2]), third) << "an unselected group changed";
        // Reads row 0 although the text went into row 1: the table has to show the new value in
        // the rows it was not typed in too.
        EXPECT_EQ(s.model().value(Cell(c.column, 0)).text(), c.shown);
        // Stops this case before undo() if the edit recorded no step.
        ASSERT_TRUE(s.queue().hasUndo());
        s.queue().undo();
        EXPECT_EQ(BankImage(s.rig.bank()).difference(before), "") << "one undo gives both groups back";
    }
}

// The group is changed directly after the list was built, so the texts expected below also need
// the model to read the group when asked, not when the list was filled.
TEST(GroupTable, ColumnsShowTheGroupSettings) {
    GroupListSetup s;
    QX::Group& g = *s.groups[0];
    g.output = -1;
    g.playMode = QX::GroupParams::PlayMode::Oneshot;
    g.quality = QX::Quality::High;
    Texts titles;
    for (unsigned long c = 0; c < s.model().columns(); ++c) titles.push_back(s.model().columnName(c).text());
    EXPECT_EQ(titles, (Texts{"", "", "Name", "Vol", "Pan", "Shift", "Tune", "Sound", "", "Ks.Ct", "Mode", "Poly",
                             "Engine", "Prio", "Chk", "Out", "Q"}));
    // Filled in column order from 0, so a column's enumerator is also its index into the row.
    Texts row;
    for (unsigned long c = 0; c < s.model().columns(); ++c) row.push_back(s.model().value(Cell(c, 0)).text());
    EXPECT_EQ(row[GroupModel::Name], "low");
    EXPECT_EQ(row[GroupModel::Sound], g.soundParams->name);
    EXPECT_EQ(row[GroupModel::Output], "--");
    EXPECT_EQ(row[GroupModel::PlayMode], "Oneshot");
    EXPECT_EQ(row[GroupModel::Quality], "High");
    EXPECT_EQ(row[GroupModel::KeyTracking], "100");
    // A name is not written through this call: handing the model a text for the name cell throws.
    // The line after asks for the column number Count, which names no column and throws as well.
    EXPECT_THROW(s.model().value(KRUi::Value(std::string("x")), Cell(GroupModel::Name, 0)), std::runtime_error);
    EXPECT_THROW(s.model().value(Cell(GroupModel::Count, 0)), std::out_of_range);
    s.win.shot("group-table");
}

// The steps run on one setup and build on each other, so each expected state holds only after the
// steps before it. A group muted by hand is True, one muted because another is soloed is BySolo,
// and only the latter comes and goes with the solos.
TEST(GroupTable, SoloAndMuteFollowTheSoloRulesAndSilenceWhatTheyMute) {
    GroupListSetup s;
    TableDriver d = s.driver();
    using M = QX::Soloable::Muted;
    // Captures solo and mute of all groups in model order, so that a side effect on a row that was
    // not clicked fails the step too.
    auto states = [&] {
        std::vector<std::pair<bool, M>> out;
        for (auto const& g : s.groups) out.emplace_back(g->solo, g->muted);
        return out;
    };
    using S = std::vector<std::pair<bool, M>>;
    struct Step {
        char const* what;
        unsigned long column;
        KRUi::Row row;
        S after;
    } const steps[] = {
        {"solo A", GroupModel::Solo, 0, {{true, M::False}, {false, M::BySolo}, {false, M::BySolo}}},
        {"solo B too", GroupModel::Solo, 1, {{true, M::False}, {true, M::False}, {false, M::BySolo}}},
        {"release A", GroupModel::Solo, 0, {{false, M::BySolo}, {true, M::False}, {false, M::BySolo}}},
        {"unmute C though B is soloed", GroupModel::Mute, 2, {{false, M::BySolo}, {true, M::False}, {false, M::False}}},
        {"release B", GroupModel::Solo, 1, {{false, M::False}, {false, M::False}, {false, M::False}}},
        {"mute A", GroupModel::Mute, 0, {{false, M::True}, {false, M::False}, {false, M::False}}},
        {"solo A clears its mute", GroupModel::Solo, 0, {{true, M::False}, {false, M::BySolo}, {false, M::BySolo}}},
    };
    std::size_t const steps0 = s.queue().size();
    // Releasing A while B is still soloed turns A to BySolo, not to False. A click on Mute in a
    // row that is BySolo lifts that mute, as for C, and releasing the last solo lifts the
    // remaining ones.
    for (Step const& st : steps) {
        SCOPED_TRACE(st.what);
        s.win.click(d.at(st.column, st.row));
        s.win.run();
        EXPECT_EQ(states(), st.after);
    }
    EXPECT_EQ(s.queue().size(), steps0) << "mute and solo are outside the history";
    TestImage const img = s.win.shot("group-table-solo");
    // The steps end with A soloed and B not, so the same spot of the solo column in rows 0 and 1
    // has to differ in colour.
    Rgba const on = img.at(int(d.at(GroupModel::Solo, 0).x), int(d.at(GroupModel::Solo, 0).y));
    Rgba const off = img.at(int(d.at(GroupModel::Solo, 1).x), int(d.at(GroupModel::Solo, 1).y));
    EXPECT_FALSE(nearColor(on, off, 8)) << "a soloed row looks like the others";

    // Key 30: group A's first region and group B sound; with A soloed
    // only A does, and muting A as well silences the key.
    float const soloed = s.play(30);
    EXPECT_GT(soloed, 0.05f);
    // The solo has to be released first: while A is soloed B is BySolo, and a click on its Mute
    // would let it sound instead of muting it. The third group stays unmuted, but the fixture
    // gives it no regions.
    s.win.click(d.at(GroupModel::Solo, 0));
    s.win.click(d.at(GroupModel::Mute, 0));
    s.win.click(d.at(GroupModel::Mute, 1));
    s.win.run();
    EXPECT_EQ(s.play(30), 0.0f) << "muted groups sound";
}

// The note is compared with its own level before the edit, which keeps the test independent of the
// absolute loudness. Key 30 sounds in both selected groups, so the ratio comes down to 10^(-6/20),
// about 0.5, only if both are lowered.
TEST(GroupTable, VolumeOfTwoGroupsLowersTheNoteAndUndoesInOneStep) {
    GroupListSetup s;
    TableDriver d = s.driver();
    float const loud = s.play(30);
    s.win.click(d.at(GroupModel::Name, 0));
    s.win.click(d.at(GroupModel::Name, 1), NSEventModifierFlagShift);
    s.win.run();
    d.enterHeld(GroupModel::Volume, 1, "-6");
    EXPECT_NEAR(s.play(30) / loud, 0.5, 0.03);
    s.queue().undo();
    EXPECT_NEAR(s.play(30) / loud, 1, 0.01);
}

// All three groups are selected with the second one active, so a change that went to the whole
// selection would have the chance to show in the other two.
TEST(GroupTable, TheSoundColumnChangesTheActiveGroupOnly) {
    GroupListSetup s;
    auto& sounds = s.slot.program().sounds;
    auto& list = static_cast<KRUi::Dropdown&>(*s.model().column(GroupModel::Sound).widget);
    ASSERT_EQ(list.list().model()->rows(), sounds.size() + 1);
    EXPECT_EQ(list.list().model()->value(0).text(), "<none>");
    s.slot.groups.select_all();
    // Passing false keeps the groups already selected and only moves the active one.
    s.slot.groups.insert_at(1, false); // the second group active
    // The third group was created with the first group's sound, so this one pointer serves as the
    // expected value for both.
    QX::SoundParams* const firstSound = s.groups[0]->soundParams.get();
    EXPECT_EQ(list.selection()->lastSelected(), 2u);
    BankImage const before(s.rig.bank());
    TableDriver d = s.driver();
    d.hold(d.at(GroupModel::Sound, 1));
    // The key press below goes to whatever editor is open, so the test stops here unless it is the
    // list. Up then moves from row 2 to row 1, which is sounds[0].
    ASSERT_EQ(s.list->table().activeEditor(), &list);
    s.win.key(NSUpArrowFunctionKey, 126);
    s.win.run();
    EXPECT_EQ(s.groups[1]->soundParams.get(), sounds[0].get());
    EXPECT_EQ(s.groups[0]->soundParams.get(), firstSound);
    EXPECT_EQ(s.groups[2]->soundParams.get(), firstSound);
    s.win.shot("group-table-sound-chosen");
    s.queue().undo();
    EXPECT_EQ(BankImage(s.rig.bank()).difference(before), "");

    // A set the program does not hold shows as none and stays until chosen.
    s.groups[1]->soundParams = KRLib::make_ref<QX::SoundParams>("elsewhere");
    EXPECT_EQ(list.selection()->lastSelected(), 0u);
    s.slot.groups.clear();
    // No active group is told apart from a group without a sound: the former selects no row at
    // all, the latter row 0.
    EXPECT_EQ(list.selection()->lastSelected(), KRUi::NoRow);
}

// The names are chosen to tell orders apart: by character code "Abc" comes first, as 'A' is 65 and
// 'a' is 97, then "ab" before the longer "abc", giving 1, 2, 0. Ignoring case would put "ab"
// first. No group is muted here, so the mute column leaves the rows in model order.
TEST(GroupTable, SortsByEachColumnsOwnOrder) {
    GroupListSetup s;
    s.groups[0]->name = "abc";
    s.groups[1]->name = "Abc";
    s.groups[2]->name = "ab";
    s.groups[0]->coarse = 3;
    s.groups[1]->coarse = -12;
    s.groups[2]->coarse = 0;
    struct Case {
        unsigned long column;
        std::vector<KRUi::Row> order;
    } const cases[] = {{GroupModel::Name, {1, 2, 0}}, {GroupModel::Shift, {1, 2, 0}}, {GroupModel::Mute, {0, 1, 2}}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.column);
        s.model().key(c.column, KRUi::RowSorter::Ascending);
        std::vector<KRUi::Row> order;
        // Translates each visible row back to its model row, since sorting reorders the view and
        // not the groups.
        for (KRUi::Row v = 0; v < s.model().rows(); ++v) order.push_back(s.model().view2model(v));
        EXPECT_EQ(order, c.order);
        // Takes the key away again, so that the next column is judged by its own order alone.
        s.model().key(c.column, KRUi::RowSorter::None);
    }
}

} // namespace
