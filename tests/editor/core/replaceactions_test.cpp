// The actions and helpers of the bank- and program-level commands: the
// active-performance switch, two-callback actions, unique names, the
// neighbour of a deleted item and the rows or columns of a cell selection.
#include "editor/core/replaceactions.h"

#include <gtest/gtest.h>

#include "editor/core/editing.h"
#include "plugin/dsp/delay.h"
#include "tests/editor/editorfixture.h"

using QX::Ui::Editor;
using State = Editor::State;

namespace {

struct Named {
    std::string name;
};

std::string build(const std::string& base, const std::vector<std::string>& names) {
    std::vector<Named> items;
    for (const auto& n : names) items.push_back({n});
    return ZEZuvu::BuildName(base, items.begin(), items.end(), [](const Named& i) { return i.name; });
}

} // namespace

TEST(BuildName, FirstNameNoItemCarries) {
    struct Case {
        std::string base;
        std::vector<std::string> names;
        std::string expected;
    };
    const Case cases[] = {
        {"Piano", {}, "Piano"},
        {"Piano", {"Organ", "piano"}, "Piano"}, // case matters
        {"Piano", {"Piano"}, "Piano (1)"},
        {"New Program", {"New Program", "New Program (1)"}, "New Program (2)"},
        {"Piano", {"Piano", "Piano (1)", "Piano (3)"}, "Piano (2)"},
        {"Lead (7)", {"Lead (7)"}, "Lead (8)"},
        {"Lead (9)", {"Lead (9)", "Lead (10)"}, "Lead (11)"},
        {"Piano(1)", {"Piano(1)"}, "Piano(1) (1)"},
        {"Pad\t(2)", {"Pad\t(2)"}, "Pad\t(3)"},
        // Candidates are compared with every item from the first again.
        {"A", {"A (2)", "A", "A (1)"}, "A (3)"},
    };
    for (const Case& c : cases) EXPECT_EQ(build(c.base, c.names), c.expected) << c.base;
}

TEST(ReplacementIterator, NeighbourOfTheItemThatGoes) {
    const std::vector<int> list{10, 20, 30};
    EXPECT_EQ(QX::Ui::replacement_iterator(list.begin(), list.end(), 10) - list.begin(), 1);
    EXPECT_EQ(QX::Ui::replacement_iterator(list.begin(), list.end(), 30) - list.begin(), 1);
    EXPECT_EQ(QX::Ui::replacement_iterator(list.begin(), list.end(), 20) - list.begin(), 0);
    EXPECT_TRUE(QX::Ui::replacement_iterator(list.begin(), list.end(), 40) == list.end());
    const std::vector<int> one{5};
    EXPECT_TRUE(QX::Ui::replacement_iterator(one.begin(), one.end(), 5) == one.end());
}

TEST(MatrixOffsets, DistinctRowsOrColumnsSmallestFirst) {
    using Cell = QX::Ui::MatrixOffsets::Cell;
    const std::vector<Cell> cells{{2, 5}, {3, 5}, {2, 7}};
    const QX::Ui::MatrixOffsets rows(cells.begin(), cells.end(), &Cell::y);
    const QX::Ui::MatrixOffsets columns(cells.begin(), cells.end(), &Cell::x);
    EXPECT_EQ(std::vector<std::uint8_t>(rows.begin(), rows.end()), (std::vector<std::uint8_t>{5, 7}));
    EXPECT_EQ(std::vector<std::uint8_t>(columns.begin(), columns.end()), (std::vector<std::uint8_t>{2, 3}));
}

TEST(LambdaAction, RunsItsCallbacksAndNotifiesWhenAsked) {
    editorfixture::EditorRig rig;
    Editor& editor = rig.editor();
    int value = 0;
    std::vector<State> changes;
    KRLib::notification_registration registration;
    registration = editor.events().add([&](const Editor::Event& e) {
        if (e.code == Editor::EditChange && e.state == State::Group) changes.push_back(e.state);
    });
    editor.run(std::make_unique<QX::Ui::LambdaAction>("Set", State::Group, true, [&] { value = 1; }, [&] { value = 0; }));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(editor.queue().undoName(), "Set");
    EXPECT_FALSE(changes.empty());
    editor.queue().undo();
    EXPECT_EQ(value, 0);
    editor.queue().redo();
    EXPECT_EQ(value, 1);

    changes.clear();
    editor.run(std::make_unique<QX::Ui::LambdaAction>("Quiet", State::Group, false, nullptr, nullptr));
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(editor.queue().undoName(), "Quiet");
    editor.queue().undo(); // empty callbacks do nothing
}

// The active performance switches inside an edit of the performance list,
// whose snapshot makes undo and redo switch back and forth; the views'
// selection and the engine follow every switch: the performance made active
// by a redo plays through its own send effect.
TEST(ActivePerformance, SwitchesInsideAListEditAndUndoSwitchesBack) {
    editorfixture::EditorRig rig;
    Editor& editor = rig.editor();
    const QX::PerformanceRef first = rig.bank().current;
    ASSERT_NE(first, rig.other);
    // Other plays the sines only through a 100 ms delay on its first bus.
    QX::ProgramSlot& slot = *rig.other->slots.front();
    slot.program = rig.sines.program;
    slot.channel = 0;
    slot.volume = 0.0f;
    slot.sends[0] = QX::Send{12, 1.0f, true};
    rig.other->effects[0] = QX::Effect::Type::Delay;
    auto& delay = dynamic_cast<ZEZuvu::FX::Delay&>(rig.other->effects[0].unit().effect());
    delay.timeLeft = delay.timeRight = 100.0f;
    auto echo = [&] {
        const std::size_t from = rig.left.size();
        rig.send({enginefixture::on(69, 127)});
        rig.renderSeconds(0.4);
        return enginefixture::peak(rig.left, from + 4800 + 480, from + 4800 + 2400);
    };
    auto switched = [&](QX::PerformanceRef const& to) {
        EXPECT_EQ(rig.bank().current, to);
        EXPECT_EQ(rig.bank().performances.size(), 2u);
        ASSERT_FALSE(editor.perfs().empty());
        EXPECT_EQ(editor.perfs().set().value(editor.perfs().anchor()), to);
    };
    {
        QX::Ui::Editing edit(editor, State::PerformanceList);
        editor.makeActive(rig.other);
    }
    switched(rig.other);
    EXPECT_EQ(editor.queue().size(), 1u);
    EXPECT_EQ(editor.queue().undoName(), "Active performance");
    editor.queue().undo();
    switched(first);
    editor.queue().redo();
    switched(rig.other);
    EXPECT_GT(echo(), 1e-3f) << "the performance made active plays through its effect";

    // Switching to the active one again is no step.
    {
        QX::Ui::Editing edit(editor, State::PerformanceList);
        editor.makeActive(rig.other);
    }
    EXPECT_EQ(editor.queue().size(), 1u);
}
