#pragma once
// Small pieces the window's panels share: a flag model over a getter and a
// setter, grid places, four-character view-state tags, and an editor
// selection seen as the selected rows of a list.
#include "ui/component.h"
#include "ui/layout.h"
#include "ui/listmodel.h"
#include "ui/valuemodel.h"

#include <cstdint>
#include <memory>

namespace QX::Ui {

// Over a getter and a setter of a flag; a button and the flag follow each other.
template <class G, class S>
std::shared_ptr<KRUi::ValueModel> flag_model(G get, S set) {
    using W = KRUi::get_set_wrapper<G, S>;
    return std::make_shared<KRUi::NumberModelImpl<W>>(W{std::move(get), std::move(set)}, 0, 1, 0);
}

inline KRUi::GridBagContraints grid_place(int column, int row, int columns = 1, int rows = 1) {
    KRUi::GridBagContraints c;
    c.cell = {column, row};
    c.span = {columns, rows};
    return c;
}

// A four-character tag of view state.
constexpr KRUi::Tag four_cc(char const* s) {
    return KRUi::Tag(std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
                     std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3])));
}

// The positions of an editor selection as rows of a list: what the list
// selects becomes the selection's (a replaced row is that item alone), and
// the list hears every change of the selection, whoever made it.
template <class Sel>
class SelectionRows final : public KRUi::AbstractListSelectionModel {
public:
    explicit SelectionRows(Sel& selection)
        : selection_(selection), registration_(selection.add([this](Sel&) { onSelect(); })) {}

    KRUi::Row lastSelected() const override {
        return selection_.empty() ? KRUi::NoRow : KRUi::Row(selection_.anchor());
    }
    KRUi::Row lowSelected() const override {
        return selection_.empty() ? KRUi::NoRow : KRUi::Row(*selection_.begin());
    }
    KRUi::Row highSelected() const override {
        KRUi::Row high = KRUi::NoRow;
        for (auto const& p : selection_) high = KRUi::Row(p);
        return high;
    }
    bool isSelected(KRUi::Row row) const override {
        for (auto const& p : selection_)
            if (KRUi::Row(p) == row) return true;
        return false;
    }
    bool empty() const override { return selection_.empty(); }
    void select(KRUi::Row row, Select op) override {
        using Position = typename Sel::position;
        if (row == KRUi::NoRow) {
            if (op == Replace) selection_.clear();
        } else {
            switch (op) {
            case Replace: selection_.insert_at(Position(row), true); break;
            case Add: selection_.insert_at(Position(row), false); break;
            case Toggle: selection_.toggle_at(Position(row)); break;
            case Range: selection_.toggle_range(Position(row)); break;
            case Remove: selection_.erase_at(Position(row)); break;
            }
        }
        onSelect();
    }

private:
    Sel& selection_;
    KRLib::notification_registration registration_;
};

} // namespace QX::Ui
