#pragma once
// The "Places" tab: the user's places (favourite folders, kept in the
// settings) in the settings' order, a row per place with a button that
// removes it, a button that picks another folder for it, its path and its
// alias. A place that has an alias shows the alias as its path too. Places
// are reordered by dragging rows, copied between places lists of this
// module, and added or replaced by dropping one folder on the table. Every
// change is one undo step of the places. Main thread only.
#include "editor/setup/setuptable.h"
#include "editor/transfer/selectionlisttransferhandler.h"
#include "sampler/settings.h"
#include "ui/scrollpane.h"

#include <vector>

namespace QX::Ui {

template <>
struct SelectionListTraits<QX::Place> {
    static constexpr Editor::State list = Editor::State::Places;
    static constexpr bool across = false, files = false;
};

// The places of places lists in drags and on the clipboard.
SelectionListFlavour<QX::Place> const& places_flavour();

// A place made from a dragged one: the same folder and alias.
KRLib::Ref<QX::Place> deep_clone_foreign(Editor& editor, QX::Place const& place, ForeignCopies* copies = nullptr);

class SetupPanel::PlacesList : public KRUi::ScrollPane {
public:
    using PlaceRef = KRLib::Ref<QX::Place>;
    using Places = std::vector<PlaceRef>;
    using Selection = KRLib::notifier_selection_set<Places>;
    using TransferHandler = SelectionListTransferHandler<QX::Place, Selection>;
    class DirDropHandler;

    class PlacesModel final : public SetupTableModel<PlaceRef, Selection> {
    public:
        enum ColumnIndex : unsigned long { Remove = 0, Browse, Path, Alias, Columns };
        static constexpr double ButtonWidth = 32;

        explicit PlacesModel(Editor& editor);

        // The button columns' actions, on the window's next turn; nothing
        // unless pressed.
        void remove(PlaceRef const& place, bool pressed);
        // Asks for a folder to stand in the place's stead.
        void browse(PlaceRef const& place, bool pressed);

        // Every cell but a path opens its editor at once on a left press.
        bool shouldEdit(KRUi::Table& table, KRUi::Cell cell, KRUi::ButtonState const& b) const override;
        void onEditorEvent(Editor::Event const& e) override;

    private:
        // Runs after the current event, on the table's window when there
        // is one.
        void later(std::function<void()> f);
        KRUi::Table* table_ = nullptr;
        friend class PlacesList;
    };

    explicit PlacesList(Editor& editor);
    ~PlacesList() override;

    KRUi::Table& table() const;
    PlacesModel& model() const;
};

} // namespace QX::Ui
