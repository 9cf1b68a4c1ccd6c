#pragma once
// A list of the editor's items as the editor shows one: names of the items
// of a selection set, whose rows select in that set, with the selection
// list transfer handler; rows refresh after every editor event.
#include "editor/core/selectionrows.h"
#include "tests/editor/transfer/transferfixture.h"
#include "ui/list.h"

#include <memory>
#include <string>
#include <vector>

namespace transferfixture {

// An item's name: a field of most items, what a region plays for regions.
template <class T>
std::string item_name(T const& item) {
    if constexpr (requires { item.name(); }) return item.name();
    else return item.name;
}

template <class T>
class ItemNames : public KRUi::ListModel {
public:
    ItemNames(QX::Ui::Editor& editor, std::vector<KRLib::Ref<T>>& items) : items_(items) {
        listening_ = editor.events().add([this](QX::Ui::Editor::Event const&) { structureChanged(); });
    }
    KRUi::Value value(KRUi::Row row) const override { return KRUi::Value(item_name(*items_.at(row))); }
    KRUi::Value defaultValue(KRUi::Row) const override { return {}; }
    KRUi::Row rows() const override { return items_.size(); }
    bool editable(KRUi::Row) const override { return false; }
    void value0(KRUi::Value const&, KRUi::Row) override {}

private:
    std::vector<KRLib::Ref<T>>& items_;
    KRLib::notification_registration listening_;
};

template <class T>
struct ItemList {
    using Set = KRLib::notifier_selection_set<std::vector<KRLib::Ref<T>>>;
    using Handler = QX::Ui::SelectionListTransferHandler<T, Set>;
    Set set;
    std::shared_ptr<ItemNames<T>> model;
    KRLib::Ref<KRUi::List> list;
    KRLib::Ref<Handler> handler;

    ItemList(QX::Ui::Editor& editor, std::vector<KRLib::Ref<T>>& items) {
        set.reset(items);
        model = std::make_shared<ItemNames<T>>(editor, items);
        list = KRLib::make_ref<KRUi::List>(model, std::make_shared<QX::Ui::SelectionRows<Set>>(set), nullptr, 0, 0);
        list->fixedRowHeight = true;
        list->dragEnabled(true);
        handler = KRLib::make_ref<Handler>(editor, set);
        list->transferHandler(handler);
    }
    // The middle of a row, in window coordinates.
    KRUi::Point row(KRUi::Row r, double dy = 0) const {
        KRUi::Rect const rr = list->rowRect(r);
        return list->localToFrame(KRUi::Point(rr.left + 20, rr.center().y + dy) + list->area().topLeft());
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (KRUi::Row r = 0; r < model->rows(); ++r) out.push_back(model->value(r).text());
        return out;
    }
};

// Presses a row, drags it away from the press until the drag begins, and
// drops it at a point of the window; the operation of the drop.
inline NSUInteger dragRow(WidgetWindow& win, KRUi::Point from, KRUi::Point to, NSUInteger mods = 0) {
    win.press(from, mods);
    win.drag(KRUi::Point(from.x, from.y + 6), mods);
    win.drag(KRUi::Point(from.x, from.y + 12), mods);
    win.driver.flush();
    win.driver.dragOver(win.window, NSMakePoint(to.x, to.y));
    NSUInteger const op = win.driver.dragDrop();
    win.release(to, mods);
    win.driver.flush();
    return op;
}

} // namespace transferfixture
