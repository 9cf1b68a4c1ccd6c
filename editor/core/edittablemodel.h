#pragma once
// Tables of the editor's lists. A table model whose columns are declared as
// a name, a value getter, a setter and an editing widget: it gives the
// cells' values, sorts by any column with the column's own comparison, puts
// the column's widget in place on a double click, runs every change of
// that widget as an edit of the column's editor state, and refreshes itself
// from editor events. The widget edits every selected row: its model reads
// the selection's anchor row and writes all selected rows. The slot-editor
// form takes its rows from a selection set of the slot editor, and follows
// the set when its list changes. Main thread only.
#include "editor/core/editing.h"
#include "editor/core/editor.h"
#include "editor/core/sloteditor.h"
#include "editor/core/valuebinding.h"
#include "foundation/log.h"
#include "ui/button.h"
#include "ui/buttonmodel.h"
#include "ui/checkbox.h"
#include "ui/label.h"
#include "ui/listview.h"
#include "ui/modeladaptors.h"
#include "ui/rowsorter.h"
#include "ui/table.h"
#include "ui/timer.h"
#include "ui/undo.h"

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace QX::Ui {

// One declared column of an edit table over rows of element type T.
template <class T>
struct EditColumn {
    using Item = typename detail::item_of<T>::type;
    std::string name;
    std::function<KRUi::Value(Item const&)> get;
    std::function<void(Item&, KRUi::Value const&)> set; // empty: read-only
    KRUi::RowSorter::Comparator compare;                // empty: by text
    KRLib::Ref<KRUi::Component> widget;                 // empty: no in-place editor
    std::function<bool(Item const&)> enabled;           // empty: always
};

namespace detail {
// Orders two values of the column's type; a value of another type is a
// bad cast.
template <class P>
bool less_param(KRUi::Value const& a, KRUi::Value const& b) {
    P const* x = a.get<P>();
    P const* y = b.get<P>();
    if (!x || !y) throw std::bad_cast();
    if constexpr (requires { x->value() < y->value(); })
        return x->value() < y->value();
    else
        return *x < *y;
}
} // namespace detail

template <class E, class T>
class EditTableModel : public KRUi::AbstractRowSorter,
                       public KRUi::TableModelAdaptor<T>,
                       public KRUi::ListCellEditorT<KRUi::Table, KRUi::Cell> {
public:
    using Item = typename detail::item_of<T>::type;
    using Column = EditColumn<T>;
    using Controller = WidgetController<Item, E>;

    EditTableModel(E& editor, KRLib::Logger& logger)
        : KRUi::TableModelAdaptor<T>(std::make_unique<Access>(*this), {}), controller_(editor), logger_(logger) {
        sorting_ = KRUi::TableModel::listeners().add(
            [this](KRUi::TableModelEvent const& e) { KRUi::AbstractRowSorter::notify(e); });
        editorRegistration_ =
            static_cast<Editor&>(editor).events().add([this](Editor::Event const& e) { onEditorEvent(e); });
    }
    ~EditTableModel() override {
        cancelPress();
        editorRegistration_.release();
        sorting_.release();
    }
    EditTableModel(EditTableModel const&) = delete;
    EditTableModel& operator=(EditTableModel const&) = delete;

    // Declares the next column; `state` is what its widget's edits open.
    Column& add(Column c, Editor::State state) {
        columns_.push_back(std::move(c));
        columnStates_.push_back(state);
        std::size_t const i = columns_.size() - 1;
        resizeColumns(columns_.size());
        if (columns_[i].compare) KRUi::AbstractRowSorter::comparator((unsigned long)(i), columns_[i].compare);
        return columns_[i];
    }
    // A column over a field of the row items, edited in place by a widget
    // of type W over a model of parameter type P bound to the selection of
    // the rows (the anchor row is read, every selected row written).
    template <class W, class P, class Sel, class F, class... Args>
    Column& make_column(Sel& selection, std::string name, F field, Editor::State state, Args&&... args) {
        auto model = select_model<P>(static_cast<Editor&>(editor()), selection, field);
        Column c;
        c.name = std::move(name);
        c.get = [field](Item const& x) { return KRUi::Value(detail::to_param<P>(field.read(x))); };
        c.set = [field](Item& x, KRUi::Value const& v) {
            P p = detail::to_param<P>(field.read(x));
            if (auto const* given = v.template get<P>())
                p = *given;
            else if (auto const* plain = v.template get<typename F::value_type>())
                p = detail::to_param<P>(*plain);
            else
                return;
            field.write(x, detail::from_param<typename F::value_type>(p));
        };
        c.compare = &detail::less_param<P>;
        c.widget = controller_.listen(KRLib::make_ref<W>(std::move(model), std::forward<Args>(args)...), state);
        return add(std::move(c), state);
    }

    // A narrow untitled column of a step button (a style class of its own,
    // no content): its action runs as the button goes down and again while
    // it is held, first after StepFirstDelay, then every StepInterval and
    // faster; one press, however many repeats, is one edit of `state`. The
    // cells read 0, all equal, and refuse direct writes. A button that
    // leaves its cell while held lets go, so that no repeat outlives the
    // edit.
    static constexpr std::chrono::milliseconds StepInterval{250};
    static constexpr std::chrono::milliseconds StepFirstDelay{500};
    template <class F>
    Column& make_wave_button(F action, std::string const& styleClass, Editor::State state) {
        auto model = std::make_shared<KRUi::RepeatingModel>(StepInterval, StepFirstDelay);
        auto button = KRLib::make_ref<KRUi::Button>(std::shared_ptr<KRUi::ButtonModel>(model),
                                                    KRLib::Ref<KRUi::Component>(), KRUi::Button::Standard);
        button->styleclass(styleClass);
        button->addActionListener(std::move(action));
        stepReleases_.push_back(button->addWidgetListener([model](KRUi::WidgetEvent& e) {
            if (e.code != KRUi::Event::EditEnd || !model->pressed()) return;
            model->pressed(false);
            model->armed(false);
        }));
        Column c;
        c.get = [](Item const&) { return KRUi::Value(0); };
        c.set = [](Item&, KRUi::Value const&) { throw std::runtime_error("Read-only value"); };
        c.compare = &detail::less_param<int>;
        c.widget = controller_.listen(std::move(button), state);
        return add(std::move(c), state);
    }

    unsigned long columns() const override { return (unsigned long)(columns_.size()); }
    KRUi::Value columnName(unsigned long column) const override { return KRUi::Value(columns_.at(column).name); }

    E& editor() const noexcept { return controller_.editor(); }
    KRLib::Logger& logger() const noexcept { return logger_; }
    Controller& controller() noexcept { return controller_; }
    Column const& column(std::size_t i) const { return columns_.at(i); }

    // Both the sorter and the table count the rows of the list.
    KRUi::Row rows() const override = 0;
    using KRUi::TableModelAdaptor<T>::row;
    using KRUi::TableModel::value;
    KRUi::Value value(KRUi::Cell cell) const override { return KRUi::TableModelAdaptor<T>::value(cell); }
    using KRUi::AbstractRowSorter::notify;

    bool editable(KRUi::Cell cell) const override {
        return cell.x < columns_.size() && columns_[cell.x].set && enabled(cell);
    }
    virtual bool enabled(KRUi::Cell cell) const {
        if (cell.x >= columns_.size() || cell.y >= rows()) return false;
        auto const& f = columns_[cell.x].enabled;
        return !f || f(item(cell.y));
    }

    // A direct write of a cell is an edit of the column's state too.
    void value0(KRUi::Value const& v, KRUi::Cell cell) override {
        Editing scope = openEdit(cell);
        KRUi::TableModelAdaptor<T>::value0(v, cell);
    }

    // The cell-editor side of the table.
    bool editable(KRUi::Table&, KRUi::Cell cell) const override { return editable(cell); }
    // A double click edits at once; a left press held for a second too,
    // unless the button comes up or a drag starts first.
    // The table asks with the cell as shown (sorted rows).
    bool shouldEdit(KRUi::Table& table, KRUi::Cell cell, KRUi::ButtonState const& b) const override {
        if (!editable(toModel(cell)) || b.button != KRUi::MouseButton::Left) return false;
        if (b.flags & KRUi::DoubleClick) return true;
        if (b.flags & KRUi::LeftButton) const_cast<EditTableModel*>(this)->startPress(table, cell);
        return false;
    }
    bool pressing() const noexcept { return press_.timer && press_.timer->running(); }
    static constexpr std::int64_t LongPressMs = 1000;
    KRLib::Ref<KRUi::Component> editorComponent(KRUi::Table& table, KRUi::Value const& v, KRUi::Cell cell,
                                                bool editing) override {
        if (editing) {
            if (cell.x >= columns_.size() || !columns_[cell.x].widget) return {};
            return prepare(table, columns_[cell.x].widget);
        }
        if (!enabled(cell)) return placeholder();
        if (auto const* b = v.get<bool>()) {
            checked()->value(KRUi::Value(*b));
            return checkbox();
        }
        return {};
    }
    virtual KRLib::Ref<KRUi::Component> prepare(KRUi::Table&, KRLib::Ref<KRUi::Component> widget) { return widget; }

    // Rows changed by edits of the row items' state, or the list itself.
    virtual void onEditorEvent(Editor::Event const& e) {
        if (e.state == itemState_ && editor().queue().processing()) cellChanged(All);
    }

    // The state of the row items and of their list.
    void states(Editor::State item, std::optional<Editor::State> list) {
        itemState_ = item;
        listState_ = list;
    }
    static constexpr KRUi::Cell All{~0ul, ~0ul};

protected:
    // The edit of a direct write of the cell, whose snapshot covers its row.
    virtual Editing openEdit(KRUi::Cell cell) { return Editing(static_cast<Editor&>(editor()), stateOf(cell.x)); }

    Item& item(KRUi::Row r) const { return detail::item_of<T>::get(const_cast<T&>(row(r))); }
    Editor::State stateOf(std::size_t column) const {
        return column < columnStates_.size() ? columnStates_[column] : itemState_;
    }
    void cellChanged(KRUi::Cell c) { KRUi::TableModel::cellChanged(c); }

    Editor::State itemState_ = Editor::State::Structure;
    std::optional<Editor::State> listState_;

private:
    struct Access final : KRUi::TableModelAdaptor<T>::accessor {
        explicit Access(EditTableModel& m) : model(m) {}
        KRUi::Value get(T const& row, unsigned long column) const override {
            return model.columns_.at(column).get(detail::item_of<T>::get(const_cast<T&>(row)));
        }
        void set(T& row, unsigned long column, KRUi::Value const& v) const override {
            auto const& c = model.columns_.at(column);
            if (!c.set) throw std::runtime_error("Read-only value");
            c.set(detail::item_of<T>::get(row), v);
        }
        std::size_t size(T const&) const override { return model.columns_.size(); }
        EditTableModel& model;
    };

    // The shared renderer of boolean cells, over a value of its own.
    static std::shared_ptr<KRUi::SimpleModel<bool>> const& checked() {
        static auto const model = std::make_shared<KRUi::SimpleModel<bool>>(false);
        return model;
    }
    static KRLib::Ref<KRUi::Checkbox> const& checkbox() {
        static KRLib::Ref<KRUi::Checkbox> const box =
            KRLib::make_ref<KRUi::Checkbox>(checked(), std::string(), 0u, KRUi::StyleFlags(4096));
        return box;
    }
    static KRLib::Ref<KRUi::Label> const& placeholder() {
        static KRLib::Ref<KRUi::Label> const label =
            KRLib::make_ref<KRUi::Label>(std::string("--"), KRLib::Ref<KRUi::Background>(), 0u, KRUi::StyleFlags(0));
        return label;
    }

    void startPress(KRUi::Table& table, KRUi::Cell cell) {
        cancelPress();
        press_.table = &table;
        press_.cell = cell;
        press_.mouse = table.mouseEvents().add([this](KRUi::MouseEvent& e) {
            if (e.code == KRUi::Event::MouseReleased && e.buttons.button == KRUi::MouseButton::Left) killPress();
        });
        if (KRUi::Frame* f = table.frame())
            press_.frame = f->events().add([this](std::string const& event) {
                if (event == KRUi::Frame::DragStarted) killPress();
            });
        press_.timer.emplace([this] { onPressTimer(); }, LongPressMs);
        press_.timer->start();
        logger_.info("Start timer");
    }
    void killPress() {
        logger_.info("Kill timer");
        cancelPress();
    }
    void cancelPress() {
        press_.mouse.release();
        press_.frame.release();
        if (press_.timer) press_.timer->stop();
    }
    // The press was held: edit the cell, unless an editor is open already.
    void onPressTimer() {
        KRUi::Table* table = press_.table;
        if (!table) return cancelPress();
        KRLib::Ref<KRUi::Table> keep(table);
        if (table->first_child()) {
            logger_.info("Timer igen?");
            return cancelPress();
        }
        logger_.info("Timer edit");
        cancelPress();
        KRUi::Cell const cell = press_.cell;
        if (editable(toModel(cell))) table->edit(cell);
    }
    KRUi::Cell toModel(KRUi::Cell view) const {
        return KRUi::Cell(view.x, view.y == ~0ul ? view.y : (unsigned long)(view2model(view.y)));
    }

    struct Press {
        KRUi::Table* table = nullptr;
        KRUi::Cell cell{~0ul, ~0ul};
        std::optional<KRUi::Timer> timer;
        KRLib::notification_registration mouse;
        KRLib::notification_registration frame;
    };

    Controller controller_;
    std::vector<Column> columns_;
    std::vector<Editor::State> columnStates_;
    KRLib::Logger& logger_;
    KRLib::notification_registration sorting_;
    KRLib::notification_registration editorRegistration_;
    std::vector<KRLib::notification_registration> stepReleases_;
    Press press_;
};

// The lists of a slot editor: the rows are the list of one of its
// selection sets.
template <class T, class Sel>
class SlotEditTableModel : public EditTableModel<SlotEditor, T> {
public:
    using Base = EditTableModel<SlotEditor, T>;
    using typename Base::Column;

    SlotEditTableModel(SlotEditor& editor, Sel& selection, KRLib::Logger& logger, Editor::State item,
                       Editor::State list)
        : Base(editor, logger), selection_(selection), registration_(selection.add([this](Sel& s) {
              if (s.resetting()) this->structureChanged();
          })) {
        this->states(item, list);
    }

    KRUi::Row rows() const override {
        auto const* list = selection_.container();
        return list ? KRUi::Row(list->size()) : 0;
    }
    T const& row(KRUi::Row r) const override { return list().at(std::size_t(r)); }
    T& row(KRUi::Row r) override { return list().at(std::size_t(r)); }

    void onEditorEvent(Editor::Event const& e) override {
        bool const undoing = this->editor().queue().processing();
        if (e.state == this->itemState_) {
            if (undoing) return this->cellChanged(Base::All);
            for (auto const& pos : selection_) this->cellChanged(KRUi::Cell(~0ul, (unsigned long)(pos)));
        } else if (this->listState_ && e.state == *this->listState_) {
            if (undoing || e.code == Editor::EditEnd || e.code == Editor::EditEdit)
                this->structureChanged();
            else
                this->cellChanged(Base::All);
        }
    }

    Sel& selection() const noexcept { return selection_; }

protected:
    // The state's snapshot takes the selected rows, and a cell's text field
    // commits as it closes, also after another row was chosen while it was
    // typed in: the written row joins the selection while the edit opens,
    // unannounced, and the selection the user made stays.
    Editing openEdit(KRUi::Cell cell) override {
        auto& set = selection_._set();
        auto const position = typename Sel::position(cell.y);
        if (cell.y >= rows() || set.selection().contains(position)) return Base::openEdit(cell);
        auto const chosen = set;
        set.insert_at(position, false);
        try {
            Editing edit = Base::openEdit(cell);
            set = chosen;
            return edit;
        } catch (...) {
            set = chosen;
            throw;
        }
    }

private:
    auto& list() const {
        auto* l = selection_.container();
        if (!l) throw std::out_of_range("list : no list");
        return *l;
    }

    Sel& selection_;
    KRLib::notification_registration registration_;
};

// A read-only column of a member of the row items.
template <class T, class Item, class M>
EditColumn<T> simple_column(std::string name, M Item::*member) {
    EditColumn<T> c;
    c.name = std::move(name);
    c.get = [member](Item const& x) { return KRUi::Value(x.*member); };
    return c;
}

} // namespace QX::Ui
