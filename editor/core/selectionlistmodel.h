#pragma once
// A list of item names over a selection set of the editor (programs,
// performances, places): a row shows its item's name, and editing a row
// renames the item through the assignment given, which for the editor's
// own lists is an undoable edit of the item's state. The rows follow the
// set whenever it says that its list changed. Main thread only.
#include "editor/core/editing.h"
#include "editor/core/editor.h"
#include "editor/core/sloteditor.h"
#include "editor/core/undoactions.h"
#include "editor/core/valuebinding.h"
#include "foundation/notifications.h"
#include "ui/listmodel.h"
#include "ui/value.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace QX {

template <class Sel, class Assign>
class SelectionListModel : public KRUi::ListModel {
public:
    using Item = typename Ui::detail::item_of<typename Sel::value_type>::type;

    SelectionListModel(Sel& selection, Assign assign)
        : selection_(selection), registration_(selection.add([this](Sel& s) {
              if (s.resetting()) structureChanged();
          })),
          assign_(std::move(assign)) {}
    ~SelectionListModel() override { registration_.release(); }

    using KRUi::ListModel::value;
    KRUi::Value value(KRUi::Row row) const override { return KRUi::Value(std::string(item(row).name)); }
    KRUi::Value defaultValue(KRUi::Row) const override { return {}; }
    KRUi::Row rows() const override {
        auto const* list = selection_.container();
        return list ? KRUi::Row(list->size()) : 0;
    }
    bool editable(KRUi::Row) const override { return true; }
    void value0(KRUi::Value const& v, KRUi::Row row) override { assign_(item(row), v); }

private:
    Item& item(KRUi::Row row) const {
        auto* list = selection_.container();
        if (!list) throw std::out_of_range("list : no list");
        return Ui::detail::item_of<typename Sel::value_type>::get(list->at(std::size_t(row)));
    }

    Sel& selection_;
    KRLib::notification_registration registration_;
    Assign assign_;
};

template <class Sel, class Assign>
std::shared_ptr<SelectionListModel<Sel, Assign>> make_selection_list_model(Sel& selection, Assign assign) {
    return std::make_shared<SelectionListModel<Sel, Assign>>(selection, std::move(assign));
}

// Renames an item to the text of a value.
struct item_assign {
    template <class X>
    void operator()(X& item, KRUi::Value const& v) const {
        item.name = v.text();
        if constexpr (requires { item.touch(); }) item.touch();
    }
};

namespace Ui {

// An assignment inside an edit (empty name) of the item's state. The
// state's snapshot covers the selected items; the row being assigned has
// one of its own, as a load while its name was typed can have moved the
// selection off it.
template <class A>
struct edit_assign {
    Editor* editor;
    Editor::State state;
    A assign{};
    template <class X>
    void operator()(X& item, KRUi::Value const& v) const {
        Editing scope(*editor, state);
        std::array<KRLib::Ref<X>, 1> const row{KRLib::Ref<X>(&item)};
        editor->add(std::make_unique<CopyItems<X, KRLib::Ref<X>>>(*editor, state, row.begin(), row.end()));
        assign(item, v);
    }
};

// The names of the bank's programs and performances, renamed in one undo
// step each.
inline auto program_names(SlotEditor& editor) {
    return make_selection_list_model(editor.programs, edit_assign<item_assign>{&editor, Editor::State::Program});
}
inline auto performance_names(Editor& editor) {
    return make_selection_list_model(editor.perfs(), edit_assign<item_assign>{&editor, Editor::State::Performance});
}

} // namespace Ui
} // namespace QX
