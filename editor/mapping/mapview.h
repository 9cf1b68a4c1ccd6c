#pragma once
// The key and velocity map of one program slot: the regions of the current
// group (and of the other shown groups, faded) as rectangles over their key
// and velocity ranges, with their fades, names, selection and the voices
// that sound them, above a keyboard strip with the anchor's root key and
// the held notes. Main thread only; voice and channel state is read
// without the plug-in lock, so a picture is at most one idle poll old.
#include "editor/core/editing.h"
#include "editor/core/editor.h"
#include "plugin/midi.h"
#include "plugin/pollsource.h"
#include "sampler/color.h"
#include "ui/component.h"
#include "ui/font.h"
#include "ui/line.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace QX {
class Group;
class Region;
} // namespace QX

namespace QX::Ui {

class SlotEditor;

class RegionEditor {
public:
    class MapView;
};

class RegionEditor::MapView : public KRUi::Component, public ZEZuvu::PolledModel {
public:
    // For each semitone from C the 1-based place of its white key in the
    // octave, 0 for a black key.
    static constexpr std::array<std::uint8_t, 12> white_keys{1, 0, 2, 0, 3, 4, 0, 5, 0, 6, 0, 7};
    static constexpr double KeyboardHeight = 36;

    explicit MapView(SlotEditor& slot);
    ~MapView() override;

    KRUi::Point minimalSize() const override;
    KRUi::Point scrollableMinimalSize() const override { return {2 * 6 + 128, 2 * 6 + 127 + KeyboardHeight}; }
    void onSizeChanged() override;
    void poll() override;

    // Geometry, in view coordinates.
    KRUi::Rect bounds(ZEZuvu::Midi::Bounds const& b) const;
    KRUi::Rect key_rect(int key) const;
    ZEZuvu::Midi::Note point_to_note(KRUi::Point p) const;
    int key_for(KRUi::Point p) const;
    KRUi::Rect const& map_rect() const noexcept { return mapRect; }
    KRUi::Rect const& keyboard_rect() const noexcept { return keyboardRect; }

    // The three shades of a group colour: normal, hovered and selected.
    enum Shade : std::uint8_t { Normal, Over, Active };
    static KRUi::Color shade(KRUi::Color c, Shade s);

    // The part of a region under the pointer.
    enum class Select : std::uint8_t { None, Move, LowKey, HighVel, HighKey, LowVel, Root };
    struct Hit {
        QX::Region* region = nullptr;
        bool fade = false;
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

    bool grid = true;
    bool allGroups = false;

protected:
    void paintComponent(KRUi::Graphics& g) override;

private:
    void for_each_group(std::function<void(QX::Group&)> const& visit) const;
    void paintKeyboard(KRUi::Graphics& g, KRUi::Rect const& clip);
    void paintRegion(KRUi::Graphics& g, KRUi::Rect const& clip, QX::Region const& region, QX::Group const& group,
                     bool selected);
    void paintKeys(KRUi::Graphics& g, bool black);
    // What the engine sounds now: the regions its voices play in this slot
    // and the held keys of the slot's channel.
    std::pair<std::set<QX::Region const*>, std::vector<int>> sounding() const;

    SlotEditor& slot_;
    KRLib::notification_registration groupsChanged_, regionsChanged_, editorEvents_;

    KRUi::LineAttributes selectLine, keysLine;
    std::array<KRUi::LineAttributes, 3> regionLine;
    KRUi::Color edgeColor{200, 160, 145};
    KRUi::Color blackKey{24, 24, 24}, whiteKey = KRUi::Color::White, gridColor{163, 163, 163};
    KRUi::Color rootKeyLine{205, 92, 92}, rootKeyFill{203, 147, 131};
    KRUi::Color playingLine{217, 197, 117}, playingFill{190, 165, 55, 127};
    KRLib::Ref<KRUi::Font> font;

    KRUi::Point margin{6, 6};
    double keyWidth = 10, whiteKeyWidth = 120.0 / 7, velocityStep = 1, keyboardGap = 4;
    KRUi::Rect mapRect, keyboardRect;
    KRUi::Rect bandRect;
    bool bandActive = false;

    void dragRegions(ZEZuvu::Midi::Note from, ZEZuvu::Midi::Note to);
    void dragBand(KRUi::Point p, KRUi::ButtonState const& state);

    KRUi::Point pressPoint;
    std::optional<Hit> dragHit;
    std::optional<Hit> hoverHit;
    ZEZuvu::Midi::Note lastNote;
    int soundingKey = -1;
    bool clickedSelected = false;
    std::optional<Editing> edit;

    std::set<QX::Region const*> playing_;
    std::vector<int> playingKeys_;
};

} // namespace QX::Ui
