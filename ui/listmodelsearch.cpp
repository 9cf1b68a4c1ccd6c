/*
 * Builds a prefix from key events and selects the first row of a table column that starts with it.
 * A key passes the modifier check in operator(), joins the text, and each row's name is converted
 * to whole characters and compared through fold_case(). The timer and a structure change of the
 * table both empty the text. The state lives behind a pointer, so the this captured by the
 * callbacks stays good when the search object is moved.
 */
#include "ui/listmodelsearch.h"

#include "foundation/ustring.h"
#include "ui/modeltimer.h"

namespace KRUi {

char32_t fold_case(char32_t c) noexcept {
    if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 0x20 : c;
    // 0xD7 is the multiplication sign: folding it would make it equal the division sign, 0xF7.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    // Latin Extended-A: pairs of capital (even) and small (odd), with the
    // run from U+0139 to U+0148 and from U+0179 to U+017E offset by one.
    if ((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E)) return (c & 1) ? c + 1 : c;
    if (c >= 0x0100 && c <= 0x0177 && c != 0x0130 && c != 0x0131 && c != 0x0138) return c | 1;
    if (c >= 0x0391 && c <= 0x03AB && c != 0x03A2) return c + 0x20;
    if (c >= 0x0410 && c <= 0x042F) return c + 0x20;
    // 0x0401 gives 0x0451: the small letters of this run lie 0x50 above, not 0x20.
    if (c >= 0x0400 && c <= 0x040F) return c + 0x50;
    return c;
}

struct ListModelSearch::Impl {
    std::shared_ptr<ListSelectionModel> selection;
    std::shared_ptr<TableModel> table;
    unsigned long column;
    KRLib::notification_registration registration;
    ModelTimer timer;
    std::u32string text;

    Impl(std::shared_ptr<ListSelectionModel> s, std::shared_ptr<TableModel> t, unsigned long c)
        : selection(std::move(s)), table(std::move(t)), column(c),
          timer(Window, [this](ModelTimer& self) {
              text.clear();
              self.stop();
          }) {
        registration = table->listeners().add([this](TableModelEvent const& e) {
            if (e.code != TableModel::StructureChanged) return;
            text.clear();
            timer.stop();
        });
    }

    bool matches(Row row) const {
        Value const v = table->value(Cell(column, static_cast<unsigned long>(row)));
        std::u32string const name = KRLib::tstring<char32_t>(std::string_view(v.text()));
        if (name.size() < text.size()) return false;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (fold_case(name[i]) != fold_case(text[i])) return false;
        return true;
    }

    void key(char32_t c) {
        text.push_back(c);
        timer.start();
        Row const n = table->rows();
        if (n == 0) return;
        Row const last = selection->lastSelected();
        // NoRow is the largest index, so an empty selection starts at row 0, as does a lead beyond
        // a table that shrank.
        Row const start = last < n ? last : 0;
        // The starting row is tried first, so a longer prefix keeps the row it still fits. With
        // start 3 of 5 rows the order is 3, 4, 0, 1, 2; without a match the selection stays.
        for (Row i = 0; i < n; ++i) {
            Row const row = (start + i) % n;
            if (matches(row)) {
                selection->select(row, ListSelectionModel::Replace);
                return;
            }
        }
    }
};

ListModelSearch::ListModelSearch(std::shared_ptr<ListSelectionModel> selection, std::shared_ptr<TableModel> table,
                                 unsigned long column)
    : impl_(std::make_unique<Impl>(std::move(selection), std::move(table), column)) {}
ListModelSearch::ListModelSearch(ListModelSearch&&) noexcept = default;
ListModelSearch& ListModelSearch::operator=(ListModelSearch&&) noexcept = default;
ListModelSearch::~ListModelSearch() = default;

void ListModelSearch::operator()(Event::Code code, KeyCode const& key) {
    if (code != KeyDown || (key.modifiers & ~std::uint32_t(ModShift)) != 0) return;
    if (key.character != 0) impl_->key(key.character);
    // The space bar is a key without a character: inside a prefix it is
    // the space between the words of a name.
    else if (key.key == VKSpace && !impl_->text.empty()) impl_->key(U' ');
}

std::u32string const& ListModelSearch::text() const { return impl_->text; }

} // namespace KRUi
