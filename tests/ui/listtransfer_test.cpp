// Copying the selection of lists and tables: plain lines (tab-separated
// cells) and an HTML list or table whose cell texts are escaped. The copy
// key puts both on the clipboard; under a private Xvfb another program
// (xclip) reads them back. The display half runs in a fresh copy of this
// binary, as the pasteboard chooses its display once per process.
#include "tests/support/testenv.h"
#include "tests/support/widgetwindow.h"
#include "tests/support/xvfb.h"
#include "ui/list.h"
#include "ui/macos/pasteboard.h"
#include "ui/modeladaptors.h"
#include "ui/table.h"
#include "ui/transferhandler.h"

#include "platform/pasteboard/pasteboard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace KRUi;

namespace listtransfer_test {

using Names = ListModelAdaptor<std::vector<std::string>>;

// A read-only table of texts: editable() refuses every cell and value0 discards what it is given.
// Rows must be equally long, as the width comes from the first one. Column names count up from
// "A".
struct Grid : TableModel {
    std::vector<std::vector<std::string>> cells;
    explicit Grid(std::vector<std::vector<std::string>> c) : cells(std::move(c)) {}
    using TableModel::value;
    Value value(Cell c) const override { return Value(cells.at(c.y).at(c.x)); }
    Value defaultValue(Cell) const override { return {}; }
    unsigned long rows() const override { return static_cast<unsigned long>(cells.size()); }
    unsigned long columns() const override { return static_cast<unsigned long>(cells.empty() ? 0 : cells[0].size()); }
    Value columnName(unsigned long c) const override { return Value(std::string(1, char('A' + c))); }
    bool editable(Cell) const override { return false; }
    void value0(Value const&, Cell) override {}
};

struct Copied {
    std::string text, html;
};

// Asks the component's own transfer handler for its data, as a copy would, but leaves the
// clipboard alone. The result is empty when there is nothing to copy. Every successful call also
// checks that HTML is offered and that a flavour which is not offered, here a URL, throws
// invalid_argument. The casts need the data to be exactly std::string and throw otherwise.
std::optional<Copied> copy(Component& c) {
    auto t = c.transferHandler()->create(&c);
    if (!t) return std::nullopt;
    EXPECT_TRUE(t->supports(DataFlavour::html()));
    EXPECT_THROW(t->data(DataFlavour::url()), std::invalid_argument);
    return Copied{std::any_cast<std::string>(t->data(DataFlavour::text())),
                  std::any_cast<std::string>(t->data(DataFlavour::html()))};
}

// No selection model is passed in; the tests take the one the list provides through selection().
KRLib::Ref<List> list(std::vector<std::string> items) {
    return KRLib::make_ref<List>(std::make_shared<Names>(std::move(items)), nullptr, nullptr, 0, 0);
}

// Each text names its own column and row, so a mixed-up cell shows at once in a failed comparison.
// Row 3 holds the markup characters.
std::shared_ptr<Grid> grid() {
    return std::make_shared<Grid>(std::vector<std::vector<std::string>>{
        {"A0", "B0"}, {"A1", "B1"}, {"A2", "B2"}, {"<b>&", "x > y"}});
}

// Asks for the clipboard in one particular format. The result of the command is not looked at, so
// a failed call shows up as text that differs from what the test expects.
std::string xclipOut(char const* target) {
    std::string out;
    qxtest::runCommand({"xclip", "-o", "-selection", "clipboard", "-t", target}, &out);
    return out;
}

} // namespace listtransfer_test

using namespace listtransfer_test;

TEST(ListTransfer, SelectedRowsBecomeLinesAndAnHtmlList) {
    auto l = list({"Kick", "Snare", "Hat"});
    EXPECT_FALSE(copy(*l)) << "nothing selected, nothing to copy";
    l->selection()->select(0, ListSelectionModel::Replace);
    // Toggle adds row 2 and keeps row 0, where Replace would drop it. Row 1 between them is left
    // out entirely, without a blank line, which is different from what a table does.
    l->selection()->select(2, ListSelectionModel::Toggle);
    auto const c = copy(*l);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->text, "Kick\nHat");
    EXPECT_EQ(c->html, "<html>\n<body>\n<ul>\n<li>Kick</li>\n<li>Hat</li>\n</ul>\n</body>\n</html>");
}

TEST(ListTransfer, MarkupCharactersAreEscapedInTheHtmlOnly) {
    auto l = list({"<b>&", "Tom & Jerry > Cat"});
    l->selection()->select(0, ListSelectionModel::Replace);
    l->selection()->select(1, ListSelectionModel::Range);
    auto const c = copy(*l);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->text, "<b>&\nTom & Jerry > Cat");
    EXPECT_EQ(c->html,
              "<html>\n<body>\n<ul>\n<li>&lt;b&gt;&amp;</li>\n<li>Tom &amp; Jerry &gt; Cat</li>\n</ul>\n</body>\n</html>");
    // Each character is replaced once: "<" ends as "&lt;" and not as "&amp;lt;", which would come
    // out if the ampersand were handled after the brackets.
    EXPECT_EQ(html_escape("a<b>c&d"), "a&lt;b&gt;c&amp;d");
}

TEST(ListTransfer, TableRowsBecomeTabbedLinesAndAnHtmlTable) {
    auto model = grid();
    auto t = KRLib::make_ref<Table>(model, nullptr, nullptr, nullptr, nullptr, 0);
    // With column selection off, the selected rows are copied with all their columns.
    t->columnSelection = false;
    t->selection()->select(1, ListSelectionModel::Replace);
    t->selection()->select(2, ListSelectionModel::Range);
    auto c = copy(*t);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->text, "A1\tB1\nA2\tB2");
    EXPECT_EQ(c->html, "<html>\n<body>\n<table>\n<tr>\n<td>A1</td><td>B1</td></tr>\n<tr>\n<td>A2</td><td>B2</td></tr>\n"
                       "</table>\n</body>\n</html>");

    // Rows between selected ones come out empty.
    t->selection()->select(0, ListSelectionModel::Replace);
    t->selection()->select(2, ListSelectionModel::Toggle);
    c = copy(*t);
    ASSERT_TRUE(c);
    // Row 1 is not selected but lies between 0 and 2, so it keeps its line, with the tab between
    // its two empty cells.
    EXPECT_EQ(c->text, "A0\tB0\n\t\nA2\tB2");
    EXPECT_NE(c->html.find("<tr>\n<td></td><td></td></tr>\n"), std::string::npos) << c->html;

    // The cell with markup arrives escaped; its plain text as it reads.
    t->selection()->select(3, ListSelectionModel::Replace);
    c = copy(*t);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->text, "<b>&\tx > y");
    EXPECT_NE(c->html.find("<td>&lt;b&gt;&amp;</td><td>x &gt; y</td>"), std::string::npos) << c->html;

    // Column selection on but empty: nothing, even with rows selected.
    t->columnSelection = true;
    // Row 3 is still selected from the step before, so the missing result comes from the empty
    // column selection alone.
    EXPECT_FALSE(copy(*t));
    // Cells: only the selected column carries text.
    t->columnSelectionModel()->select(1, ListSelectionModel::Replace);
    t->selection()->select(0, ListSelectionModel::Replace);
    t->selection()->select(1, ListSelectionModel::Range);
    c = copy(*t);
    ASSERT_TRUE(c);
    // Column 0 lies outside the selected columns and leaves no trace, not even a leading tab.
    EXPECT_EQ(c->text, "B0\nB1");
}

TEST(ListTransfer, SortedTablesExportInViewOrder) {
    auto model = grid();
    auto t = KRLib::make_ref<Table>(model, nullptr, nullptr, nullptr, nullptr, 0);
    auto sorter = std::make_shared<DefaultRowSorter>(model);
    t->sorter(sorter);
    // The key is set after the table has received the sorter, so the table has to follow a later
    // change of order. Descending by column 0 gives A2, A1, A0 and then "<b>&", as "<" sorts
    // before "A".
    sorter->key(0, RowSorter::Descending);
    t->columnSelection = false;
    // Selects by view row: 0 and 1 are model rows 2 and 1, and the lines come out in that order,
    // not in the order of the model.
    t->selection()->select(0, ListSelectionModel::Replace);
    t->selection()->select(1, ListSelectionModel::Range);
    auto const c = copy(*t);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->text, "A2\tB2\nA1\tB1");
}

TEST(ListTransfer, CopyKeyPutsTheSelectionOnTheClipboard) {
    WidgetWindow win{Point(160, 120)};
    auto l = list({"Kick", "<b>&", "Hat"});
    l->fixedRowHeight = true;
    win.put(l, Rect(10, 10, 150, 110));
    // The copy key is handled through actions installed on the frame, so they have to be there
    // before the key is sent.
    TransferHandler::install_actions(*win.frame);
    win.open();
    win.run();
    // The centre of row 1 is moved by the corner of the list's area and then converted to the
    // frame, the coordinates in which the click is given. The click selects "<b>&", the entry that
    // needs escaping.
    win.click(l->localToFrame(l->rowRect(1).center() + l->area().topLeft()));
    win.run();
    win.key(u'c', 8, NSEventModifierFlagCommand);
    win.run();
    auto t = Clipboard::get();
    // Stops here when the clipboard is empty, as the lines below use the pointer.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::any_cast<std::string>(t->data(DataFlavour::text())), "<b>&");
    ASSERT_TRUE(t->supports(DataFlavour::html()));
    EXPECT_EQ(std::any_cast<std::string>(t->data(DataFlavour::html())),
              "<html>\n<body>\n<ul>\n<li>&lt;b&gt;&amp;</li>\n</ul>\n</body>\n</html>");
}

TEST(ListTransferX11, CopiedCellsPasteInAnotherProgram) {
    // A machine without xclip or without a working private X server skips the test instead of
    // failing it.
    if (!qxtest::onPath("xclip")) GTEST_SKIP() << "xclip is not installed";
    qxtest::PrivateXServer server("64x64x24");
    if (!server.running()) GTEST_SKIP() << server.problem();
    std::string output;
    // Starts this same binary again through /proc/self/exe. The filter picks the display test, and
    // since its name begins with DISABLED_ it needs the extra flag to run at all.
    int const rc = server.run(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_ListTransferX11Display.*"},
        &output);
    EXPECT_EQ(rc, 0) << output;
    // The exit code alone is not enough: a filter that matches no test also ends with 0. The
    // summary line proves that one test did run and pass.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// Runs only under the display the test above provides.
TEST(DISABLED_ListTransferX11Display, TableAndListCopies) {
    // Without a connection to the display xclip could not see what is copied here, so the test
    // stops at once.
    ASSERT_TRUE(pasteboard::x11Connected());
    auto model = grid();
    auto t = KRLib::make_ref<Table>(model, nullptr, nullptr, nullptr, nullptr, 0);
    t->columnSelection = false;
    t->selection()->select(2, ListSelectionModel::Replace);
    t->selection()->select(3, ListSelectionModel::Range);
    // Calls the copy handler directly, so neither a window nor a key press is needed.
    TransferHandler::copy_handler(t.get());
    EXPECT_EQ(xclipOut("UTF8_STRING"), "A2\tB2\n<b>&\tx > y");
    EXPECT_EQ(xclipOut("text/html"), "<html>\n<body>\n<table>\n<tr>\n<td>A2</td><td>B2</td></tr>\n"
                                     "<tr>\n<td>&lt;b&gt;&amp;</td><td>x &gt; y</td></tr>\n</table>\n</body>\n</html>");

    auto l = list({"Kick", "<b>&"});
    l->selection()->select(0, ListSelectionModel::Replace);
    l->selection()->select(1, ListSelectionModel::Range);
    // The second copy has to replace the first in both formats; a leftover from the table would
    // show in either comparison.
    TransferHandler::copy_handler(l.get());
    EXPECT_EQ(xclipOut("UTF8_STRING"), "Kick\n<b>&");
    EXPECT_EQ(xclipOut("text/html"), "<html>\n<body>\n<ul>\n<li>Kick</li>\n<li>&lt;b&gt;&amp;</li>\n</ul>\n</body>\n</html>");
}
