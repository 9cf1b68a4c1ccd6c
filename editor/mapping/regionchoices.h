#pragma once
// The choices of the region table's drop-downs: the sound a region plays
// (no sound, the bank's wave matrices, then its waves) and the loop of its
// wave that it sustains or releases on. The lists and their selected rows
// are read from the slot editor at every call, so the row shown is always
// what the active region holds; a choice changes the active region alone.
// Main thread only.
#include "editor/mapping/regiontable.h"
#include "editor/mapping/regiontablecolumns.h"
#include "foundation/notifications.h"
#include "ui/listmodel.h"

namespace QX::Ui {

// No sound, then the bank's wave matrices, then its waves, each a reference
// to the item. Re-read whenever a list of items or their names may have
// changed.
class RegionList::RegionModel::SoundItemModel : public ChoiceListModel {
public:
    explicit SoundItemModel(SlotEditor& editor);
    ~SoundItemModel() override;

    KRUi::Value value(KRUi::Row row) const override;
    KRUi::Row rows() const override;

private:
    SlotEditor& editor_;
    KRLib::notification_registration registration_;
};

// The row of the active region's sound; a choice maps that row's item into
// the active region and selects it in its own list.
class RegionList::RegionModel::SoundItemSelection : public KRUi::AbstractListSelectionModel {
public:
    explicit SoundItemSelection(SlotEditor& editor) : editor_(editor) {}

    KRUi::Row lastSelected() const override;
    KRUi::Row lowSelected() const override { return lastSelected(); }
    KRUi::Row highSelected() const override { return lastSelected(); }
    bool isSelected(KRUi::Row row) const override;
    void select(KRUi::Row row, Select op) override;

private:
    SlotEditor& editor_;
};

// No loop, then the loops of the active region's wave in the wave's order,
// each a copy.
class RegionList::RegionModel::LoopModel : public ChoiceListModel {
public:
    explicit LoopModel(SlotEditor& editor) : editor_(editor) {}

    KRUi::Value value(KRUi::Row row) const override;
    KRUi::Row rows() const override;

private:
    SlotEditor& editor_;
};

// The row of the loop that the active region's index names (the first
// equal loop of the wave); a choice stores the index of the row.
class RegionList::RegionModel::LoopSelection : public KRUi::AbstractListSelectionModel {
public:
    LoopSelection(SlotEditor& editor, LoopGetter getter, LoopSetter setter)
        : editor_(editor), getter_(getter), setter_(setter) {}

    KRUi::Row lastSelected() const override;
    KRUi::Row lowSelected() const override { return lastSelected(); }
    KRUi::Row highSelected() const override { return lastSelected(); }
    bool isSelected(KRUi::Row row) const override { return row == lastSelected(); }
    void select(KRUi::Row row, Select op) override;

private:
    SlotEditor& editor_;
    LoopGetter getter_;
    LoopSetter setter_;
};

// The loop of a mapping's wave that the index names; the empty loop for
// none.
ZEZuvu::Wave::Loop const& named_loop(QX::Mapping const& m, std::size_t index);

} // namespace QX::Ui
