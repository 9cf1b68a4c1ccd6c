/*
 * Supplies the parts of a program chooser, all working on the slot editor's one program selection:
 * the list model, its selected rows and the cells that draw them. A drop of program files resets
 * that same selection, so the chooser follows it. The chaining step then puts the drop handler in
 * front of the handlers already set on the strip's components, and so runs after the children have
 * theirs.
 */
#include "editor/slots/slotstripprograms.h"

#include "editor/core/editing.h"
#include "editor/widgets/namecells.h"
#include "editor/window/models.h"
#include "sampler/bank.h"
#include "sampler/settings.h"

#include <vector>

namespace QX::Ui::slotstrip {

std::shared_ptr<KRUi::ListModel> program_list(SlotEditor& slot) {
    return bind_list_model(slot, slot.programs, edit_assign<item_assign>{&slot, Editor::State::Program},
                           Editor::State::Program);
}

std::shared_ptr<KRUi::ListSelectionModel> program_rows(SlotEditor& slot) {
    return std::make_shared<SelectionRows<SlotEditor::ProgramSelection>>(slot.programs);
}

std::shared_ptr<KRUi::Dropdown::CellEditor> program_cells(SlotEditor& slot) {
    SlotEditor* owner = &slot;
    auto modified = [owner](KRUi::Row row) {
        auto const& list = owner->bank().programs;
        // The row is checked first, since a row past the end of the bank's list must not index it;
        // it reads as unmodified.
        return row < list.size() && list[std::size_t(row)]->modified();
    };
    // The setting is read at each call, so switching program numbers needs no new cells; 0 digits
    // stands for no number.
    auto digits = [owner] { return owner->settings().showProgramNumbers ? ProgramDigits : 0u; };
    return std::make_shared<NameCells>(std::move(modified), std::move(digits));
}

KRLib::Ref<GlobalTransferHandler> program_drop(SlotEditor& slot, std::function<void()> loaded) {
    auto handler = KRLib::make_ref<GlobalTransferHandler>(slot, QX::URLFilter({QX::Bank::Item::Program}));
    // Held as a plain pointer, so the slot editor must outlive the handler.
    SlotEditor* owner = &slot;
    // Runs while the load's edit is open, so the assignment joins its step.
    handler->keep(handler->add([owner, loaded = std::move(loaded)](KRUi::TransferSupport const&, Editor&,
                                                                    QX::Bank& bank) {
        // A drop that brought only other items leaves the slot's program alone and does not run
        // the callback.
        if (bank.programs.empty()) return;
        {
            Editing edit(*owner, Editor::State::Slot);
            // The choices come from the slot's own bank, the chosen program from the loaded one;
            // of several dropped programs only the first is assigned.
            owner->programs.reset(owner->bank().programs, bank.programs.front());
        }
        // Called after the slot's edit scope has closed, so the callback finds the program already
        // assigned.
        if (loaded) loaded();
    }));
    return handler;
}

void chain_transfer_handlers(KRUi::Component& strip, KRLib::Ref<KRUi::TransferHandler> outer,
                             KRLib::Ref<GlobalTransferHandler> const& programs) {
    std::vector<KRLib::Ref<KRUi::TransferHandler>> own;
    if (outer) own.push_back(std::move(outer));
    own.push_back(programs);
    strip.transferHandler(KRLib::make_ref<KRUi::ChainedTransferHandler>(std::move(own)));
    auto wrap = [&](KRUi::Component& c) {
        KRLib::Ref<KRUi::TransferHandler> const previous = c.transferHandler();
        // A component without a handler stays without one, and one that holds the program drop
        // itself is not given it twice. A chain made here is not recognised, so a second call
        // would wrap it again.
        if (!previous || previous.get() == programs.get()) return;
        c.transferHandler(KRLib::make_ref<KRUi::ChainedTransferHandler>(
            std::vector<KRLib::Ref<KRUi::TransferHandler>>{programs, previous}));
    };
    // The strip may be under construction, held by no reference yet: only
    // its children are walked with the tree's own (referencing) walk.
    wrap(strip);
    for (auto const& child : KRUi::Component::Children(strip.children())) child->enumerate(wrap);
}

} // namespace QX::Ui::slotstrip
