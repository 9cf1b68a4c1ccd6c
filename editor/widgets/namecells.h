#pragma once
// The rows of a drop-down of names (performances, presets) as prefixed
// text fields: a row number before the name while a setting asks for one,
// and a "*" after it while the row's test says the item differs from what
// is stored. A row with neither is drawn by the drop-down itself. Typing
// into the drop-down's field writes the shown row (or the missing row,
// -1, when none is shown) of the drop-down's list inside one edit bracket
// of the drop-down, so the owner hears one gesture. Rows never start
// editing by themselves. Main thread only.
#include "ui/dropdown.h"
#include "ui/textedit.h"

#include <functional>

namespace QX::Ui {

class NameCells final : public KRUi::Dropdown::CellEditor {
public:
    using Marked = std::function<bool(KRUi::Row)>;
    // Digits of the row number; 0: no number.
    using Digits = std::function<unsigned()>;

    explicit NameCells(Marked marked, Digits digits = {});

    bool editable(KRUi::Dropdown&, KRUi::Row) const override { return false; }
    bool shouldEdit(KRUi::Dropdown&, KRUi::Row, KRUi::ButtonState const&) const override { return false; }
    KRLib::Ref<KRUi::Component> editorComponent(KRUi::Dropdown& dropdown, KRUi::Value const& value, KRUi::Row row,
                                               bool editing) override;

private:
    Marked marked_;
    Digits digits_;
};

} // namespace QX::Ui
