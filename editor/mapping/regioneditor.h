#pragma once
// What a program slot's region panel places: the key and velocity map of
// the slot in a zooming scroll pane, with the map's view options (all
// groups, grid) and its drop options (fixed keys, velocity layers in order
// or reversed, the automatic remap of dropped sounds). The options live in
// the map; only the automatic remap persists, as the "autoRemapOnDrop"
// setting, which every map follows once it changes. Main thread only.
#include "foundation/notifications.h"
#include "plugin/uikit/zoomingscrollpane.h"

namespace QX::Ui {

class Preview;
class SlotEditor;

class RegionEditor : public ZEZuvu::Uix::ZoomScrollPane {
public:
    class MapView;
    class MappingHandler;

    static constexpr char const* StyleClass = "region-editor-scroller";

    // With a preview, the map outlines the anchor region while the preview
    // places browsed sounds into the selected regions.
    explicit RegionEditor(SlotEditor& slot, Preview const* preview = nullptr);
    ~RegionEditor() override;

    MapView& view() const noexcept { return *view_; }

    bool allGroups() const;
    void allGroups(bool on);
    bool grid() const;
    void grid(bool on);
    // Take effect at the next drop.
    bool fixed() const;
    void fixed(bool on);
    bool velocity() const;
    void velocity(bool on);
    bool inverse() const;
    void inverse(bool on);
    bool automap() const;
    void automap(bool on);

    // Told whenever a drag over the map lays its sounds out again, which is
    // when the drag's modifier keys may have changed the fixed and velocity
    // options for that drag.
    KRLib::Notifications<>& notifications() const;

private:
    MapView* view_;
    // The automatic remap is one setting for every map of the editor: a
    // switch in another slot's panel reaches this one.
    KRLib::notification_registration settings_;
};

} // namespace QX::Ui
