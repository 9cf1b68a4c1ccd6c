/*
 * Joins a dropdown list and a spinner over one selection, so that the arrows step through the same
 * rows the list offers. Steps presents the selected row number as the spinner's value: the spinner
 * writes through value0 into the selection, and the selection's listener reports the change back,
 * whichever side made it.
 */
#include "plugin/uikit/dropdownspinner.h"

namespace ZEZuvu::Uix {

// The selected row as the spinner's value: its neighbours are the rows
// before and after it, none past the ends; with nothing selected, the
// first row follows and nothing comes before.
class DropdownSpinner::Steps final : public KRUi::SpinnerModel {
public:
    Steps(std::shared_ptr<KRUi::ListModel> rows, std::shared_ptr<KRUi::ListSelectionModel> selection)
        : rows_(std::move(rows)), selection_(std::move(selection)) {
        // Capturing this ties the listener to the object's lifetime, which is why the registration
        // is kept as a member.
        registration_ = selection_->listeners().add([this](KRUi::ListSelectionEvent const&) { sendValue(); });
    }

    using KRUi::ValueModel::value;
    KRUi::Value value() const override {
        const KRUi::Row row = selection_->lastSelected();
        return row == KRUi::NoRow ? KRUi::Value() : KRUi::Value(static_cast<long long>(row));
    }
    KRUi::Value defaultValue() const override { return {}; }
    // A value that is empty, of another type or outside the rows is ignored. The sign is tested
    // before the cast to Row. No event is sent from here; that is left to the selection's
    // listener.
    void value0(KRUi::Value const& v) override {
        auto const* row = v.get<long long>();
        if (row && *row >= 0 && KRUi::Row(*row) < rows_->rows())
            selection_->select(KRUi::Row(*row), KRUi::ListSelectionModel::Replace);
    }
    KRUi::Value prev() const override {
        const KRUi::Row row = selection_->lastSelected();
        if (row == KRUi::NoRow || row == 0) return {};
        return KRUi::Value(static_cast<long long>(row - 1));
    }
    KRUi::Value next() const override {
        const KRUi::Row row = selection_->lastSelected();
        // NoRow is handled apart, so it never enters the addition. In an empty list the first row
        // is 0, which already fails the test below.
        const KRUi::Row after = row == KRUi::NoRow ? 0 : row + 1;
        if (after >= rows_->rows()) return {};
        return KRUi::Value(static_cast<long long>(after));
    }

private:
    void sendValue() {
        const KRUi::Value now = value();
        // The event points at a local value, so the pointer holds only while the listeners run.
        KRUi::ValueModelEvent const e{this, Changed, &now, {}};
        listeners().notify(e);
    }

    std::shared_ptr<KRUi::ListModel> rows_;
    std::shared_ptr<KRUi::ListSelectionModel> selection_;
    // Declared last and so destroyed first, while the selection is still held.
    KRLib::notification_registration registration_;
};

// A null selection is replaced by a new one, since Steps uses it unchecked. The flags go to the
// spinner; the inner dropdown gets none.
DropdownSpinner::DropdownSpinner(std::shared_ptr<KRUi::ListModel> model,
                                 std::shared_ptr<KRUi::ListSelectionModel> selection,
                                 std::shared_ptr<KRUi::Dropdown::CellEditor> editor, std::size_t width,
                                 KRUi::StyleFlags flags)
    : DropdownSpinner(KRLib::make_ref<KRUi::Dropdown>(model, selection ? std::move(selection)
                                                                      : std::make_shared<KRUi::ListSelection>(),
                                                      std::move(editor), width, KRUi::StyleFlags(0)),
                      flags) {}

// The field must not be null. It is passed on without a move, because dropdown_ still reads its
// pointer afterwards.
DropdownSpinner::DropdownSpinner(KRLib::Ref<KRUi::Dropdown> field, KRUi::StyleFlags flags)
    : KRUi::Spinner(std::make_shared<Steps>(field->model(), field->selection()), field, flags), dropdown_(field.get()) {
    styleclass({"ui-editor", "ui-spinner", "ui-dropdown-spinner"});
}

DropdownSpinner::~DropdownSpinner() = default;

} // namespace ZEZuvu::Uix
