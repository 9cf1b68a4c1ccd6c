#include "host/audioout.h"

#include <RtAudio.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace qxhost {

namespace {

std::int64_t steadyNanos() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ALSA's library writes lines of its own for every card it looks for and
// does not find, on every machine without one; RtAudio says what failed.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void quietenAlsa() {
    static const bool once = (snd_lib_error_set_handler(&quietAlsa), true);
    (void)once;
}

double preferredRate(RtAudio::DeviceInfo const& info) {
    if (info.preferredSampleRate) return info.preferredSampleRate;
    for (unsigned r : {48000u, 44100u})
        if (std::find(info.sampleRates.begin(), info.sampleRates.end(), r) != info.sampleRates.end()) return r;
    return info.sampleRates.empty() ? 44100 : info.sampleRates.back();
}

// The devices of an interface that play out, with their numbers; one that
// cannot be asked about its channels is passed over.
std::vector<std::pair<unsigned, RtAudio::DeviceInfo>> outputDevices(RtAudio& dac) {
    std::vector<std::pair<unsigned, RtAudio::DeviceInfo>> out;
    const unsigned count = dac.getDeviceCount();
    for (unsigned i = 0; i < count; ++i) {
        RtAudio::DeviceInfo info;
        try {
            info = dac.getDeviceInfo(i);
        } catch (std::exception const&) {
            continue;
        }
        if (info.probed && info.outputChannels > 0) out.emplace_back(i, std::move(info));
    }
    return out;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The clock wakes for as many blocks as play in about this time, as a card
// whose buffer holds them asks for them together: every wake of a thread
// costs the machine more than rendering an idle block, so an idle instance
// on the clock wakes ten times a second rather than once a block. Nothing
// is heard on the clock: a key from a port plays into a take at the time
// it came, a tenth of a second late at most.
constexpr double clockWake = 0.1; // seconds

class ClockOut final : public AudioOut {
public:
    ClockOut(double rate, std::uint32_t block) {
        rate_ = rate;
        block_ = block;
        name_ = "the clock";
        clock_ = true;
        const auto blocks = block ? std::uint32_t(clockWake * rate / double(block)) : 0;
        burst_ = std::max<std::uint32_t>(1, blocks);
    }
    ~ClockOut() override { stop(); }

    void start(BlockSource& source) override {
        thread_ = std::thread([this, &source] {
            const auto start = std::chrono::steady_clock::now();
            const std::uint32_t frames = block_ * burst_;
            for (std::uint64_t position = 0; !stop_.load(std::memory_order_relaxed);) {
                const bool more = source.fill(nullptr, 0, frames, steadyNanos());
                position += frames;
                // The blocks' frames play out by then: they must be made before.
                const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(double(position) / rate_));
                if (std::chrono::steady_clock::now() > due) underruns_.fetch_add(burst_, std::memory_order_relaxed);
                // The last block too plays out before the render is over,
                // as a card plays out what it holds.
                std::this_thread::sleep_until(due);
                if (!more) break;
            }
            done_.store(true, std::memory_order_release);
        });
    }
    void stop() override {
        stop_.store(true, std::memory_order_relaxed);
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::uint32_t burst_ = 1; // blocks a wake renders
};

// RtAudio's error callback has no room for a pointer of ours: the one card
// a host plays through stands here.
class DeviceOut;
std::atomic<DeviceOut*> playingCard{nullptr};

class DeviceOut final : public AudioOut {
public:
    // Throws std::runtime_error when the audio system has no such card or
    // the card does not open.
    DeviceOut(RtAudio::Api api, AudioRequest const& request, unsigned channels) : dac_(api) {
        dac_.showWarnings(false);
        const unsigned id = find(request.device);
        const RtAudio::DeviceInfo info = dac_.getDeviceInfo(id);
        rate_ = request.rate ? *request.rate : preferredRate(info);
        if (rate_ < 8000 || rate_ > 384000)
            throw std::runtime_error("The sound card \"" + info.name + "\" runs at " + std::to_string(rate_) + " Hz");
        // A mono bus plays on two channels; a card of fewer channels than
        // the bus gets them mixed down.
        channels_ = std::min(std::max(channels, 2u), info.outputChannels);
        RtAudio::StreamParameters out;
        out.deviceId = id;
        out.nChannels = channels_;
        RtAudio::StreamOptions options;
        // Interleaved floats, as PulseAudio and most cards take them: no
        // conversion on the way.
        options.flags = RTAUDIO_SCHEDULE_REALTIME;
        // The card holds four blocks ahead of what it plays, as ALSA's
        // periods do. Left to itself PulseAudio holds a fifth of a second
        // and more: a key is heard that late, and the render runs ahead of
        // the card in bursts far faster than real time, while the
        // instance, told it plays live, waits for its disk only as long as
        // a block of real time allows.
        options.numberOfBuffers = 4;
        options.streamName = "Quillo";
        unsigned frames = request.block;
        playingCard.store(this);
        try {
            dac_.openStream(&out, nullptr, RTAUDIO_FLOAT32, unsigned(rate_), &frames, &DeviceOut::callback, this,
                            &options, &DeviceOut::error);
        } catch (std::exception const& e) {
            playingCard.store(nullptr);
            throw std::runtime_error("The sound card \"" + info.name + "\" does not open: " + e.what());
        }
        if (!dac_.isStreamOpen()) {
            playingCard.store(nullptr);
            throw std::runtime_error("The sound card \"" + info.name + "\" does not open: " + failure());
        }
        block_ = frames;
        storage_.assign(std::size_t(channels_) * block_, 0.0f);
        for (unsigned c = 0; c < channels_; ++c) planes_.push_back(storage_.data() + std::size_t(c) * block_);
        name_ = RtAudio::getApiDisplayName(api) + " \"" + info.name + "\"";
        clock_ = false;
    }
    ~DeviceOut() override {
        stop();
        if (dac_.isStreamOpen()) dac_.closeStream();
        playingCard.store(nullptr);
    }

    void start(BlockSource& source) override {
        source_ = &source;
        dac_.startStream();
    }
    void stop() override {
        if (dac_.isStreamRunning()) dac_.stopStream();
        done_.store(true, std::memory_order_release);
    }
    std::string failure() const override {
        std::lock_guard lock(failureLock_);
        return failure_;
    }

private:
    unsigned find(std::string const& wanted) {
        if (dac_.getDeviceCount() == 0) throw std::runtime_error("no sound card");
        const unsigned fallback = dac_.getDefaultOutputDevice();
        std::string names;
        for (auto const& [i, info] : outputDevices(dac_)) {
            if (wanted.empty() ? (info.isDefaultOutput || i == fallback)
                               : lower(info.name).find(lower(wanted)) != std::string::npos)
                return i;
            names += (names.empty() ? "" : ", ") + ("\"" + info.name + "\"");
        }
        if (wanted.empty()) throw std::runtime_error("no output device");
        throw std::runtime_error("No output device's name holds \"" + wanted + "\" (there are " +
                                 (names.empty() ? std::string("none") : names) + ")");
    }

    // The card's thread: the render as the card asks for it, in parts of
    // at most the block it was opened with.
    static int callback(void* output, void*, unsigned frames, double, RtAudioStreamStatus status, void* user) {
        auto* self = static_cast<DeviceOut*>(user);
        if (status & RTAUDIO_OUTPUT_UNDERFLOW) self->underruns_.fetch_add(1, std::memory_order_relaxed);
        auto* out = static_cast<float*>(output);
        const unsigned channels = self->channels_;
        const std::int64_t now = steadyNanos();
        for (unsigned done = 0; done < frames;) {
            const unsigned n = std::min(frames - done, self->block_);
            float* to = out + std::size_t(done) * channels;
            if (!self->source_ || self->done_.load(std::memory_order_relaxed)) {
                std::fill(to, out + std::size_t(frames) * channels, 0.0f);
                return 1;
            }
            const bool more = self->source_->fill(self->planes_.data(), channels, n, now);
            for (unsigned i = 0; i < n; ++i)
                for (unsigned c = 0; c < channels; ++c) to[std::size_t(i) * channels + c] = self->planes_[c][i];
            done += n;
            if (!more) {
                // What was filled plays out, then the stream stops.
                std::fill(out + std::size_t(done) * channels, out + std::size_t(frames) * channels, 0.0f);
                self->done_.store(true, std::memory_order_release);
                return 1;
            }
        }
        return 0;
    }

    static void error(RtAudioError::Type type, std::string const& text) {
        DeviceOut* self = playingCard.load();
        if (!self || type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING) return;
        {
            std::lock_guard lock(self->failureLock_);
            if (self->failure_.empty()) self->failure_ = text;
        }
        self->done_.store(true, std::memory_order_release);
    }

    RtAudio dac_;
    BlockSource* source_ = nullptr;
    unsigned channels_ = 2;
    std::vector<float> storage_; // the planes of one block
    std::vector<float*> planes_;
    mutable std::mutex failureLock_;
    std::string failure_;
};

std::optional<RtAudio::Api> apiNamed(std::string const& name) {
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    for (RtAudio::Api a : apis)
        if (RtAudio::getApiName(a) == name) return a;
    return std::nullopt;
}

} // namespace

std::unique_ptr<AudioOut> clockOut(double rate, std::uint32_t block) { return std::make_unique<ClockOut>(rate, block); }

std::unique_ptr<AudioOut> openAudioOut(AudioRequest const& request, unsigned channels) {
    const double clockRate = request.rate ? *request.rate : 44100;
    if (request.api == "none") return clockOut(clockRate, request.block);
    quietenAlsa();
    if (request.api != "auto") {
        const std::optional<RtAudio::Api> api = apiNamed(request.api);
        if (!api) throw std::runtime_error("This host was built without the audio system " + request.api);
        try {
            return std::make_unique<DeviceOut>(*api, request, channels);
        } catch (std::exception const& e) {
            throw std::runtime_error(RtAudio::getApiDisplayName(*api) + ": " + e.what());
        }
    }
    // The first audio system that has a card that opens: a running JACK
    // server, then PulseAudio (or PipeWire standing in for it), before the
    // bare ALSA card they may hold.
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    std::string why;
    for (RtAudio::Api api : apis) {
        try {
            return std::make_unique<DeviceOut>(api, request, channels);
        } catch (std::exception const& e) {
            const std::string reason = e.what();
            if (reason != "no sound card" || !request.device.empty())
                why += (why.empty() ? "" : "; ") + RtAudio::getApiDisplayName(api) + ": " + reason;
        }
    }
    if (!request.device.empty()) throw std::runtime_error("No sound card to play through: " + why);
    std::fprintf(stderr, "qxhost: no sound card to play through%s; the host plays on its clock\n",
                 why.empty() ? "" : (" (" + why + ")").c_str());
    return clockOut(clockRate, request.block);
}

std::vector<std::string> audioApis() {
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    std::vector<std::string> names;
    for (RtAudio::Api a : apis) names.push_back(RtAudio::getApiName(a));
    return names;
}

std::vector<std::string> audioDevices(std::string const& name) {
    quietenAlsa();
    const std::optional<RtAudio::Api> api = apiNamed(name);
    if (!api) return {};
    RtAudio dac(*api);
    dac.showWarnings(false);
    std::vector<std::string> out;
    for (auto const& device : outputDevices(dac)) {
        RtAudio::DeviceInfo const& info = device.second;
        out.push_back("\"" + info.name + "\": " + std::to_string(info.outputChannels) + " channels, " +
                      std::to_string(unsigned(preferredRate(info))) + " Hz" + (info.isDefaultOutput ? ", the default" : ""));
    }
    return out;
}

} // namespace qxhost
