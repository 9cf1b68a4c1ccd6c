#pragma once
// The body of a program slot's "Regions" fold: a toolbar over the key and
// velocity map of the regions and, under it, the table of the anchor
// group's regions, in a split pane. The toolbar runs the slot editor's
// region commands (one undo step each) and holds the map's drop options:
// fixed keys, velocity layers in order or reversed, and the automatic
// remap of dropped sounds by their names, which persists as the
// "autoRemapOnDrop" setting; the region menu adds selection, alignment,
// distribution, fades, root overrides and a remap by tokens of the
// selected regions. Main thread only.
#include "editor/core/sloteditor.h"
#include "sampler/automapper.h"
#include "ui/multisplitpane.h"

#include <memory>

namespace QX::Ui {

class ActionMenu;
class Preview;
class RegionEditor;
class RegionList;

class RegionPanel : public KRUi::MultiSplitPane {
public:
    static constexpr char const* StyleClass = "region-panel";
    // The map's and the table's tag: the selected regions are what a focus
    // in either previews.
    static constexpr KRUi::Tag RegionsTag = 2;
    static constexpr KRUi::Tag ToolbarTag = KRUi::Tag(KRLib::make_fourcc("TOLB"));
    static constexpr KRUi::Tag AutomapTag = KRUi::Tag(KRLib::make_fourcc("AMAP"));
    static constexpr KRUi::Tag AllGroupsTag = KRUi::Tag(KRLib::make_fourcc("ALLG"));
    static constexpr KRUi::Tag GridTag = KRUi::Tag(KRLib::make_fourcc("GRID"));
    static constexpr int TableWeight = 50;

    explicit RegionPanel(SlotEditor& slot, Preview const* preview = nullptr);
    ~RegionPanel() override;

    ActionMenu& menu() const noexcept { return *menu_; }
    RegionEditor& map() const noexcept { return *map_; }
    RegionList& table() const noexcept { return *table_; }
    // What the last "Remap by tokens" was answered with; the next starts
    // from it.
    QX::AutoMapperOptions const& remapOptions() const noexcept { return options_; }

private:
    class Bindings;
    void addToolbar();
    void selectAll();
    void remap();

    SlotEditor& slot_;
    std::unique_ptr<Bindings> bindings_;
    QX::AutoMapperOptions options_;
    ActionMenu* menu_ = nullptr;
    RegionEditor* map_ = nullptr;
    RegionList* table_ = nullptr;
};

} // namespace QX::Ui
