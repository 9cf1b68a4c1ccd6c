#pragma once
// The wave previewer: the editor auditions one wave, or a range of it, into
// the main output next to the voices, past slots, groups and effects. The
// editor's thread starts and stops it and hears of its end at idle; the
// render thread plays it in every stretch of a block into the context's
// first two work buffers, allocating nothing.
#include "foundation/future.h"
#include "foundation/ref.h"
#include "plugin/param.h"
#include "plugin/synth/phasevocoder.h"
#include "plugin/synth/ramoscillator.h"
#include "plugin/synth/sola.h"
#include "plugin/synth/streamoscillator.h"
#include "sampler/mapping.h"
#include "sampler/plugin.h"
#include "ui/idletask.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

namespace QX {

class Plugin::Previewer : public KRUi::IdleTask {
public:
    using Volume = ZEZuvu::Param<float, ZEZuvu::db_type, ZEZuvu::simple_bounds<float, 0.f, 2.f, 1.f>>;
    using Callback = std::function<void()>;

    explicit Previewer(Plugin& owner) : owner_(owner) {}
    ~Previewer() override;

    // Editor thread. Loads the samples before it takes the plug-in lock; a
    // failure leaves the previous preview playing.
    void trigger(KRLib::Ref<Wave> wave, Callback callback, std::optional<ZEZuvu::Wave::Range> range,
                 unsigned long loop);
    void kill();
    // Frames into the wave; -1 before the start and after the end (and
    // for a range with nothing in it), 0 without a preview.
    long position() const;
    // Takes the callback out, stops the idle task and calls it.
    void notify();
    void onIdle() override;
    KRLib::Ref<Wave> wave() const;

    // Render thread.
    KRLib::Async::Future<> process(Plugin& plugin, int offset, int frames);

    Volume volume{1.0f};

private:
    using Oscillators = std::variant<std::monostate, ZEZuvu::Synth::SingleWaveRamSampleOscillator,
                                     ZEZuvu::Synth::SingleWaveStreamOscillator,
                                     ZEZuvu::Synth::SingleWavePhaseVocoderOscillator,
                                     ZEZuvu::Synth::SingleWaveSolaOscillator>;

    // Under the engine's lock: nothing plays; the mapping, and the samples
    // it holds, go after the lock.
    void stop();

    Plugin& owner_;
    float* channels_[2] = {nullptr, nullptr};
    Oscillators oscillator_;
    ZEZuvu::Synth::Oscillator::PlayState state_;
    KRLib::Ref<Wave> wave_;
    Callback callback_;
    std::optional<Mapping> mapping_;
    // Previews started so far: a completion callback that starts the next
    // preview is seen by the stop that called it (editor thread only).
    std::uint64_t starts_ = 0;
};

} // namespace QX
