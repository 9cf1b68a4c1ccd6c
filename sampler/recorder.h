#pragma once
// The sampling recorder: records one of the instance's buses into new
// waves. On the render thread, after every block, it meters the bus,
// decides whether the block belongs to a take (user switch, host transport,
// input threshold, held controller or key, end of its sequence), plays the
// auto-sampling sequence to the host's MIDI output or into the instance, and
// copies the block into a chunk stream. A worker thread per take cuts the
// stream into one wave per note, writes them as temporary WAV files, opens
// them as new waves and delivers them through a future.
//
// The recorder has no lock of its own: it uses the plug-in lock, which the
// instance holds while it renders and notifies it.
#include "foundation/notifications.h"
#include "plugin/dspcontext.h"
#include "plugin/enumnames.h"
#include "plugin/midi.h"
#include "plugin/synth/interpolation.h"
#include "sampler/sampling.h"
#include "sampler/wave.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ZEZuvu {
class AudioPlugin;
}

namespace QX {

class Quillo;

class Sampler : public SamplerPreset {
public:
    using Waves = std::vector<KRLib::Ref<Wave>>;
    using Result = std::future<Waves>;

    // The seven switches; any one set arms the recorder.
    struct State {
        bool listen = false; // run the level meters
        bool thres = false;  // start a take once a channel reaches Threshold
        bool trigg = false;  // record while the host's transport plays
        bool sample = false; // record now
        bool ctrl = false;   // record while the trigger controller is above 63
        bool note = false;   // record while the trigger key is held
        bool test = false;   // play the sequence without recording
        explicit operator bool() const { return listen || thres || trigg || sample || ctrl || note || test; }
        bool operator==(State const&) const = default;
    };

    // The walk position on one axis of the sequence; type "None" is the end.
    class MidiIterator {
    public:
        MidiIterator() = default; // the end marker
        explicit MidiIterator(MidiAxisRange const& range);
        MidiIterator& operator++();
        bool atEnd() const { return type == MidiAxis::Type::None; }

        MidiAxis::Type type = MidiAxis::Type::None;
        std::uint8_t ctrl = 128;
        std::int8_t current = 0;
        std::int8_t high = 127;
        std::int8_t increment = 0;
    };

    // Turns every combination of the axis values into a note on, a note off
    // and an end of release, timed in frames from the start of the run (64
    // bits: an auto-sampling session can run for hours). The render thread
    // and the take's worker walk identical copies.
    class SequenceProcessor {
    public:
        enum Kind : std::uint8_t { NoteOn = 1, NoteOff = 2, EndOfRelease = 3 };
        struct Value {
            MidiAxis::Type type = MidiAxis::Type::None;
            std::uint8_t ctrl = 128;
            std::int8_t value = 0;
        };
        struct Step {
            std::uint8_t kind = NoteOn;
            std::int64_t time = 0;
            std::int8_t key = 0;
            std::int8_t velocity = 84;
            std::array<Value, Sequence::Axes> values{}; // the last axis first
        };

        SequenceProcessor(ZEZuvu::DSPContext const& context, Sequence sequence);
        SequenceProcessor(double samplerate, Sequence sequence);

        // The next step before the limit (any next step without one).
        std::optional<Step> next(std::optional<std::int64_t> limit = std::nullopt);
        bool done() const { return done_; }
        bool pending() const { return pending_.has_value(); }
        Sequence const& sequence() const { return sequence_; }
        int holdFrames() const { return hold_; }
        int releaseFrames() const { return release_; }
        int gapFrames() const { return gap_; }

        // Milliseconds as whole frames, rounded up.
        static int frames(float ms, double samplerate);

    private:
        Sequence sequence_;
        std::array<MidiIterator, Sequence::Axes> iterators_;
        int hold_ = 0, release_ = 0, gap_ = 0;
        std::uint8_t phase_ = NoteOn;
        std::int64_t nextTime_ = 0;
        std::optional<Step> pending_;
        bool done_ = false;
    };

    // One chunk of a take: channel c holds the ChunkFrames floats from c * ChunkFrames.
    struct Buffer {
        std::unique_ptr<float[]> samples;
        int size = 0;
        int position = 0;
    };

    // Hands a take's audio from the render thread to its worker. The
    // written queue is touched only under the plug-in lock; the read queue
    // belongs to the worker.
    class ChunkStream {
    public:
        static constexpr int ChunkFrames = 65536;

        explicit ChunkStream(unsigned char channels);

        // Render thread, plug-in lock held.
        void append(float const* const* channels, int frames);
        // Render thread, plug-in lock held: hands over the final chunk.
        void close();
        // Worker: drops frames; true while the stream has not ended.
        bool skip(std::recursive_mutex& lock, int frames);
        // Worker: passes up to `frames` frames to receive(channel pointers,
        // count) as they arrive; returns the frames that were passed.
        template <class Receive>
        int produce(std::recursive_mutex& lock, int frames, Receive&& receive);

        unsigned char channels() const { return channels_; }
        bool ended() const { return ended_; }

    private:
        void moveWritten(std::recursive_mutex& lock);

        unsigned char channels_;
        std::deque<Buffer> read_;
        std::deque<Buffer> written_;
        Buffer current_;
        std::condition_variable_any condition_;
        bool closed_ = false; // render side
        bool ended_ = false;  // worker side
    };

    class SampledWave : public Wave {
    public:
        using Wave::Wave;
    };

    Sampler(Quillo& plugin, WaveContext& context);
    // Ends the run and waits for every job it started. Call it without the plug-in lock.
    ~Sampler();
    Sampler(Sampler const&) = delete;
    Sampler& operator=(Sampler const&) = delete;

    // Main thread. A change while the host sample rate is 0 raises
    // "Invalid host sample rate: 0" and leaves the switch as it was.
    void listen(bool on) { change(&State::listen, on); }
    void thres(bool on) { change(&State::thres, on); }
    void trigg(bool on) { change(&State::trigg, on); }
    void sample(bool on) { change(&State::sample, on); }
    void ctrl(bool on) { change(&State::ctrl, on); }
    void note(bool on) { change(&State::note, on); }
    void test(bool on) { change(&State::test, on); }
    bool listen() const { return switches_.listen || switches_.thres; }
    bool thres() const { return switches_.thres; }
    bool trigg() const { return switches_.trigg; }
    bool sample() const { return switches_.sample; }
    bool ctrl() const { return switches_.ctrl; }
    bool note() const { return switches_.note; }
    bool test() const { return switches_.test; }
    State const& switches() const { return switches_; }

    // The sample listener: render thread, plug-in lock held.
    void onSamples(ZEZuvu::AudioPlugin& plugin, int frames);
    // One generated MIDI event for the current mode.
    void generate(ZEZuvu::MidiEvent const& e);
    // Ends the current take or test run; render thread (or under the plug-in lock).
    void stop();
    // The newest take's waves, or an empty future; the caller owns it from then on.
    Result result();

    // Whether the listener is registered (armed or running).
    bool registered() const { return bool(listener_); }
    bool recording() const { return recording_; }
    bool testRun() const { return testRun_; }
    int latency() const { return latency_; }
    std::int64_t position() const { return position_; }
    std::int64_t endPosition() const { return endPosition_; }
    float level(int channel) const { return meters_[std::size_t(channel & 1)].level; }
    std::recursive_mutex& lock() const;

    // What the ctrl and note switches watch; written by the editor.
    ZEZuvu::Midi::Channel triggerChannel = 0;
    ZEZuvu::MidiCCNum triggerController{0}; // 128: none
    std::int8_t triggerKey = 0;             // -1: none
    // The channel of every generated event.
    ZEZuvu::Midi::Channel outputChannel = 0;

    Quillo& plugin;
    WaveContext& waveContext;

private:
    struct Job {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void change(bool State::*flag, bool on);
    // With `inRender` false nothing is sent to the host: only the render
    // call may send MIDI out.
    void end(bool inRender);
    void startJob(double rate);
    void reapJobs(bool all);
    // The instance is going: end the run and every job while its lock lives.
    void shutdown();

    KRLib::notification_registration listener_;
    KRLib::notification_registration closing_;
    Result result_;
    // Set with result_, under the plug-in lock: the editor asks at every
    // idle tick of every slot, and takes the lock only when there is a take.
    std::atomic<bool> resultWaiting_{false};
    std::array<ZEZuvu::MaxWindow, 2> meters_{};
    int latency_ = 0;
    std::int64_t position_ = 0;
    std::int64_t endPosition_ = 0;
    std::shared_ptr<ChunkStream> stream_;
    std::shared_ptr<SequenceProcessor> sequence_;
    std::uint8_t takeChannels_ = 0;
    double runRate_ = 0; // the host rate the running take or test run began at
    bool recording_ = false;
    bool testRun_ = false;
    State switches_;
    std::vector<Job> jobs_;
    bool detached_ = false;
};

template <class Receive>
int Sampler::ChunkStream::produce(std::recursive_mutex& lock, int frames, Receive&& receive) {
    int passed = 0;
    while (frames > 0) {
        while (frames > 0 && !read_.empty()) {
            Buffer& front = read_.front();
            const int k = std::min(frames, front.size - front.position);
            if (k > 0 && front.samples) {
                std::array<float const*, 2> ptrs{};
                for (unsigned c = 0; c < channels_ && c < 2; ++c)
                    ptrs[c] = front.samples.get() + std::size_t(c) * ChunkFrames + std::size_t(front.position);
                receive(ptrs.data(), k);
                front.position += k;
                frames -= k;
                passed += k;
            }
            if (front.position >= front.size || !front.samples) read_.pop_front();
        }
        if (frames <= 0 || ended_) break;
        moveWritten(lock);
    }
    return passed;
}

} // namespace QX
