#pragma once
// The modulation matrix as a voice runs it: one row per active entry of the
// sound, bound at note-on to where its source is read and where its value
// goes. Rows are evaluated every 32-frame sub-block on the render thread;
// binding and evaluation allocate nothing.
#include "plugin/channel.h"
#include "plugin/dsp/curve.h"
#include "plugin/midi.h"
#include "sampler/modentry.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace QX {

class Plugin;
class Group;
class Program;

namespace VoiceMod {

using Curve = ZEZuvu::Modulation::Curve::ModMapping;
using VelCurve = ZEZuvu::Modulation::Curve::VelMapping;

// One runtime row of the matrix.
struct ModData {
    // What rows without a source or via read.
    static const float zero;

    float const* source = &zero;
    float const* via = &zero;
    float* dest = nullptr;
    float amount = 0;
    float viaAmount = 0;
    float value = 0;
    float storedSource = 0;
    float storedVia = 0;
    // The MIDI-derived sources whose stored values each pass refreshes; 0 otherwise.
    std::uint16_t sourceId = 0;
    std::uint16_t viaId = 0;
    Curve const* sourceCurve = nullptr;
    Curve const* viaCurve = nullptr;
    // The last readings of source and via and what their curves made of
    // them: a reading that has not moved is not mapped again. A row with a
    // curve of the sound's own (`editable`), which the editor changes in
    // place, forgets them at every pass, so that an edited curve takes
    // effect by the next block; the shared computed curves never change.
    float seenSource = std::numeric_limits<float>::quiet_NaN();
    float seenVia = std::numeric_limits<float>::quiet_NaN();
    float mappedSource = 0;
    float mappedVia = 0;
    // What a smoothed row glides by each sub-block: its target's share,
    // worked out once a pass, as nothing it reads moves within a pass.
    float step = 0;
    bool editable = false;

    // The amount at via 0 blends into the via amount at via 1.
    float target() noexcept {
        const float x = *source, y = *via;
        if (!(x == seenSource)) {
            seenSource = x;
            mappedSource = sourceCurve->bipolar_value(x);
        }
        if (!(y == seenVia)) {
            seenVia = y;
            mappedVia = viaCurve->bipolar_value(y);
        }
        const float s = mappedSource, v = mappedVia;
        return amount * s + (viaAmount - amount) * s * v;
    }
    void forget() noexcept { seenSource = seenVia = std::numeric_limits<float>::quiet_NaN(); }
    void sample_update() noexcept { *dest += target(); }
    // Smoothed rows glide toward their target, 1/32 per sub-block.
    void block_update() noexcept {
        value = value * 0.96875f + target() * 0.03125f;
        *dest += value;
    }
    // block_update() in two halves: the target's share once a pass, then
    // the glide every sub-block, which gives the same values.
    void plan_glide() noexcept { step = target() * 0.03125f; }
    void glide() noexcept {
        value = value * 0.96875f + step;
        *dest += value;
    }
    // Whether a curve may change under the row: any but the shared computed ones.
    static bool editable_curve(Curve const* c) noexcept { return c != Curve::computed(int(c->shape)); }
};

// What the sources of one note-on read. Built on the stack by note-on.
struct NoteSources {
    Plugin const& plugin;
    ZEZuvu::Channel const& channel;
    Group const& group;
    Program const& program;
    int key;      // transposed
    int rawKey;   // as received, for the aftertouch sources
    int velocity; // 0..127
    VelCurve const* velocityCurve;
    std::array<float const*, 8> modulators; // AEG, ENV1, ENV2, LFO1, LFO2, SEQ1..SEQ3 outputs
    float const* bpmR;

    // The union of the bounds of the group's regions, worked out once.
    ZEZuvu::Midi::Bounds const& regionBounds() const;
    mutable std::optional<ZEZuvu::Midi::Bounds> boundsCache = std::nullopt;
};

// (x - a) / (b - a) clamped to 0..1 and moved onto y0..y1; a zero span
// gives y1 from a upward and y0 below it.
float remap(int x, int a, int b, float y0, float y1) noexcept;

// The value of a MIDI-derived source from the channel state (identifiers
// of Pitchbend, Mod Wheel, the pressures, Ext Ctrl and the controllers).
float midiValue(std::uint16_t id, ZEZuvu::Channel const& channel, int rawKey, Plugin const& plugin) noexcept;

// The value of a source at this moment; the velocity sources take the
// velocity curve only with `curved`.
float sourceValue(Modulation::Source s, NoteSources const& n, bool curved) noexcept;

// Binds a source: live sources get a pointer, the rest their stored value
// (and an identifier when each pass refreshes it).
void bindSource(Modulation::Source s, NoteSources const& n, float const*& where, float& stored,
                std::uint16_t& id) noexcept;

bool unipolar(Modulation::Source s, Plugin const& plugin) noexcept;

// A source folded into -127..127 through a curve: how wave-matrix axes and
// the switch-source range of trigger conditions read it.
int sourceLevel(Modulation::Source s, NoteSources const& n, Curve const& curve) noexcept;

// The unit of an amount at its destination: octaves for pitch (amounts in
// cents), exponents of four octaves for the envelope times.
float destinationScale(Modulation::Dest d) noexcept;

} // namespace VoiceMod
} // namespace QX
