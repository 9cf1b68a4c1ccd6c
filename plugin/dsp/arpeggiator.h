#pragma once
// The MIDI arpeggiator of one program slot: turns the keys a player holds
// into a rhythmic stream of notes on a clock of its own in quarter-note
// beats, following the host tempo (not the song position) from the first
// held key. Runs on the render thread: in steady state nothing allocates
// (the output and the caller's list exchange storage). The editor reads
// `state`, `step` and `position` for display only.
#include "plugin/beat.h"
#include "plugin/dspcontext.h"
#include "plugin/enumnames.h"
#include "plugin/midi.h"
#include "plugin/param.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <random>
#include <vector>

namespace ZEZuvu::FX {

// The grid settings of a step-pattern effect of N columns.
template <typename T, std::size_t N>
struct _GridFx {
    struct Params {
        static constexpr std::size_t columns = N;
        Param<T, plain_type, simple_bounds<T, T(1), T(N), T(16)>> size{T(16)};
        Param<T, plain_type, simple_bounds<T, T(0), T(N), T(0)>> loop{T(0)}; // step after the last
        Beat rate{1, 16, BeatTraits::Straight};                               // length of one step
        Param<float, level_type, simple_bounds<float, 0.f, 1.f, 0.f>> shuffle{0.f};

        bool operator==(Params const&) const = default;
    };
};

class Arpeggiator {
public:
    enum Mode : std::uint8_t { Up, Down, UpDown, UpDown2, Random, Poly };
    static EnumTable const& mode_table();

    struct Step {
        bool on = true;            // false: a rest of one step
        std::int8_t octave = 0;    // -2..2
        std::int8_t semi = 0;      // -11..11
        std::uint8_t length = 4;   // 1..128 quarter steps
        std::int8_t velocity = 100;
        bool operator==(Step const&) const = default;
    };

    struct Params : _GridFx<unsigned char, 32>::Params {
        EnumParam<&mode_table> mode{Up};
        Param<float, level_type, simple_bounds<float, 0.f, 1.f, 1.f>> length{1.f}; // gate
        Param<int, plain_type, simple_bounds<int, 0, 4, 0>> octave{0};
        Param<float, level_type, simple_bounds<float, 0.f, 1.f, 1.f>> strum{1.f};
        std::array<Step, 32> steps{};

        bool operator==(Params const& o) const {
            return _GridFx<unsigned char, 32>::Params::operator==(o) && mode.value() == o.mode.value() &&
                   length == o.length && octave == o.octave && strum == o.strum && steps == o.steps;
        }
    };

    enum State : int { Idle = 0, Waiting = 1, Sounding = 2 };

    Arpeggiator();

    // One sub-block: consumes the note events of `events` and replaces the
    // list with the arpeggiator's notes in time order, then the other events.
    void handleEvents(DSPContext const& ctx, Params const& params, std::vector<MidiEvent>& events, int frames,
                      bool active, bool hold);
    // Advances the clock to `frame` of the sub-block, emitting the notes due.
    void run(Params const& params, int frame, bool hold);
    void noteoff(Params const& params, int frame);
    void noteoff(Params const& params, std::int8_t key, int frame);
    void off();
    void kill();

    int state = Idle;
    std::uint8_t step = 0;
    double position = 0;
    std::vector<MidiEvent> events;
    std::bitset<128> held;
    double stepStart = 0, now = 0, blockStart = 0;
    double beatsPerFrame = 0;
    double stepBeats = 0;
    double gateOffset = 0;
    int lastFrame = 0;
    int octaveShift = 0;
    std::int8_t lastKey = -1;
    std::vector<std::int8_t> sounding;
    bool descending = false;
    // Notes and events left out for want of room in the output, counted
    // from construction.
    std::size_t dropped = 0;

private:
    int frameOf(double t) const noexcept;
    int above(int from) const noexcept;
    int below(int from) const noexcept;
    int chooseKey(Params const& params);
    int chooseUpDown(int octaves);
    int transposed(Params const& params, int key, std::size_t h) const noexcept;
    bool fits(std::size_t more) const noexcept;
    void pass(MidiEvent const& e) noexcept;
    // False when the note was left out.
    bool noteon(int key, int velocity, int frame);
    void resetClock() noexcept;
    std::size_t current(Params const& params) noexcept;
    void advanceStep(Params const& params, unsigned by) noexcept;
    void handOver(std::vector<MidiEvent>& input) noexcept;

    std::vector<MidiEvent> spare_; // reserved storage for a caller's list without room
    std::minstd_rand random_;
};

} // namespace ZEZuvu::FX
