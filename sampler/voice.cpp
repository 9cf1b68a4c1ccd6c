#include "sampler/voice.h"

#include "sampler/model.h"
#include "sampler/plugin.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace QX {

using ZEZuvu::Synth::NoLoop;
using Async = KRLib::Async::Future<>;

namespace voice_detail {

constexpr float PitchWeight = 0.14285715f; // 1/7
constexpr float PitchKeep = 0.85714287f;   // 6/7

Async ready() { return Async(std::in_place); }

float clampPan(float p) noexcept { return std::clamp(p, -1.0f, 1.0f); }

bool isMuted(Soloable const& s) noexcept { return s.muted != Soloable::Muted::False; }

// A transposed key added in a signed byte: anything outside 0..127 counts
// as 0, so a key pushed past the top never wraps into the bass.
std::int8_t transposed(int key, int transpose) noexcept {
    const int k = key + transpose;
    return std::int8_t(k < 0 || k > 127 ? 0 : k);
}

int firstQuality(std::initializer_list<int> chain) noexcept {
    for (int q : chain)
        if (q != 0) return q;
    return int(Quality::Draft);
}

// The share of a fade from a bound to its fade edge that a key or velocity
// has reached; differences are signed bytes and count as 0 when negative.
float fadeFactor(int reached, int width) noexcept {
    const int num = std::max(0, int(std::int8_t(reached)));
    const int den = std::max(0, int(std::int8_t(width)));
    return den == 0 ? 1.0f : float(num) / float(den);
}

} // namespace voice_detail

using namespace voice_detail;

Voice::Voice(unsigned long index) : index_(index) {
    aeg_.stage = ZEZuvu::Modulation::Env::AmpEnvelope::Finished;
}

Voice::Voice(Voice&& o) noexcept : index_(o.index_) {
    aeg_.stage = ZEZuvu::Modulation::Env::AmpEnvelope::Finished;
    scratch_ = std::move(o.scratch_);
    scratchFrames_ = o.scratchFrames_;
}

Voice::~Voice() = default;

void Voice::reset(Plugin const& plugin) {
    const int frames = std::max(plugin.context().blocksize, 0);
    if (frames == scratchFrames_ && !scratch_.empty()) return;
    scratch_.assign(std::size_t(frames) * 6, 0.0f);
    scratchFrames_ = frames;
}

void Voice::kill() noexcept {
    aeg_.stage = ZEZuvu::Modulation::Env::AmpEnvelope::Finished;
    aeg_.output = 0;
    aeg_.delta = 0;
    aeg_.progress = 0;
    aeg_.increment = 0;
    aeg_.amplitude = 1;
    delay_ = 0;
    state_.clear();
    oscillator_.emplace<std::monostate>();
    wave_ = nullptr;
}

int Voice::position() const {
    if (!wave_ || aeg_.stage <= 0 || oscillator_.index() == 0) return -1;
    return std::visit(
        [&](auto const& osc) -> int {
            if constexpr (std::is_same_v<std::decay_t<decltype(osc)>, std::monostate>)
                return -1;
            else
                return int(osc.position(state_));
        },
        oscillator_);
}

bool Voice::noteon(Plugin& plugin, ProgramSlot const* slot, Group const* group, Region const* region,
                   ZEZuvu::Midi::Note note, signed char detune, std::uint64_t serial, bool test, bool immediate) {
    if (!slot || !group || !region) return false;
    if (test) return true; // trigger conditions are decided by note routing
    if (aeg_.stage < 1 || delay_ > 0) kill();

    const bool sounding = aeg_.stage >= 1 && aeg_.stage <= 3;
    const bool poly = group->polyMode == GroupParams::PolyMode::Poly;
    const bool retrigger = !(sounding && !poly && group->chokeGroup == 0);
    if (!retrigger && !(flags_ & NoteOffReceived)) {
        const int playingKey = current_.key;
        if (group->notePrio == GroupParams::NotePrio::Lowest && note.key >= playingKey) return false;
        if (group->notePrio == GroupParams::NotePrio::Highest && note.key <= playingKey) return false;
    }

    const bool defer = aeg_.stage >= 1 && !immediate;
    Playing& record = defer ? pending_ : current_;
    record = Playing{};
    record.slot = slot;
    record.program = slot->program.get();
    record.group = group;
    record.region = region;
    record.channel = std::uint8_t(slot->channel);
    record.key = std::int8_t(std::max<int>(note.key, 0));
    record.velocity = std::int8_t(std::max<int>(note.velocity, 0));
    record.detune = detune;
    if (!immediate) serial_ = serial;
    if (defer) {
        pendingEngaged_ = true;
        // Always the full fade, whatever the rate: a zero fade clicks.
        fade_ = std::max(1, int(plugin.context().ratioFromRate * RetriggerFrames));
        flags_ |= PendingNote;
        return false;
    }

    SoundParams const& sound = group->soundParams ? *group->soundParams : *SoundParams::none();
    const std::int8_t key = transposed(std::max<int>(note.key, 0), slot->transpose);
    const std::int8_t vel = std::int8_t(std::max<int>(note.velocity, 0));
    return start(plugin, sound, *group, *region, retrigger, key, vel);
}

bool Voice::start(Plugin& plugin, SoundParams const& sound, Group const& group, Region const& region,
                  bool retrigger, std::int8_t key, std::int8_t vel) {
    auto const& ctx = plugin.context();
    ProgramSlot const& slot = *current_.slot;
    Wave const* previous = wave_;
    aeg_.load(ctx, sound.aeg);
    for (auto& lane : lanes_) lane.fill(0.0f);
    if (retrigger) aeg_.trigger(true);

    // The velocity curve: the sound's, the slot's, the instance's.
    auto const* curve = sound.velocityCurve ? sound.velocityCurve.get()
                        : slot.velocityCurve ? slot.velocityCurve.get()
                        : plugin.velocityCurve ? plugin.velocityCurve.get()
                                               : ZEZuvu::Modulation::Curve::VelMapping::linear();
    const float sens = group.soundParams ? sound.velocity : 1.0f;
    const float v = curve->velocity(std::clamp<int>(vel, 0, 127));
    velocityFactor_ = sens >= 0 ? 1 - sens * (1 - v) : 1 + sens * v;
    level_ = region.attenuation;
    current_.pan = clampPan(region.pan);

    Mapping const* chosen = &region;
    if (region.type() == Mapping::MatrixType) {
        chosen = matrixCell(plugin, group, *region.matrix());
        if (!chosen) {
            kill();
            return false;
        }
        current_.pan = clampPan(chosen->pan + current_.pan);
        level_ *= chosen->attenuation;
    }
    Mapping const& m = *chosen;
    Wave const& wave = *m.wave();
    wave_ = &wave;
    loop_ = m.loop();
    releaseLoop_ = m.release();
    RangedWaveBuffer const* buffer = m.buffer().get();
    auto const& info = wave.info();
    if (!wave.active() || info.start >= info.end || !buffer) {
        kill();
        return false;
    }
    const bool oneShot = group.playMode == GroupParams::PlayMode::Oneshot;
    const bool releaseMode = group.playMode == GroupParams::PlayMode::Release;
    if (!m.slice() && (oneShot || releaseMode || loop_ >= info.loops.size())) loop_ = NoLoop;

    // Pitch in octaves, relative to the sample's recorded pitch.
    const float s = m.hasPitch() ? float(group.scale) : 0.0f;
    const float root = float(std::max(m.root(), -1));
    const float df = float(std::clamp(std::clamp(m.fine(), -50, 50) - int(info.fine), -50, 50));
    const float T = float(m.shift) / 12 + float(m.tune) / 1200 + float(group.coarse) / 12 +
                    float(group.fine) / 1200 - (root * s - df) / 1200;
    const float target = float(key) * s / 1200 + T + float(slot.detune) / 1200 + float(current_.detune) / 1200;
    const float G = std::clamp(sound.glide, 0.0f, SoundParams::MaxTime);
    float from = target;
    if (G > 0 && !retrigger) {
        from = glide_;
    } else if (G > 0) {
        auto const& ch = plugin.channel(slot.channel);
        int p = -1;
        if (sound.glideMode == GlideMode::All)
            p = ch.lastNoteOn(0, 127, current_.key);
        else if (group.notePrio == GroupParams::NotePrio::Highest)
            p = ch.highestActiveNote(ZEZuvu::Midi::Bounds{current_.key, 0, 127, 127});
        else if (group.notePrio == GroupParams::NotePrio::Lowest)
            p = ch.lowestActiveNote(ZEZuvu::Midi::Bounds{current_.key, 0, 127, 127});
        else
            p = ch.lastActiveNote(current_.key);
        if (p >= 0) from = float(transposed(p, slot.transpose)) * s / 1200 + T + float(slot.detune) / 1200;
    }
    if (G > 0) {
        const float t = float(std::uint64_t(G * 1000)) * 1e-6f;
        glideCoef_ = float(std::exp(-2 * M_PI / (double(t) * ctx.samplerate)));
    } else {
        glideCoef_ = 0;
    }
    glide_ = from;
    glideTarget_ = target;

    const bool muted = isMuted(slot);
    volume_.current = volume_.target = muted ? 0.0f : group.volume * sound.volume;
    soundPan_.current = soundPan_.target = clampPan(sound.pan + group.pan + current_.pan);
    slotVolume_.current = slotVolume_.target = muted ? 0.0f : slot.volume;
    slotPan_.current = slotPan_.target = slot.pan;

    Program const& program = *current_.program;
    const int quality = firstQuality({plugin.qualityOverride.value(), int(group.quality), int(program.quality),
                                      int(slot.quality), int(plugin.bank().quality), plugin.quality.value()});
    const float startMs = std::clamp(sound.start, 0.0f, SoundParams::MaxTime);
    if (retrigger) state_.clear();

    flags_ &= std::uint16_t(~(FromDisk | SliceArmed | PendingNote | PanModulated));
    if (m.dfd()) flags_ |= FromDisk;
    reverse_ = m.reverse();
    ZEZuvu::Wave::Range range(info.start, info.end);
    if (flags_ & FromDisk) {
        if (!reverse_)
            range.start = buffer->range().start;
        else
            range.end = buffer->range().end;
    } else if (m.slice()) {
        auto const& slice = info.loop(loop_);
        range = ZEZuvu::Wave::Range(slice.start, slice.end);
        flags_ |= SliceArmed;
    }

    ampState_ = retrigger ? aeg_.output : 0.0f;
    if (retrigger || previous != wave_ || oscillator_.index() == 0) {
        state_.clear();
        oscillator_.emplace<std::monostate>();
        ZEZuvu::Synth::Oscillator::Trigger trigger{{key, vel}, std::uint8_t(quality), reverse_, startMs};
        if (flags_ & FromDisk) {
            auto& osc = oscillator_.emplace<ZEZuvu::Synth::SingleWaveStreamOscillator>(
                plugin.streamer(), wave, info, range, buffer->data(), loop_);
            osc.init(ctx, state_, trigger, nullptr);
        } else {
            auto& osc = oscillator_.emplace<ZEZuvu::Synth::SingleWaveRamSampleOscillator>(info, buffer->data(), range,
                                                                                         loop_);
            osc.init(ctx, state_, trigger, nullptr);
        }
    }
    if (!state_.active()) {
        kill();
        return false;
    }

    const float d = sound.delay;
    if (d < 0) {
        delay_ = 0;
    } else {
        const float a = std::min(d, SoundParams::MaxTime) / 1000 * 44100;
        delay_ = int(float(double(a) * ctx.ratioFromRate));
    }

    // Key and velocity fades.
    auto const& b = region.bounds;
    auto const& f = region.fade;
    if (key < f.lowKey) level_ *= fadeFactor(key - b.lowKey, f.lowKey - b.lowKey);
    if (key > f.highKey) level_ *= fadeFactor(b.highKey - key, b.highKey - f.highKey);
    if (vel < f.lowVel) level_ *= fadeFactor(vel - b.lowVel, f.lowVel - b.lowVel);
    if (vel > f.highVel) level_ *= fadeFactor(b.highVel - vel, b.highVel - f.highVel);
    flags_ &= std::uint16_t(~NoteOffReceived);
    aeg_.oneShot = oneShot ? ZEZuvu::Modulation::Env::NoSustainNoRelease : ZEZuvu::Modulation::Env::Normal;
    return false;
}

// The cell of a wave matrix that this note plays. Axes driven by a
// modulation source take its first column or row until voices bind their
// sources; counting axes walk their round-robin counter.
Mapping const* Voice::matrixCell(Plugin& plugin, Group const& group, WaveMatrix const& matrix) {
    if (!matrix.active() || matrix.columns() <= 0 || matrix.rows() <= 0) return nullptr;
    auto& mx = const_cast<WaveMatrix&>(matrix);
    mx.nextNote();
    auto pick = [&](WaveMatrix::Axis const& axis, int count) {
        if (!axis.counts()) return 0;
        std::uint8_t c = mx.sequenceCounter;
        switch (axis.roundRobinSource) {
        case RRSource::MIDI:
            c = plugin.channel(current_.slot->channel).notes[std::size_t(current_.key & 0x7F)].tag;
            break;
        case RRSource::Program: c = current_.program->sequenceCounter; break;
        case RRSource::Group: c = group.sequenceCounter; break;
        default: break;
        }
        return WaveMatrix::roundRobin(c, count);
    };
    return &matrix.cell(pick(matrix.xaxis, matrix.columns()), pick(matrix.yaxis, matrix.rows()));
}

Async Voice::process(Plugin& plugin, int offset, int frames) {
    if (frames <= 0 || aeg_.stage < 1) return ready();
    if (delay_ > 0) {
        const int n = std::min(delay_, frames);
        delay_ -= n;
        return process(plugin, offset + n, frames - n);
    }
    if ((flags_ & PendingNote) && fade_ > 0) {
        flags_ &= std::uint16_t(~PendingNote);
        const int n = std::min(frames, fade_);
        return pass(plugin, offset, n).then([this, &plugin, offset, frames]() -> Async {
            if (fade_ > 0) {
                flags_ |= PendingNote;
                return ready();
            }
            pendingEngaged_ = false;
            const Playing next = pending_;
            noteon(plugin, next.slot, next.group, next.region, {next.key, next.velocity}, next.detune, serial_, false,
                   true);
            return process(plugin, offset, frames);
        });
    }
    if (frames > MaxPass)
        return pass(plugin, offset, MaxPass).then([this, &plugin, offset, frames]() {
            return process(plugin, offset + MaxPass, frames - MaxPass);
        });
    return pass(plugin, offset, frames);
}

Async Voice::pass(Plugin& plugin, int offset, int frames) {
    if (frames > scratchFrames_) throw std::out_of_range("buffer");
    Group const& group = *current_.group;
    SoundParams const& sound = group.soundParams ? *group.soundParams : *SoundParams::none();
    auto const& ctx = plugin.context();
    if (group.soundParams) aeg_.load(ctx, sound.aeg);
    const float panBase = clampPan(sound.pan + group.pan + current_.pan);
    auto const& ch = plugin.channel(current_.slot->channel);
    if ((flags_ & NoteOffReceived) && ch.controllers[64] < 64) noteoff(plugin);

    int length = frames;
    const float gain = level_ * velocityFactor_;
    for (int pos = 0, j = 0; pos < length; pos += SubBlock, ++j) {
        const int n = std::min(SubBlock, length - pos);
        const float env = aeg_.tick(n);
        lanes_[4][std::size_t(j)] = gain * env;
        if (aeg_.stage < 1) {
            length = pos + n;
            break;
        }
    }

    // Only the pitch lane reaches the oscillator, so the loop channels stay
    // unwritten.
    float* pitch = channel(2);
    if (glideCoef_ == 0.0f) {
        glide_ = glideTarget_;
        std::fill(pitch, pitch + length, glide_);
    } else {
        for (int i = 0; i < length; ++i) {
            glide_ = glideCoef_ * glide_ + (1 - glideCoef_) * glideTarget_;
            pitch[i] = glide_;
        }
    }

    if (oscillator_.index() == 0) return output(plugin, sound, group, offset, panBase, length, 0, 0);
    float* const out[2] = {channel(0), channel(1)};
    float const* const mods[4] = {channel(2), channel(3), channel(4), channel(5)};
    // Two audio channels at most: more would run into the pitch scratch.
    const auto wanted = std::uint8_t(std::min<int>(wave_->info().channels, 2));
    auto rendered = std::visit(
        [&](auto& osc) -> KRLib::Async::Future<int, unsigned char> {
            if constexpr (std::is_same_v<std::decay_t<decltype(osc)>, std::monostate>)
                return KRLib::Async::Future<int, unsigned char>(std::in_place, 0, 0);
            else
                return osc.asyncRender(ctx, out, 0, length, wanted, state_, mods,
                                       ZEZuvu::Synth::Oscillator::Modulation::Pitch, 0);
        },
        oscillator_);
    return rendered.then([this, &plugin, &sound, &group, offset, panBase, length](int n, unsigned char c) {
        return output(plugin, sound, group, offset, panBase, length, n, c);
    });
}

void Voice::sendTo(Plugin& plugin, int bus, Gain& gain, float level, int offset, int frames, unsigned char channels,
                   bool fromLane, int lane) {
    if (bus < 0 || bus >= plugin.destinations()) return;
    auto& dest = plugin.destination(bus);
    plugin.touchDestination(bus);
    float* const in[2] = {channel(0), channel(1)};
    const auto pins = std::uint8_t(dest.pins());
    float* const* y = dest.buffers();
    using ZEZuvu::Mix::AddOp;
    if (!fromLane) {
        gain.target = level;
        ZEZuvu::Mix::apply(ZEZuvu::Mix::Op<AddOp>{}, in, 0, channels, y, std::uint64_t(offset), pins,
                           std::uint64_t(frames), gain);
        return;
    }
    for (int pos = 0, j = 0; pos < frames; pos += SubBlock, ++j) {
        const int n = std::min(SubBlock, frames - pos);
        gain.target = lanes_[std::size_t(lane)][std::size_t(j)] + level;
        float* const at[2] = {in[0] + pos, in[1] + pos};
        ZEZuvu::Mix::apply(ZEZuvu::Mix::Op<AddOp>{}, at, 0, channels, y, std::uint64_t(offset + pos), pins,
                           std::uint64_t(n), gain);
    }
}

Async Voice::output(Plugin& plugin, SoundParams const& sound, Group const& group, int offset, float panBase,
                    int length, int delivered, unsigned char channels) {
    using namespace ZEZuvu::Mix;
    const int n = std::clamp(delivered, 0, length);
    unsigned char c = std::min<unsigned char>(channels, 2);
    ProgramSlot& slot = const_cast<ProgramSlot&>(*current_.slot);
    float* const ch[2] = {channel(0), channel(1)};

    int bus = group.output >= 0 ? group.output : slot.output >= 0 ? slot.output : 0;
    const bool valid = bus >= 0 && bus < plugin.destinations();
    if (valid) plugin.touchDestination(bus);
    const int e = valid ? plugin.destination(bus).pins() : 0;
    const float g = isMuted(slot) ? 0.0f : 1.0f;

    const bool sends = std::any_of(sound.sends.begin(), sound.sends.end(), [](Send const& x) { return x.dest >= 0; }) ||
                       std::any_of(slot.sends.begin(), slot.sends.end(), [](Send const& x) { return x.dest >= 0; });
    const float h = group.volume * sound.volume * g;
    if (n > 0 && c > 0 && !sends && fade_ == 0 && (g != 1.0f || panBase == 0.0f)) {
        // Nothing taps the signal between the stages: amplitude, volume and
        // slot volume in one pass.
        volume_.target = h;
        slotVolume_.target = slot.volume * g;
        for (int pos = 0, j = 0; pos < n; pos += SubBlock, ++j) {
            const int end = std::min(n, pos + SubBlock);
            const float amp = lanes_[4][std::size_t(j)] * PitchWeight;
            volume_.target = lanes_[17][std::size_t(j)] + h;
            for (int i = pos; i < end; ++i) {
                ampState_ = ampState_ * PitchKeep + amp;
                const float gi = ampState_ * volume_.step() * slotVolume_.step();
                ch[0][i] *= gi;
                if (c > 1) ch[1][i] *= gi;
            }
        }
        if (g == 1.0f && e > 1) {
            slotPan_.target = slot.pan;
            apply(Op<PanOp>{}, ch, 0, c, ch, 0, std::uint8_t(e), std::uint64_t(n), slotPan_);
            c = std::uint8_t(std::min(e, 2));
        }
        for (unsigned k = 0; k < c; ++k) slot.meters[k].add(plugin.context(), ch[k], n);
        if (valid)
            apply(Op<AddOp>{}, ch, 0, c, plugin.destination(bus).buffers(), std::uint64_t(offset), std::uint8_t(e),
                  std::uint64_t(n), 1.0f);
    } else if (n > 0 && c > 0) {
        for (int pos = 0, j = 0; pos < n; pos += SubBlock, ++j) {
            const float amp = lanes_[4][std::size_t(j)] * PitchWeight;
            for (int i = pos; i < std::min(n, pos + SubBlock); ++i) {
                ampState_ = ampState_ * PitchKeep + amp;
                for (unsigned k = 0; k < c; ++k) ch[k][i] *= ampState_;
            }
        }
        for (std::size_t k = 0; k < 3; ++k)
            if (sound.sends[k].preFader && sound.sends[k].dest >= 0)
                sendTo(plugin, sound.sends[k].dest, soundSends_[k], sound.sends[k].level * g, offset, n, c, true,
                       13 + int(k));
        for (std::size_t k = 0; k < 3; ++k)
            if (slot.sends[k].preFader && slot.sends[k].dest >= 0)
                sendTo(plugin, slot.sends[k].dest, slotSends_[k], slot.sends[k].level * g, offset, n, c, false, 0);

        volume_.target = h;
        if (fade_ != 0) {
            const int N = std::max(1, int(RetriggerFrames * plugin.context().ratioFromRate));
            const float step = h / float(N);
            for (int i = 0; i < n; ++i) {
                const float fg = step * float(std::max(fade_ - i, 0));
                for (unsigned k = 0; k < c; ++k) ch[k][i] *= fg;
            }
            fade_ -= n;
        } else {
            for (int i = 0; i < n; ++i) {
                volume_.target = lanes_[17][std::size_t(i / SubBlock)] + h;
                const float v = volume_.step();
                for (unsigned k = 0; k < c; ++k) ch[k][i] *= v;
            }
        }
        if (g == 1.0f && panBase != 0.0f) {
            soundPan_.target = panBase;
            apply(Op<PanOp>{}, ch, 0, c, ch, 0, 2, std::uint64_t(n), soundPan_);
            c = 2;
        }

        for (std::size_t k = 0; k < 3; ++k)
            if (!sound.sends[k].preFader && sound.sends[k].dest >= 0)
                sendTo(plugin, sound.sends[k].dest, soundSends_[k], sound.sends[k].level * g, offset, n, c, true,
                       13 + int(k));
        slotVolume_.target = slot.volume * g;
        apply(Op<CopyOp>{}, ch, 0, c, ch, 0, c, std::uint64_t(n), slotVolume_);
        if (g == 1.0f && e > 1) {
            slotPan_.target = slot.pan;
            apply(Op<PanOp>{}, ch, 0, c, ch, 0, std::uint8_t(e), std::uint64_t(n), slotPan_);
            c = std::uint8_t(std::min(e, 2));
        }
        for (std::size_t k = 0; k < 3; ++k)
            if (!slot.sends[k].preFader && slot.sends[k].dest >= 0)
                sendTo(plugin, slot.sends[k].dest, slotSends_[k], slot.sends[k].level * g, offset, n, c, false, 0);

        for (unsigned k = 0; k < c; ++k) slot.meters[k].add(plugin.context(), ch[k], n);
        if (valid)
            apply(Op<AddOp>{}, ch, 0, c, plugin.destination(bus).buffers(), std::uint64_t(offset), std::uint8_t(e),
                  std::uint64_t(n), 1.0f);
    }
    if (aeg_.stage < 1 || fade_ < n) fade_ = 0;

    if (n < length) {
        const bool ram = std::holds_alternative<ZEZuvu::Synth::SingleWaveRamSampleOscillator>(oscillator_);
        if ((flags_ & SliceArmed) && state_.ended && ram) {
            flags_ &= std::uint16_t(~SliceArmed);
            fade_ = std::max(1, int(RetriggerFrames * plugin.context().ratioFromRate));
            state_.ended = false;
            return process(plugin, offset + n, length - n);
        }
        kill();
    } else if (aeg_.stage <= 0) {
        kill();
    }
    return ready();
}

void Voice::noteoff(Plugin& plugin) {
    if (std::uint32_t(aeg_.stage) > 3 || aeg_.stage == 0) return;
    Group const& group = *current_.group;
    ProgramSlot const& slot = *current_.slot;
    auto const& ch = plugin.channel(slot.channel);
    if (group.polyMode != GroupParams::PolyMode::Poly) {
        using Prio = GroupParams::NotePrio;
        auto first = [&]() {
            switch (group.notePrio) {
            case Prio::Lowest: return ch.lowestActiveNote();
            case Prio::Highest: return ch.highestActiveNote();
            default: return ch.lastActiveNote(-1);
            }
        };
        for (int c = first(); c >= 0;) {
            const int v = ch.notes[std::size_t(c)].velocity;
            const int k = transposed(c, slot.transpose);
            for (auto const& region : group.regions) {
                if (!region->contains(k, v) || region->mute) continue;
                return void(noteon(plugin, &slot, &group, region.get(), {std::int8_t(c), std::int8_t(v)}, 0, serial_));
            }
            switch (group.notePrio) {
            case Prio::Lowest:
                c = c >= 127 ? -1 : ch.lowestActiveNote(ZEZuvu::Midi::Bounds{std::int8_t(c + 1), 0, 127, 127});
                break;
            case Prio::Highest:
                c = c <= 0 ? -1 : ch.highestActiveNote(ZEZuvu::Midi::Bounds{0, 0, std::int8_t(c - 1), 127});
                break;
            default: c = ch.lastActiveNote(c); break;
            }
        }
    }
    flags_ |= NoteOffReceived;
    if (ch.controllers[64] >= 64) return;
    aeg_.release();
    loop_ = current_.region->release();
    std::visit(
        [&](auto& osc) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(osc)>, std::monostate>) osc.update(state_, loop_);
        },
        oscillator_);
}

} // namespace QX
