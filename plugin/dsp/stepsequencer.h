#pragma once
// Step sequencers: the LFO's oscillator reading a 256-entry table built from
// 8 to 256 steps of -127..127, stepped or gliding from step to step. In
// "Tempo" mode with the sync mode "Step" each step lasts the beat; otherwise
// the whole sequence does. Each voice runs three, ticked like LFOs.
#include "plugin/dsp/lfo.h"
#include "plugin/settingsepoch.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZEZuvu::Modulation::Seq {

enum NumSteps : std::uint8_t { NoSteps, Steps8, Steps16, Steps32, Steps64, Steps128, Steps256 };
enum StepInterpolation : std::uint8_t { Stepped, Smooth };
enum SyncMode : std::uint8_t { Cycle, Step };

EnumTable const& num_steps_table();
EnumTable const& interpolation_table();
EnumTable const& sync_mode_table();

// Filling steps with random values rather than an LFO wave.
inline constexpr int RandomFill = 5;

struct ParamsBase : LFO::ParamsBase {
    std::vector<std::int8_t> steps; // 0, 8, 16, ... 256 of them
    EnumParam<&interpolation_table> interpolation{Stepped};
    EnumParam<&sync_mode_table> syncMode{Cycle};

    ParamsBase() = default;
    ParamsBase(ParamsBase const&) = default;
    ParamsBase(ParamsBase&&) = default;
    // The count of steps sets the pace of a sequencer in "Step" sync, which
    // voices copy: a copy that changes it counts as a write of a setting.
    ParamsBase& operator=(ParamsBase const& o) {
        const bool recounted = steps.size() != o.steps.size();
        LFO::ParamsBase::operator=(o);
        steps = o.steps;
        interpolation = o.interpolation;
        syncMode = o.syncMode;
        if (recounted) SettingsEpoch::bump();
        return *this;
    }

    // Resizes to 4 * 2^k steps (k = 0 removes them): repeats steps when
    // growing, keeps every (old / new)-th step when shrinking.
    void size(int k);
    // The count as a NumSteps value. A count the list lacks (a document
    // written elsewhere may hold any) reads as the next larger one, which a
    // choice of it in the editor resizes to, the steps repeated.
    NumSteps size() const;
    // Overwrites the steps with an LFO wave (0..4) or random values (5).
    void type(int t);

    bool operator==(ParamsBase const& o) const {
        return LFO::ParamsBase::operator==(o) && steps == o.steps && interpolation.value() == o.interpolation.value() &&
               syncMode.value() == o.syncMode.value();
    }
};

struct Params : ParamsBase {
    LFO::VoiceAmp amp{1.f};
    bool operator==(Params const& o) const { return ParamsBase::operator==(o) && amp == o.amp; }
};

// The random source of `type`: two words stepped by xor and add, seeded
// when the program loads and shared by every sequencer.
class RandomSteps {
public:
    RandomSteps(std::uint32_t x1 = 0x67452301u, std::uint32_t x2 = 0xEFCDAB89u) : x1_(x1), x2_(x2) {}
    std::int32_t draw() noexcept;
    // A step value of -114..114.
    std::int8_t step() noexcept;

private:
    std::uint32_t x1_, x2_;
};

class ModulatorBase : public LFO::ModulatorBase {
public:
    // Builds the table only when the steps or their interpolation differ
    // from those it was last built from: voices load before every block.
    void load(DSPContext const& ctx, ParamsBase const& params) noexcept;
    // The rate alone, which is all that moves the phase: for a sequencer
    // whose output nothing reads. In line, as every voice loads three
    // sequencers before every block.
    void loadRate(DSPContext const& ctx, ParamsBase const& params) noexcept {
        const std::size_t n = params.steps.size();
        const bool perStep = params.mode.value() == LFO::Tempo && params.syncMode.value() == Step && n > 0;
        LFO::ModulatorBase::load(ctx, params, perStep ? 1.f / float(n) : 1.f);
    }

    std::array<std::int8_t, LFO::TablePoints> table{};

private:
    std::array<std::int8_t, LFO::TablePoints> builtSteps_{};
    std::size_t builtCount_ = 0;
    bool builtSmooth_ = false;
};

class Modulator : public ModulatorBase {
public:
    void load(DSPContext const& ctx, Params const& params) noexcept {
        ModulatorBase::load(ctx, params);
        amp = params.amp.value();
        reload();
    }
    // What load does with the settings unchanged since the last load: the
    // output at the phase reached.
    void reload() noexcept { output = current(); }
    void trigger(DSPContext const& ctx, Params const& params, std::optional<LFO::ModulatorBase const*> other) noexcept {
        LFO::ModulatorBase::trigger(ctx, params, other);
        output = current();
    }
    float tick(int n) noexcept {
        output = current();
        advance(n);
        return output;
    }

    float amplitudeInput = 0;
    float output = 0;
    float amp = 1;

private:
    float current() const noexcept { return read(table.data(), 1.f / 127) * fade * fade * (amp + amplitudeInput); }
};

} // namespace ZEZuvu::Modulation::Seq
