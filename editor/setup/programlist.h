#pragma once
// The "Performances" and "Programs" tabs: the bank's list of one item type
// in bank order, a row per item with a remove button, a duplicate button,
// its number and its name. Every change is one undo step: the buttons and
// a cut run the editor's delete and duplicate commands, a new name is a
// rename action, and rows dragged within the list move their item, while
// items dropped or pasted from another list or instance arrive as copies;
// a saved item without changes also leaves as its file. The list keeps no
// copy of the bank's data and rebuilds its rows whenever the editor
// reports that the list changed.
// Main thread only.
#include "editor/setup/setuptable.h"
#include "editor/transfer/selectionlisttransferhandler.h"
#include "sampler/performance.h"
#include "sampler/program.h"
#include "ui/scrollpane.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace QX::Ui {

// A row's place in its list, shown counted from 1 in at least three digits
// ("001"); -1 (shown "000") for an item the list does not hold.
struct list_index {
    std::int64_t position = -1;
    bool operator==(list_index const&) const = default;
    friend std::ostream& operator<<(std::ostream& out, list_index i);
};

template <class T>
class SetupPanel::ProgramList : public KRUi::ScrollPane {
public:
    using ItemRef = KRLib::Ref<T>;
    using Items = std::vector<ItemRef>;
    using Selection = KRLib::notifier_selection_set<Items, KRLib::singleton_set<std::uint64_t>>;
    using TransferHandler = SelectionListTransferHandler<T, Selection>;

    class Model final : public SetupTableModel<ItemRef, Selection> {
    public:
        enum ColumnIndex : unsigned long { Remove = 0, Duplicate, Number, Name, Columns };
        // The width of the button and number columns.
        static constexpr double NarrowWidth = 32;

        explicit Model(Editor& editor);

        // The button columns' commands; nothing unless pressed.
        void remove(ItemRef const& item, bool pressed);
        void duplicate(ItemRef const& item, bool pressed);
        // One undoable action, none when the name is the same.
        void rename(ItemRef const& item, std::string const& name);
        void onEditorEvent(Editor::Event const& e) override;
    };

    explicit ProgramList(Editor& editor);
    ~ProgramList() override;

    KRUi::Table& table() const;
    Model& model() const;
    TransferHandler& transfers() const { return *transfers_; }

private:
    KRLib::Ref<TransferHandler> transfers_;
};

extern template class SetupPanel::ProgramList<QX::Performance>;
extern template class SetupPanel::ProgramList<QX::Program>;

} // namespace QX::Ui
