#pragma once
// Small pieces the window's panels share: a flag model over a getter and a
// setter, grid places, four-character view-state tags, and an editor
// selection seen as the selected rows of a list.
#include "editor/core/selectionrows.h"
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

} // namespace QX::Ui
