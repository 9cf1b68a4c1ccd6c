#pragma once
// The table of the current group's regions in a program slot: one row per
// region of the anchor group, edited cell by cell through the region table
// model, its rows selected together with the slot editor's region
// selection. Regions dragged onto it are reordered, copied or moved in from
// other groups; waves, wave matrices and wave files dropped on a row give
// that row's region their sound. Every drop is one undo step. Main thread
// only.
#include "editor/core/selectionrows.h"
#include "editor/core/sloteditor.h"
#include "editor/transfer/maploader.h"
#include "editor/transfer/selectionlisttransferhandler.h"
#include "foundation/log.h"
#include "sampler/droplayout.h"
#include "ui/listmodel.h"
#include "ui/scrollpane.h"
#include "ui/table.h"

#include <memory>
#include <vector>

namespace QX::Ui {

class PreviewPainter;

// The parts every list of the slot editor's items sets up the same way: a
// table over a model that is also its cell editor and row sorter, whose
// selection is the slot editor's, configured for whole rows, dragging and
// the editor's view state under the tag.
inline constexpr double ButtonColumnWidth = 22;
struct ListTableParts {
    std::shared_ptr<KRUi::TableModel> model;
    std::shared_ptr<KRUi::TableColumnModelAdaptor> columns;
    std::shared_ptr<KRUi::ListSelectionModel> selection;
};
template <class Model, class Set>
ListTableParts list_table_parts(std::shared_ptr<Model> const& model, Set& set, std::size_t buttonColumns) {
    ListTableParts parts;
    parts.model = model;
    parts.columns = std::make_shared<KRUi::TableColumnModelAdaptor>(model);
    for (std::size_t c = 0; c < buttonColumns; ++c) parts.columns->limit(c, ButtonColumnWidth, ButtonColumnWidth, 0);
    parts.selection = std::make_shared<KRUi::SortedSelectionWrapper>(std::make_shared<SelectionRows<Set>>(set), model);
    return parts;
}
// The widest texts the cells of some columns show, by the columns' titles,
// so that those columns open wide enough for their values.
using WidestCells = std::initializer_list<std::pair<char const*, char const*>>;
void widest_cells(KRUi::TableColumnModelAdaptor& columns, WidestCells cells);
// Whole rows, a header, uniform rows, dragging, the model as sorter, saved
// in the view state under the tag; the table's own text export goes last
// in the handler chain.
void configure_list_table(KRUi::Table& table, std::shared_ptr<KRUi::RowSorter> sorter, char const (&tag)[5],
                          std::vector<KRLib::Ref<KRUi::TransferHandler>> handlers);

class RegionList : public KRUi::ScrollPane {
public:
    class RegionModel;
    class RegionTable;
    class RegionTransferHandler;

    explicit RegionList(SlotEditor& editor);
    ~RegionList() override;

    RegionTable& table() const noexcept { return *table_; }
    std::shared_ptr<RegionModel> const& model() const noexcept { return model_; }

private:
    RegionList(SlotEditor& editor, std::shared_ptr<RegionModel> model);

    std::shared_ptr<RegionModel> model_;
    KRLib::Ref<RegionTable> table_;
};

// The table outlines the anchor row while a browsed file sounds through
// the selected regions, above the selection's highlight.
class RegionList::RegionTable : public KRUi::Table {
public:
    RegionTable(SlotEditor& editor, std::shared_ptr<KRUi::TableModel> model,
                std::shared_ptr<KRUi::TableColumnModel> columns, std::shared_ptr<KRUi::ListSelectionModel> selection,
                std::shared_ptr<CellEditor> cells);
    ~RegionTable() override;

    void applyStyle(KRUi::Style const& style) override;
    void update() override;
    // The outlined rectangle, empty when nothing is auditioned.
    KRUi::Rect previewRect() const;

protected:
    void paintComponent(KRUi::Graphics& g) override;
    void onAttached(KRUi::Component* parent) override;

private:
    // Holds the loop columns at least as wide as their drop-down editor
    // needs to show the name of no loop beside its arrow.
    void fitLoopColumns();

    SlotEditor& editor_;
    std::unique_ptr<PreviewPainter> painter_;
    bool fitting_ = false;
    // Measured in the look the table has now: update() runs on every
    // change of the list, the drop-downs' sizes only with the look.
    bool loopColumnsFitted_ = false;
};

// Regions of the current list reorder, those of another group's list copy
// (move with Option); waves, wave matrices and wave files replace the
// sound of the region under the drop.
class RegionList::RegionTransferHandler : public SelectionListTransferHandler<QX::Region, SlotEditor::RegionSelection> {
public:
    using Base = SelectionListTransferHandler<QX::Region, SlotEditor::RegionSelection>;
    explicit RegionTransferHandler(SlotEditor& editor);
    ~RegionTransferHandler() override;

    KRUi::Transfer supports(KRUi::TransferSupport& d) const override;
    KRUi::Transfer update(KRUi::TransferSupport& d) const override;
    KRUi::Transfer import(KRUi::TransferSupport& d) const override;
    void imported(KRUi::TransferSupport& d, KRUi::Transfer action) const override;
    std::unique_ptr<KRUi::Transferable> create(KRUi::Component* c) const override;

    bool pending() const noexcept { return !pending_.empty(); }

private:
    SlotEditor& slot_;
    std::unique_ptr<MapLoader> loader_;
    // What a foreign drag hovering over the table would map, made by its
    // first `supports`.
    mutable QX::MapSources pending_;
};

// The logger of the region list and its table model.
KRLib::Logger& region_list_logger();

} // namespace QX::Ui
