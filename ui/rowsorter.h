/*
 * Splits sorting into an interface, a base that holds keys, comparators and the row permutation,
 * and a sorter that takes rows and values from a table model. By default a key change sorts at
 * once and then tells the listeners, who can ask view2model which model row stands where. The
 * selection wrapper sits on another selection model and uses a sorter to map between the two
 * orders.
 */
#pragma once
// Sorting of table rows by one or more columns, and the selection wrapper
// that presents a model-order selection in the sorted (view) order.
// Main thread only.
#include "ui/listmodel.h"
#include "ui/tablemodel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace KRUi {

class RowSorter;

struct RowSorterEvent {
    RowSorter* sender = nullptr;
    Event::Code code = 0;
};

class RowSorter {
public:
    static constexpr Event::Code Modified = Event::code("SORTMODI");
    enum Key : std::uint32_t { None = 0, Ascending = 1, Descending = 2 };
    using Comparator = std::function<bool(Value const&, Value const&)>;
    using Listeners = KRLib::Notifications<RowSorterEvent const&>;

    RowSorter() = default;
    RowSorter(RowSorter const&) = delete;
    RowSorter& operator=(RowSorter const&) = delete;
    virtual ~RowSorter() = default;

    virtual Key key(unsigned long column) const = 0;
    virtual void key(unsigned long column, Key k) = 0;
    virtual void comparator(unsigned long column, Comparator f) = 0;
    virtual Row view2model(Row view) const = 0;
    virtual Row model2view(Row model) const = 0;
    virtual Row rows() const = 0;
    // The column sorted by first; ~0 when none has a key.
    virtual unsigned long primary() const = 0;
    virtual void notify(TableModelEvent const& e) = 0;
    virtual Value value(Cell cell) const = 0;

    // None, then ascending, then descending, then none again.
    void toggle(unsigned long column);
    Listeners& listeners() noexcept { return listeners_; }

private:
    Listeners listeners_;
};

inline constexpr unsigned long NoColumn = ~0ul;

class AbstractRowSorter : public RowSorter {
public:
    using RowSorter::key;
    Key key(unsigned long column) const override;
    void key(unsigned long column, Key k) override;
    void comparator(unsigned long column, Comparator f) override;
    Row view2model(Row view) const override;
    Row model2view(Row model) const override;
    unsigned long primary() const override;
    void notify(TableModelEvent const& e) override;
    void sort();
    // While off, new keys and comparators are stored without sorting. Turning it on again sorts
    // nothing by itself; sort() does that once for several changes.
    void sortsAtOnce(bool on) noexcept { sortAtOnce_ = on; }
    std::vector<Row> const& permutation() const noexcept { return permutation_; }
    std::vector<unsigned long> const& priorities() const noexcept { return priority_; }

protected:
    // Grows comparators_ and keys_ to at least n and never shrinks them; before() indexes both
    // without a check.
    void resizeColumns(std::size_t n);

private:
    bool before(Row a, Row b) const;

    bool sortAtOnce_ = true;
    std::vector<Comparator> comparators_;
    std::vector<std::uint32_t> keys_;
    // The model row for each view row; empty until the first sort, and view2model then hands back
    // the row it was given.
    std::vector<Row> permutation_;
    std::vector<unsigned long> priority_; // most recently keyed first
};

class DefaultRowSorter : public AbstractRowSorter {
public:
    explicit DefaultRowSorter(std::shared_ptr<TableModel> model, std::vector<Comparator> comparators = {});
    Row rows() const override { return model_->rows(); }
    Value value(Cell cell) const override { return model_->value(cell); }

private:
    std::shared_ptr<TableModel> model_;
    KRLib::notification_registration registration_;
};

// Takes view rows in select, while inner_ is given model rows. It registers with inner_ and not
// with the sorter, so a new row order reaches the set at the next update.
class SortedSelectionWrapper : public ListSelectionT<> {
public:
    SortedSelectionWrapper(std::shared_ptr<ListSelectionModel> inner, std::shared_ptr<RowSorter> sorter);

    void select(Row view, Select op) override;
    void onSelect() override;
    // Rebuilds the view-order set from the inner selection.
    void update(bool notify);

private:
    std::shared_ptr<ListSelectionModel> inner_;
    std::shared_ptr<RowSorter> sorter_;
    KRLib::notification_registration registration_;
    // Set while select() drives inner_, whose notifications would otherwise rebuild the set
    // halfway through.
    bool busy_ = false;
};

} // namespace KRUi
