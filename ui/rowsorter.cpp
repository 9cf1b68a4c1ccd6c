/*
 * Keeps rows in sorted order without touching the model: keys and comparators feed before(),
 * sort() rewrites a permutation with it, and view2model and model2view translate row numbers
 * through that. Model changes arrive in notify and sort again when they concern a keyed column or
 * the structure. The selection wrapper sends a choice made in view rows through the same
 * translation to an inner selection, then rebuilds its own set from what the inner one holds.
 */
#include "ui/rowsorter.h"

#include <algorithm>
#include <numeric>

namespace KRUi {

void RowSorter::toggle(unsigned long column) {
    switch (key(column)) {
    case None: key(column, Ascending); break;
    case Ascending: key(column, Descending); break;
    default: key(column, None); break;
    }
}

RowSorter::Key AbstractRowSorter::key(unsigned long column) const {
    return column < keys_.size() ? Key(keys_[column]) : None;
}

void AbstractRowSorter::resizeColumns(std::size_t n) {
    if (comparators_.size() < n) comparators_.resize(n);
    if (keys_.size() < n) keys_.resize(n, None);
}

void AbstractRowSorter::key(unsigned long column, Key k) {
    if (key(column) == k) return;
    resizeColumns(std::size_t(column) + 1);
    keys_[column] = k;
    // Taken out before it goes back in at the front, so a column stands in the list once. Keying 2
    // and then 5 gives {5, 2}; turning 2 from ascending to descending then gives {2, 5}.
    priority_.erase(std::remove(priority_.begin(), priority_.end(), column), priority_.end());
    if (k != None) priority_.insert(priority_.begin(), column);
    if (sortAtOnce_) sort();
}

void AbstractRowSorter::comparator(unsigned long column, Comparator f) {
    resizeColumns(std::size_t(column) + 1);
    comparators_[column] = std::move(f);
    if (sortAtOnce_) sort();
}

Row AbstractRowSorter::view2model(Row view) const { return view < permutation_.size() ? permutation_[view] : view; }

Row AbstractRowSorter::model2view(Row model) const {
    auto it = std::find(permutation_.begin(), permutation_.end(), model);
    return it == permutation_.end() ? NoRow : Row(it - permutation_.begin());
}

unsigned long AbstractRowSorter::primary() const { return priority_.empty() ? NoColumn : priority_.front(); }

void AbstractRowSorter::notify(TableModelEvent const& e) {
    if (e.code == TableModel::StructureChanged) {
        if (!priority_.empty()) sort();
    } else if (e.code == TableModel::Changed) {
        if (e.cell.x < keys_.size() && keys_[e.cell.x] != None) sort();
    }
}

bool AbstractRowSorter::before(Row a, Row b) const {
    for (unsigned long column : priority_) {
        Key const k = Key(keys_[column]);
        if (k == None) continue;
        Value const va = value(Cell(column, static_cast<unsigned long>(a)));
        Value const vb = value(Cell(column, static_cast<unsigned long>(b)));
        if (auto const& f = comparators_[column]) {
            // Asked both ways round: when neither value comes before the other, the next column in
            // priority decides.
            if (f(va, vb)) return k == Ascending;
            if (f(vb, va)) return k == Descending;
        } else {
            int const c = va.text().compare(vb.text());
            if (c < 0) return k == Ascending;
            if (c > 0) return k == Descending;
        }
    }
    // Ties fall back to the model row, ascending under either key, which gives std::sort a strict
    // order and equal rows a fixed one.
    return a < b;
}

void AbstractRowSorter::sort() {
    // Starting again from 0, 1, 2 makes the order depend on the present keys and values alone.
    // Texts b, a, c sorted ascending give {1, 0, 2}: view row 0 shows model row 1.
    permutation_.resize(rows());
    std::iota(permutation_.begin(), permutation_.end(), Row(0));
    std::sort(permutation_.begin(), permutation_.end(), [this](Row a, Row b) { return before(a, b); });
    listeners().notify(RowSorterEvent{this, Modified});
}

DefaultRowSorter::DefaultRowSorter(std::shared_ptr<TableModel> model, std::vector<Comparator> comparators)
    : model_(std::move(model)) {
    resizeColumns(model_->columns());
    // Seeding the comparators would otherwise sort and notify once for each.
    sortsAtOnce(false);
    for (std::size_t i = 0; i < comparators.size(); ++i)
        if (comparators[i]) AbstractRowSorter::comparator(static_cast<unsigned long>(i), std::move(comparators[i]));
    sortsAtOnce(true);
    registration_ = model_->listeners().add([this](TableModelEvent const& e) { notify(e); });
}

SortedSelectionWrapper::SortedSelectionWrapper(std::shared_ptr<ListSelectionModel> inner, std::shared_ptr<RowSorter> sorter)
    : inner_(std::move(inner)), sorter_(std::move(sorter)) {
    registration_ = inner_->listeners().add([this](ListSelectionEvent const&) { update(true); });
}

void SortedSelectionWrapper::update(bool notify) {
    if (busy_) return;
    auto& set = selection();
    set.clear();
    bool const sorted = sorter_->primary() != NoColumn;
    auto const [low, end] = inner_->selectedRange();
    if (low != NoRow)
        for (Row i = low; i < end; ++i)
            if (inner_->isSelected(i)) set.insert(sorted ? sorter_->model2view(i) : i, false);
    if (notify) onSelect();
}

void SortedSelectionWrapper::select(Row view, Select op) {
    bool const was = std::exchange(busy_, true);
    struct Restore {
        bool& flag;
        bool was;
        ~Restore() { flag = was; }
    };
    {
        Restore restore{busy_, was};
        apply(selection(), view, op);
        if (sorter_->primary() == NoColumn) {
            inner_->select(view, op);
            // onSelect() is silent while busy_ is set, so the flag goes back before the call.
            busy_ = was;
            AbstractListSelectionModel::onSelect();
            return;
        }
        if (op == Replace || op == Toggle) {
            inner_->select(view == NoRow ? NoRow : sorter_->view2model(view), op);
        } else {
            // Neighbouring view rows need not be neighbours in the model, so the inner selection
            // is emptied and refilled row by row.
            inner_->clear();
            std::vector<Row> const rows(selection().begin(), selection().end());
            for (Row r : rows) inner_->select(sorter_->view2model(r), Toggle);
        }
    }
    // The inner selection has the last word on what is selected.
    update(false);
    onSelect();
}

void SortedSelectionWrapper::onSelect() {
    if (!busy_) AbstractListSelectionModel::onSelect();
}

} // namespace KRUi
