#include "sampler/settings.h"

#include "sampler/buslayout.h"
#include "sampler/settingsfile.h"

#include <array>
#include <string_view>

namespace QX {

namespace settings_tables {

#define QX_SETTINGS_TABLE(fn, n, vals, nms)                                  \
    ZEZuvu::EnumTable const& fn() {                                         \
        static const std::array<int, n> values vals;                        \
        static const std::array<std::string_view, n> names nms;             \
        static const ZEZuvu::EnumTable t{values, names};                    \
        return t;                                                           \
    }

QX_SETTINGS_TABLE(load_existing, 3, ({0, 1, 2}), ({"Ask", "Yes", "No"}))
QX_SETTINGS_TABLE(ui_size, 4, ({67109632, 83886848, 83887104, 125830200}),
                  ({"1024x768", "1280x768", "1280x1024", "1920x1080"}))
QX_SETTINGS_TABLE(midi_edit_mode, 3, ({0, 1, 2}), ({"Never", "On active or MIDI select", "Always"}))
QX_SETTINGS_TABLE(peaks_in_folder, 3, ({0, 1, 2}), ({"Never", "When write protected", "Always"}))
QX_SETTINGS_TABLE(sample_folder, 3, ({0, 1, 2}),
                  ({".\\ (Same Folder)", ".\\Samples\\", ".\\<Program Name>_Samples\\"}))
QX_SETTINGS_TABLE(load_outputs, 3, ({0, 1, 2}), ({"Never", "Project only", "Projects and files"}))
QX_SETTINGS_TABLE(sample_format, 3, ({0, 1, 2}), ({"16 bit pcm", "24 bit pcm", "32 bit float"}))
QX_SETTINGS_TABLE(quality, 7, ({0, 1, 2, 3, 4, 5, 6}),
                  ({"Default", "Draft", "Normal", "High", "Higher", "Offline 1", "Offline 2"}))
QX_SETTINGS_TABLE(prog_change_mode, 3, ({0, 1, 2}), ({"Performance", "Program", "Off"}))

#undef QX_SETTINGS_TABLE

} // namespace settings_tables

bool SettingsBase::operator==(SettingsBase const& o) const {
    auto same = [](auto const& a, auto const& b) { return a.value() == b.value(); };
    if (!(same(saveAllWavesInFXB, o.saveAllWavesInFXB) && same(saveWavesInProject, o.saveWavesInProject) &&
          same(useLoadStoreProgress, o.useLoadStoreProgress) && same(previewWaves, o.previewWaves) &&
          same(autoplayWaves, o.autoplayWaves) && same(autoplayWavesInBrowser, o.autoplayWavesInBrowser) &&
          same(previewPrograms, o.previewPrograms) && same(bankSaveCopyContent, o.bankSaveCopyContent) &&
          same(performanceSaveCopyContent, o.performanceSaveCopyContent) &&
          same(programSaveCopyContent, o.programSaveCopyContent) &&
          same(matrixSaveCopyContent, o.matrixSaveCopyContent) && same(usePlaces, o.usePlaces) &&
          same(autoCreateSoundItems, o.autoCreateSoundItems) && same(loadExistingWaves, o.loadExistingWaves) &&
          same(loadExistingPrograms, o.loadExistingPrograms) &&
          same(loadExistingPerformances, o.loadExistingPerformances) &&
          same(loadExistingWaveMatrices, o.loadExistingWaveMatrices) &&
          same(dragReplaceWaveToSampleList, o.dragReplaceWaveToSampleList) &&
          same(copyLoopsWhenReplacingWave, o.copyLoopsWhenReplacingWave) && same(uiSize, o.uiSize) &&
          same(enableTooltips, o.enableTooltips) && same(undoQueueSize, o.undoQueueSize) &&
          same(fixedKeyRange, o.fixedKeyRange) && same(forceFixedKeyMapping, o.forceFixedKeyMapping) &&
          same(enableLayerPartitions, o.enableLayerPartitions) && same(useMIDINoteNames, o.useMIDINoteNames) &&
          knobMode == o.knobMode && same(midiEditMode, o.midiEditMode) && same(sampleFolder, o.sampleFolder) &&
          same(autoMapLowKey, o.autoMapLowKey) && same(autoMapHighKey, o.autoMapHighKey) &&
          same(programChangeMode, o.programChangeMode) && same(useBankSelect, o.useBankSelect) &&
          same(showProgramNumbers, o.showProgramNumbers) && same(quality, o.quality) &&
          same(renderQuality, o.renderQuality) && same(loadOutputs, o.loadOutputs) &&
          same(octaveOffset, o.octaveOffset) && same(midiKeysAsNumbers, o.midiKeysAsNumbers) &&
          same(showNotifications, o.showNotifications) && skin == o.skin &&
          same(useHardwareAcceleratedUI, o.useHardwareAcceleratedUI) && peaksFolder == o.peaksFolder &&
          same(peaksInFolder, o.peaksInFolder) && same(sampleFormat, o.sampleFormat) &&
          same(showKeymapperGrid, o.showKeymapperGrid) && rexDLLFailed == o.rexDLLFailed &&
          samplerMidiCC == o.samplerMidiCC && same(samplerMidiKey, o.samplerMidiKey) &&
          samplerMidiChannel == o.samplerMidiChannel && same(previewVolume, o.previewVolume) &&
          same(autoRemapOnDrop, o.autoRemapOnDrop) && dfdBufferSize == o.dfdBufferSize &&
          same(skinFileVerified, o.skinFileVerified) && same(autoMapUseRoot, o.autoMapUseRoot) &&
          same(ignoreWavefileLoopRepeats, o.ignoreWavefileLoopRepeats)))
        return false;
    if (velocityCurve.get() == o.velocityCurve.get()) return true;
    return velocityCurve && o.velocityCurve && *velocityCurve == *o.velocityCurve;
}

Settings::Settings(KRLib::AppDir const& folder)
    : impl_(std::make_unique<Impl>(KRLib::FS::Filename(std::string(KRLib::FS::Path(folder.str()).add("settings.ini").str())))) {
    for (auto const& bus : bus_layout()[1]) outputModes.push_back(bus.mode);
    impl_->load(*this);
}

Settings::~Settings() {
    try {
        impl_->save(*this);
    } catch (...) {
    }
}

void Settings::save() { impl_->save(*this); }

void Settings::load() {
    impl_->reload();
    impl_->load(*this);
}

std::deque<std::string> Settings::paths() const {
    std::deque<std::string> out;
    for (auto const& p : places) out.push_back(p->path());
    return out;
}

KRLib::FS::Filename const& Settings::file() const { return impl_->file; }

} // namespace QX
