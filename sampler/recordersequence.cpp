/*
 * Unrolls the axes of a sequence into timed steps: note on, note off and end of release for each
 * combination of axis values. The constructor converts the note times to frames and starts one
 * iterator per axis. next() then walks the iterators like an odometer, the last axis turning
 * fastest, and holds back a step that lies beyond the caller's limit.
 */
#include "sampler/recorder.h"

#include <algorithm>
#include <cmath>

namespace QX {

using Type = SamplerPreset::MidiAxis::Type;

Sampler::MidiIterator::MidiIterator(MidiAxisRange const& range) {
    switch (range.type) {
    case Type::Key:
        type = range.type;
        ctrl = range.ctrl.number;
        current = range.Lo;
        high = range.Hi;
        // A step below one would never reach the top key.
        increment = std::int8_t(std::max<int>(1, range.Step));
        break;
    // Step counts levels here, not a distance: 0 to 127 with Step 4 gives the increment ceil(127 /
    // 3) = 43. Velocity starts one increment up, giving 43, 86, 127; a controller starts at Lo,
    // giving 0, 43, 86, 127.
    case Type::Vel:
    case Type::CC: {
        type = range.type;
        ctrl = range.ctrl.number;
        high = range.Hi;
        const float span = float(std::max(0, int(range.Hi) - int(range.Lo)));
        const float parts = float(std::max(1, int(range.Step) - 1));
        increment = std::int8_t(std::max(1, int(std::ceil(span / parts))));
        current = range.type == Type::CC ? range.Lo : std::int8_t(std::min(int(range.Lo) + increment, int(range.Hi)));
        break;
    }
    case Type::None: break;
    }
}

Sampler::MidiIterator& Sampler::MidiIterator::operator++() {
    if (atEnd()) return *this;
    if (current == high) {
        *this = MidiIterator();
        return *this;
    }
    // The clamp makes the walk land on high, which the end test above relies on.
    current = std::int8_t(std::min(int(current) + int(increment), int(high)));
    return *this;
}

int Sampler::SequenceProcessor::frames(float ms, double samplerate) {
    const float seconds = ms / 1000.0f;
    // Rounding to float before the ceil drops the error of the decimal fraction: 100 ms at 44100
    // Hz gives 4410, where the double product lies just above it and would give 4411.
    return int(std::ceil(float(double(seconds) * samplerate)));
}

Sampler::SequenceProcessor::SequenceProcessor(ZEZuvu::DSPContext const& context, Sequence sequence)
    : SequenceProcessor(context.samplerate, std::move(sequence)) {}

Sampler::SequenceProcessor::SequenceProcessor(double samplerate, Sequence sequence)
    : sequence_(std::move(sequence)), hold_(frames(sequence_.Hold, samplerate)),
      release_(frames(sequence_.Release, samplerate)), gap_(frames(sequence_.Gap, samplerate)) {
    for (std::size_t i = 0; i < Sequence::Axes; ++i) iterators_[i] = MidiIterator(sequence_.axes[i]);
}

std::optional<Sampler::SequenceProcessor::Step> Sampler::SequenceProcessor::next(std::optional<std::int64_t> limit) {
    if (pending_) {
        if (limit && pending_->time >= *limit) return std::nullopt;
        return std::exchange(pending_, std::nullopt);
    }
    if (done_) return std::nullopt;
    Step step;
    std::size_t count = 0;
    bool advance = phase_ == EndOfRelease;
    for (std::size_t n = Sequence::Axes; n-- > 0;) {
        MidiIterator& it = iterators_[n];
        if (it.atEnd()) continue;
        step.values[count++] = Value{it.type, it.ctrl, it.current};
        if (it.type == Type::Vel) step.velocity = it.current;
        if (it.type == Type::Key) step.key = std::int8_t(std::max<int>(0, it.current));
        // Axes move only at the end of a release, after their values were copied, so all three
        // steps of a note carry the same values. An axis that runs out passes the move on to the
        // one before it.
        if (advance) {
            ++it;
            if (!it.atEnd()) {
                advance = false;
                for (std::size_t h = n + 1; h < Sequence::Axes; ++h) iterators_[h] = MidiIterator(sequence_.axes[h]);
            }
        }
    }
    if (count == 0) {
        done_ = true;
        return std::nullopt;
    }
    step.kind = phase_;
    step.time = nextTime_;
    switch (phase_) {
    case NoteOn: phase_ = NoteOff; nextTime_ += hold_; break;
    case NoteOff: phase_ = EndOfRelease; nextTime_ += release_; break;
    default: phase_ = NoteOn; nextTime_ += gap_; break;
    }
    // Phase and time have already moved on, so a step at or past the limit must be kept or it
    // would be lost.
    if (limit && step.time >= *limit) {
        pending_ = step;
        return std::nullopt;
    }
    return step;
}

} // namespace QX
