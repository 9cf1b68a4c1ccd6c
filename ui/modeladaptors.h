#pragma once
// Containers and per-column accessors seen as list and table models, and a
// spinner that steps through a list by its selection. Main thread only.
#include "ui/listmodel.h"
#include "ui/spinnermodel.h"
#include "ui/tablemodel.h"
#include "ui/valuemodel.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace KRUi {

struct default_assign {
    template <class T, class V>
    static void assign(T& target, V&& v) {
        target = std::forward<V>(v);
    }
};

// Over an owned container (C a value type, editable) or a constant one
// (C a const reference, never editable).
template <class C, class Assign = default_assign>
class ListModelAdaptor : public ListModel {
public:
    static constexpr bool owned = !std::is_reference_v<C>;
    using container = std::remove_cvref_t<C>;
    using element = typename container::value_type;

    template <class... A>
    explicit ListModelAdaptor(A&&... a) : items_(std::forward<A>(a)...) {}

    using ListModel::value;
    Value value(Row row) const override { return Value(items_.at(static_cast<std::size_t>(row))); }
    Value defaultValue(Row) const override { return {}; }
    Row rows() const override { return items_.size(); }
    bool editable(Row row) const override { return owned && row != NoRow; }
    void value0(Value const& v, Row row) override {
        if constexpr (owned) {
            if (!editable(row)) return;
            auto& target = items_.at(static_cast<std::size_t>(row));
            if constexpr (std::is_same_v<element, Value>) Assign::assign(target, v);
            else Assign::assign(target, detail::unpack<element>(v));
        }
    }
    container const& items() const noexcept { return items_; }

private:
    C items_;
};

template <class T>
class TableModelAdaptor : public TableModel {
public:
    class accessor {
    public:
        virtual ~accessor() = default;
        virtual Value get(T const& item, unsigned long column) const = 0;
        virtual void set(T& item, unsigned long column, Value const& v) const = 0;
        virtual std::size_t size(T const& item) const = 0;
    };

    // One callable per column, each returning the column's value from a row
    // item: a copy, a constant reference or a modifiable reference (only
    // the last can be written).
    template <class... F>
    class func_accessor final : public accessor {
    public:
        explicit func_accessor(F... f) : funcs_(std::move(f)...) {}
        Value get(T const& item, unsigned long column) const override {
            check(column);
            return visit(column, [&](auto const& f) { return Value(f(const_cast<T&>(item))); });
        }
        void set(T& item, unsigned long column, Value const& v) const override {
            check(column);
            visit(column, [&](auto const& f) {
                using R = decltype(f(item));
                if constexpr (std::is_lvalue_reference_v<R> && !std::is_const_v<std::remove_reference_t<R>>) {
                    using E = std::remove_cvref_t<R>;
                    if constexpr (std::is_same_v<E, Value>) f(item) = v;
                    else f(item) = detail::unpack<E>(v);
                } else {
                    throw std::runtime_error("Read-only value");
                }
                return 0;
            });
        }
        std::size_t size(T const&) const override { return sizeof...(F); }

    private:
        static void check(unsigned long column) {
            if (column >= sizeof...(F)) throw std::out_of_range(std::to_string(column));
        }
        template <class V, std::size_t I = 0>
        auto visit(unsigned long column, V&& v) const {
            if constexpr (I + 1 < sizeof...(F)) {
                if (column != I) return visit<V, I + 1>(column, std::forward<V>(v));
            }
            return v(std::get<I>(funcs_));
        }
        std::tuple<F...> funcs_;
    };

    TableModelAdaptor(std::unique_ptr<accessor> columns, std::vector<Value> names)
        : accessor_(std::move(columns)), names_(std::move(names)) {}

    virtual T const& row(Row r) const = 0;
    virtual T& row(Row r) = 0;

    using TableModel::value;
    Value value(Cell cell) const override { return accessor_->get(row(cell.y), cell.x); }
    Value defaultValue(Cell) const override { return {}; }
    void value0(Value const& v, Cell cell) override { accessor_->set(row(cell.y), cell.x, v); }
    unsigned long columns() const override { return static_cast<unsigned long>(names_.size()); }
    Value columnName(unsigned long column) const override { return names_.at(column); }

private:
    std::unique_ptr<accessor> accessor_;
    std::vector<Value> names_;
};

template <class T, class... F>
std::unique_ptr<typename TableModelAdaptor<T>::accessor> make_func_accessor(F... f) {
    return std::make_unique<typename TableModelAdaptor<T>::template func_accessor<F...>>(std::move(f)...);
}

// Steps the selection of a list: the value is the selected row.
std::shared_ptr<SpinnerModel> make_spinner_model(std::shared_ptr<ListModel> list,
                                                 std::shared_ptr<ListSelectionModel> selection);

} // namespace KRUi
