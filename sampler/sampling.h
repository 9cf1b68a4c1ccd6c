#pragma once
// The settings record of a sampling run: what to record (channels, bus,
// threshold), how the run is driven (plain recording, or an auto-sampling
// sequence played to the host's MIDI output or into the instance itself),
// the sequence's axes and note timing, and how the new waves are named and
// post-processed. The recorder derives from it, so the sampling editor
// edits the recorder's own copy; the editor stores these in preset files.
#include "foundation/ini.h"
#include "plugin/enumnames.h"
#include "plugin/midi.h"
#include "plugin/param.h"

#include <array>
#include <cstdint>
#include <string>

namespace QX {

namespace sampling_tables {
ZEZuvu::EnumTable const& mode();
ZEZuvu::EnumTable const& axis_type();
} // namespace sampling_tables

class SamplerPreset {
public:
    enum class Mode : std::uint8_t { Record = 0, MidiGen = 1, Resample = 2 };

    struct MidiAxis {
        enum class Type : std::uint8_t { Key = 0, Vel = 1, CC = 2, None = 3 };
        Type type = Type::None;
        ZEZuvu::MidiCCNum ctrl{128}; // 128: no controller; only "CC" axes use it
    };

    struct MidiAxisRange {
        MidiAxis::Type type = MidiAxis::Type::None;
        ZEZuvu::MidiCCNum ctrl{128};
        std::int8_t Lo = 0;
        std::int8_t Hi = 127;
        std::int8_t Step = 1;

        // The controller counts only for "CC" axes.
        bool operator==(MidiAxisRange const& o) const {
            return type == o.type && Lo == o.Lo && Hi == o.Hi && Step == o.Step &&
                   (type != MidiAxis::Type::CC || ctrl.number == o.ctrl.number);
        }
    };

    using Duration = ZEZuvu::Time<ZEZuvu::simple_bounds<float, 0.f, 100000.f, 0.f>>; // ms

    struct Sequence {
        static constexpr std::size_t Axes = 3;
        std::array<MidiAxisRange, Axes> axes{
            MidiAxisRange{MidiAxis::Type::Key, {128}, 24, 87, 3},
            MidiAxisRange{MidiAxis::Type::Vel, {128}, 0, 127, 1},
            MidiAxisRange{MidiAxis::Type::None, {128}, 0, 127, 1},
        };
        Duration Hold{1000.f};
        Duration Release{500.f};
        Duration Gap{250.f};
        // Kept in presets; the recorder measures its latency itself.
        int Latency = 0;

        // Times compare as floats, so a NaN never compares equal.
        bool operator==(Sequence const& o) const {
            return axes == o.axes && Hold.value() == o.Hold.value() && Release.value() == o.Release.value() &&
                   Gap.value() == o.Gap.value() && Latency == o.Latency;
        }
    };

    using ChannelsParam = ZEZuvu::Param<std::uint8_t, ZEZuvu::plain_type, ZEZuvu::simple_bounds<std::uint8_t, 1, 2, 2>>;
    using ThresholdParam = ZEZuvu::Param<float, ZEZuvu::db_type, ZEZuvu::simple_bounds<float, 0.f, 2.f, 1.f>>;
    using BusParam = ZEZuvu::Param<int, ZEZuvu::plain_type, ZEZuvu::simple_bounds<int, 0, 0x7FFF, 0>>;
    using KeyParam = ZEZuvu::Param<std::int8_t, ZEZuvu::MidiKeyTraits, ZEZuvu::simple_bounds<std::int8_t, 0, 127, 0>>;

    static constexpr char DefaultNameTemplate[] = "New Sample {R}";

    SamplerPreset() = default;
    SamplerPreset(SamplerPreset const&) = default;
    SamplerPreset& operator=(SamplerPreset const&) = default;

    // Every field but the layout bounds; name patterns byte by byte.
    bool operator==(SamplerPreset const& o) const;
    bool operator!=(SamplerPreset const& o) const { return !(*this == o); }

    // The preset-file keys in one section of a preset table (the layout
    // bounds are not stored). Loading keeps the current value of a key that
    // is missing and raises std::invalid_argument naming a key whose text
    // does not read.
    void store(KRLib::IniFile& table, std::string const& section) const;
    void load(KRLib::IniFile const& table, std::string const& section);

    ChannelsParam NumChannels{2};
    ThresholdParam Threshold{1.0f};
    // Index into the instance's complete bus list: inputs, outputs, then the effect buses.
    BusParam Bus{0};
    ZEZuvu::Midi::Channel Channel = 0;
    ZEZuvu::MidiCCNum MidiCC{0};
    KeyParam MidiKey{0};
    Sequence sequence;
    Mode mode = Mode::Record;
    std::string NameTemplate = DefaultNameTemplate;
    bool Layout = false;
    bool PitchDetect = false;
    bool LoopDetect = false;
    // The zone the layout fills; not stored in preset files.
    ZEZuvu::Midi::Bounds bounds{0, 0, 127, 127};
};

std::string_view enum_name(SamplerPreset::Mode m);
std::string_view enum_name(SamplerPreset::MidiAxis::Type t);

} // namespace QX
