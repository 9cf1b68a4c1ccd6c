#pragma once
// The tables of the wave views. What the wave table and the loop table
// share: the rows a table selects are the positions of the slot editor's
// own selection set; their widgets' models follow that selection and the
// editor's polls; their narrow step columns walk a wave marker or a loop
// point from one zero crossing of the audio to the next; and both tables
// are built the same way. Then the wave table's model itself: one row per
// wave of the bank with its name, root key, fine tune, markers (each with a
// back and a forward step) and tempo. Main thread only.
#include "editor/core/edittablemodel.h"
#include "editor/views/wavelist.h"
#include "editor/core/selectionrows.h"
#include "foundation/ustring.h"
#include "plugin/uikit/polledmodel.h"
#include "sampler/model.h"
#include "ui/button.h"
#include "ui/menu.h"
#include "ui/rowsorter.h"
#include "ui/table.h"
#include "ui/textedit.h"
#include "ui/textslider.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace QX::Ui {

// The nearest frame before (backward) or after the position at which the
// wave's audio changes sign in one of its first two channels, or the
// position itself when there is none that way.
std::uint32_t zero_crossing(QX::Wave const& wave, std::uint32_t position, bool backward);

// A frame position typed or slid into a number model, kept within the
// frames a wave can have.
constexpr std::uint32_t frame_position(long long v) {
    return v < 0 ? 0u : v > 0xFFFFFFFFll ? 0xFFFFFFFFu : std::uint32_t(v);
}

template <class M, class Sel, class... Args>
std::shared_ptr<SelectionPolled<M, Sel>> make_polled(Editor& editor, Sel& selection, Args&&... args) {
    return std::make_shared<SelectionPolled<M, Sel>>(editor, selection, std::forward<Args>(args)...);
}

// A table of a slot editor's list with step columns: a press on a step
// cell presses its button at once (holding it repeats the step), and the
// step cells paint with the shared back and forward renderers.
template <class T, class Sel>
class StepTableModel : public SlotEditTableModel<T, Sel> {
public:
    using Base = SlotEditTableModel<T, Sel>;
    using typename Base::Column;
    using typename Base::Item;
    static constexpr char const* BackClass = "wave-back";
    static constexpr char const* ForwardClass = "wave-forward";
    // The width in pixels of a step column, without side margins.
    static constexpr double StepWidth = 16;

    StepTableModel(SlotEditor& editor, Sel& selection, KRLib::Logger& logger, Editor::State item,
                   Editor::State list)
        : Base(editor, selection, logger, item, list), back_(renderer(BackClass)), forward_(renderer(ForwardClass)) {}

    // The columns of the step buttons, in column order.
    std::vector<std::size_t> const& stepColumns() const noexcept { return steps_; }
    bool stepColumn(std::size_t column) const {
        return std::find(steps_.begin(), steps_.end(), column) != steps_.end();
    }

    bool shouldEdit(KRUi::Table& table, KRUi::Cell cell, KRUi::ButtonState const& b) const override {
        if (stepColumn(cell.x)) return true;
        return Base::shouldEdit(table, cell, b);
    }
    // The press that opened a step cell acts on its button; the other
    // widgets show the anchor item's value as they open.
    KRLib::Ref<KRUi::Component> prepare(KRUi::Table& table, KRLib::Ref<KRUi::Component> widget) override {
        if (auto* button = dynamic_cast<KRUi::Button*>(widget.get())) {
            button->beginEdit();
            button->model()->armed(true);
            button->model()->pressed(true);
            return widget;
        }
        refresh(*widget);
        return Base::prepare(table, std::move(widget));
    }
    KRLib::Ref<KRUi::Component> editorComponent(KRUi::Table& table, KRUi::Value const& v, KRUi::Cell cell,
                                                bool editing) override {
        if (!editing && stepColumn(cell.x)) {
            auto const at = std::find(steps_.begin(), steps_.end(), cell.x) - steps_.begin();
            KRLib::Ref<KRUi::Button> const& shown = backward_[std::size_t(at)] ? back_ : forward_;
            // A renderer only joins the table to be painted, while the frame
            // holds its styling: it takes the look before.
            if (KRUi::Frame* f = table.frame()) f->style(shown.get());
            return shown;
        }
        return Base::editorComponent(table, v, cell, editing);
    }

protected:
    // A step column whose action moves a point back or forward.
    Column& step(std::function<void()> action, bool backward, Editor::State state) {
        Column& c = this->make_wave_button(std::move(action), backward ? BackClass : ForwardClass, state);
        steps_.push_back(this->columns() - 1);
        backward_.push_back(backward);
        return c;
    }
    // A column of a value of type V edited by a widget made elsewhere;
    // without a setter, direct writes of its cells are refused.
    template <class V, class W>
    Column& widget_column(std::string name, std::function<V(Item const&)> get, KRLib::Ref<W> widget,
                          Editor::State state, std::function<void(Item&, KRUi::Value const&)> set = {}) {
        Column c;
        c.name = std::move(name);
        c.get = [get = std::move(get)](Item const& x) { return KRUi::Value(get(x)); };
        c.set = set ? std::move(set) : refuse();
        c.compare = &detail::less_param<V>;
        c.widget = this->controller().listen(std::move(widget), state);
        return this->add(std::move(c), state);
    }
    static std::function<void(Item&, KRUi::Value const&)> refuse() {
        return [](Item&, KRUi::Value const&) { throw std::runtime_error("Read-only value"); };
    }

private:
    static KRLib::Ref<KRUi::Button> renderer(char const* styleClass) {
        auto b = KRLib::make_ref<KRUi::Button>();
        b->styleclass(styleClass);
        return b;
    }
    template <class M>
    static void poll(std::shared_ptr<M> const& model) {
        if (auto* p = dynamic_cast<ZEZuvu::PolledModel*>(model.get())) p->poll();
    }
    static void refresh(KRUi::Component& widget) {
        if (auto* s = dynamic_cast<KRUi::TextSlider*>(&widget)) poll(s->model());
        else if (auto* f = dynamic_cast<KRUi::TextField*>(&widget)) poll(f->model());
        else if (auto* m = dynamic_cast<KRUi::Menu*>(&widget)) poll(m->model());
    }

    KRLib::Ref<KRUi::Button> back_;
    KRLib::Ref<KRUi::Button> forward_;
    std::vector<std::size_t> steps_;
    std::vector<bool> backward_;
};

// The table of a list panel: whole rows selected in the selection set
// through the model's sorting, one uniform row height, grid lines and a
// header, the step columns held at their width, and its view state (column
// widths and order, sort keys) kept under the tag.
template <class Model, class Sel>
KRLib::Ref<KRUi::Table> make_list_table(std::shared_ptr<Model> const& model, Sel& selection,
                                        KRLib::fourcc tag, bool dragging) {
    auto columns = std::make_shared<KRUi::TableColumnModelAdaptor>(model);
    for (std::size_t c : model->stepColumns()) columns->limit(c, Model::StepWidth, Model::StepWidth, 0);
    auto rows = std::make_shared<KRUi::SortedSelectionWrapper>(std::make_shared<SelectionRows<Sel>>(selection), model);
    rows->update(false);
    auto table = KRLib::make_ref<KRUi::Table>(model, columns, rows, model, nullptr, KRUi::StyleFlags(0x4023));
    table->fixedRowHeight = true;
    table->rowSelection = true;
    table->columnSelection = false;
    table->sorter(model);
    table->dragEnabled(dragging);
    table->tag(KRUi::Tag(tag));
    // Tables keep their view state anyway; the flag says it for the frame.
    static_cast<KRUi::Component&>(*table).saveable(true);
    return table;
}

// The wave table: every cell edits the active wave through its column's
// widget and writes every selected wave, in one undo step per gesture;
// direct writes of cells are refused.
class WaveList::WaveModel final : public StepTableModel<KRLib::Ref<QX::Wave>, SlotEditor::WaveSelection> {
public:
    // A slot editor command that moves a marker of the selected waves and
    // answers the active wave's new marker.
    using Update = std::uint32_t (*)(SlotEditor&, std::uint32_t);
    template <class Min, class Max>
    class WavePointModel;

    enum ColumnIndex : unsigned long {
        Name = 0, Root, Fine, StartBack, Start, StartForward, EndBack, End, EndForward, Tempo, Columns
    };

    explicit WaveModel(SlotEditor& editor);

    void onEditorEvent(Editor::Event const& e) override;
    // Moves the active wave's start or end marker to the zero crossing
    // before or after it, on every selected wave.
    void find_zero(Update update, bool end, bool backward);
};

} // namespace QX::Ui
