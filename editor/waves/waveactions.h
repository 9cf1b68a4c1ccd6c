#pragma once
// The wave, loop, root and processing commands of a program slot's editor.
// Each works on the slot editor's selections, does nothing while the
// editor may not change lists or when its selection is empty, and forms
// one undo step: it records the mappings that play the waves it changes
// before it changes them, and makes every change the render thread reads
// under the plug-in's lock. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/core/sloteditor.h"
#include "plugin/wave/wavesource.h"

namespace QX::Ui {

using ZEZuvu::Wave::Range;

// Whole waves.
void duplicateWave(SlotEditor& editor);
void duplicateWaveRange(SlotEditor& editor, std::optional<Range> range = std::nullopt);
void deleteWave(SlotEditor& editor);
void deleteUnusedWaves(SlotEditor& editor);
// Deletes the selected wave matrices; the regions that played one play
// nothing, as a deleted wave's users do, in the same step.
void deleteMatrix(SlotEditor& editor);
void replaceWaves(SlotEditor& editor);
// Runs `load`, the loading of a wave file into the bank (the wave file
// chooser), and lets the last wave it adds take the anchor wave's place in
// every mapping and in the bank, as one undo step with the load.
void loadReplacementWave(SlotEditor& editor, const std::function<void()>& load);
// The unique name of a new wave made from one named `base`.
std::string new_wave_name(const Bank& bank, const std::string& base);

// Loops of the active wave.
void newLoop(SlotEditor& editor, std::optional<Range> range = std::nullopt);
// Whether newLoop adds a loop over the range: a wave is selected, the lists
// may change and the range meets the markers in at least one frame. A
// control that runs newLoop shows as disabled while this is false.
bool can_new_loop(const SlotEditor& editor, std::optional<Range> range = std::nullopt);
void addLoop(SlotEditor& editor, ZEZuvu::Wave::Loop loop, std::optional<std::uint64_t> index = std::nullopt);
void duplicateLoop(SlotEditor& editor);
void deleteLoop(SlotEditor& editor);
void assignLoop(SlotEditor& editor);
void mergeLoops(SlotEditor& editor, const ZEZuvu::Wave::Loop& other);
void findLoop(SlotEditor& editor, std::optional<Range> range = std::nullopt);
std::uint32_t update_loop_start(SlotEditor& editor, std::uint32_t v);
std::uint32_t update_loop_end(SlotEditor& editor, std::uint32_t v);
// One loop of a wave as a drag or a field moves its ends: within the
// wave's markers, a loop that ended before its moved start pulled along,
// the cross-fade within the loop. The caller holds the engine's lock.
void place_loop_start(ZEZuvu::Wave::DataInfo const& info, ZEZuvu::Wave::Loop& loop, std::uint32_t v) noexcept;
void place_loop_end(ZEZuvu::Wave::DataInfo const& info, ZEZuvu::Wave::Loop& loop, std::uint32_t v) noexcept;

// Roots, pitch and tempo.
void detectPitch(SlotEditor& editor, std::optional<Range> range = std::nullopt);
void detectTempo(SlotEditor& editor, std::optional<Range> range = std::nullopt);
void bakeRoots(SlotEditor& editor);
void bakeCellRoots(SlotEditor& editor);
void clearRootOverrides(SlotEditor& editor);
void clearCellRootOverrides(SlotEditor& editor);

// Audio of the selected waves, replaced in place over one range.
void normalizeWave(SlotEditor& editor, std::optional<Range> range = std::nullopt);
void boostWave(SlotEditor& editor, float gain, std::optional<Range> range = std::nullopt);
void dcRemoveWave(SlotEditor& editor, std::optional<Range> range = std::nullopt);
void trimWave(SlotEditor& editor, std::optional<Range> range = std::nullopt);
void cutWaveRange(SlotEditor& editor, std::optional<Range> range = std::nullopt);
void reverseWave(SlotEditor& editor, std::optional<Range> range = std::nullopt);
void stereoToMono(SlotEditor& editor, std::optional<Range> range = std::nullopt);
void monoToStereo(SlotEditor& editor, std::optional<Range> range = std::nullopt);
void swapChannels(SlotEditor& editor, std::optional<Range> range = std::nullopt);
void fadeIn(SlotEditor& editor, std::optional<Range> range = std::nullopt);
void fadeOut(SlotEditor& editor, std::optional<Range> range = std::nullopt);
std::uint32_t update_wave_start(SlotEditor& editor, std::uint32_t v);
std::uint32_t update_wave_end(SlotEditor& editor, std::uint32_t v);
// One wave's markers as a drag or a field moves them: the start not past
// the end, the end within the frames. The caller holds the engine's lock.
void place_wave_start(ZEZuvu::Wave::DataInfo& info, std::uint32_t v) noexcept;
void place_wave_end(ZEZuvu::Wave::DataInfo& info, std::uint32_t v) noexcept;

// Slices of the active wave.
void layoutSlices(SlotEditor& editor);
void deleteAllSlices(SlotEditor& editor);
void slicesToWaves(SlotEditor& editor);
void removeSliceOverlap(SlotEditor& editor);

// Renders frame ranges of a wave, through a block function when one is
// given, into a temporary WAV file and reads it back into memory; the file
// is gone when the call returns.
class TmpWaveTransform : public ZEZuvu::Wave::TransformImpl {
public:
    explicit TmpWaveTransform(std::shared_ptr<ZEZuvu::Wave::Source> source);
    using ZEZuvu::Wave::Transform::transform;
    std::shared_ptr<ZEZuvu::Wave::Source> transform(const ZEZuvu::Wave::DataInfo& info,
                                                    const ZEZuvu::Wave::BlockFunction& block,
                                                    const std::vector<Range>& ranges) override;
};

// A wave as a source that keeps the wave alive.
std::shared_ptr<ZEZuvu::Wave::Source> wave_source(const KRLib::Ref<Wave>& wave);

} // namespace QX::Ui
