/*
 * Echoes one or two channels. Each block turns the settings into two delay lengths in frames; each
 * frame then reads the echo from a ring buffer, writes the filtered input plus the fed-back echo,
 * and mixes dry input with echo. The read has to come before the write, because the longest delay
 * points at the slot about to be overwritten. The filter acts on the input alone, so repeats are
 * not filtered again.
 */
#include "plugin/dsp/delay.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ZEZuvu::FX {

namespace tables {

EnumTable const& delay_sync() {
    static constexpr std::array<int, 2> values{0, 1};
    static constexpr std::array<std::string_view, 2> names{"None", "Tempo"};
    static const EnumTable t{values, names};
    return t;
}

EnumTable const& delay_mode() {
    static constexpr std::array<int, 3> values{0, 1, 2};
    static constexpr std::array<std::string_view, 3> names{"Mono", "Stereo", "PingPong"};
    static const EnumTable t{values, names};
    return t;
}

} // namespace tables

void Delay::describe(ParamList& list) {
    list.add(sync, "Sync");
    list.add(mode, "Mode");
    list.add(timeLeft, "Delay (L)");
    list.add(timeRight, "Delay (R)");
    list.add(beatLeft, "Beat (L)");
    list.add(beatRight, "Beat (R)");
    list.add(feedback, "Feedback");
    list.add(spread, "Spread");
    list.add(split, "Split");
    list.freq(lowCut, "Low cut", "Low frequency cut");
    list.freq(highCut, "High cut", "High frequency cut");
}

ProcessorPtr Delay::newProcessor(DSPContext const& context) { return ProcessorPtr(new Proc(*this, context)); }

const std::uint64_t Delay::Proc::max_frames = [] {
    // Sixteen dotted whole notes at one beat a second last 16 * 4 * 1.5 = 96 s, or 4233600 frames.
    // The floor of 132300 frames is the 3000 ms limit of the free times.
    double longest = SyncBeat(16, 1, BeatTraits::Dotted).s(60) * 44100;
    return std::uint64_t(std::max(std::round(longest), 132300.0));
}();

Delay::Proc::DelayBuffer::DelayBuffer(std::uint64_t n)
    : line(std::make_unique<float[]>(std::max<std::uint64_t>(n, 2))), length(std::max<std::uint64_t>(n, 2)) {}

// Takes delays from 1, the newest sample, to `length`, the oldest, which sits at `position`. With
// length 10, position 4 and delay 2.5, p is 11.5, so slots 1 and 2 are blended half and half.
// Adding the length first keeps p from going negative.
float Delay::Proc::DelayBuffer::read(double delay) const noexcept {
    double p = double(position) + double(length) - delay;
    auto i = std::uint64_t(p);
    float f = float(p - double(i));
    return (1 - f) * line[i % length] + f * line[(i + 1) % length];
}

void Delay::Proc::DelayBuffer::write(float value) noexcept {
    line[position] = value;
    if (++position == length) position = 0;
}

// The context is held by reference and read in every block, so it must outlive the processor.
Delay::Proc::Proc(Delay const& effect, DSPContext const& context)
    : ProcessorImpl(effect),
      lines_{DelayBuffer(std::uint64_t(double(max_frames) * context.ratioFromRate)),
             DelayBuffer(std::uint64_t(double(max_frames) * context.ratioFromRate))},
      context_(context) {}

// The length of one side's echo in frames, at least 1 and at most the line.
double Delay::Proc::delayFrames(int index) const noexcept {
    Delay const& d = fx();
    double sr = context_.samplerate;
    float frames;
    if (d.sync.value() == Tempo)
        frames = float((index ? d.beatRight : d.beatLeft).s(host_tempo(context_)) * sr);
    else
        frames = float((index ? d.timeRight : d.timeLeft) / 1000.0 * sr);
    // A time of 0 ms becomes one frame, and a long note at a slow tempo is cut to the line. Both
    // lines have the same size, so the first stands for either.
    return std::clamp(double(frames), 1.0, double(lines_[0].length));
}

void Delay::Proc::process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                          std::uint64_t, std::uint8_t channels, float const*, float const*) noexcept {
    Delay const& d = fx();
    band_.load(context_, d.lowCut, d.highCut);
    unsigned const n = std::min<unsigned>(channels, 2);
    if (n == 0) return;

    bool const split = d.split;
    double delays[2] = {delayFrames(0), delayFrames(split ? 1 : 0)};
    if (float spread = d.spread; spread != 0) {
        // In stereo, a spread of 0.5 gives s = 0.25, turning two delays of 48000 frames into 36000
        // and 60000; a negative spread swaps the directions.
        double s = double(spread) / n;
        double most = double(lines_[0].length);
        delays[0] = std::clamp(delays[0] * (1 - s), 1.0, most);
        delays[1] = std::clamp(delays[1] * (1 + s), 1.0, most);
    }
    float const wet = d.wet, dry = d.dry, fb = d.feedback, weight = 1.0f / float(n);
    int const mode = d.mode.value();

    for (std::uint64_t i = offset; i < offset + frames; ++i) {
        band_.glide();
        if (mode == Mono) {
            float x = 0;
            for (unsigned c = 0; c < n; ++c) x += in[c][i];
            float f = band_.run(0, x * weight);
            float y = lines_[0].read(delays[0]);
            lines_[0].write(fb * y + f);
            for (unsigned c = 0; c < n; ++c) out[c][i] = in[c][i] * dry + y * wet;
        } else if (mode == Stereo) {
            float f[2];
            for (unsigned c = 0; c < n; ++c) f[c] = band_.run(c, in[c][i]);
            for (unsigned c = 0; c < n; ++c) {
                float y = lines_[c].read(delays[c]);
                lines_[c].write(fb * y + f[c]);
                out[c][i] = in[c][i] * dry + y * wet;
            }
        } else {
            float m = 0, y[2];
            for (unsigned c = 0; c < n; ++c) m += band_.run(c, in[c][i]) * weight;
            // Both echoes are read before either write, since each line is fed from the other one.
            // With equal delays D, feedback 0.5 and an unfiltered impulse of 1 on both inputs, the
            // left echoes 1 at D, the right 0.5 at 2D and the left 0.25 at 3D. A single channel
            // feeds itself.
            for (unsigned c = 0; c < n; ++c) y[c] = lines_[c].read(delays[c]);
            for (unsigned c = 0; c < n; ++c) {
                out[c][i] = in[c][i] * dry + y[c] * wet;
                lines_[c].write(fb * y[n - 1 - c] + (c == 0 ? m : 0.0f));
            }
        }
    }
}

} // namespace ZEZuvu::FX
