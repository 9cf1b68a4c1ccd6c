#pragma once
// What the tables of the setup page share. Their rows are a list the model
// does not own (the bank's external controls, automation offsets,
// performances or programs, the settings' places), read afresh at every
// call, and their selection is the table's own: a selection set over that
// list that the model holds and the table selects through. Cell widgets
// edit the anchor row and write every selected row inside an edit of their
// column's state; a direct write of a cell is refused with "Read-only
// value". Button columns paint one shared face per column and hand a press
// on a cell to that column's push button, which acts when it is released
// over the button. Main thread only.
#include "editor/core/edittablemodel.h"
#include "editor/setup/setuppanel.h"
#include "editor/views/wavetable.h"
#include "ui/button.h"
#include "ui/frame.h"
#include "ui/table.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace QX::Ui {

namespace setup_detail {
// Goes before the table model, so that the selection outlives every model
// of the model's widgets.
template <class Sel>
struct HeldSelection {
    Sel held;
};
} // namespace setup_detail

template <class T, class Sel = KRLib::notifier_selection_set<std::vector<T>>>
class SetupTableModel : private setup_detail::HeldSelection<Sel>, public EditTableModel<Editor, T> {
public:
    using Base = EditTableModel<Editor, T>;
    using typename Base::Column;
    using typename Base::Item;
    using Action = std::function<void(T const& row)>;

    // The rows are `list`, which outlives the model; edits of `item` make
    // undo and redo repaint every cell.
    template <class C>
    SetupTableModel(Editor& editor, C& list, Editor::State item)
        : Base(editor, SetupPanel::logger()), rows_(this->held) {
        this->held.reset(list);
        this->states(item, std::nullopt);
    }
    ~SetupTableModel() override = default;

    Sel& selection() noexcept { return this->held; }
    Sel const& selection() const noexcept { return this->held; }
    // The selection model the table selects through; it keeps the model.
    static std::shared_ptr<KRUi::ListSelectionModel> selectionModel(std::shared_ptr<SetupTableModel> const& m) {
        return std::shared_ptr<KRUi::ListSelectionModel>(m, &m->rows_);
    }

    KRUi::Row rows() const override {
        auto const* l = this->held.container();
        return l ? KRUi::Row(std::size(*l)) : 0;
    }
    T const& row(KRUi::Row r) const override { return list().at(std::size_t(r)); }
    T& row(KRUi::Row r) override { return list().at(std::size_t(r)); }
    // The position of a row item in the list.
    std::size_t index(Item const& x) const {
        auto const& l = list();
        for (std::size_t i = 0; i < std::size(l); ++i)
            if (&detail::item_of<T>::get(const_cast<T&>(l[i])) == &x) return i;
        throw std::out_of_range("not a row of the table");
    }

    // The anchor row's item: the one a cell widget shows; none without a
    // selection.
    Item* anchored() const {
        auto const anchor = this->held.anchor();
        auto* l = this->held.container();
        if (anchor == Sel::none || !l || anchor >= std::size(*l)) return nullptr;
        return &detail::item_of<T>::get((*l)[std::size_t(anchor)]);
    }

    // A column whose cells are shown and never edited.
    Column& shown(std::string name, std::function<KRUi::Value(Item const&)> get, Editor::State state) {
        Column c;
        c.name = std::move(name);
        c.get = std::move(get);
        return this->add(std::move(c), state);
    }
    // A column edited in place by a widget made over a model of the
    // selection; the widget's gestures are edits of `state`.
    template <class W>
    Column& edited(std::string name, std::function<KRUi::Value(Item const&)> get, KRLib::Ref<W> widget,
                   Editor::State state) {
        Column c;
        c.name = std::move(name);
        c.get = std::move(get);
        c.set = [](Item&, KRUi::Value const&) { throw std::runtime_error("Read-only value"); };
        c.widget = this->controller().listen(std::move(widget), state);
        return this->add(std::move(c), state);
    }
    // An untitled column of push buttons of the style id: a click on a cell
    // runs the action once for every selected row, in list order, inside
    // an edit of `state`. The table paints the cells with a face of the
    // style id made with `faceFlags`.
    Column& button(std::string const& style, KRUi::StyleFlags faceFlags, Action action, Editor::State state) {
        auto widget = KRLib::make_ref<KRUi::Button>(KRLib::Ref<KRUi::Component>(), KRUi::Button::Standard);
        widget->styleid(style);
        widget->addActionListener([this, action = std::move(action)] {
            for (auto const& [position, item] : this->held.indexed()) action(item);
        });
        // The table holds the pointer for the button while it is down: the
        // button is armed only while the pointer is over it.
        KRUi::Button* pressed = widget.get();
        pointer_.push_back(widget->mouseEvents().add([pressed](KRUi::MouseEvent& e) {
            if (e.code != KRUi::Event::MouseDragged && e.code != KRUi::Event::MouseReleased) return;
            if (auto const& m = pressed->model()) m->armed(m->pressed() && pressed->area().contains(e.position));
        }));
        auto face = KRLib::make_ref<KRUi::Button>(KRLib::Ref<KRUi::Component>(), faceFlags);
        face->styleid(style);
        Column& c = edited("", [](Item const&) { return KRUi::Value(false); }, std::move(widget), state);
        faces_.emplace_back(this->columns() - 1, std::move(face));
        return c;
    }
    // The painted face of a button column, none for other columns.
    KRUi::Button* face(std::size_t column) const {
        for (auto const& [c, b] : faces_)
            if (c == column) return b.get();
        return nullptr;
    }

    // A left press on an existing row's button cell presses its button.
    bool shouldEdit(KRUi::Table& table, KRUi::Cell cell, KRUi::ButtonState const& b) const override {
        if (face(cell.x)) return b.button == KRUi::MouseButton::Left && cell.y < rows();
        return Base::shouldEdit(table, cell, b);
    }
    KRLib::Ref<KRUi::Component> editorComponent(KRUi::Table& table, KRUi::Value const& v, KRUi::Cell cell,
                                                bool editing) override {
        if (!editing)
            if (KRUi::Button* shown = face(cell.x)) {
                // A face only joins the table to be painted, while the frame
                // holds its styling: it takes the look before.
                if (KRUi::Frame* f = table.frame()) f->style(shown);
                return KRLib::Ref<KRUi::Component>(shown);
            }
        return Base::editorComponent(table, v, cell, editing);
    }
    // The press that opened a button cell is the button's own: it acts
    // only when the button comes up over itself.
    KRLib::Ref<KRUi::Component> prepare(KRUi::Table& table, KRLib::Ref<KRUi::Component> widget) override {
        if (auto* b = dynamic_cast<KRUi::Button*>(widget.get())) {
            b->beginEdit();
            b->model()->armed(true);
            b->model()->pressed(true);
            return widget;
        }
        return Base::prepare(table, std::move(widget));
    }

protected:
    auto& list() const {
        auto* l = this->held.container();
        if (!l) throw std::out_of_range("list : no list");
        return *l;
    }
    void structureChanged() { KRUi::TableModel::structureChanged(); }

private:
    SelectionRows<Sel> rows_;
    std::vector<std::pair<std::size_t, KRLib::Ref<KRUi::Button>>> faces_;
    std::vector<KRLib::notification_registration> pointer_;
};

// The table of a setup list over its model: whole rows selected, one
// uniform row height, no sorting (the rows keep the list's order).
template <class Model>
KRLib::Ref<KRUi::Table> make_setup_table(std::shared_ptr<Model> const& model,
                                         std::shared_ptr<KRUi::TableColumnModel> columns, bool dragging) {
    auto table = KRLib::make_ref<KRUi::Table>(model, std::move(columns), Model::selectionModel(model), model, nullptr,
                                              KRUi::StyleFlags(0x4023));
    table->fixedRowHeight = true;
    table->rowSelection = true;
    table->columnSelection = false;
    table->dragEnabled(dragging);
    return table;
}

} // namespace QX::Ui
