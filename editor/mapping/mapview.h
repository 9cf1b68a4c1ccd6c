#pragma once
// The key and velocity map of one program slot: the regions of the current
// group (and of the other shown groups, faded) as rectangles over their key
// and velocity ranges, with their fades, names, selection and the voices
// that sound them, above a keyboard strip with the anchor's root key, the
// held notes and, during a drop, the keys the dropped sounds will take.
// Main thread only; voice and channel state is read without the plug-in
// lock, so a picture is at most one idle poll old.
#include "editor/core/editing.h"
#include "editor/core/editor.h"
#include "editor/mapping/regioneditor.h"
#include "foundation/containers.h"
#include "plugin/midi.h"
#include "plugin/pollsource.h"
#include "sampler/droplayout.h"
#include "sampler/region.h"
#include "ui/background.h"
#include "ui/bitmap.h"
#include "ui/brush.h"
#include "ui/component.h"
#include "ui/font.h"
#include "ui/line.h"
#include "ui/timer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace QX {
class Voice;
}

namespace KRLib {
class Logger;
}

namespace QX {
class Group;
}

namespace QX::Ui {

class PreviewPainter;

class RegionEditor::MapView : public KRUi::Component,
                              public ZEZuvu::PolledModel,
                              public ZEZuvu::Uix::Zoomed {
public:
    // For each semitone from C the 1-based place of its white key in the
    // octave, 0 for a black key.
    static constexpr std::array<std::uint8_t, 12> white_keys{1, 0, 2, 0, 3, 4, 0, 5, 0, 6, 0, 7};
    static constexpr double KeyboardHeight = 36;
    static constexpr double KeyboardGap = 4;
    static constexpr double Margin = 6;
    static constexpr double MaxZoomX = 5, MinZoomY = 1, MaxZoomY = 4;
    // Derived colours are made again after this long, in microseconds.
    static constexpr std::int64_t CacheAge = 300'000'000;
    static constexpr std::int64_t CacheSweepMs = 600'000;

    // What a drag over the map brings and where it would go.
    struct map_state {
        QX::MapSources sources;
        QX::MapSources placed;
        ZEZuvu::Midi::Bounds range{0, 0, 127, 127};
        // The region a single dropped sound would give its sound to.
        RegionRef target;
        bool fixed = false;
        bool velocity = false;
        bool inverse = false;
        bool shiftUsed = false;
        bool automap = false;
    };

    explicit MapView(SlotEditor& slot, Preview const* preview = nullptr);
    ~MapView() override;

    SlotEditor& slot() const noexcept { return slot_; }

    void applyStyle(KRUi::Style const& style) override;
    KRUi::Point minimalSize() const override;
    KRUi::Point scrollableMinimalSize() const override {
        return {2 * Margin + 128, 2 * Margin + 127 + KeyboardHeight};
    }
    void onSizeChanged() override;
    // The selected regions, in the parent's coordinates.
    KRUi::Rect focusRect() const override;
    void poll() override;
    void onZoom(std::int32_t x, std::int32_t y) override;
    std::int64_t zoom() const override;

    // Geometry, in view coordinates.
    KRUi::Rect bounds(ZEZuvu::Midi::Bounds const& b) const;
    KRUi::Rect key_rect(int key) const;
    ZEZuvu::Midi::Note point_to_note(KRUi::Point p) const;
    int key_for(KRUi::Point p) const;
    KRUi::Rect const& map_rect() const noexcept { return mapRect; }
    KRUi::Rect const& keyboard_rect() const noexcept { return keyboardRect; }

    // Repaints a rectangle of the view grown by the selected outline's
    // width, or a region with its root key.
    void invalidate(KRUi::Rect const& r);
    void invalidate(QX::Region const& region);

    // The three shades of a group colour: normal, hovered and selected.
    enum Shade : std::uint8_t { Normal, Over, Active };

    // The part of a region under the pointer.
    enum class Select : std::uint8_t { None, Move, LowKey, HighVel, HighKey, LowVel, Root };
    struct Hit {
        QX::Region* region = nullptr;
        bool fade = false; // an edge of the fade range, reached with Command
        Select part = Select::None;
        bool operator==(Hit const&) const = default;
    };
    // The region under a point of the map, and which of its parts.
    std::optional<Hit> on_click(KRUi::Point p, KRUi::ButtonState const& state) const;
    // Keeps the key under a held left button sounding, and only that one.
    void check_play(KRUi::Point p, KRUi::ButtonState const& state);
    int sounding_key() const noexcept { return soundingKey; }

    void mousePressed(KRUi::MouseEvent& e) override;
    void mouseDragged(KRUi::MouseEvent& e) override;
    void mouseReleased(KRUi::MouseEvent& e) override;
    void mouseMoved(KRUi::MouseEvent& e) override;
    void mouseEntered(KRUi::MouseEvent& e) override { mouseMoved(e); }
    void mouseExited(KRUi::MouseEvent& e) override;
    void onLooseFocus() override;
    std::optional<Hit> const& hovered() const noexcept { return hoverHit; }
    // The name of the region under the pointer, which a narrow region
    // cannot show inside itself.
    std::string tooltipAt(KRUi::Point p, KRUi::Rect& rect) const override;

    // Visits the shown groups: all of the program's with `allGroups`, else
    // the selected ones in selection order.
    void for_each_group(std::function<void(QX::Group&)> const& visit) const;

    bool grid = true;
    bool allGroups = false;
    map_state current;
    map_state backup;
    KRLib::Notifications<> notifications;

    // The grid's key names and velocities stay at the top and left of what
    // the panes around the map show.
    bool paintsByView() const override { return grid; }

protected:
    void paintComponent(KRUi::Graphics& g) override;

private:
    struct Fades {
        std::array<KRLib::Ref<KRUi::Brush>, 4> bands;   // above, right, below, left of the inner range
        std::array<KRLib::Ref<KRUi::Brush>, 4> corners; // top left, top right, bottom right, bottom left
    };
    struct ColorHash {
        std::size_t operator()(KRUi::Color c) const noexcept {
            return std::size_t(c.r) << 24 | std::size_t(c.g) << 16 | std::size_t(c.b) << 8 | c.a;
        }
    };
    template <class V>
    using ColorCache = KRLib::ExpiringCache<KRUi::Color, V, ColorHash>;

    // Regions of groups other than the current one are painted at this alpha;
    // their names at full strength over them, in a colour dimmed to this
    // contrast with the fill as painted (a little over the 4.5 to 1 that
    // reads, for the pixels at the letters' edges).
    static constexpr double OtherGroupsAlpha = 0.6;
    static constexpr double OtherNamesContrast = 5.0;

    std::array<KRUi::Color, 3> makeShades(KRUi::Color c) const;
    std::array<Fades, 3> makeFades(KRUi::Color c);
    KRUi::Color makeFontColor(KRUi::Color fill) const;
    KRUi::Color makeDimFontColor(KRUi::Color fill) const;
    // The opaque colour the map is painted on.
    KRUi::Color ground() const;
    void alternate(std::vector<QX::Region const*> regions);

    void applyDefaults();
    void styleChanged();
    void paintKeyboardImage();
    void paintLabels(KRUi::Graphics& g, KRUi::Rect const& clip, KRUi::Rect const& visible);
    void paintRegion(KRUi::Graphics& g, KRUi::Rect const& clip, QX::Region const& region, QX::Group const& group,
                     bool selected);
    void paintName(KRUi::Graphics& g, QX::Region const& region, KRUi::Rect const& r, KRUi::Color ink);
    void paintKeys(KRUi::Graphics& g, bool black);
    void paintDropPreview(KRUi::Graphics& g);
    void onEditorEvent(Editor::Event const& e);
    // The voices that play a region in this slot now (either of their two
    // layers when `layers`, else what each plays), and the held keys of
    // the slot's channel.
    std::vector<std::pair<QX::Voice const*, QX::Region const*>> voices(bool layers) const;
    std::vector<int> heldKeys() const;
    std::size_t groupsToShow() const;

    KRUi::Point local(KRUi::MouseEvent const& e) const;
    void dragRegions(ZEZuvu::Midi::Note from, ZEZuvu::Midi::Note to, bool duplicate);
    void dragRoot(KRUi::Point p);
    void dragBand(KRUi::Point p, KRUi::ButtonState const& state);
    // Escape while a region gesture holds the button: the regions go back
    // to how the press found them and the rest of the hold does nothing.
    std::vector<RegionRef> chosenRegions() const;
    void onKey(KRUi::KeyEvent& e);
    void cancelHold();
    // Makes the group of the first shown region that `hit` accepts the
    // current group; the current group itself is not searched.
    bool switchGroup(std::function<bool(QX::Region const&)> const& hit);

    SlotEditor& slot_;
    Preview const* preview_ = nullptr;
    std::unique_ptr<PreviewPainter> previewPainter_;
    KRLib::Logger& logger_;

    ColorCache<std::array<KRUi::Color, 3>> _color_cache;
    ColorCache<std::array<Fades, 3>> _gradient_cache;
    ColorCache<KRUi::Color> _font_color_cache, _dim_font_color_cache;
    // The names of the faded regions of a paint, painted over them once
    // they are all down.
    struct Name {
        QX::Region const* region;
        KRUi::Rect place;
        KRUi::Color ink;
    };
    std::vector<Name> fadedNames_;
    // The regions painted a little lighter than their group's colour.
    std::set<QX::Region const*> lighter_;
    KRLib::notification_registration groupsChanged_, regionsChanged_, editorEvents_;

    KRUi::LineAttributes selectLine, keysLine;
    std::array<KRUi::LineAttributes, 3> regionLine;
    // The inset outline of a region a voice sounds.
    KRUi::LineAttributes playingLine;
    KRLib::Ref<KRUi::Brush> blackKeyFill, whiteKeyFill, gridColor, edgeColor;
    // The grid's velocity and key labels.
    KRLib::Ref<KRUi::Brush> axisColor;
    KRLib::Ref<KRUi::Background> rootKeyBackground, playingKeyBackground, mapRangeBackground, mapRangeRootBackground;
    KRLib::Ref<KRUi::Font> font;

    double zoomX = 0, zoomY = 1;
    KRUi::Point labelSize;
    // Where the velocity labels stand, and where region names start so that
    // the grid's labels stay readable.
    double axisLeft_ = 0;
    KRUi::Point namesFrom_;
    double keyWidth = 10, whiteKeyWidth = 120.0 / 7, velocityStep = 1;
    KRUi::Rect mapRect, keyboardRect;
    KRUi::Rect bandRect;
    bool bandActive = false;
    KRLib::Ref<KRUi::Bitmap> keyboardImage;
    std::vector<KRUi::Rect> regionRects;
    KRUi::Timer cacheTimer;

    KRUi::Point pressPoint;
    std::optional<Hit> dragHit;
    std::optional<Hit> hoverHit;
    ZEZuvu::Midi::Note lastNote;
    int soundingKey = -1;
    bool clickedSelected = false;
    bool duplicated = false;
    bool loading = false;
    std::optional<Editing> edit;
    // The selection a region gesture started with, for Escape to give back
    // when an Option-drag made the copies the selection, anchor last.
    std::optional<std::vector<RegionRef>> holdStart;
    bool holdCancelled = false;

    // What a voice sounded at the last paint that saw it: the rectangle its
    // region was drawn in and the voice's start generation. The rectangle
    // is kept, not the region, which an undo may have taken away since.
    struct Play {
        KRUi::Rect rect;
        std::uint64_t generation = 0;
    };
    std::unordered_map<QX::Voice const*, Play> playing_;
    // The voices of the paint under way, by region.
    std::vector<std::pair<QX::Region const*, QX::Voice const*>> painting_;
    std::vector<int> playingKeys_;
    std::size_t shownGroups_ = 0;
};

} // namespace QX::Ui
