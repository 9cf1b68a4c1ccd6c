// The rows of a drop-down of names: a number before the name while asked
// for, a "*" after it while the row's item is modified, the drop-down's
// own text otherwise; and the picture of a marked, numbered row.
#include "editor/widgets/namecells.h"

#include "tests/support/widgetwindow.h"
#include "ui/modeladaptors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace KRUi;
using QX::Ui::NameCells;

TEST(NameCells, RowsShowTheirNumberAndMarkOnlyWhenAsked) {
    auto names = std::make_shared<ListModelAdaptor<std::vector<std::string>>>(std::vector<std::string>{"Lead", "Pad"});
    struct Case {
        unsigned digits;
        Row row;
        bool modified;
        bool field;
        std::string prefix;
    } const cases[] = {
        {0, 0, false, false, ""},  // the drop-down draws the name itself
        {0, 1, true, true, ""},    // a mark and no number
        {3, 1, false, true, "001:"},
        {3, 0, true, true, "000:"},
        {3, NoRow, true, true, "---:"}, // nothing shown is never marked
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.digits) + " " + std::to_string(c.row));
        auto cells = std::make_shared<NameCells>([&c](Row r) { return c.modified && r == c.row; },
                                                 [&c] { return c.digits; });
        auto dropdown = KRLib::make_ref<Dropdown>(names, nullptr, cells, 10, StyleFlags(0));
        Value const shown = c.row == NoRow ? Value() : names->value(c.row);
        KRLib::Ref<Component> cell = cells->editorComponent(*dropdown, shown, c.row, false);
        ASSERT_EQ(bool(cell), c.field);
        if (!cell) continue;
        auto* field = dynamic_cast<PrefixTextField*>(cell.get());
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->marked(), c.modified && c.row != NoRow);
        EXPECT_EQ(field->digits(), c.digits);
        if (c.digits) {
            EXPECT_EQ(field->prefixText(), c.prefix);
        }
        EXPECT_EQ(field->text(), c.row == NoRow ? "" : names->value(c.row).text());
    }
}

TEST(NameCells, AMarkedNumberedRowIsPaintedInTheClosedField) {
    auto names = std::make_shared<ListModelAdaptor<std::vector<std::string>>>(std::vector<std::string>{"Lead", "Pad"});
    auto cells = std::make_shared<NameCells>([](Row r) { return r == 1; }, [] { return 3u; });
    WidgetWindow win{Point(200, 40)};
    auto& dropdown = win.put(KRLib::make_ref<Dropdown>(names, nullptr, cells, 12, StyleFlags(0)), Rect(5, 5, 195, 35));
    dropdown.selection()->select(1, ListSelectionModel::Replace);
    win.open();
    win.run();
    TestImage const shot = win.shot("namecells-marked");
    // The number, the name and the mark are ink on the field.
    EXPECT_GT(countPixels(shot, Rect(8, 8, 150, 32), isInk), 40);
    win.run();
    EXPECT_EQ(dropdown.editor(), nullptr) << "painting a row starts no editing";
}
