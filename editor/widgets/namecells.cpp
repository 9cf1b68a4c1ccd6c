#include "editor/widgets/namecells.h"

#include "ui/valuemodel.h"

#include <stdexcept>

namespace QX::Ui {

namespace {

// The drop-down's in-place field: its committed text is the edited row's
// new value. It keeps its model's listener for as long as it lives.
class NameCellsField final : public KRUi::PrefixTextField {
public:
    NameCellsField(KRUi::Dropdown& dropdown, KRUi::Value const& value, KRUi::Row row)
        : NameCellsField(dropdown, std::make_shared<KRUi::SimpleModel<KRUi::Value>>(value), row) {}

private:
    NameCellsField(KRUi::Dropdown& dropdown, std::shared_ptr<KRUi::SimpleModel<KRUi::Value>> model, KRUi::Row row)
        : KRUi::PrefixTextField(model, 0u, 0u) {
        registration_ = model->listeners().add([&dropdown, row](KRUi::ValueModelEvent const& e) {
            if (e.code != KRUi::ValueModel::Changed || !e.value) return;
            KRLib::Ref<KRUi::Component> keep(&dropdown);
            KRUi::Dropdown::Editing bracket(dropdown);
            try {
                dropdown.list().value(*e.value, row);
            } catch (std::out_of_range const&) {
                // The row went while its name was typed: nothing to rename.
                return;
            }
            dropdown.modified();
        });
    }

    KRLib::notification_registration registration_;
};

// A field in the drop-down's own look, so it can stand in for its text.
void namecells_dress(KRUi::PrefixTextField& field, KRUi::Dropdown const& dropdown) {
    field.font = dropdown.font;
    field.brush = dropdown.brush;
    field.insets = dropdown.insets;
    field.align = dropdown.align;
    field.valign = dropdown.valign;
}

} // namespace

NameCells::NameCells(Marked marked, Digits digits) : marked_(std::move(marked)), digits_(std::move(digits)) {}

KRLib::Ref<KRUi::Component> NameCells::editorComponent(KRUi::Dropdown& dropdown, KRUi::Value const& value,
                                                      KRUi::Row row, bool editing) {
    if (editing) {
        auto field = KRLib::make_ref<NameCellsField>(dropdown, value, row);
        namecells_dress(*field, dropdown);
        static_cast<KRUi::TextEditorAttributes&>(*field) = static_cast<KRUi::TextEditorAttributes const&>(dropdown);
        return field;
    }
    const unsigned digits = digits_ ? digits_() : 0;
    const bool marked = row != KRUi::NoRow && marked_ && marked_(row);
    if (!digits && !marked) return {};
    auto field = KRLib::make_ref<KRUi::PrefixTextField>(
        std::make_shared<KRUi::SimpleModel<KRUi::Value>>(KRUi::Value(value.empty() ? std::string() : value.text())), 0u,
        0u);
    namecells_dress(*field, dropdown);
    field->prefixNumbers(digits);
    field->prefixNumber(row == KRUi::NoRow ? -1 : std::int64_t(row));
    field->marked(marked);
    return field;
}

} // namespace QX::Ui
