#include "plugin/dsp/arpeggiator.h"

#include "plugin/dsp/dspenum.h"
#include "plugin/dsp/tempo.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ZEZuvu::FX {

QX_DSP_ENUM_TABLE(Arpeggiator::mode_table, "Up", "Down", "UpDown", "UpDown2", "Random", "Poly")

namespace arpeggiator_detail {
// Room for the notes of a busy sub-block and a full chord, reserved once.
// The output never grows past the room it has (see `fits`).
constexpr std::size_t EventCapacity = 512;
constexpr std::size_t MaxKeys = 128;

unsigned stepLength(Arpeggiator::Step const& s) { return std::clamp<unsigned>(s.length, 1, 128); }
} // namespace arpeggiator_detail

Arpeggiator::Arpeggiator() : random_(std::random_device{}()) {
    events.reserve(arpeggiator_detail::EventCapacity);
    spare_.reserve(arpeggiator_detail::EventCapacity);
    sounding.reserve(arpeggiator_detail::MaxKeys);
}

// The output becomes the caller's list and the caller's storage ours. A
// caller's list without room is put aside once for a reserved one, so
// that the next notes have the room they are kept to.
void Arpeggiator::handOver(std::vector<MidiEvent>& input) noexcept {
    input.swap(events);
    events.clear();
    if (events.capacity() < arpeggiator_detail::EventCapacity &&
        spare_.capacity() >= arpeggiator_detail::EventCapacity)
        events.swap(spare_);
}

void Arpeggiator::off() {
    state = Idle;
    step = 0;
    position = -1;
    lastKey = -1;
    sounding.clear();
    held.reset();
}

void Arpeggiator::kill() {
    off();
    resetClock();
}

void Arpeggiator::resetClock() noexcept { stepStart = now = blockStart = 0; }

int Arpeggiator::frameOf(double t) const noexcept {
    if (!(beatsPerFrame > 0)) return 0;
    const std::int32_t f = Modulation::saturate_int32((t - blockStart) / beatsPerFrame);
    return f < 0 ? 0 : f;
}

// The output runs on the render thread and keeps to its storage, however
// many steps a sub-block holds (a long host block at a fast rate). Room is
// kept for the note-off of every sounding note: a note-on, or an event
// passed on, is left out (and counted) when it would take that room, so no
// note is left hanging. Below the room, nothing changes.
bool Arpeggiator::fits(std::size_t more) const noexcept {
    return events.size() + sounding.size() + more <= events.capacity();
}

void Arpeggiator::pass(MidiEvent const& e) noexcept {
    if (!fits(1)) {
        ++dropped;
        return;
    }
    events.push_back(e);
}

bool Arpeggiator::noteon(int key, int velocity, int frame) {
    // Its own note-off comes along with it in the room kept.
    if (!fits(2)) {
        ++dropped;
        return false;
    }
    events.emplace_back(Midi::Data(Midi::Msg::NoteOn, 0, key, velocity), frame, 0);
    return true;
}

void Arpeggiator::noteoff(Params const&, std::int8_t key, int frame) {
    if (events.size() >= events.capacity()) {
        ++dropped;
        return;
    }
    events.emplace_back(Midi::Data(Midi::Msg::NoteOff, 0, key, 0), frame, 0);
}

void Arpeggiator::noteoff(Params const& params, int frame) {
    for (auto key : sounding) noteoff(params, key, frame);
    sounding.clear();
    if (params.mode.value() == Poly) lastKey = -1;
}

int Arpeggiator::above(int from) const noexcept {
    for (int k = from < 0 ? 0 : from + 1; k < 128; ++k)
        if (held[std::size_t(k)]) return k;
    return -1;
}

int Arpeggiator::below(int from) const noexcept {
    for (int k = from < 0 ? 127 : from - 1; k >= 0; --k)
        if (held[std::size_t(k)]) return k;
    return -1;
}

int Arpeggiator::transposed(Params const& params, int key, std::size_t h) const noexcept {
    const Step& s = params.steps[h];
    return Midi::clamp_value(key + 12 * s.octave + s.semi + 12 * octaveShift);
}

// The step to play, brought back into the pattern when the pattern shrank
// under it (play resumes at the loop step, or at step 0 when that lies
// beyond the end too).
std::size_t Arpeggiator::current(Params const& params) noexcept {
    const unsigned size = params.size.value();
    if (step >= size) step = std::uint8_t(params.loop.value() < size ? params.loop.value() : 0);
    return step;
}

void Arpeggiator::advanceStep(Params const& params, unsigned by) noexcept {
    const unsigned size = params.size.value();
    const unsigned next = unsigned(step) + by;
    if (next >= size) step = std::uint8_t(params.loop.value() < size ? params.loop.value() : 0);
    else step = std::uint8_t(next);
}

int Arpeggiator::chooseUpDown(int octaves) {
    octaveShift = std::clamp(octaveShift, 0, octaves);
    // At most two turns: at one end, then (one key held) at the other.
    for (int turn = 0; turn < 3; ++turn) {
        const int k = descending ? below(lastKey) : above(lastKey);
        if (k >= 0) return k;
        if (descending) {
            if (octaveShift > 0) {
                --octaveShift;
                lastKey = -1;
                continue;
            }
            descending = false;
            const int lowest = above(-1);
            const int next = above(lowest);
            if (next >= 0) return next;
            lastKey = std::int8_t(lowest);
        } else {
            if (octaveShift >= octaves) {
                descending = true;
                const int highest = below(-1);
                const int next = below(highest);
                if (next >= 0) return next;
                octaveShift = (octaveShift + 1) % (octaves + 1);
                return highest;
            }
            ++octaveShift;
            lastKey = -1;
        }
    }
    return above(-1);
}

int Arpeggiator::chooseKey(Params const& params) {
    const int octaves = params.octave.value();
    const int mode = params.mode.value();
    if (mode == UpDown) return chooseUpDown(octaves);
    int from = lastKey;
    // Each pass either finds a key or turns at an end and searches again from
    // the other; with a key held the second pass always finds one.
    for (int pass = 0; pass < 2; ++pass, from = -1) {
        if (mode == Random) descending = (random_() & 1) != 0;
        const bool down = mode == Down || ((mode == UpDown2 || mode == Random) && descending);
        const int k = down ? below(from) : above(from);
        if (k >= 0) return k;
        if (mode == UpDown2) {
            if (descending) octaveShift = (octaveShift + 1) % (octaves + 1);
            descending = !descending;
        } else {
            const int dir = mode == Random && descending ? -1 : 1;
            octaveShift = (octaveShift + dir) % (octaves + 1);
        }
    }
    return above(-1);
}

void Arpeggiator::run(Params const& params, int f, bool hold) {
    using arpeggiator_detail::stepLength;
    if (hold || f <= lastFrame) return;
    lastFrame = f;
    const double E = blockStart + f * beatsPerFrame;
    const double P = now;
    now = E;
    const bool A = held.any();
    const double L = stepBeats;
    const unsigned size = params.size.value();
    for (;;) {
        if (state == Sounding) {
            const std::size_t h = step;
            const double S = stepStart;
            const double Q = S + (h < size ? double(size - h) : 0.0) * L;
            const Step& s = params.steps[h < params.steps.size() ? h : 0];
            const unsigned u = stepLength(s);
            double N = P;
            if (A && s.on) {
                const unsigned r = (u - 1) % 4 + 1;
                N = std::min(S + double((u + 3) / 4) * L,
                             S + gateOffset + double((u - 1) / 4) * L + (r / 4.0) * params.length.value() * L);
            }
            N = std::min(N, Q);
            if (N >= E) return;
            noteoff(params, frameOf(N));
            state = Waiting;
            advanceStep(params, s.on ? (u + 3) / 4 : 1);
            stepStart = std::max(S, std::min(S + double(s.on ? (u + 3) / 4 : 1) * L, Q));
        }
        if (!A) {
            noteoff(params, frameOf(P));
            off();
            return;
        }
        if (state == Idle) {
            stepStart = P;
            octaveShift = 0;
        }
        const std::size_t h = current(params);
        gateOffset = (h % 2 == 1 ? 1.0 : 0.0) * params.shuffle.value() * L * 0.5;
        const double T = state == Waiting ? stepStart + gateOffset : P;
        if (T >= E) return;
        state = Waiting;
        const Step& s = params.steps[h];
        if (!s.on) {
            advanceStep(params, 1);
            stepStart += L;
            continue;
        }
        if (params.mode.value() == Poly) {
            const double d = params.strum.value() * 0.5 * L / double(held.count());
            double lastOn = T;
            for (int k = above(lastKey); k >= 0; k = above(k)) {
                const double t = T + double(sounding.size()) * d;
                const int frame = frameOf(t);
                if (frame >= f) return; // the chord goes on in a later call
                const int key = transposed(params, k, h);
                if (noteon(key, s.velocity, frame)) sounding.push_back(std::int8_t(key));
                lastKey = std::int8_t(k);
                lastOn = t;
            }
            if (!sounding.empty()) octaveShift = (octaveShift + 1) % (params.octave.value() + 1);
            state = Sounding;
            gateOffset = lastOn - stepStart;
            continue;
        }
        const int k = chooseKey(params);
        const int key = transposed(params, k, h);
        if (noteon(key, s.velocity, frameOf(T))) sounding.push_back(std::int8_t(key));
        lastKey = std::int8_t(k);
        state = Sounding;
    }
}

void Arpeggiator::handleEvents(DSPContext const& ctx, Params const& params, std::vector<MidiEvent>& input, int frames,
                               bool active, bool hold) {
    events.clear();
    if (!active) {
        if (!sounding.empty()) {
            for (auto key : sounding) noteoff(params, key, 0);
            sounding.clear();
            for (MidiEvent const& e : input) pass(e);
            handOver(input);
        }
        off();
        resetClock();
        return;
    }
    blockStart = now;
    // No usable tempo (or rate) stands the clock still: no note starts.
    const double tempo = Modulation::usable_tempo(ctx);
    beatsPerFrame = ctx.samplerate > 0 ? tempo / (ctx.samplerate * 60) : 0;
    if (!std::isfinite(beatsPerFrame)) beatsPerFrame = 0;
    stepBeats = double(1.f / float(params.rate.cpq()));
    // A step lasts at least one frame, however fast the host says it plays:
    // otherwise a sub-block would start a note for every step that fits in
    // it, millions of them at an absurd tempo.
    if (stepBeats > 0) beatsPerFrame = std::min(beatsPerFrame, stepBeats);
    lastFrame = 0;

    std::size_t i = 0;
    for (; i < input.size() && input[i].time < frames; ++i) {
        MidiEvent const& e = input[i];
        const int msg = e.msg();
        const std::size_t key = std::size_t(e.data1 & 0x7F);
        if (msg == int(Midi::Msg::NoteOff) || (msg == int(Midi::Msg::NoteOn) && e.data2 == 0)) {
            run(params, e.time, hold);
            held.reset(key);
            if (held.none()) {
                noteoff(params, e.time);
                off();
            }
        } else if (msg == int(Midi::Msg::NoteOn)) {
            run(params, e.time, hold);
            held.set(key);
        } else if (msg == int(Midi::Msg::Controller) && (e.data1 == 120 || e.data1 == 123)) {
            noteoff(params, e.time);
            off();
            resetClock();
            pass(e);
        } else {
            pass(e);
        }
    }
    run(params, frames, hold);
    if (state != Idle && stepBeats > 0) position = (now - stepStart) / stepBeats;
    if (now >= stepStart) {
        now -= stepStart;
        stepStart = 0;
    }
    for (; i < input.size(); ++i) pass(input[i]);
    handOver(input);
    if (state == Idle) {
        // Keys pressed while the clock stood still (no tempo, or hold on
        // before any note) are still down: they play once it runs.
        const auto keys = held;
        off();
        held = keys;
        resetClock();
    }
}

} // namespace ZEZuvu::FX
