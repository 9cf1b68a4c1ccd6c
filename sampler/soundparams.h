#pragma once
// The sound shape a group plays through: levels, glide, velocity response,
// start and delay, sends and the modulation matrix. Shared by reference
// between a program's sound list and its groups.
#include <array>
#include <string>

#include "foundation/ref.h"
#include "foundation/uuid.h"
#include "plugin/dsp/biquad.h"
#include "plugin/dsp/curve.h"
#include "plugin/dsp/envelope.h"
#include "plugin/dsp/lfo.h"
#include "plugin/dsp/stepsequencer.h"
#include "plugin/dsp/svf.h"
#include "sampler/insert.h"
#include "sampler/modentry.h"
#include "sampler/send.h"
#include "sampler/soundenums.h"

namespace QX {

// An LFO or step sequencer of a sound, with how it follows others.
template <class P>
struct Syncable : P {
    Sync sync = Sync::Key;
    bool operator==(const Syncable& o) const { return P::operator==(o) && sync == o.sync; }
};

// The sound's modulators in the order the voice runs them: ENV1, ENV2,
// LFO1, LFO2, SEQ1 to SEQ3.
template <class Env, class Lfo, class Seq>
struct SoundBase {
    std::array<Env, 2> env;
    std::array<Lfo, 2> lfo;
    std::array<Seq, 3> seq;
};

using SoundModulators = SoundBase<ZEZuvu::Modulation::Env::ModParams, Syncable<ZEZuvu::Modulation::LFO::VoiceParams>,
                                  Syncable<ZEZuvu::Modulation::Seq::Params>>;

class SoundParamsBase : public KRLib::RefCounted, public KRLib::ModCounted, public SoundModulators, public SendBase {
public:
    static constexpr float MaxTime = 100000.0f; // ms

    explicit SoundParamsBase(std::string name);
    // A copy carries the change count but not the saved mark.
    SoundParamsBase(const SoundParamsBase& o);
    SoundParamsBase& operator=(const SoundParamsBase& o);
    SoundParamsBase& operator=(SoundParamsBase&& o) noexcept;
    ~SoundParamsBase() override;

    // Every setting and the name; counters take no part.
    bool operator==(const SoundParamsBase& o) const;

    // The set's own counter or its insert's.
    bool modified() const override;
    void reset() override;

    std::string name;
    float volume = 1.0f; // gain factor 0..2
    float pan = 0.0f;    // -1..1
    float glide = 0.0f;  // ms
    GlideMode glideMode = GlideMode::Held;
    float velocity = 1.0f;        // -1..1
    std::int8_t velocityOffset = 0; // 0..127
    VelMode velocityMode = VelMode::VelOnly;
    ZEZuvu::Modulation::Curve::VelCurveRef velocityCurve; // empty: none
    float start = 0.0f; // ms
    float delay = 0.0f; // ms
    ZEZuvu::Modulation::Env::AmpParams aeg = ZEZuvu::Modulation::Env::amplitude_envelope();
    ZEZuvu::Filters::Biquad::Params filter1;
    ZEZuvu::Filters::SvfLTP::Params filter2;
    Insert insert;
};

class SoundParams : public SoundParamsBase {
public:
    explicit SoundParams(std::string name);
    // With the identity given, for a reader that learns the real one later.
    SoundParams(std::string name, const KRLib::UUID& id);
    // Keeps the identity of the original.
    SoundParams(const SoundParams& o);
    SoundParams& operator=(SoundParams&& o) noexcept;
    void destroy() override { delete this; }

    // Settings and modulation entries; the identity takes no part.
    bool sameSound(const SoundParams& o) const;
    bool sameEntries(const SoundParams& o) const { return entries == o.entries; }

    static const KRLib::Ref<SoundParams>& none();
    bool active() const noexcept { return this != none().get(); }

    std::array<Modulation::Entry, 16> entries{};
    KRLib::UUID uuid;
};

using SoundParamsRef = KRLib::Ref<SoundParams>;

} // namespace QX
