#pragma once
// The rows a list shows selected are the positions of one of the editor's
// selection sets, both ways: the list's clicks select in the set, and every
// change of the set, made anywhere in the editor, reaches the list. The set
// outlives this model. Main thread only.
#include "foundation/notifications.h"
#include "ui/listmodel.h"

#include <iterator>

namespace QX::Ui {

template <class Set>
class SelectionRows final : public KRUi::AbstractListSelectionModel {
public:
    explicit SelectionRows(Set& set) : set_(set), registration_(set.add([this](Set&) { onSelect(); })) {}
    ~SelectionRows() override { registration_.release(); }

    KRUi::Row lastSelected() const override { return set_.empty() ? KRUi::NoRow : KRUi::Row(set_.anchor()); }
    KRUi::Row lowSelected() const override { return set_.empty() ? KRUi::NoRow : KRUi::Row(*set_.begin()); }
    KRUi::Row highSelected() const override { return set_.empty() ? KRUi::NoRow : KRUi::Row(*std::prev(set_.end())); }
    bool isSelected(KRUi::Row row) const override { return set_.set().selection().contains(position(row)); }
    bool empty() const override { return set_.empty(); }
    void select(KRUi::Row row, Select op) override {
        if (row == KRUi::NoRow) {
            if (op == Replace) set_.clear();
        } else {
            auto const p = position(row);
            switch (op) {
            case Replace: set_.insert_at(p, true); break;
            case Add: set_.insert_at(p, false); break;
            case Toggle: set_.toggle_at(p); break;
            case Range: set_.toggle_range(p); break;
            case Remove: set_.erase_at(p); break;
            }
        }
        onSelect();
    }

private:
    static typename Set::position position(KRUi::Row row) { return typename Set::position(row); }

    Set& set_;
    KRLib::notification_registration registration_;
};

} // namespace QX::Ui
