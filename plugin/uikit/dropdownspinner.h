#pragma once
// A drop-down with previous and next arrows: the arrows (and the Up and Down
// keys, and the wheel) step the drop-down's selection to the row before or
// after the selected one, stopping at the ends; picking a row in the
// pop-up selects it as before. Each step and each pick is one edit bracket
// of the spinner, as are the drop-down's own brackets (a typed name). The
// style flags place the arrows (8: one above the other at the left).
// Main thread only.
#include "ui/dropdown.h"
#include "ui/listmodel.h"
#include "ui/spinner.h"

#include <cstddef>
#include <memory>

namespace ZEZuvu::Uix {

class DropdownSpinner : public KRUi::Spinner {
public:
    DropdownSpinner(std::shared_ptr<KRUi::ListModel> model, std::shared_ptr<KRUi::ListSelectionModel> selection,
                    std::shared_ptr<KRUi::Dropdown::CellEditor> editor, std::size_t width, KRUi::StyleFlags flags);
    ~DropdownSpinner() override;

    KRUi::Dropdown& dropdown() const noexcept { return *dropdown_; }

private:
    class Steps;
    DropdownSpinner(KRLib::Ref<KRUi::Dropdown> field, KRUi::StyleFlags flags);
    KRUi::Dropdown* dropdown_ = nullptr;
};

} // namespace ZEZuvu::Uix
