#pragma once
// One program on a MIDI channel of a performance, with its own bus, level,
// pan, tuning, quality, sends, polyphony and arpeggiator settings.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ref.h"
#include "foundation/uuid.h"
#include "plugin/dsp/arpeggiator.h"
#include "plugin/dsp/curve.h"
#include "plugin/midi.h"
#include "plugin/synth/interpolation.h"
#include "sampler/color.h"
#include "sampler/program.h"
#include "sampler/send.h"
#include "sampler/soloable.h"
#include "sampler/soundenums.h"

namespace QX {

// The slot's running arpeggiator and the events queued for it, used on the
// render thread. Each slot owns its own.
struct SlotArpRuntime {
    // The keys' queue is reserved here, off the render thread, which never
    // grows it (see the engine's note routing).
    static constexpr std::size_t QueueCapacity = 512;
    SlotArpRuntime() { queue.reserve(QueueCapacity); }

    ZEZuvu::FX::Arpeggiator arpeggiator;
    std::vector<ZEZuvu::MidiEvent> queue;
};

class ProgramSlot : public KRLib::RefCounted,
                    public KRLib::ModCounted,
                    public Soloable,
                    public KRLib::MemUsage,
                    public SendBase {
public:
    struct Arps {
        static constexpr int Patterns = 8;
        std::uint8_t pattern = 0; // 0..7
        bool on = false;
        bool hold = false; // a playing switch, not a setting
        std::array<ZEZuvu::FX::Arpeggiator::Params, Patterns> patterns{};
    };

    // "-" and "unlimited" for 0; KRLib::bad_lexical_cast otherwise.
    struct poly_traits {
        static void write(std::ostream& out, std::uint32_t v);
        static void read(std::istream& in, std::uint32_t& v);
    };

    ProgramSlot();
    ProgramSlot(ZEZuvu::Midi::Channel channel, ProgramRef program, int output);
    // The copy shares the program, keeps the identity and gets its own
    // arpeggiator run-time state.
    ProgramSlot(const ProgramSlot& o);
    ProgramSlot(ProgramSlot&& o) noexcept;
    ProgramSlot& operator=(ProgramSlot&& o) noexcept;
    ~ProgramSlot() override;
    void destroy() override { delete this; }

    bool operator==(const ProgramSlot& o) const;

    static const KRLib::Ref<ProgramSlot>& none();
    bool active() const noexcept { return this != none().get(); }

    bool modified() const override;
    void reset() override { KRLib::ModCounted::reset(); }
    std::size_t usage() const override { return sizeof(ProgramSlot); }

    ZEZuvu::Midi::Channel channel = 0;
    int output = 0;
    float volume = 1.0f;     // gain factor 0..2
    float pan = 0.0f;        // -1..1
    std::int8_t transpose = 0; // semitones -127..127
    std::int8_t detune = 0;    // cents -50..50
    Quality quality = Quality::Default;
    ZEZuvu::Modulation::Curve::VelCurveRef velocityCurve; // empty: none
    std::string name;
    std::uint32_t poly = 0; // 0 unlimited
    ProgramRef program;
    Arps arps;
    KRLib::UUID uuid;
    Color color = KRUi::Color::Blue;
    std::array<ZEZuvu::MaxWindow, 2> meters{};
    std::shared_ptr<SlotArpRuntime> arpRuntime;
};

using ProgramSlotRef = KRLib::Ref<ProgramSlot>;

} // namespace QX
