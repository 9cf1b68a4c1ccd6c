/*
 * Drives selections, model adaptors, the spinner, type-ahead search and row sorting directly,
 * without opening a window, and compares the rows and reports that come out. Small helpers supply
 * a table of texts, turn a string into key presses and flatten a selection into a list of row
 * numbers. The search tests pass time by advancing the model timer instead of sleeping, and let a
 * prefix's second run out before they type an unrelated one. The sorting tests keep two numberings
 * apart: model rows as stored and view rows as shown.
 */
#include "ui/listmodelsearch.h"
#include "ui/modeltimer.h"
#include "ui/modeladaptors.h"
#include "ui/rowsorter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KRUi;
using std::chrono::milliseconds;

namespace listmodel_test {

// A table of rows of texts, one column per entry.
class Texts : public TableModel {
public:
    explicit Texts(std::vector<std::vector<std::string>> rows) : rows_(std::move(rows)) {}
    using TableModel::value;
    Value value(Cell c) const override { return Value(rows_.at(c.y).at(c.x)); }
    Value defaultValue(Cell) const override { return {}; }
    unsigned long rows() const override { return static_cast<unsigned long>(rows_.size()); }
    // The width is read from the first row, so all rows need the same length: a shorter one would
    // make at() throw in value(). The empty check keeps rows_[0] from being read when there are no
    // rows.
    unsigned long columns() const override { return rows_.empty() ? 0 : static_cast<unsigned long>(rows_[0].size()); }
    Value columnName(unsigned long c) const override { return Value(std::to_string(c)); }
    bool editable(Cell) const override { return true; }
    // A cell addresses its column by x and its row by y. The write raises no event here, unlike
    // add().
    void value0(Value const& v, Cell c) override { rows_.at(c.y).at(c.x) = v.text(); }
    // The row is stored before the event goes out, so a listener that reads the table during the
    // event already finds it.
    void add(std::vector<std::string> row) {
        rows_.push_back(std::move(row));
        structureChanged();
    }

private:
    std::vector<std::vector<std::string>> rows_;
};

// Builds a table of one column, so that column 0 holds the names and the row number is the
// position in the list.
std::shared_ptr<Texts> names(std::vector<std::string> list) {
    std::vector<std::vector<std::string>> rows;
    for (auto& n : list) rows.push_back({n});
    return std::make_shared<Texts>(std::move(rows));
}

// Sends one key press per character, each with the same modifiers and with key code 0, so the
// search has only the character to go by.
void type(ListModelSearch& s, std::u32string const& keys, std::uint32_t mods = 0) {
    for (char32_t c : keys) s(ListModelSearch::KeyDown, KeyCode{0, c, mods});
}

// Lists the selected rows in ascending order, whatever order they were selected in. Rows from n
// upwards are not looked at, so n has to cover every row a test cares about.
std::vector<Row> selected(ListSelectionModel const& s, Row n) {
    std::vector<Row> out;
    for (Row i = 0; i < n; ++i)
        if (s.isSelected(i)) out.push_back(i);
    return out;
}

} // namespace listmodel_test

using namespace listmodel_test;

TEST(ListSelection, OperationsAndTheirReports) {
    ListSelection s;
    std::vector<ListSelectionEvent> seen;
    [[maybe_unused]] auto reg = s.listeners().add([&](ListSelectionEvent const& e) { seen.push_back(e); });
    s.select(3, ListSelectionModel::Replace);
    s.select(5, ListSelectionModel::Add);
    EXPECT_EQ(selected(s, 10), (std::vector<Row>{3, 5}));
    EXPECT_EQ(s.lastSelected(), 5u);
    s.select(8, ListSelectionModel::Range); // from the low end, as the anchor is the high one
    EXPECT_EQ(selected(s, 10), (std::vector<Row>{3, 4, 5, 6, 7, 8}));
    // Row 6 lies inside the range 3 to 8, so toggling takes it out; with 7 removed as well, 3, 4,
    // 5 and 8 remain.
    s.select(6, ListSelectionModel::Toggle);
    s.select(7, ListSelectionModel::Remove);
    EXPECT_EQ(selected(s, 10), (std::vector<Row>{3, 4, 5, 8}));
    // Counted just before the call, so that the comparison concerns this one Add and not the
    // reports of the earlier steps.
    std::size_t const before = seen.size();
    s.select(8, ListSelectionModel::Add); // lead and range unchanged: no report
    EXPECT_EQ(seen.size(), before);
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.lastSelected(), NoRow);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().lead, 8u); // the report carries what was before
    EXPECT_EQ(seen.back().code, ListSelectionModel::Selected);
}

TEST(ListModel, SetterNotifiesChangesWithOldValue) {
    ListModelAdaptor<std::vector<Value>> list(std::vector<Value>{Value("a"), Value("b"), Value("c")});
    std::vector<std::string> seen;
    [[maybe_unused]] auto reg = list.listeners().add([&](ListModelEvent const& e) {
        // Each report is written as row:old>new. The new value is tested before it is read, and an
        // event without one leaves that part empty.
        seen.push_back(std::to_string(e.row) + ":" + e.previous.text() + ">" + (e.value ? e.value->text() : ""));
    });
    // Row 1 already holds "b", so setting it again raises no event; only the change to "x" is
    // seen, as "1:b>x".
    list.value(Value("b"), 1);
    list.value(Value("x"), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"1:b>x"}));
    // Row 3 is one past the end of three entries and throws, whereas NoRow passed to value0 is
    // dropped quietly.
    EXPECT_THROW(list.value(Value("y"), 3), std::out_of_range);
    list.value0(Value("z"), NoRow); // the no-row index is ignored
    list.structureChanged();
    // The second event is the one from structureChanged(); neither the throwing call nor the
    // ignored one added any.
    EXPECT_EQ(seen.size(), 2u);
}

TEST(ListModelAdaptor, ConstantContainersAreNeverEditable) {
    std::vector<int> const items{1, 2, 3};
    // The adaptor is instantiated on a reference to the vector, so items has to outlive it.
    ListModelAdaptor<std::vector<int> const&> list(items);
    EXPECT_EQ(list.rows(), 3u);
    EXPECT_FALSE(list.editable(0));
    // Setting a value in a list that is not editable does nothing and does not throw.
    list.value(Value(9), 0);
    EXPECT_EQ(items[0], 1);
    EXPECT_EQ(list.value(2), Value(3));
    EXPECT_THROW(list.value(3), std::out_of_range);
}

TEST(TableModelAdaptor, ColumnsByCallables) {
    struct Item {
        std::string name;
        long long size;
    };
    // What each callable returns decides whether its column can be written: column 0 gives a
    // mutable reference, column 1 a copy and column 2 a constant reference, so only column 0
    // accepts a new value.
    struct Items : TableModelAdaptor<Item> {
        std::vector<Item> items{{"kick", 10}, {"snare", 20}};
        Items()
            : TableModelAdaptor<Item>(make_func_accessor<Item>([](Item& i) -> std::string& { return i.name; },
                                                               [](Item const& i) { return i.size; },
                                                               [](Item const& i) -> long long const& { return i.size; }),
                                      {Value("Name"), Value("Size"), Value("Size again")}) {}
        Item const& row(Row r) const override { return items.at(r); }
        Item& row(Row r) override { return items.at(r); }
        unsigned long rows() const override { return 2; }
        bool editable(Cell c) const override { return c.x == 0; }
    } t;
    // Cell takes the column first: (0, 1) is the name in row 1, "snare", and (1, 0) is the size in
    // row 0, 10.
    EXPECT_EQ(t.value(Cell(0, 1)), Value(std::string("snare")));
    EXPECT_EQ(t.value(Cell(1, 0)), Value(10ll));
    t.value(Value("hat"), Cell(0, 0));
    EXPECT_EQ(t.items[0].name, "hat");
    for (unsigned long readOnly : {1ul, 2ul}) {
        try {
            // Calls value0 directly, since editable() is false for these columns; the refusal then
            // has to come from the accessor itself. Both kinds of read-only column give the same
            // message.
            t.value0(Value(5ll), Cell(readOnly, 0));
            FAIL();
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), "Read-only value");
        }
    }
    try {
        (void)t.value(Cell(3, 0));
        FAIL();
    } catch (std::out_of_range const& e) {
        // The message of the exception is the column index that was asked for; with three columns,
        // 3 is the first invalid one.
        EXPECT_STREQ(e.what(), "3");
    }
    EXPECT_EQ(t.columns(), 3u);
    EXPECT_THROW(t.columnName(3), std::out_of_range);
}

TEST(SpinnerModel, StepsThroughTheListSelection) {
    // Five empty values are enough, because the spinner hands out row numbers and not the contents
    // of the rows.
    auto list = std::make_shared<ListModelAdaptor<std::vector<Value>>>(std::vector<Value>(5));
    auto sel = std::make_shared<ListSelection>();
    auto spin = make_spinner_model(list, sel);
    EXPECT_TRUE(spin->value().empty());
    // With nothing selected the current value is empty, the next one is row 0 and there is no
    // previous one.
    EXPECT_EQ(spin->next(), Value(0ul));
    EXPECT_TRUE(spin->prev().empty());
    spin->value(Value(4ul));
    EXPECT_EQ(sel->lastSelected(), 4u);
    // Row 4 is the last of five, so there is no next value; the spinner does not wrap around.
    EXPECT_TRUE(spin->next().empty());
    EXPECT_EQ(spin->prev(), Value(3ul));
    // The value must hold an unsigned long. A plain int is refused with bad_cast even though row 2
    // exists.
    EXPECT_THROW(spin->value(Value(2)), std::bad_cast);
}

TEST(ListModelSearch, PrefixesWithinOneSecondFindRows) {
    auto table = names({"Apple", "Abc", "banana", "Cherry", "Bob"});
    auto sel = std::make_shared<ListSelection>();
    ListModelSearch search(sel, table, 0);
    sel->select(1, ListSelectionModel::Replace);
    type(search, U"ab");
    EXPECT_EQ(sel->lastSelected(), 1u); // Abc still matches
    ModelTimer::advance(milliseconds(1000));
    EXPECT_TRUE(search.text().empty());
    // The search goes on from the selected row 1 and reaches "banana" in row 2 before "Bob" in row
    // 4.
    type(search, U"b");
    EXPECT_EQ(sel->lastSelected(), 2u);
    ModelTimer::advance(milliseconds(1000));
    sel->select(4, ListSelectionModel::Replace);
    type(search, U"A", ModShift);
    EXPECT_EQ(sel->lastSelected(), 0u); // wraps to the top
    ModelTimer::advance(milliseconds(1000));
}

TEST(ListModelSearch, PrefixEndsOneSecondAfterItsFirstKey) {
    auto table = names({"aa", "ab"});
    auto sel = std::make_shared<ListSelection>();
    ListModelSearch search(sel, table, 0);
    type(search, U"a");
    ModelTimer::advance(milliseconds(600));
    type(search, U"a");
    EXPECT_EQ(search.text(), U"aa");
    // 600 and 400 make the full second since the first key, but only 400 since the second one. If
    // each key restarted the time, "aa" would still be there.
    ModelTimer::advance(milliseconds(400));
    EXPECT_TRUE(search.text().empty());
}

TEST(ListModelSearch, ModifiedKeysAndMissesLeaveTheSelection) {
    auto table = names({"one", "two"});
    auto sel = std::make_shared<ListSelection>();
    ListModelSearch search(sel, table, 0);
    // "t" would match "two", so an empty selection shows that the key was ignored and not merely
    // without a match.
    type(search, U"t", ModCommand);
    type(search, U"t", ModOption);
    EXPECT_TRUE(search.text().empty());
    EXPECT_TRUE(sel->empty());
    search(Event::code("KEY UP  "), KeyCode{0, U't', 0});
    EXPECT_TRUE(sel->empty());
    type(search, U"z");
    EXPECT_TRUE(sel->empty());
    ModelTimer::advance(milliseconds(1000));
    table->add({"zebra"});
    EXPECT_TRUE(search.text().empty());
}

// The space bar comes as a key of its own, without a character: inside a
// prefix it is the space of a name of several words.
TEST(ListModelSearch, TheSpaceBarTypesTheSpaceOfANameOfSeveralWords) {
    auto table = names({"Grand Organ", "Grand Piano", "Grandioso"});
    auto sel = std::make_shared<ListSelection>();
    ListModelSearch search(sel, table, 0);
    KeyCode const space{VKSpace, 0, 0};
    type(search, U"grand");
    // After the space only "Grand Organ" and "Grand Piano" still match, and the "p" then settles
    // on row 1.
    search(ListModelSearch::KeyDown, space);
    type(search, U"p");
    EXPECT_EQ(search.text(), U"grand p");
    EXPECT_EQ(sel->lastSelected(), 1u);
    ModelTimer::advance(milliseconds(1000));
    // Alone it starts no prefix.
    search(ListModelSearch::KeyDown, space);
    EXPECT_TRUE(search.text().empty());
    EXPECT_EQ(sel->lastSelected(), 1u);
}

TEST(ListModelSearch, FindsAccentedAndNonLatinNames) {
    auto table = names({"Apfel", "Éclair", "écran", "Ølstykke", "Дом", "дача", "Ωμέγα", "Łódź"});
    auto sel = std::make_shared<ListSelection>();
    ListModelSearch search(sel, table, 0);
    struct Case {
        std::u32string keys;
        Row row;
    };
    // Upper and lower case match in either direction outside ASCII too. For "écr" the first two
    // letters also fit "Éclair" in row 1, and only the "r" moves on to row 2.
    Case const cases[] = {
        {U"é", 1}, {U"écr", 2}, {U"ø", 3}, {U"до", 4}, {U"Да", 5}, {U"ω", 6}, {U"łó", 7}, {U"É", 1},
    };
    for (auto const& c : cases) {
        // Cleared so that the row found for the previous case does not decide where this search
        // starts.
        sel->clear();
        type(search, c.keys);
        EXPECT_EQ(sel->lastSelected(), c.row) << KRLib::tstring<char>(c.keys);
        ModelTimer::advance(milliseconds(1000));
    }
}

TEST(RowSorter, KeysCyclePrioritiesAndTieBreaks) {
    auto table = std::make_shared<Texts>(std::vector<std::vector<std::string>>{
        {"b", "1"}, {"a", "2"}, {"b", "3"}, {"a", "1"}, {"c", "10"}, {"c", "9"}});
    DefaultRowSorter sorter(table);
    int mods = 0;
    [[maybe_unused]] auto reg = sorter.listeners().add([&](RowSorterEvent const&) { ++mods; });
    sorter.toggle(0);
    // Equal texts keep their model order: "a" in rows 1 and 3, "b" in 0 and 2, "c" in 4 and 5.
    EXPECT_EQ(sorter.permutation(), (std::vector<Row>{1, 3, 0, 2, 4, 5}));
    // Column 1 becomes the first key and column 0 stays as the second. Rows 0 and 3 both hold "1",
    // so "a" in row 3 comes before "b" in row 0.
    sorter.key(1, RowSorter::Descending);
    EXPECT_EQ(sorter.primary(), 1u);
    // Text order, not numeric: "9" > "3" > "2" > "10" > "1".
    EXPECT_EQ(sorter.permutation(), (std::vector<Row>{5, 2, 1, 4, 3, 0}));
    // The comparator states ascending order and the sorter reverses it for a descending key, which
    // puts 10 in front of 9. stoll throws on text that is not a number, so every cell of this
    // column has to hold one.
    sorter.comparator(1, [](Value const& a, Value const& b) { return std::stoll(a.text()) < std::stoll(b.text()); });
    EXPECT_EQ(sorter.permutation(), (std::vector<Row>{4, 5, 2, 1, 3, 0}));
    // Column 0 is ascending from the first toggle; two more bring it back to None, which also
    // takes it out of the priorities.
    sorter.toggle(0);
    sorter.toggle(0);
    EXPECT_EQ(sorter.key(0), RowSorter::None);
    EXPECT_EQ(sorter.priorities(), (std::vector<unsigned long>{1}));
    EXPECT_GE(mods, 5);
    EXPECT_EQ(sorter.model2view(4), 0u);
    EXPECT_EQ(sorter.view2model(0), 4u);
    sorter.sortsAtOnce(false);
    table->add({"d", "0"});
    sorter.sortsAtOnce(true);
    // The new row 6 holds 0, the smallest number, so the descending order puts it last.
    EXPECT_EQ(sorter.model2view(6), 6u); // the table's event sorted at once
}

TEST(RowSorter, StalePermutationMapsNewRows) {
    auto table = names({"b", "a"});
    DefaultRowSorter sorter(table);
    sorter.toggle(0);
    // The permutation covers two rows. Beyond it the directions differ: a model row has no place
    // in the view and gives NoRow, while a view row maps to itself.
    EXPECT_EQ(sorter.model2view(2), NoRow);
    EXPECT_EQ(sorter.view2model(7), 7u);
}

TEST(SortedSelectionWrapper, MapsBetweenViewAndModelOrder) {
    auto table = names({"c", "a", "b"});
    auto sorter = std::make_shared<DefaultRowSorter>(table);
    auto inner = std::make_shared<ListSelection>();
    SortedSelectionWrapper view(inner, sorter);
    view.select(0, ListSelectionModel::Replace);
    EXPECT_EQ(inner->lastSelected(), 0u); // unsorted: passes through
    sorter->toggle(0);                     // view order a, b, c = model 1, 2, 0
    view.select(0, ListSelectionModel::Replace);
    EXPECT_EQ(selected(*inner, 3), (std::vector<Row>{1}));
    int reports = 0;
    [[maybe_unused]] auto reg = view.listeners().add([&](ListSelectionEvent const&) { ++reports; });
    view.select(2, ListSelectionModel::Add);
    // View row 2 is "c", which is model row 0; it joins row 1 from the step before.
    EXPECT_EQ(selected(*inner, 3), (std::vector<Row>{0, 1}));
    EXPECT_EQ(inner->lastSelected(), 0u); // the last row toggled in
    EXPECT_EQ(reports, 1);
    // A change made to the inner selection directly reaches the wrapper's listeners too: model row
    // 2 is "b" and appears as view row 1.
    inner->select(2, ListSelectionModel::Replace);
    EXPECT_EQ(selected(view, 3), (std::vector<Row>{1}));
    EXPECT_EQ(reports, 2);
}
