/*
 * Builds the controls under the matrix view that edit the selected matrix cells: breakpoints,
 * wave, loops, root, tuning, level, pan, mode and reverse. What a control shows comes from the
 * anchor cell, or from a shared empty mapping when there is none. Writes differ in reach: the
 * wave, loop and breakpoint controls change the anchor's cell or axis, while the root goes to
 * every selected cell. Models and selections reread when the cell selection changes, and some also
 * on editor events or a poll source. Changes to the matrix are made under the plug-in's
 * processLock.
 */
#include "editor/matrix/cellcontrols.h"

#include "editor/core/selectionlistmodel.h"
#include "editor/window/midieditor.h"
#include "editor/window/models.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "sampler/formats/valuetext.h"
#include "sampler/mapping.h"
#include "sampler/plugin.h"
#include "sampler/wave.h"
#include "sampler/wavematrix.h"
#include "ui/checkbox.h"
#include "ui/dropdown.h"
#include "ui/label.h"
#include "ui/textslider.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

namespace QX::Ui {

using KRUi::NoRow;
using KRUi::Row;
using State = Editor::State;
using Cells = SlotEditor::CellSelection;

namespace {

using Threshold = ZEZuvu::Param<int, ZEZuvu::plain_type, ZEZuvu::simple_bounds<int, 0, QX::WaveMatrix::MaxThreshold, 0>>;
using ModeParam = ZEZuvu::EnumParam<&QX::Mapping::mode_table>;

constexpr KRUi::StyleFlags ShrinkText = 0x1000000;
constexpr KRUi::StyleFlags TypeOnDoubleClick = 0x4000;
constexpr KRUi::StyleFlags ClickOpens = KRUi::Dropdown::SelectOnly;

// The anchor cell of a real matrix, or none.
QX::Mapping* cellcontrols_anchor(SlotEditor& slot) {
    // The anchor is checked against the current size as well, because a selection can name a cell
    // the matrix does not have: with 4 columns, x = 4 yields null. The pointer leads into the
    // matrix itself, so callers fetch it anew for each use instead of keeping it.
    QX::WaveMatrix& m = *slot.matrix();
    Cells const& cells = slot.cells;
    if (!m.active() || cells.empty()) return nullptr;
    SlotEditor::Cell const c = cells.anchor();
    if (c.x >= m.columns() || c.y >= m.rows()) return nullptr;
    return &m.cell(c.x, c.y);
}

// What the controls show without an anchor cell.
QX::Mapping const& cellcontrols_shown(SlotEditor& slot) {
    // One empty mapping shared by all callers, which lets the readers skip a null test. It is
    // const, so writers must go through cellcontrols_anchor and handle null themselves.
    static QX::Mapping const empty;
    QX::Mapping const* m = cellcontrols_anchor(slot);
    return m ? *m : empty;
}

// A model of the cell controls: read again when its source fires and when
// the cell selection changes while it holds a cell.
template <class M, class S>
class CellPolled final : public ZEZuvu::PollingValueModel<M, S> {
public:
    using Base = ZEZuvu::PollingValueModel<M, S>;
    // The base is built before registration_, so the callback can only meet a model that is ready
    // to poll. On destruction the order is reversed and the registration goes before the base.
    template <class... Args>
    CellPolled(typename Base::Source& source, Cells& cells, Args&&... args)
        : Base(source, std::forward<Args>(args)...), registration_(cells.add([this, &cells](Cells&) {
              // With an empty selection there is no anchor to read; the model then waits for its
              // source to fire.
              if (!cells.empty()) this->poll();
          })) {}

private:
    KRLib::notification_registration registration_;
};

// The caller names the model type M; the source type and the constructor arguments are deduced.
// The result is handed out as a plain M, with the cell registration living inside it.
template <class M, class S, class... Args>
std::shared_ptr<M> cellcontrols_polled(S& source, Cells& cells, Args&&... args) {
    return std::make_shared<CellPolled<M, S>>(source, cells, std::forward<Args>(args)...);
}

// The breakpoint of the anchor cell's column (row). The first breakpoint of
// an axis stays 0; others move between their neighbours.
auto cellcontrols_threshold(SlotEditor& slot, bool column) {
    // Only the coordinate of the requested axis is checked, since the other plays no part in
    // reading a breakpoint. Without a usable anchor it reads 0.
    auto get = [&slot, column]() -> Threshold {
        QX::WaveMatrix const& m = *slot.matrix();
        SlotEditor::Cell const c = slot.cells.anchor();
        if (slot.cells.empty() || (column ? c.x >= m.columns() : c.y >= m.rows())) return Threshold(0);
        // Through std::uint8_t the stored byte counts as unsigned, so a byte of -1 reads as 255
        // and is then capped at MaxThreshold instead of falling below the range.
        int const v = std::uint8_t(column ? m.xthreshold(c.x) : m.ythreshold(c.y));
        return Threshold(std::min(v, QX::WaveMatrix::MaxThreshold));
    };
    // Writing is stricter than reading: the matrix must be active and both coordinates inside it,
    // otherwise nothing happens. The lock is taken after these tests and covers only the update.
    auto set = [&slot, column](Threshold t) {
        QX::WaveMatrix& m = *slot.matrix();
        SlotEditor::Cell const c = slot.cells.anchor();
        if (!m.active() || slot.cells.empty() || c.x >= m.columns() || c.y >= m.rows()) return;
        std::lock_guard lock(slot.plugin().processLock);
        if (column)
            m.xupdate(c.x, t.value());
        else
            m.yupdate(std::size_t(m.columns()) + c.y, t.value());
    };
    return KRUi::make_get_set(std::move(get), std::move(set));
}

// The root field: the key slides and types like a key, and shows whether
// the cell overrides its wave's root.
class RootModel : public KRUi::NumberModel {
public:
    explicit RootModel(SlotEditor& slot) : slot_(&slot) {}

    using KRUi::NumberModel::typeValue;
    using KRUi::NumberModel::value;
    // Shows the effective root, which may come from the wave; the flag tells whether the cell sets
    // its own.
    KRUi::Value value() const override {
        QX::Mapping const& m = cellcontrols_shown(*slot_);
        return KRUi::Value(CellRootOverride{std::int8_t(m.root()), m.hasRootOverride()});
    }
    KRUi::Value defaultValue() const override { return KRUi::Value(CellRootOverride{0, false}); }
    // A played key, a root of its own type, or text read as a key ("no"
    // and nothing for none); other text changes nothing.
    void value0(KRUi::Value const& v) override {
        // The typed forms are tried first, so a key from a MidiKey value is not sent through text
        // and back.
        if (auto const* r = v.get<CellRootOverride>()) return write(r->root);
        if (auto const* k = v.get<MidiKey>()) return write(k->value());
        // Both ways a parse can fail, a throw or a failed stream, end without a call to write,
        // leaving the cells as they were.
        try {
            QX::Forms::RootKey key;
            std::istringstream in(v.text());
            in >> key;
            if (!in.fail()) write(key.value());
        } catch (std::exception const&) {
        }
    }
    // One below the lowest key, because -1 stands for no root and must be reachable.
    long long minValue() const override { return -1; }
    long long maxValue() const override { return 127; }
    long long defaultTypeValue() const override { return 0; }
    long long typeValue() const override { return cellcontrols_shown(*slot_).root(); }
    void typeValue0(long long v) override { write(int(v)); }

private:
    // Writes the same root to all selected cells, though the field shows only the anchor's. The
    // lock is held across the loop, so the cells change together as seen by other holders of the
    // lock.
    void write(int root) const {
        Cells& cells = slot_->cells;
        if (cells.empty() || !slot_->matrix()->active()) return;
        std::lock_guard lock(slot_->plugin().processLock);
        for (auto const& p : cells) cells.value(p).root(root);
    }
    SlotEditor* slot_;
};

// Calls back whenever the anchor cell may show something else: the cell
// selection changed, or an edit, an undo or a load changed the cells
// without the selection moving.
std::vector<KRLib::notification_registration> cellcontrols_follow(SlotEditor& slot, std::function<void()> const& f) {
    // Both registrations hold their own copy of f. The caller keeps the returned vector and must
    // drop it before whatever f captures goes away, as the owners below do in their destructors.
    std::vector<KRLib::notification_registration> out;
    out.emplace_back(slot.cells.add([f](Cells&) { f(); }));
    out.emplace_back(slot.events().add([f](Editor::Event const& e) {
        // Other event codes are ignored; the callback stands for changed content only.
        if (e.code == Editor::EditChange) f();
    }));
    return out;
}

// One selected row, the anchor cell's.
class AnchorRow : public KRUi::AbstractListSelectionModel {
public:
    // The lowest and highest selected rows are both the last selected one, so a derived class
    // defines the whole range by lastSelected alone, NoRow included.
    Row lowSelected() const override { return lastSelected(); }
    Row highSelected() const override { return lastSelected(); }
};

// The wave chooser's rows are the bank's waves; its selected row is the
// anchor cell's wave, and choosing a row puts that wave into the anchor
// cell, one undo step. A wave outside the bank selects past the last row.
class CellWaveSelection final : public AnchorRow {
public:
    explicit CellWaveSelection(SlotEditor& slot)
        : slot_(slot), registrations_(cellcontrols_follow(slot, [this] { onSelect(); })) {}
    // The callbacks call onSelect on this object, so they are dropped while it is still whole.
    ~CellWaveSelection() override { registrations_.clear(); }

    // Waves are matched by identity, not by name. If none matches, the distance to the end is the
    // row count: with 5 waves the result is row 5, for which isSelected answers false.
    Row lastSelected() const override {
        QX::Wave const* w = wave();
        if (!w) return NoRow;
        auto const& waves = slot_.bank().waves;
        auto const it = std::find_if(waves.begin(), waves.end(), [w](auto const& x) { return x.get() == w; });
        return Row(it - waves.begin());
    }
    bool isSelected(Row row) const override {
        auto const& waves = slot_.bank().waves;
        QX::Wave const* w = wave();
        return w && row < waves.size() && waves[std::size_t(row)].get() == w;
    }
    // NoRow, or a missing anchor, changes no cell and only notifies. The edit ends with the inner
    // block, before onSelect runs.
    void select(Row row, Select) override {
        if (row != NoRow)
            if (QX::Mapping* cell = cellcontrols_anchor(slot_)) {
                auto const& waves = slot_.bank().waves;
                Editing edit(slot_, State::MatrixCell);
                // The new mapping is prepared on a copy without the lock, and replace_cell then
                // swaps it in; the copy keeps the cell's other settings. A row past the last wave
                // stores Wave::none().
                QX::Mapping next(*cell);
                next.wave(row < waves.size() ? waves[std::size_t(row)] : QX::Wave::none());
                replace_cell(slot_.plugin(), *cell, std::move(next));
            }
        onSelect();
    }

private:
    // The anchor cell's real wave, or none.
    QX::Wave const* wave() const {
        // A cell whose wave is not active counts as having none, so the chooser reports NoRow for
        // it.
        QX::Mapping const* cell = cellcontrols_anchor(slot_);
        if (!cell || !cell->wave()->active()) return nullptr;
        return cell->wave().get();
    }
    SlotEditor& slot_;
    std::vector<KRLib::notification_registration> registrations_;
};

// "<none>" and the loops of the anchor cell's wave.
class CellLoops final : public KRUi::ListModel {
public:
    // Another anchor can mean another wave with a different number of loops, so the whole row
    // structure is announced as changed, not just the values.
    explicit CellLoops(SlotEditor& slot)
        : slot_(slot), registrations_(cellcontrols_follow(slot, [this] { structureChanged(); })) {}
    ~CellLoops() override { registrations_.clear(); }

    using KRUi::ListModel::value;
    KRUi::Value value(Row row) const override {
        // Row 1 is loop 0. For row 0 the subtraction wraps to the largest std::size_t, and the
        // code relies on Info::loop answering an index out of range with the entry for no loop.
        return KRUi::Value(std::string(info().loop(std::size_t(row) - 1).name));
    }
    KRUi::Value defaultValue(Row) const override { return {}; }
    // One more than the loops for the "no loop" row: a wave with 2 loops gives 3 rows, and a wave
    // without loops still gives one.
    Row rows() const override { return Row(1 + info().loops.size()); }
    bool editable(Row) const override { return false; }
    void value0(KRUi::Value const&, Row) override {}

private:
    ZEZuvu::Wave::Info const& info() const { return cellcontrols_shown(slot_).waveInfo(); }
    SlotEditor& slot_;
    std::vector<KRLib::notification_registration> registrations_;
};

// A loop chooser at least as wide as the name of no loop: the grid column
// it shares with the other cell controls is narrow beside the matrix view,
// and "<none>" cut short read as garbage. Longer loop names may still be
// cut, as in any drop-down.
class LoopChooser final : public KRUi::Dropdown {
public:
    using KRUi::Dropdown::Dropdown;
    // Only the width is raised, never lowered: if the base asks for 40 and the text and arrow need
    // 30 + 12, the result is 42. The text is taken from an empty Info, so it is the same name that
    // row 0 shows.
    KRUi::Point minimalSize() const override {
        KRUi::Point s = Dropdown::minimalSize();
        ZEZuvu::Wave::Info const noLoops;
        std::string const& none = noLoops.loop(0).name;
        s.x = std::max(s.x, minimalTextSize(none, 0, styleFlags).x + arrow().cachedMinimalSize().x);
        return s;
    }
};

// The anchor cell's loop (or release loop) index plus one: row 0 is none.
class CellLoopSelection final : public AnchorRow {
public:
    CellLoopSelection(SlotEditor& slot, bool release) : slot_(slot), release_(release) {
        registration_ = slot.cells.add([this](Cells&) { onSelect(); });
    }
    ~CellLoopSelection() override { registration_.release(); }

    Row lastSelected() const override {
        QX::Mapping const& m = cellcontrols_shown(slot_);
        // Adding one turns the largest std::size_t, which select stores for row 0, back into 0 by
        // unsigned wraparound; loop 2 becomes row 3.
        return Row((release_ ? m.release() : m.loop()) + 1);
    }
    bool isSelected(Row row) const override { return row == lastSelected(); }
    // The drop-down's pick is an edit of the controller's; this opens none.
    void select(Row row, Select) override {
        // The index is stored in the anchor cell only. The lock is released at the end of the
        // block, so onSelect notifies without holding it.
        if (row != NoRow)
            if (QX::Mapping* cell = cellcontrols_anchor(slot_)) {
                std::size_t const index = std::size_t(row) - 1;
                std::lock_guard lock(slot_.plugin().processLock);
                if (release_)
                    cell->release(index);
                else
                    cell->loop(index);
            }
        onSelect();
    }

private:
    SlotEditor& slot_;
    bool release_;
    KRLib::notification_registration registration_;
};

// Binds a field of the mapping to the cell selection in the form P that the control shows.
template <class P, class F>
auto cellcontrols_field(SlotEditor& slot, F field) {
    return wrap_selection<P>(slot, slot.cells, std::move(field));
}

} // namespace

// The star follows the flag alone, so an override of -1 is marked too and differs from a cell that
// simply has no root.
std::ostream& operator<<(std::ostream& out, CellRootOverride const& r) {
    ZEZuvu::RootKeyTraits::write(out, r.root);
    if (r.override) out << '*';
    return out;
}

// next is taken by value and leaves with the cell's old content. A parameter outlives the
// function's locals, so the lock is released before the old mapping, and any reference it holds,
// is destroyed.
void replace_cell(QX::Plugin& plugin, QX::Mapping& cell, QX::Mapping next) {
    std::lock_guard lock(plugin.processLock);
    std::swap(cell, next);
}

// Fills rows 4 to 12 of the grid, six columns wide. The returned pointers own nothing and are
// usable only while the controls exist, which the grid sees to as their parent.
std::vector<KRUi::Component*> add_cell_controls(MatrixEditor& panel, KRUi::Component& grid,
                                                MatrixEditor::Enabler& enable) {
    SlotEditor& slot = panel.slot();
    Cells& cells = slot.cells;
    ZEZuvu::PollSource& poller = slot.poller();
    std::vector<KRUi::Component*> made;
    auto label = [&](char const* text, int column, int row, int span) {
        grid.addChild(KRLib::make_ref<KRUi::Label>(std::string(text), 0u, KRUi::StyleFlags(0)),
                      grid_place(column, row, span), nullptr, true);
    };
    // Common path of the controls: add to the grid, style, give a tip, register with the enabler
    // and record. A null id or tip skips that step, as the loop choosers use it.
    auto place = [&](auto control, int column, int row, int span, char const* id, char const* tip) {
        grid.addChild(control, grid_place(column, row, span), nullptr, true);
        if (id) control->styleid(id);
        if (tip) control->tooltip(tip);
        enable(control);
        made.push_back(control.get());
        return control;
    };

    label("Cell", 0, 4, 6);
    // The column breakpoint takes the left half of row 5 and the row breakpoint the right half.
    // Their edits are reported as State::Matrix, not MatrixCell, because a breakpoint belongs to a
    // whole column or row.
    for (bool column : {true, false}) {
        using Access = decltype(cellcontrols_threshold(slot, column));
        auto model = cellcontrols_polled<ZEZuvu::Uix::ParamModel<Access>>(slot.events(), cells,
                                                                          cellcontrols_threshold(slot, column));
        auto slider = panel.listen(KRLib::make_ref<KRUi::TextSlider>(model, 0u, ShrinkText), State::Matrix);
        place(slider, column ? 0 : 3, 5, 3, column ? "x-threshold" : "y-threshold",
              column ? "X-axis threshold" : "y-axis threshold");
    }

    auto waves = make_selection_list_model(slot.waves, item_assign{});
    // Not passed through panel.listen, unlike the other controls: CellWaveSelection::select opens
    // its own edit.
    place(KRLib::make_ref<KRUi::Dropdown>(waves, std::make_shared<CellWaveSelection>(slot), nullptr, 0, ClickOpens), 0,
          6, 3, "wave", "Cell Wave");

    label("Loop", 0, 7, 3);
    label("Release", 3, 7, 3);
    // Left is the loop, right the release loop. Each chooser gets its own row model, and the edit
    // around a pick comes from panel.listen, since CellLoopSelection opens none.
    for (bool release : {false, true}) {
        auto chooser = panel.listen(KRLib::make_ref<LoopChooser>(std::make_shared<CellLoops>(slot),
                                                                 std::make_shared<CellLoopSelection>(slot, release),
                                                                 nullptr, 0, ClickOpens),
                                    State::MatrixCell);
        place(chooser, release ? 3 : 0, 8, 3, nullptr, nullptr);
    }

    label("Root", 0, 9, 2);
    label("Fine", 2, 9, 2);
    label("Att.", 4, 9, 2);
    // RootModel knows nothing of polling; the wrapper makes it reread from the poll source and on
    // selection changes.
    auto root = cellcontrols_polled<RootModel>(poller, cells, slot);
    place(panel.listen(KRLib::make_ref<MidiEditor>(root, 0u, TypeOnDoubleClick), State::MatrixCell), 0, 10, 2,
          "cell-root", "Cell root override");
    auto fine = detail::make_field<QX::Mapping>([](QX::Mapping const& m) { return m.fine(); },
                                                [](QX::Mapping& m, int v) { m.fine(v); });
    place(panel.listen(do_bind_select<MidiEditor>(slot, cells, cellcontrols_field<QX::Forms::Fine>(slot, fine), 0u,
                                                  TypeOnDoubleClick),
                       State::MatrixCell),
          2, 10, 2, "cell-root", "Cell fine tune override");

    struct Plain {
        int column, row;
        char const *id, *tip;
    };
    // The span is fixed at 2, so three such controls fill a row of the grid; the first joins root
    // and fine in row 10, the others take row 11.
    auto slider = [&](auto pair, Plain const& p) {
        place(panel.listen(do_bind_select<KRUi::TextSlider>(slot, cells, std::move(pair), 0u, TypeOnDoubleClick),
                           State::MatrixCell),
              p.column, p.row, 2, p.id, p.tip);
    };
    slider(cellcontrols_field<QX::Forms::Attenuation>(slot, member_field(&QX::Mapping::attenuation)),
           {4, 10, "cell-attenuation", "Cell attenuation"});
    slider(cellcontrols_field<QX::Forms::Semitones>(slot, member_field(&QX::Mapping::shift)),
           {0, 11, "cell-shift", "Cell shift"});
    slider(cellcontrols_field<QX::Forms::Fine>(slot, member_field(&QX::Mapping::tune)), {2, 11, "cell-tune", "Cell tune"});
    slider(cellcontrols_field<QX::Forms::Bipolar>(slot, member_field(&QX::Mapping::pan)), {4, 11, "cell-pan", "Cell pan"});

    // The field converts between the mapping's Mode and ModeParam through int, so the menu deals
    // only in the parameter type.
    auto mode = detail::make_field<QX::Mapping>([](QX::Mapping const& m) { return ModeParam(int(m.mode())); },
                                                [](QX::Mapping& m, ModeParam const& p) {
                                                    m.mode(QX::Mapping::Mode(p.value()));
                                                });
    place(panel.listen(do_bind_select<ZEZuvu::Uix::EnumMenu>(slot, cells, cellcontrols_field<ModeParam>(slot, mode),
                                                             ModeParam(), 0u, KRUi::StyleFlags(0)),
                       State::MatrixCell),
          0, 12, 3, "cell-mode", "Playback mode");

    auto reverse = detail::make_field<QX::Mapping>([](QX::Mapping const& m) { return m.reverse(); },
                                                   [](QX::Mapping& m, bool on) { m.reverse(on); });
    using ReverseAccess = decltype(cellcontrols_field<bool>(slot, reverse));
    auto flag = cellcontrols_polled<KRUi::NumberModelImpl<ReverseAccess>>(
        poller, cells, cellcontrols_field<bool>(slot, reverse), 0LL, 1LL, 0LL);
    place(panel.listen(KRLib::make_ref<KRUi::Checkbox>(flag, std::string("Rev."), 0u, KRUi::StyleFlags(0)),
                       State::MatrixCell),
          3, 12, 3, "cell-reverse", "Reverse playback");
    // Thirteen controls in the order they were placed; the labels are not among them.
    return made;
}

} // namespace QX::Ui
