// In-place processing of the selected waves: each wave keeps its identity
// and gets a new source rendered through a temporary file.
#include <algorithm>
#include <exception>
#include <mutex>

#include "editor/core/editing.h"
#include "editor/waves/mappingsnapshot.h"
#include "editor/waves/slicer.h"
#include "editor/waves/waveactions.h"
#include "plugin/wave/processing.h"

namespace QX::Ui {

namespace {

using ZEZuvu::Wave::Processing;
using ZEZuvu::Wave::Source;

// The processor of one wave: its processing renders through the
// transform's temporary file.
class TmpWaveProcessor : public TmpWaveTransform, public Processing {
public:
    TmpWaveProcessor(const KRLib::Ref<Wave>& wave, std::optional<Range> range)
        : TmpWaveTransform(wave_source(wave)), Processing(static_cast<TmpWaveTransform&>(*this), range) {}
};

template <class Op, class... Args>
void processWave(SlotEditor& e, Op op, std::optional<Range> range, Args... args) {
    if (!e.canModifySets() || e.waves.empty()) return;
    const std::vector<KRLib::Ref<Wave>> waves = selected_waves(e);
    const CollectedMappings users = users_of_selection(e);
    const HeldLoops held = HeldLoops::of(e, e.wave().get());
    Editing edit(e, Editor::State::Wave);
    snapshot_users(e, users);
    auto changed = std::make_shared<WaveSet>();
    std::vector<KeptLoopRemap> remaps;
    std::exception_ptr failure;
    try {
        for (const KRLib::Ref<Wave>& w : waves) {
            std::shared_ptr<Source> source;
            {
                TmpWaveProcessor processor(w, range);
                source = (static_cast<Processing&>(processor).*op)(args...);
                // Only users of a changed wave are remapped below.
                remaps.push_back({w.get(), w->info().loops.size(), processor.keptLoops()});
            }
            std::lock_guard lock(e.plugin().processLock);
            w->source(std::move(source));
            changed->insert(w);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Every wave that got new audio has its users reloaded, also when a
    // later wave failed: they would go on reading the old samples. A cut or
    // trim drops loops and moves the rest up the list, so each user first
    // follows its loops there; the snapshot above gives the indices back.
    {
        const CollectedMappings reload = users_of(e, std::shared_ptr<const WaveSet>(changed));
        std::lock_guard lock(e.plugin().processLock);
        for_each(reload, [&](Mapping& m) {
            for (const KeptLoopRemap& remap : remaps) remap(m);
            m.initBuffer();
        });
    }
    // The loop selection follows the active wave's loops the same way.
    for (const KeptLoopRemap& remap : remaps)
        if (remap.wave == held.wave)
            held.follow(e, [&remap](std::size_t i) {
                const auto found = std::find(remap.kept.begin(), remap.kept.end(), i);
                return i < remap.count && found != remap.kept.end() ? std::size_t(found - remap.kept.begin())
                                                                    : Mapping::npos;
            });
    if (failure) std::rethrow_exception(failure);
}

using Plain = std::shared_ptr<Source> (Processing::*)();

void loopListProcess(SlotEditor& e, Plain op, std::optional<Range> range) {
    if (e.waves.empty()) return;
    Editing edit(e, Editor::State::LoopList);
    processWave(e, op, range);
}

} // namespace

void normalizeWave(SlotEditor& e, std::optional<Range> range) { processWave(e, &Processing::normalize, range); }
void boostWave(SlotEditor& e, float gain, std::optional<Range> range) {
    processWave(e, &Processing::boost, range, gain);
}
void dcRemoveWave(SlotEditor& e, std::optional<Range> range) { processWave(e, &Processing::dc_remove, range); }
void trimWave(SlotEditor& e, std::optional<Range> range) { loopListProcess(e, &Processing::trim, range); }
void cutWaveRange(SlotEditor& e, std::optional<Range> range) { loopListProcess(e, &Processing::cut, range); }
void reverseWave(SlotEditor& e, std::optional<Range> range) { processWave(e, &Processing::reverse, range); }
void stereoToMono(SlotEditor& e, std::optional<Range> range) { processWave(e, &Processing::stereo2mono, range); }
void monoToStereo(SlotEditor& e, std::optional<Range> range) { processWave(e, &Processing::mono2stereo, range); }
void swapChannels(SlotEditor& e, std::optional<Range> range) { processWave(e, &Processing::swap_channels, range); }
void fadeIn(SlotEditor& e, std::optional<Range> range) { processWave(e, &Processing::fade_in, range); }
void fadeOut(SlotEditor& e, std::optional<Range> range) { processWave(e, &Processing::fade_out, range); }

std::uint32_t update_wave_start(SlotEditor& e, std::uint32_t v) {
    const KRLib::Ref<Wave> active = e.bank().waves.at(std::size_t(e.waves.anchor()));
    const std::vector<KRLib::Ref<Wave>> waves = selected_waves(e);
    std::lock_guard lock(e.plugin().processLock);
    for (const KRLib::Ref<Wave>& w : waves) place_wave_start(w->info(), v);
    return active->info().start;
}

std::uint32_t update_wave_end(SlotEditor& e, std::uint32_t v) {
    const KRLib::Ref<Wave> active = e.bank().waves.at(std::size_t(e.waves.anchor()));
    const std::vector<KRLib::Ref<Wave>> waves = selected_waves(e);
    std::lock_guard lock(e.plugin().processLock);
    for (const KRLib::Ref<Wave>& w : waves) place_wave_end(w->info(), v);
    return active->info().end;
}

void place_wave_start(ZEZuvu::Wave::DataInfo& info, std::uint32_t v) noexcept { info.start = std::min(v, info.end); }

void place_wave_end(ZEZuvu::Wave::DataInfo& info, std::uint32_t v) noexcept {
    info.end = v < info.start ? info.start : std::min(v, info.frames);
}

} // namespace QX::Ui
