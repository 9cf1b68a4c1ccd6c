// What leaves a list or a table by the clipboard or a drag: the selection
// as plain text (lines, tab-separated cells) and as an HTML document (a
// bulleted list, a table), so that a receiver takes either. The plain text
// keeps the cells as they read; the HTML escapes them, or a cell holding
// markup characters would break or inject markup where it is pasted.
#include "ui/list.h"
#include "ui/table.h"

#include <string>

namespace KRUi {

KRLib::Ref<TransferHandler> const List::list_transfer_handler(new List::ListTransferHandler);
KRLib::Ref<TransferHandler> const Table::table_transfer_handler(new Table::TableTransferHandler);

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {
std::string cellText(Value const& v) { return v.empty() ? std::string() : v.text(); }
} // namespace

std::unique_ptr<Transferable> List::ListTransferHandler::create(Component* c) const {
    auto* list = dynamic_cast<List*>(c);
    if (!list) return nullptr;
    ListSelectionModel const& sel = *list->selection();
    if (sel.empty()) return nullptr;
    auto const [low, end] = sel.selectedRange();
    std::string text, html = "<html>\n<body>\n<ul>\n";
    bool first = true;
    for (Row r = low; r < end; ++r) {
        if (!sel.isSelected(r)) continue;
        std::string const t = cellText(list->model()->value(r));
        html += "<li>" + html_escape(t) + "</li>\n";
        if (!first) text += '\n';
        first = false;
        text += t;
    }
    html += "</ul>\n</body>\n</html>";
    return std::make_unique<TextSelection>(std::move(text), std::move(html));
}

std::unique_ptr<Transferable> Table::TableTransferHandler::create(Component* c) const {
    auto* table = dynamic_cast<Table*>(c);
    if (!table) return nullptr;
    ListSelectionModel const& rows = *table->selection();
    ListSelectionModel const& cols = *table->columnSelectionModel();
    std::pair<Row, Row> rowRange(0, table->rows());
    std::pair<Row, Row> colRange(0, table->columnModel().columns());
    if (table->rowSelection) rowRange = rows.empty() ? std::pair<Row, Row>(0, 0) : rows.selectedRange();
    if (table->columnSelection) colRange = cols.empty() ? std::pair<Row, Row>(0, 0) : cols.selectedRange();
    if (rowRange.first >= rowRange.second || colRange.first >= colRange.second) return nullptr;
    std::string text, html = "<html>\n<body>\n<table>\n";
    for (Row r = rowRange.first; r < rowRange.second; ++r) {
        html += "<tr>\n";
        if (r != rowRange.first) text += '\n';
        for (Row col = colRange.first; col < colRange.second; ++col) {
            if (col != colRange.first) text += '\t';
            html += "<td>";
            Cell const view(static_cast<unsigned long>(col), static_cast<unsigned long>(r));
            if (table->selected(view)) {
                std::string const t = cellText(table->model()->value(table->remap(view)));
                text += t;
                html += html_escape(t);
            }
            html += "</td>";
        }
        html += "</tr>\n";
    }
    html += "</table>\n</body>\n</html>";
    return std::make_unique<TextSelection>(std::move(text), std::move(html));
}

} // namespace KRUi
