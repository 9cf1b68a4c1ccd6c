/*
 * Works out what a modulation source is worth for one note and how a matrix row gets at it.
 * bindSource points a row at a live output or at the row's own stored value, which sourceValue
 * fills; sources outside its own cases go on to midiValue, which reads the channel, the bank or a
 * plugin parameter. sourceLevel takes the same reading through a curve to a whole number. The
 * calls for one note share a NoteSources, including its cached region bounds.
 */
#include "sampler/voicemod.h"

#include "sampler/midisources.h"
#include "sampler/model.h"
#include "sampler/plugin.h"

#include <algorithm>
#include <cmath>

namespace QX::VoiceMod {

using Modulation::Source;

// Rows point here by default, so target() can read source and via without a null check.
const float ModData::zero = 0.0f;

namespace {

// A key pressure of 0 counts as none: with fallBack the channel pressure answers instead, while a
// key at 64 gives 64/127 whatever the channel holds.
float pressureOf(ZEZuvu::Channel const& ch, int rawKey, bool fallBack) noexcept {
    const int poly = ch.notes[std::size_t(rawKey & 0x7F)].pressure;
    if (poly != 0 || !fallBack) return float(poly) / 127.0f;
    return float(ch.channelPressure) / 127.0f;
}

// Tests ranges, so it depends on the order of the Source enumerators.
bool refreshed(Source s) noexcept {
    const int v = int(s);
    return (v >= int(Source::Pitchbend) && v <= int(Source::Aftertouch)) ||
           (v >= int(Source::ExtCtrl1) && v < Modulation::SourceCount);
}

} // namespace

ZEZuvu::Midi::Bounds const& NoteSources::regionBounds() const {
    if (!boundsCache) {
        ZEZuvu::Midi::Bounds b{127, 127, 0, 0};
        for (auto const& r : group.regions)
            if (r) b = b.unite(r->bounds);
        // Filled on first use and then kept, so region changes after that are not seen through
        // this NoteSources.
        boundsCache = b;
    }
    return *boundsCache;
}

float remap(int x, int a, int b, float y0, float y1) noexcept {
    if (float(a) == y0 && float(b) == y1) return float(x);
    // With a = 36 and b = 84, x = 60 lands at 24/48, halfway from y0 to y1.
    const double span = double(b) - double(a);
    double t;
    if (span == 0)
        t = x >= a ? 1.0 : 0.0;
    else
        t = std::clamp((double(x) - double(a)) / span, 0.0, 1.0);
    return float(double(y0) + (double(y1) - double(y0)) * t);
}

float midiValue(std::uint16_t id, ZEZuvu::Channel const& ch, int rawKey, Plugin const& plugin) noexcept {
    const int v = int(id);
    switch (Source(id)) {
    case Source::Pitchbend: return float(ch.pitchbendValue) * (1.0f / 8192.0f);
    case Source::ModWheel:
        // Controller 1 is the coarse half and 33 the fine half of a 14-bit value: 127 * 128 + 127
        // = 16383 gives 1.0.
        return float(int(ch.controllers[1]) * 128 + int(ch.controllers[33])) / 16383.0f;
    case Source::ChannelPressure: return pressureOf(ch, rawKey, true);
    case Source::Aftertouch: return pressureOf(ch, rawKey, false);
    default: break;
    }
    if (v >= int(Source::ExtCtrl1) && v < int(Source::MidiCC0)) {
        auto const& x = plugin.bank().xctrl[std::size_t(v - int(Source::ExtCtrl1))];
        return MidiSources::externalControl(ch.controllers[std::size_t(x.ctrl & 0x7F)], x.offset);
    }
    if (v >= int(Source::MidiCC0) && v < int(Source::Param0))
        return float(ch.controllers[std::size_t(v - int(Source::MidiCC0))]) / 127.0f;
    if (v >= int(Source::Param0) && v < Modulation::SourceCount) {
        // Host parameters change under the render thread: read each block.
        std::atomic<float> const* p = plugin.auto_mod(v - int(Source::Param0));
        return p ? p->load(std::memory_order_relaxed) : 0.0f;
    }
    return 0.0f;
}

float sourceValue(Source s, NoteSources const& n, bool curved) noexcept {
    const int v = int(s);
    auto vel = [&](float x) { return curved ? n.velocityCurve->map(double(x)) : x; };
    if (v >= 1 && v <= 8) return *n.modulators[std::size_t(v - 1)];
    switch (s) {
    case Source::None: return 0.0f;
    // The key is transposed and may leave 0..127, hence the clamp.
    case Source::Key: return std::clamp(float(n.key) / 127.0f, 0.0f, 1.0f);
    case Source::KeyR: {
        auto const& b = n.regionBounds();
        return remap(n.key, b.lowKey, b.highKey, 0, 1);
    }
    case Source::KeyP: return remap(n.key, n.program.bounds.lowKey, n.program.bounds.highKey, 0, 1);
    case Source::Vel: return vel(std::clamp(float(n.velocity) / 127.0f, 0.0f, 1.0f));
    case Source::VelR: {
        auto const& b = n.regionBounds();
        return vel(remap(n.velocity, b.lowVel, b.highVel, 0, 1));
    }
    case Source::VelP: return vel(remap(n.velocity, n.program.bounds.lowVel, n.program.bounds.highVel, 0, 1));
    case Source::Random: return Plugin::noise();
    case Source::BpmR: return *n.bpmR;
    default: break;
    }
    return midiValue(std::uint16_t(v), n.channel, n.rawKey, n.plugin);
}

// A stored value is read through its own address, so a row copied or moved after binding would
// still point into the old one.
void bindSource(Source s, NoteSources const& n, float const*& where, float& stored, std::uint16_t& id) noexcept {
    const int v = int(s);
    id = 0;
    where = &stored;
    if (v >= 1 && v <= 8) {
        where = n.modulators[std::size_t(v - 1)];
        return;
    }
    if (s == Source::BpmR) {
        where = n.bpmR;
        return;
    }
    stored = sourceValue(s, n, true);
    if (refreshed(s)) id = std::uint16_t(v);
}

bool unipolar(Source s, Plugin const& plugin) noexcept {
    const int v = int(s);
    switch (s) {
    case Source::None:
    case Source::Vel:
    case Source::VelR:
    case Source::ModWheel:
    case Source::ChannelPressure:
    case Source::Aftertouch:
    case Source::Random:
    case Source::BpmR: return true;
    default: break;
    }
    if (v >= int(Source::MidiCC0) && v < int(Source::Param0)) return true;
    if (v >= int(Source::ExtCtrl1) && v < int(Source::MidiCC0))
        return plugin.bank().xctrl[std::size_t(v - int(Source::ExtCtrl1))].offset <= 0;
    return false;
}

int sourceLevel(Source s, NoteSources const& n, Curve const& curve) noexcept {
    // The velocity curve is left out here; the caller's curve does the shaping.
    const float v = sourceValue(s, n, false);
    Curve const& linear = *Curve::linear();
    const float lv = linear.bipolar_value(v) * (1 - linear.bipolar_value(0));
    // An lv of -1, 0 or 1 gives 0, 0.5 or 1; sources that are not unipolar then go to 0.5, 0.75 or
    // 1.
    const double half = (double(lv) + 1) * 0.5;
    const double t = unipolar(s, n.plugin) ? half : (half + 1) * 0.5;
    const double w = curve.table.lookup(t);
    // The table's result is taken as a level without scaling: 63.5 becomes 64, and 200 stops at
    // 127.
    return int(std::clamp(std::round(w), -127.0, 127.0));
}

float destinationScale(Modulation::Dest d) noexcept {
    using Modulation::Dest;
    // A pitch amount of 1200 becomes 1, and a listed envelope time amount of 0.5 becomes 2.
    switch (d) {
    case Dest::AEGAttack:
    case Dest::AEGTime:
    case Dest::ENV1Time:
    case Dest::ENV2Time: return 4.0f;
    case Dest::Pitch:
    case Dest::PitchRaw: return 1.0f / 1200.0f;
    default: return 1.0f;
    }
}

} // namespace QX::VoiceMod
