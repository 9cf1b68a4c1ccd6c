#include "sampler/recorder.h"

#include "foundation/log.h"
#include "sampler/quillo.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace QX {

namespace recorder_detail {
// The recorder's own logger; it writes no records of its own.
KRLib::Logger& logger() {
    static KRLib::Logger l{"Sampler"};
    return l;
}
const KRLib::Logger& created = logger();

// Entry `index` of the complete bus list: inputs, outputs, then the effect buses.
ZEZuvu::AudioPlugin::Bus* busAt(ZEZuvu::AudioPlugin& p, int index) {
    using Scope = ZEZuvu::AudioPlugin::BusScope;
    if (index < 0) return nullptr;
    for (Scope s : {Scope::Input, Scope::Output, Scope::Aux}) {
        const int n = p.num_busses(s);
        if (index < n) return &p.busses(s)[std::size_t(index)];
        index -= n;
    }
    return nullptr;
}
} // namespace recorder_detail

// ChunkStream ------------------------------------------------------------

Sampler::ChunkStream::ChunkStream(unsigned char channels) : channels_(channels) {}

void Sampler::ChunkStream::append(float const* const* channels, int frames) {
    int taken = 0;
    while (taken < frames) {
        if (!current_.samples) {
            const std::size_t n = std::size_t(channels_) * ChunkFrames;
            current_.samples = std::make_unique<float[]>(n); // zeroed
            current_.size = 0;
            current_.position = 0;
        }
        const int n = std::min(frames - taken, ChunkFrames - current_.size);
        for (unsigned c = 0; c < channels_; ++c)
            std::memcpy(current_.samples.get() + std::size_t(c) * ChunkFrames + std::size_t(current_.size),
                        channels[c] + taken, std::size_t(n) * sizeof(float));
        current_.size += n;
        taken += n;
        if (current_.size == ChunkFrames) {
            written_.push_back(std::move(current_));
            current_ = Buffer();
            condition_.notify_all();
        }
    }
}

void Sampler::ChunkStream::close() {
    if (closed_) return;
    closed_ = true;
    written_.push_back(std::move(current_));
    current_ = Buffer();
    condition_.notify_all();
}

void Sampler::ChunkStream::moveWritten(std::recursive_mutex& lock) {
    std::unique_lock hold(lock);
    condition_.wait(hold, [this] { return !written_.empty(); });
    while (!written_.empty() && !ended_) {
        Buffer b = std::move(written_.front());
        written_.pop_front();
        if (b.size < ChunkFrames) ended_ = true;
        if (b.samples && b.size > 0) read_.push_back(std::move(b));
    }
}

bool Sampler::ChunkStream::skip(std::recursive_mutex& lock, int frames) {
    produce(lock, frames, [](float const* const*, int) {});
    return !(ended_ && read_.empty());
}

// Sampler ------------------------------------------------------------------

Sampler::Sampler(Quillo& p, WaveContext& context) : plugin(p), waveContext(context) {
    closing_ = plugin.closing.add([this] { shutdown(); });
}

Sampler::~Sampler() {
    if (!detached_) shutdown();
    closing_.release();
    // A future nobody collected: its waves go, and so does any error it carries.
    if (result_.valid()) {
        try {
            result_.get();
        } catch (...) {
        }
    }
}

std::recursive_mutex& Sampler::lock() const { return plugin.processLock; }

void Sampler::shutdown() {
    if (detached_) return;
    {
        std::lock_guard hold(plugin.processLock);
        end(false);
        switches_ = State();
        listener_.release();
    }
    // Every job ends now that its stream is closed; the waves it finished
    // stay in the result.
    reapJobs(true);
    detached_ = true;
}

void Sampler::change(bool State::*flag, bool on) {
    if (detached_) throw std::runtime_error("The instance is closed");
    std::lock_guard hold(plugin.processLock);
    if (switches_.*flag == on) return;
    const State before = switches_;
    const int rate = int(plugin.context().samplerate);
    if (rate == 0) throw std::runtime_error("Invalid host sample rate: " + std::to_string(rate));
    switches_.*flag = on;
    if (switches_ && !before)
        listener_ = plugin.addSampleListener([this](ZEZuvu::AudioPlugin& p, int frames) { onSamples(p, frames); });
}

Sampler::Result Sampler::result() {
    if (detached_) return std::move(result_);
    if (!resultWaiting_.load(std::memory_order_acquire)) return {};
    std::lock_guard hold(plugin.processLock);
    resultWaiting_.store(false, std::memory_order_relaxed);
    return std::move(result_);
}

void Sampler::generate(ZEZuvu::MidiEvent const& e) {
    switch (mode) {
    case Mode::Resample: plugin.processMidiEvents(&e, 1); break;
    case Mode::MidiGen: plugin.sendMidiEvents(&e, 1); break;
    case Mode::Record: break;
    }
}

void Sampler::stop() { end(true); }

void Sampler::end(bool inRender) {
    switches_.sample = false;
    recording_ = false;
    testRun_ = false;
    endPosition_ = 0;
    if (sequence_) {
        const ZEZuvu::MidiEvent allOff(ZEZuvu::Midi::Data(ZEZuvu::Midi::Msg::Controller, outputChannel, 123, 0), 0);
        // Outside the render call the host's MIDI output is closed to us;
        // the instance's own queue is not.
        if (inRender || mode == Mode::Resample) generate(allOff);
        // The outside instrument still holds the note; the next render
        // tells it, whether or not this recorder lives then.
        else if (mode == Mode::MidiGen)
            plugin.allNotesOffOut(outputChannel);
        sequence_.reset();
    }
    position_ = 0;
    if (stream_) {
        stream_->close();
        stream_.reset();
    }
    for (auto& m : meters_) m.reset();
    if (!switches_) listener_.release();
}

void Sampler::onSamples(ZEZuvu::AudioPlugin& p, int frames) {
    using ZEZuvu::Midi::Data;
    using ZEZuvu::Midi::Msg;
    auto* bus = recorder_detail::busAt(p, Bus);
    if (!bus || frames <= 0) return;
    const int channels = std::min(int(NumChannels), std::min(bus->pins(), 2));
    if (channels <= 0) return;
    float** buffers = bus->buffers();
    auto const& ctx = p.context();
    // A wave has one rate and the sequence is timed in frames of one: a
    // run ends where the host's rate changes (a trigger that still holds
    // starts the next one at the new rate below).
    const bool rateChanged = (stream_ || sequence_) && ctx.samplerate != runRate_;
    if (rateChanged) stop();

    const bool wasRecording = recording_;
    recording_ = switches_.sample || (switches_.trigg && ctx.playing);
    const bool testing = switches_.test && !wasRecording;
    const bool metering = switches_.listen || switches_.thres || testing || recording_;
    if (metering)
        for (int c = 0; c < channels; ++c) meters_[std::size_t(c)].process(ctx, buffers[c], frames);
    if (!recording_ && switches_.thres) {
        for (int c = 0; c < channels; ++c)
            if (Threshold <= meters_[std::size_t(c)].level) {
                recording_ = true;
                switches_.sample = true;
                switches_.thres = false;
            }
    }
    if (switches_.ctrl && triggerController.number != 128)
        recording_ = plugin.channel(triggerChannel).controllers[triggerController.number & 0x7F] > 63;
    if (switches_.note && triggerKey != -1)
        recording_ = plugin.channel(triggerChannel).notes[std::size_t(triggerKey & 0x7F)].velocity != 0;
    if (endPosition_ != 0 && endPosition_ <= position_) recording_ = false;
    // The sampling panel shows the levels and the run switches.
    if (metering || recording_ != wasRecording || rateChanged) plugin.renderedChange();
    if (!testing && !recording_) {
        if (wasRecording || testRun_) stop();
        return;
    }
    testRun_ = testing && !recording_;
    takeChannels_ = std::uint8_t(channels);

    if (!stream_ && !sequence_) runRate_ = ctx.samplerate;
    if (mode != Mode::Record && !sequence_) {
        sequence_ = std::make_shared<SequenceProcessor>(ctx, sequence);
        // The block size and the mode of this run place the notes in the take.
        latency_ = (mode == Mode::MidiGen ? 2 : 1) * ctx.blocksize;
    }
    if (!stream_ && !testRun_) {
        endPosition_ = 0;
        stream_ = std::make_shared<ChunkStream>(takeChannels_);
        startJob(ctx.samplerate);
    }
    if (sequence_) {
        while (auto step = sequence_->next(position_ + frames)) {
            const int offset = int(step->time - position_); // within this block
            if (step->kind == SequenceProcessor::NoteOff) {
                generate(ZEZuvu::MidiEvent(Data(Msg::NoteOff, outputChannel, step->key, 0), offset));
            } else if (step->kind == SequenceProcessor::NoteOn) {
                // A controller axis without a controller (128) only names the
                // waves: masked to 7 bits it would send bank select.
                for (auto const& v : step->values)
                    if (v.type == MidiAxis::Type::CC && v.ctrl < 128)
                        generate(ZEZuvu::MidiEvent(Data(Msg::Controller, outputChannel, v.ctrl, v.value), offset));
                const float velocity = std::ceil(float(step->velocity) * 3.0f * 0.25f);
                generate(ZEZuvu::MidiEvent(
                    Data(Msg::NoteOn, outputChannel, step->key, ZEZuvu::Midi::clamp_value(int(velocity))), offset));
            }
        }
        if (sequence_->done() && !sequence_->pending() && endPosition_ == 0)
            endPosition_ = position_ + frames + latency_;
    }
    if (stream_) {
        // A bus that lost channels during the take repeats its first one.
        std::array<float const*, 2> take{buffers[0], channels > 1 ? buffers[1] : buffers[0]};
        stream_->append(take.data(), frames);
    }
    position_ += frames;
}

} // namespace QX
