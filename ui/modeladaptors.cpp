#include "ui/modeladaptors.h"

#include <typeinfo>

namespace KRUi {

namespace {
class ListSpinnerModel final : public SpinnerModel {
public:
    ListSpinnerModel(std::shared_ptr<ListModel> list, std::shared_ptr<ListSelectionModel> selection)
        : list_(std::move(list)), selection_(std::move(selection)) {}

    using SpinnerModel::value;
    Value value() const override {
        Row const r = selection_->lastSelected();
        return r == NoRow ? Value() : Value(static_cast<unsigned long>(r));
    }
    Value defaultValue() const override { return Value(0ul); }
    void value0(Value const& v) override {
        auto const* row = v.get<unsigned long>();
        if (!row) throw std::bad_cast();
        selection_->select(*row, ListSelectionModel::Replace);
    }
    Value prev() const override {
        Row const r = selection_->lastSelected();
        if (r == NoRow || r == 0) return {};
        return Value(static_cast<unsigned long>(r - 1));
    }
    Value next() const override {
        Row const r = selection_->lastSelected();
        Row const n = r == NoRow ? 0 : r + 1;
        if (n >= list_->rows()) return {};
        return Value(static_cast<unsigned long>(n));
    }

private:
    std::shared_ptr<ListModel> list_;
    std::shared_ptr<ListSelectionModel> selection_;
};
} // namespace

std::shared_ptr<SpinnerModel> make_spinner_model(std::shared_ptr<ListModel> list,
                                                 std::shared_ptr<ListSelectionModel> selection) {
    return std::make_shared<ListSpinnerModel>(std::move(list), std::move(selection));
}

} // namespace KRUi
