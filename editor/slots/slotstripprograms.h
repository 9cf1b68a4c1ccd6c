#pragma once
// The program chooser of the slot strip: the bank's programs by name over
// the slot editor's program selection (choosing a row makes it the slot's
// program), rows that carry a number while the settings ask for program
// numbers and a "*" while a program differs from its file, and the drop of
// program files anywhere on the strip, which makes the first dropped
// program the slot's. Main thread only.
#include "editor/core/editor.h"
#include "editor/core/selectionlistmodel.h"
#include "editor/core/sloteditor.h"
#include "editor/transfer/globaltransferhandler.h"
#include "foundation/notifications.h"
#include "ui/dropdown.h"
#include "ui/listmodel.h"
#include "ui/transferhandler.h"

#include <functional>
#include <memory>
#include <utility>

namespace QX::Ui {

// A list of item names that also redraws the selected row whenever an edit
// of the items or of the settings ends, since a rename or a setting (program
// numbers) changes how the row reads.
template <class Sel, class Assign>
class BoundListModel final : public SelectionListModel<Sel, Assign> {
public:
    BoundListModel(Editor& editor, Sel& selection, Assign assign, Editor::State items)
        : SelectionListModel<Sel, Assign>(selection, std::move(assign)),
          registration_(editor.events().add([this, &selection, items](Editor::Event const& e) {
              if (e.code != Editor::EditChange || (e.state != items && e.state != Editor::State::Settings)) return;
              KRUi::Row const row = selection.empty() ? KRUi::NoRow : KRUi::Row(selection.anchor());
              this->listeners().notify(KRUi::ListModelEvent{this, KRUi::ListModel::Changed, row, nullptr, {}});
          })) {}
    ~BoundListModel() override { registration_.release(); }

private:
    KRLib::notification_registration registration_;
};

template <class Sel, class Assign>
std::shared_ptr<KRUi::ListModel> bind_list_model(Editor& editor, Sel& selection, Assign assign, Editor::State items) {
    return std::make_shared<BoundListModel<Sel, Assign>>(editor, selection, std::move(assign), items);
}

namespace slotstrip {

// Digits of a program number.
inline constexpr unsigned ProgramDigits = 3;

std::shared_ptr<KRUi::ListModel> program_list(SlotEditor& slot);
std::shared_ptr<KRUi::ListSelectionModel> program_rows(SlotEditor& slot);
std::shared_ptr<KRUi::Dropdown::CellEditor> program_cells(SlotEditor& slot);

// Loads dropped program files as one edit with their assignment to the
// slot; `loaded` runs after a drop that brought a program.
KRLib::Ref<GlobalTransferHandler> program_drop(SlotEditor& slot, std::function<void()> loaded);

// The strip asks the outer handler, then the program drop; every handler
// below it that is not the program drop asks the program drop first.
void chain_transfer_handlers(KRUi::Component& strip, KRLib::Ref<KRUi::TransferHandler> outer,
                             KRLib::Ref<GlobalTransferHandler> const& programs);

} // namespace slotstrip
} // namespace QX::Ui
