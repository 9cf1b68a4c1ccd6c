#pragma once
// The user's preferences, kept in "settings.ini" in the application-data
// folder: read when an instance is made, written when it goes and on the
// setup page's save. Main thread only; the engine gets copies of the
// quality and the velocity curve.
#include "foundation/appdir.h"
#include "foundation/containers.h"
#include "foundation/ref.h"
#include "foundation/vfs.h"
#include "plugin/audioplugin.h"
#include "plugin/dsp/curve.h"
#include "plugin/enumnames.h"
#include "plugin/param.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace QX {

namespace settings_tables {
ZEZuvu::EnumTable const& load_existing();
ZEZuvu::EnumTable const& ui_size();
ZEZuvu::EnumTable const& midi_edit_mode();
ZEZuvu::EnumTable const& peaks_in_folder();
ZEZuvu::EnumTable const& sample_folder();
ZEZuvu::EnumTable const& load_outputs();
ZEZuvu::EnumTable const& sample_format();
// The values of the playback qualities (0 "Default" .. 6 "Offline 2") and of
// the program-change modes (0 "Performance", 1 "Program", 2 "Off").
ZEZuvu::EnumTable const& quality();
ZEZuvu::EnumTable const& prog_change_mode();
} // namespace settings_tables

class SettingsBase {
public:
    using LoadExisting = ZEZuvu::EnumParam<settings_tables::load_existing>;
    using UiSize = ZEZuvu::EnumParam<settings_tables::ui_size>;
    using MIDIEditMode = ZEZuvu::EnumParam<settings_tables::midi_edit_mode>;
    using PeaksInFolder = ZEZuvu::EnumParam<settings_tables::peaks_in_folder>;
    using SampleFolder = ZEZuvu::EnumParam<settings_tables::sample_folder>;
    using LoadOutputs = ZEZuvu::EnumParam<settings_tables::load_outputs>;
    using SampleFormat = ZEZuvu::EnumParam<settings_tables::sample_format>;
    using QualityParam = ZEZuvu::EnumParam<settings_tables::quality>;
    using ProgChangeParam = ZEZuvu::EnumParam<settings_tables::prog_change_mode>;
    using Flag = ZEZuvu::Param<bool, ZEZuvu::bool_traits>;
    using Key = ZEZuvu::Param<std::int8_t, ZEZuvu::MidiKeyTraits, ZEZuvu::simple_bounds<std::int8_t, 0, 127, 0>>;
    using VelocityCurve = ZEZuvu::Modulation::Curve::VelMapping;

    static constexpr int kUiSize1280x1024 = 83887104;
    static constexpr int kLoadOutputsNever = 0;

    Flag saveAllWavesInFXB{false};
    Flag saveWavesInProject{false};
    Flag useLoadStoreProgress{true};
    Flag previewWaves{true};
    Flag autoplayWaves{false};
    Flag autoplayWavesInBrowser{false};
    Flag previewPrograms{true};
    Flag bankSaveCopyContent{false};
    Flag performanceSaveCopyContent{false};
    Flag programSaveCopyContent{false};
    Flag matrixSaveCopyContent{false};
    Flag usePlaces{true};
    Flag autoCreateSoundItems{true};
    LoadExisting loadExistingWaves{0};
    LoadExisting loadExistingPrograms{0};
    LoadExisting loadExistingPerformances{0};
    LoadExisting loadExistingWaveMatrices{0};
    LoadExisting dragReplaceWaveToSampleList{0};
    LoadExisting copyLoopsWhenReplacingWave{0};
    UiSize uiSize{kUiSize1280x1024};
    Flag enableTooltips{true};
    ZEZuvu::Param<int, ZEZuvu::plain_type, ZEZuvu::simple_bounds<int, 0, 100, 50>> undoQueueSize{50};
    ZEZuvu::Param<std::int8_t, ZEZuvu::plain_type, ZEZuvu::simple_bounds<std::int8_t, 0, 127, 1>> fixedKeyRange{1};
    Flag forceFixedKeyMapping{false};
    Flag enableLayerPartitions{true};
    Flag useMIDINoteNames{true};
    ZEZuvu::KnobMode knobMode = ZEZuvu::KnobMode::Host;
    MIDIEditMode midiEditMode{1};
    SampleFolder sampleFolder{1};
    Key autoMapLowKey{36};
    Key autoMapHighKey{127};
    ProgChangeParam programChangeMode{0};
    Flag useBankSelect{true};
    Flag showProgramNumbers{false};
    QualityParam quality{0};
    QualityParam renderQuality{0};
    LoadOutputs loadOutputs{1};
    ZEZuvu::Param<int, ZEZuvu::plain_type, ZEZuvu::simple_bounds<int, -3, 6, 0>> octaveOffset{0};
    Flag midiKeysAsNumbers{false};
    Flag showNotifications{true};
    std::string skin = "default.skin";
    Flag useHardwareAcceleratedUI{false};
    std::string peaksFolder;
    PeaksInFolder peaksInFolder{0};
    SampleFormat sampleFormat{2};
    Flag showKeymapperGrid{false};
    std::uint32_t rexDLLFailed = 0;
    std::uint8_t samplerMidiCC = 0;
    Key samplerMidiKey{0};
    ZEZuvu::Midi::Channel samplerMidiChannel = 16;
    ZEZuvu::Param<int, ZEZuvu::plain_type, ZEZuvu::simple_bounds<int, 0, 200, 100>> previewVolume{100};
    Flag autoRemapOnDrop{true};
    std::uint64_t dfdBufferSize = 4096;
    Flag skinFileVerified{false};
    Flag autoMapUseRoot{false};
    Flag ignoreWavefileLoopRepeats{false};
    // Refers to a curve once the settings have been read.
    KRLib::Ref<VelocityCurve> velocityCurve;

    bool operator==(SettingsBase const& o) const;
};

// A favourite folder, shown under its alias when it has one.
class Place : public KRLib::VFS::ProxyItem {
public:
    Place(KRLib::VFS::ItemRef folder, std::string alias) : ProxyItem(std::move(folder)), alias(std::move(alias)) {}
    std::string name() const override { return alias.empty() ? ProxyItem::name() : alias; }
    // The folder's path: the loaders search it, so it is never the alias.
    std::string path() const override { return ProxyItem::path(); }
    std::string alias;
};

class Settings : public KRLib::ModCounted, public SettingsBase {
public:
    // One MIDI control of the user: a controller number and an offset.
    struct XControl {
        std::uint8_t ctrl = 0;
        std::uint8_t offset = 0;
        bool operator==(XControl const&) const = default;
    };
    static constexpr std::size_t kExternalControls = 16;
    static constexpr std::size_t kAutomationOffsets = 128;
    using Offset = ZEZuvu::Param<float, ZEZuvu::level_type, ZEZuvu::simple_bounds<float, 0.f, 1.f, 0.f>>;

    // Reads the file, creating its folder and an empty file when missing.
    explicit Settings(KRLib::AppDir const& folder);
    // Writes the file; never throws.
    ~Settings() override;
    Settings(Settings const&) = delete;
    Settings& operator=(Settings const&) = delete;

    // Writes the file; a failure is logged and thrown, the file is left as it was.
    void save();
    // Re-reads the file from disk and applies it over the values in memory.
    void load();
    std::deque<std::string> paths() const;
    KRLib::FS::Filename const& file() const;

    std::vector<KRLib::Ref<Place>> places;
    std::array<XControl, kExternalControls> externalControls{};
    std::array<Offset, kAutomationOffsets> automationOffsets{};
    std::vector<ZEZuvu::BusMode> outputModes;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The Compat number this version writes.
inline constexpr int current_compat_index = 30007;

} // namespace QX
