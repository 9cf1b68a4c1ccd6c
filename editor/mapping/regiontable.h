#pragma once
// The table model behind the region list: one row per region of the
// current group, twenty columns that show and edit its mute switch, key and
// velocity zone, fades, root key and fine tune, sound, play mode, reverse,
// sustain and release loops, level, pan, shift and tune. Each cell is
// edited in place by its column's widget inside one undo step per gesture;
// the zone, fade, root, fine, mode and reverse columns write every selected
// region, the others the active region alone. Main thread only.
#include "editor/core/edittablemodel.h"
#include "editor/mapping/regionlist.h"
#include "editor/window/midieditor.h"
#include "plugin/param.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "sampler/region.h"
#include "ui/button.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>

namespace QX::Ui {

class RendererStyle;

// A mapping's effective root key (-1: none) and whether the mapping carries
// it instead of its wave's. Shown as the key followed by "*" for an
// override; typed text is read as a key alone (a trailing "*" is allowed
// and ignored), the flag staying false.
struct RootKeyOverride {
    using value_type = std::int8_t;
    using traits = ZEZuvu::RootKeyTraits;
    using bounds = ZEZuvu::simple_bounds<std::int8_t, -1, 127, 0>;

    constexpr RootKeyOverride() = default;
    constexpr RootKeyOverride(std::int8_t k, bool o = false) : key(k < -1 ? std::int8_t(-1) : k), override(o) {}
    constexpr std::int8_t value() const noexcept { return key; }
    bool operator==(RootKeyOverride const&) const = default;

    friend std::ostream& operator<<(std::ostream& out, RootKeyOverride const& r);
    friend std::istream& operator>>(std::istream& in, RootKeyOverride& r);

    std::int8_t key = 0;
    bool override = false;
};

// What the sound and loop cells hold: the item, or a copy of the loop,
// shown by its name.
struct SoundItemCell {
    ZEZuvu::SoundItem const* item = nullptr;
    bool operator==(SoundItemCell const&) const = default;
    // By name, byte-wise; a prefix first.
    bool operator<(SoundItemCell const& o) const;
    friend std::ostream& operator<<(std::ostream& out, SoundItemCell const& c);
};
struct LoopCell {
    ZEZuvu::Wave::Loop loop;
    bool operator==(LoopCell const&) const = default;
    // A loop of mode none (the empty loop among them) before any other.
    bool operator<(LoopCell const& o) const;
    friend std::ostream& operator<<(std::ostream& out, LoopCell const& c);
};

class RegionList::RegionModel : public SlotEditTableModel<RegionRef, SlotEditor::RegionSelection> {
public:
    using Base = SlotEditTableModel<RegionRef, SlotEditor::RegionSelection>;
    class SoundItemModel;
    class SoundItemSelection;
    class LoopModel;
    class LoopSelection;
    // A mapping's loop index, read and stored.
    using LoopGetter = std::size_t (QX::Mapping::*)() const noexcept;
    using LoopSetter = void (QX::Mapping::*)(std::size_t) noexcept;

    enum Columns : unsigned long {
        Mute, LowKey, HighKey, LowVel, HighVel, LowFadeKey, HighFadeKey, LowFadeVel, HighFadeVel, Root, Fine,
        Sound, Mode, Reverse, Sustain, Release, Level, Pan, Shift, Tune, Count
    };

    using MuteParam = ZEZuvu::Param<bool, ZEZuvu::bool_traits>;
    using ModeParam = ZEZuvu::EnumParam<&QX::Mapping::mode_table>;
    using Gain = ZEZuvu::Param<float, ZEZuvu::db_type, ZEZuvu::simple_bounds<float, 0.f, 64.f, 1.f>>;
    using PanParam = ZEZuvu::Param<float, ZEZuvu::level_type, ZEZuvu::simple_bounds<float, -1.f, 1.f, 0.f>>;

    explicit RegionModel(SlotEditor& editor);
    ~RegionModel() override;

    bool enabled(KRUi::Cell cell) const override;
    bool editable(KRUi::Cell cell) const override;
    bool shouldEdit(KRUi::Table& table, KRUi::Cell cell, KRUi::ButtonState const& b) const override;
    KRLib::Ref<KRUi::Component> editorComponent(KRUi::Table& table, KRUi::Value const& v, KRUi::Cell cell,
                                                bool editing) override;
    KRLib::Ref<KRUi::Component> prepare(KRUi::Table& table, KRLib::Ref<KRUi::Component> widget) override;
    void onEditorEvent(Editor::Event const& e) override;

    SlotEditor& slot() const noexcept { return slot_; }
    // The shared painter of the mute cells.
    KRUi::Button& muteRenderer() const noexcept { return *mute_; }

private:
    Column& make_loop_selector(std::string name, LoopGetter getter, LoopSetter setter);

    SlotEditor& slot_;
    KRLib::Ref<KRUi::Button> mute_;
    std::unique_ptr<RendererStyle> renderers_;
};

} // namespace QX::Ui
