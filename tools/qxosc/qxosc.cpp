// qxosc: renders one note of a wave file through one oscillator at a host
// sample rate and writes it as a 32-bit float WAV file, so playback can be
// heard and measured. From memory by default; with --stream through a disk
// streamer driven the way the instrument drives it: a scheduler on the
// render thread with the streamer as its poll queue. --method plays the note
// through a time-stretch oscillator around the memory or stream one.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/coresupport.h"
#include "foundation/scheduler.h"
#include "foundation/stream.h"
#include "plugin/dspcontext.h"
#include "plugin/synth/interpolation.h"
#include "plugin/synth/phasevocoder.h"
#include "plugin/synth/ramoscillator.h"
#include "plugin/synth/sola.h"
#include "plugin/synth/streamoscillator.h"
#include "plugin/wave/wav.h"
#include "plugin/wave/wavesource.h"
#include "tools/cli/options.h"
#include "tools/cli/output.h"

namespace {

using namespace ZEZuvu;
using namespace ZEZuvu::Synth;

// The most frames asked of an oscillator in one call. The output buffers, the pitch curve and the
// context's block size all have this length, so they must change together.
constexpr int Block = 512;
// With --stream, the most frames loaded into memory from the start of the played range; a shorter
// range is loaded whole.
constexpr std::uint32_t PreloadFrames = 32768;
// The output stays well inside what a WAV file can hold.
constexpr std::uint64_t MaxFrames = std::uint64_t(1) << 27;
// Length of a looping note when --seconds is absent, 441000 frames at 44100 Hz.
constexpr double LoopedSeconds = 10;
// The tempo a stretched wave is given; the host plays at this times --stretch.
constexpr double WaveTempo = 120;
// Bounds --stretch on both sides, from 1/64 to 64. The usage error spells these limits out, so it
// has to follow a change here.
constexpr double MaxStretch = 64;

const char* const Usage =
    "usage: qxosc FILE [--quality Q] [--pitch OCTAVES] [--loop MODE] [--seconds S] [--stream]\n"
    "             [--rate HZ] [--method pv|sola] [--stretch RATIO] [--shift SEMITONES] -o OUT.wav\n"
    "  renders one note of the wave through one oscillator into a 32-bit float WAV file\n"
    "  --pitch: -10 to 10 octaves; --seconds: above 0; --rate: 1000 to 768000 Hz\n"
    "  Q: 0-6 or Default, Linear, Hermite, Sinc16, Sinc32, Sinc64, Sinc128 (default 2)\n"
    "  MODE: 0-5 or None, Forward, Backward, Bidirectional, Slice, PinnedSlice\n"
    "  --method pv: phase vocoder; with --stretch it follows the tempo (the wave\n"
    "    plays RATIO times as fast at its pitch), else it shifts the pitch by\n"
    "    --shift semitones at the wave's speed\n"
    "  --method sola: overlap-add time stretch by --stretch; no --shift\n";

using QXCli::UsageError;

// The optional fields keep "not given" apart from a given value. That matters for --stretch, where
// even a ratio of 1 selects the tempo-following mode of the phase vocoder, and for --loop, where
// None still replaces the mode of the wave's first loop.
struct Options {
    std::string input, output;
    unsigned quality = 2;
    double pitch = 0;
    std::optional<Wave::LoopBase::Mode> loop;
    std::optional<double> seconds;
    bool stream = false;
    double rate = 44100;
    enum class Method { None, PhaseVocoder, Sola } method = Method::None;
    std::optional<double> stretch;
    std::optional<double> shift;
};

// Compares without regard to case for the letters A to Z only, so the result does not depend on
// the locale.
bool sameName(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The whole text has to be one finite number: "1.5x" stops before the end and is refused, as are
// "inf", "nan" and an empty text. Callers can therefore test ranges without thinking of NaN.
double number(const std::string& option, const std::string& text) {
    double v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || !std::isfinite(v))
        throw UsageError(option + ": not a number: \"" + text + "\"");
    return v;
}

// A name of the table, or its index.
unsigned choice(const std::string& option, const std::string& text, const char* const* names, unsigned count) {
    // Names are tried before indexes. Parsing into an unsigned value refuses a minus sign, and the
    // comparison with the count refuses an index past the table.
    for (unsigned i = 0; i < count; ++i)
        if (sameName(text, names[i])) return i;
    unsigned v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || v >= count) throw UsageError(option + ": unknown value \"" + text + "\"");
    return v;
}

// Options may come in any order, so the loop checks only what a single value can show. Rules that
// join two options, and the check for missing files, wait until all arguments are read.
Options parse(const std::vector<std::string>& args) {
    Options o;
    std::vector<std::string> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Every option holds one value: given twice, which one holds is a guess.
        if (a.size() > 1 && a[0] == '-') {
            // Only option positions are seen here, because value() steps over the values: in
            // "--pitch -1 --shift -1" the second -1 is no repeated option.
            if (std::find(given.begin(), given.end(), a) != given.end()) throw UsageError("Option " + a + " is given twice");
            given.push_back(a);
        }
        // Advances the loop's own index, so the value is not read again as an argument. The
        // reference a still names the option afterwards, which the messages rely on.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--quality") {
            o.quality = choice(a, value(), InterpolationModeNames, InterpolationModeCount);
        } else if (a == "--pitch") {
            o.pitch = number(a, value());
            if (std::fabs(o.pitch) > 10) throw UsageError("--pitch: beyond 10 octaves (-10 to 10)");
        } else if (a == "--loop") {
            o.loop = Wave::LoopBase::Mode(choice(a, value(), Wave::LoopBase::ModeNames, Wave::LoopBase::ModeCount));
        } else if (a == "--seconds") {
            o.seconds = number(a, value());
            if (!(*o.seconds > 0)) throw UsageError("--seconds: out of range");
        } else if (a == "--stream") {
            o.stream = true;
        } else if (a == "--rate") {
            o.rate = double(QXCli::whole(a, value(), 1000, 768000));
        } else if (a == "--method") {
            const std::string& m = value();
            if (sameName(m, "pv")) o.method = Options::Method::PhaseVocoder;
            else if (sameName(m, "sola")) o.method = Options::Method::Sola;
            else throw UsageError("--method: unknown value \"" + m + "\" (pv or sola)");
        } else if (a == "--stretch") {
            o.stretch = number(a, value());
            if (!(*o.stretch >= 1 / MaxStretch && *o.stretch <= MaxStretch))
                throw UsageError("--stretch: out of range (1/64 to 64)");
        } else if (a == "--shift") {
            o.shift = number(a, value());
            if (std::fabs(*o.shift) > 48) throw UsageError("--shift: beyond 48 semitones (-48 to 48)");
        } else if (a == "-o") {
            o.output = value();
        } else if (!a.empty() && a[0] == '-') {
            throw UsageError("Unknown option " + a);
        } else if (o.input.empty()) {
            o.input = a;
        } else {
            throw UsageError("more than one input file");
        }
    }
    // Tested here because --rate may follow --seconds. At 44100 Hz the limit of 134217728 frames
    // allows about 3043 seconds.
    if (o.seconds && *o.seconds * o.rate > double(MaxFrames)) throw UsageError("--seconds: output too long");
    // A stretch or shift without --method means the phase vocoder, so neither is silently ignored
    // by a plain oscillator.
    if (o.method == Options::Method::None && (o.stretch || o.shift)) o.method = Options::Method::PhaseVocoder;
    if (o.method == Options::Method::Sola && o.shift) throw UsageError("--shift needs --method pv");
    if (o.input.empty()) throw UsageError("no input file");
    if (o.output.empty()) throw UsageError("no output file (-o OUT.wav)");
    return o;
}

// Renders blocks until the note ends or `limit` frames are out.
template <class RenderBlock>
Wave::Data renderNote(std::uint8_t channels, std::uint64_t limit, RenderBlock&& block) {
    std::vector<std::vector<float>> result(channels);
    std::vector<float> buffers[2] = {std::vector<float>(Block), std::vector<float>(Block)};
    float* out[2] = {buffers[0].data(), buffers[1].data()};
    // Becomes the smallest channel count that a block with frames reports. A stereo request whose
    // blocks report 1 ends as a mono file.
    unsigned written = channels;
    while (result[0].size() < limit) {
        // The last block is cut to fit: a limit of 1000 frames asks for 512 and then 488.
        const int want = int(std::min<std::uint64_t>(Block, limit - result[0].size()));
        unsigned char ch = channels;
        const int n = block(out, want, ch);
        if (n > 0) written = std::min<unsigned>(written, ch);
        for (unsigned c = 0; c < channels; ++c) result[c].insert(result[c].end(), out[c], out[c] + n);
        // Fewer frames than asked for mean the note is over; those that did come are already
        // appended. A note ending exactly on a block border is noticed one call later, when the
        // callback returns 0.
        if (n < want) break;
    }
    // Fits 32 bits because no limit passed in exceeds MaxFrames.
    const auto frames = std::uint32_t(result[0].size());
    Wave::Data data(frames, std::uint8_t(std::max(written, 1u)));
    for (unsigned c = 0; c < data.channels; ++c) std::copy(result[c].begin(), result[c].end(), data.channel(c));
    return data;
}

// The complete WAV file is built in memory first, so an exception during encoding happens before
// anything is staged or committed to the target. The sink is closed and the stream flushed before
// the bytes are taken.
void write(QXCli::Output& target, const Wave::Data& data, double rate) {
    Wave::DataInfo info;
    info.frames = info.end = data.frames;
    info.channels = data.channels;
    info.rate = std::uint32_t(std::lround(rate));
    info.bits = 32;
    info.format = Wave::AudioFormat::Float;
    KRLib::IO::ByteStream file;
    KRLib::IO::EWriter<KRLib::IO::LE> writer(file);
    Wave::WavSink sink(writer);
    sink.put(Wave::RamSource(info, data));
    sink.close();
    file.flush();
    target.stage(file.data());
    target.commit();
}

// Prepares the wave, the context and the pitch, then takes one of two paths: streaming and
// stretching need a scheduler and a streamer, while plain playback from memory calls the
// oscillator directly. Both leave their frames in the same place for writing.
int run(const Options& o) {
    QXCli::checkInput(o.input);
    QXCli::checkDistinct({{"-o", o.output}}, {{"FILE", o.input}});
    QXCli::Output target(o.output);
    Wave::File file{KRLib::FS::Filename(o.input)};
    Wave::DataInfo info = file.info();
    const Wave::Source& source = *file.source();
    if (info.frames == 0 || info.channels == 0) throw std::runtime_error("The wave has no frames");
    // The end is held to the frames that exist and the start to that end, so the range can be
    // empty but never reversed. With 800 frames, a stated 900 to 1000 becomes 800 to 800.
    const std::uint32_t end = std::min(info.end, info.frames);
    const Wave::Range range(std::min(info.start, end), end);

    // Loops stored in the file are not used unless --loop is given. With it, the first stored loop
    // keeps its bounds and takes the new mode; a wave without loops gets one over the whole played
    // range.
    std::uint64_t loop = NoLoop;
    if (o.loop) {
        if (info.loops.empty()) info.loops.emplace_back("whole", range.start, range.end, *o.loop);
        else info.loops[0].mode = *o.loop;
        loop = 0;
    }
    DSPContext ctx(0, 0);
    ctx.samplerate = o.rate;
    ctx.period = 1 / o.rate;
    // The two ratios are reciprocals around 44100 Hz: a rate of 88200 gives 0.5 here and 2 below.
    ctx.ratioToRate = 44100 / o.rate;
    ctx.ratioFromRate = o.rate / 44100;
    ctx.blocksize = Block;
    // The oscillators get the stretch as a relation of two tempos: --stretch 2 sets 240 against
    // the wave's 120. Without --stretch both are 120.
    if (o.method != Options::Method::None) {
        info.tempo = float(WaveTempo);
        ctx.tempo = WaveTempo * (o.stretch ? *o.stretch : 1.0);
    }

    // Without --seconds the note plays to its end; a looping one for a while.
    std::uint64_t limit = MaxFrames;
    // An explicit length wins over the looping default. The product is truncated, so a time
    // shorter than one frame gives an output with no frames.
    if (o.seconds) limit = std::uint64_t(*o.seconds * o.rate);
    else if (o.loop && *o.loop != Wave::LoopBase::None) limit = std::uint64_t(LoopedSeconds * o.rate);
    // One value per frame of a block, in octaves: --pitch 1 with --shift 6 gives 1.5. The pitch is
    // constant, so every block can read the same buffer from its start.
    const std::vector<float> pitch(Block, float(o.pitch + (o.shift ? *o.shift / 12 : 0.0)));
    const float* mod[1] = {pitch.data()};
    const Oscillator::Trigger trigger{{60, 127}, std::uint8_t(o.quality), false, 0};
    Oscillator::PlayState state;

    Wave::Data out;
    // The way the instrument renders a sub-block: its scheduler current on
    // the render thread, run until the voice's future is resolved.
    auto asyncNote = [&](const Oscillator& osc, KRLib::Async::Scheduler& scheduler, std::uint8_t channels) {
        return renderNote(channels, limit, [&](float* const* buffers, int frames, unsigned char& ch) {
            // Once the note has ended no further render is started, and returning 0 makes
            // renderNote stop.
            if (!state.active()) return 0;
            KRLib::Async::Scheduler::Enable current(scheduler);
            auto f = osc.asyncRender(ctx, buffers, 0, frames, ch, state, mod, Oscillator::Modulation::Pitch, 0);
            scheduler.run(KRLib::Async::Deadline{});
            auto [n, c] = f.get();
            ch = c;
            return n;
        });
    };
    // Applies to --method together with --stream as well, since the stretching oscillators then
    // read from the same source.
    if (o.stream && !source.streamable()) throw std::runtime_error("The wave cannot be streamed from its file");
    if (o.stream || o.method != Options::Method::None) {
        // Declared before the scheduler and the oscillator that hold on to it, so that it is
        // destroyed after both. The preloaded data likewise outlives the oscillator.
        Wave::Streamer streamer(4, 16384);
        KRLib::Async::Scheduler scheduler(streamer);
        // The two loads start at different places: streaming begins at the range's start, while
        // playback from memory takes the file from frame 0. For a range of 1000 to 50000,
        // streaming loads 32768 frames from 1000.
        const Wave::Data data = o.stream ? source.load(range.start, std::min(range.length(), PreloadFrames))
                                         : source.load(0, info.frames);
        const Wave::Source* streamed = o.stream ? &source : nullptr;
        // At most two channels are asked for, matching the two buffers renderNote hands out.
        const std::uint8_t channels = std::min<std::uint8_t>(info.channels, 2);
        std::unique_ptr<Oscillator> osc;
        if (o.method == Options::Method::PhaseVocoder) {
            // Whether --stretch was given decides the mode, not its value. A --shift given along
            // with it still counts, through the pitch curve.
            const auto mode = o.stretch ? PhaseVocoderOscillator::Mode::TimeShift
                                        : PhaseVocoderOscillator::Mode::PitchShift;
            osc = std::make_unique<SingleWavePhaseVocoderOscillator>(streamer, mode, streamed, info, data, range, loop);
        } else if (o.method == Options::Method::Sola) {
            osc = std::make_unique<SingleWaveSolaOscillator>(streamer, streamed, info, data, range, loop);
        } else {
            osc = std::make_unique<SingleWaveStreamOscillator>(streamer, source, info, range, data, loop);
        }
        {
            // The note is started with the scheduler current, as it is for rendering. The scope
            // closes before asyncNote, which makes it current again for each block.
            KRLib::Async::Scheduler::Enable current(scheduler);
            osc->init(ctx, state, trigger, nullptr);
        }
        out = asyncNote(*osc, scheduler, channels);
        // The state is declared outside this branch and outlives the oscillator and streamer, so
        // it is cleared while they still exist.
        state.clear();
    } else {
        // Loaded from frame 0 and not from the range's start, with the range passed separately to
        // the oscillator.
        const Wave::Data data = source.load(0, info.frames);
        SingleWaveRamSampleOscillator osc(info, data, range, loop);
        osc.init(ctx, state, trigger, nullptr);
        out = renderNote(info.channels, limit, [&](float* const* buffers, int frames, unsigned char& ch) {
            if (!state.active()) return 0;
            return osc.render(ctx, buffers, 0, frames, ch, state, mod, Oscillator::Modulation::Pitch, 0);
        });
        state.clear();
    }
    // Reached only when rendering has finished without an exception, so a failed render writes no
    // partial note.
    write(target, out, o.rate);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Arguments are parsed inside the callback, so a usage error is thrown within QXCli::run,
    // which also holds the usage text.
    return QXCli::run(argc, argv, "qxosc", Usage, [](const std::vector<std::string>& args) { return run(parse(args)); });
}
