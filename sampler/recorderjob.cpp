/*
 * Turns the audio of one take into waves on a worker thread. startJob packs the stream, a private
 * walk of the sequence and the previous result into a Take and starts the thread. split then reads
 * the stream strictly forward in step with the sequence, and each cut goes through a temporary WAV
 * file and comes back as a wave. Pitch detection, loop detection and key layout follow as the
 * preset asks. The waves, or the exception that stopped the work, reach the recorder through a
 * promise.
 */
#include "sampler/recorderjob.h"

#include "foundation/env.h"
#include "foundation/file.h"
#include "foundation/stream.h"
#include "plugin/wave/analysis.h"
#include "plugin/wave/loopdetect.h"
#include "plugin/wave/wav.h"
#include "sampler/droplayout.h"
#include "sampler/quillo.h"

#include <algorithm>
#include <climits>
#include <map>
#include <sys/stat.h>

namespace QX {

namespace recorder_job {

namespace {

using ZEZuvu::Wave::DataInfo;
using Type = SamplerPreset::MidiAxis::Type;
using Step = Sampler::SequenceProcessor::Step;

constexpr std::size_t kTempNameBytes = 200;

// The frames between two steps of a sequence (a note's hold and release, a
// gap), which its time limits keep far below INT_MAX.
int frameCount(std::int64_t frames) { return int(std::clamp<std::int64_t>(frames, INT_MIN, INT_MAX)); }

std::string keyText(int key) { return ZEZuvu::Midi::Key(std::int8_t(std::clamp(key, 0, 127))).str(0); }

// The pattern's tokens: "{" one of RLHVWK12 (either case) "}".
bool tokenLetter(char c) {
    switch (c) {
    case 'R': case 'L': case 'H': case 'V': case 'W': case 'K': case '1': case '2':
    case 'r': case 'l': case 'h': case 'v': case 'w': case 'k': return true;
    default: return false;
    }
}

std::string tempFolder() {
    std::string folder = KRLib::EnvVar("TMPDIR").str();
    struct stat st {};
    // An unset TMPDIR, a missing path or one that is no directory falls back to /tmp. Trailing
    // slashes go because temp_pattern adds its own.
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) folder = "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Writes a cut of n frames from the stream and opens it again as a wave;
// none when the stream has ended before it.
KRLib::Ref<Wave> cut(Take& take, DataInfo& header, int frames, Step const* step) {
    // name_cut also writes the root and zone of this step into the header, so it must run before
    // sink.begin takes the header.
    const std::string name = name_cut(header, take.preset.NameTemplate, step, take.preset.sequence);
    KRLib::FS::TempFile temp(temp_pattern(name + ".wav"));
    const KRLib::FS::Filename file(temp.path());
    {
        // This scope destroys the output stream before the file is opened for reading below.
        KRLib::IO::FileOutStream out(file);
        KRLib::IO::EWriter<KRLib::IO::LE> writer(out);
        ZEZuvu::Wave::WavSink sink(writer);
        sink.begin(header);
        const unsigned char channels = take.stream->channels();
        const int passed = take.stream->produce(*take.lock, frames, [&](float const* const* data, int n) {
            ZEZuvu::Wave::DataView view;
            view.channels = channels;
            view.frames = std::uint32_t(n);
            for (unsigned c = 0; c < channels && c < 2; ++c) view.data[c] = data[c];
            sink.put(view, 0, unsigned(n));
        });
        sink.close();
        // Nothing passed means the stream ended before this cut, and the empty reference tells
        // split to stop. A cut that got only part of its frames still becomes a wave.
        if (passed == 0 && frames > 0) return {};
    }
    std::shared_ptr<ZEZuvu::Wave::Source> source;
    {
        KRLib::IO::FileInStream in(file);
        KRLib::IO::Reader reader(in);
        source = ZEZuvu::Wave::File::Parser::source(reader, ZEZuvu::Wave::File::file_source_type(&file));
    }
    auto wave = KRLib::make_ref<Sampler::SampledWave>(KRLib::URL(), ZEZuvu::Wave::File(source), *take.context);
    wave->name = name;
    // The temporary file goes with `temp`; the source keeps the open file.
    return wave;
}

} // namespace

// Makes a file path from a wave name. Separators, colons and control characters become
// underscores, so the name cannot reach into another folder: "A/B" gives "A_B".
std::string temp_pattern(std::string_view name) {
    std::string safe;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        safe += (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':') ? '_' : c;
    }
    if (safe.size() > kTempNameBytes) {
        // Steps back over UTF-8 continuation bytes so that no character is split. With a
        // three-byte character at 199 to 201, `at` moves from 200 to 199 and the whole character
        // is dropped.
        std::size_t at = kTempNameBytes;
        while (at > 0 && (static_cast<unsigned char>(safe[at]) & 0xC0) == 0x80) --at;
        safe.resize(at);
    }
    // An empty name or one of dots alone would name no file or a folder; ".." becomes "_..".
    if (safe.find_first_not_of('.') == std::string::npos) safe = "_" + safe;
    return tempFolder() + "/" + safe;
}

// Returns the name for a cut and, as a side effect, sets the header's zone and root. Without a
// step the zone is cleared and the root stays as it was.
std::string name_cut(DataInfo& header, std::string_view pattern, Step const* step,
                     SamplerPreset::Sequence const& sequence) {
    header.bounds.reset();
    std::array<std::optional<int>, 2> values;
    // Keeps the first two velocity or controller values, in axis order, for {1} and {2}; a third
    // is dropped.
    auto fill = [&](int v) {
        for (auto& slot : values)
            if (!slot) {
                slot = v;
                return;
            }
    };
    if (step) {
        header.root = step->key;
        const int k = std::max<int>(0, step->key);
        ZEZuvu::Midi::Bounds zone{std::int8_t(k), 0, std::int8_t(k), 127};
        // The step's values list the counted axes from the last to the first.
        std::array<int, SamplerPreset::Sequence::Axes> entry{-1, -1, -1};
        // Maps each axis to its place in the step's values. For the axes Key, None, CC the
        // controller gets entry 0 and the key entry 1.
        int next = 0;
        for (std::size_t n = SamplerPreset::Sequence::Axes; n-- > 0;)
            if (sequence.axes[n].type != Type::None) entry[n] = next++;
        for (std::size_t i = 0; i < SamplerPreset::Sequence::Axes; ++i) {
            auto const& axis = sequence.axes[i];
            switch (axis.type) {
            case Type::Key: {
                // Spreads the zone around the played key. With a step of 12, key 60 covers 55 to
                // 66 and key 72 starts at 67.
                const int s = axis.Step;
                zone.highKey = std::int8_t(std::min(127, int(zone.highKey) + s / 2));
                zone.lowKey = std::int8_t(std::max(0, int(zone.lowKey) - std::max(0, s / 2 - 1)));
                break;
            }
            case Type::Vel: {
                zone.highVel = step->velocity;
                // The zone reaches down by the value a fresh walk of the axis starts at: with 32,
                // velocity 96 covers 64 to 96, and velocity 32 reaches 0.
                const int first = Sampler::MidiIterator(axis).current;
                zone.lowVel = std::int8_t(std::max(0, int(step->velocity) - first));
                fill(step->velocity);
                break;
            }
            case Type::CC:
                if (entry[i] >= 0) fill(step->values[std::size_t(entry[i])].value);
                break;
            case Type::None: break;
            }
        }
        header.bounds = zone;
    }

    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Only a complete three-character token is replaced; other text, including unknown letters
        // in braces, is copied as it stands. With a single velocity axis at velocity 96,
        // "v{W}-{1}" gives "v96-96".
        if (pattern[i] == '{' && i + 2 < pattern.size() && tokenLetter(pattern[i + 1]) && pattern[i + 2] == '}') {
            const char letter = char(std::toupper(static_cast<unsigned char>(pattern[i + 1])));
            auto const& zone = header.bounds;
            switch (letter) {
            case 'R': if (header.root >= 0) out += keyText(header.root); break;
            case 'K': out += keyText(step ? step->key : std::max<int>(0, header.root)); break;
            case 'L': out += keyText(zone ? zone->lowKey : 0); break;
            case 'H': out += keyText(zone ? zone->highKey : 127); break;
            case 'V': out += std::to_string(zone ? zone->lowVel : 0); break;
            case 'W': out += std::to_string(zone ? zone->highVel : 127); break;
            case '1': out += std::to_string(values[0].value_or(0)); break;
            case '2': out += std::to_string(values[1].value_or(0)); break;
            }
            i += 2;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

Sampler::Waves split(Take& take) {
    Sampler::Waves result;
    // Waits for the previous take if its result was not collected, and puts its waves first. An
    // exception from that take is rethrown here.
    if (take.previous.valid()) result = take.previous.get();

    DataInfo header;
    // A negative root means none yet, and name_cut then leaves {R} empty.
    header.root = -1;
    header.fine = 0;
    header.start = 0;
    header.end = 0xFFFFFFFFu;
    header.rate = std::uint32_t(take.samplerate);
    header.frames = 0xFFFFFFFFu;
    header.bits = 16;
    header.channels = take.stream->channels();
    header.format = ZEZuvu::Wave::AudioFormat::Pcm;

    if (take.sequence) {
        // Drops the delay between sending a note and hearing it, as onSamples computed it: two
        // blocks for MidiGen, so 1024 frames at a block size of 512.
        take.stream->skip(*take.lock, take.latency);
        std::int64_t lastNoteOn = 0, lastCutEnd = 0;
        // A take stopped early holds the notes up to its end only.
        bool more = true;
        while (more) {
            auto step = take.sequence->next();
            if (!step) break;
            switch (step->kind) {
            case Sampler::SequenceProcessor::NoteOn:
                // Skips the gap since the last cut. If a release ended at frame 48000 and the next
                // note starts at 52800, 4800 frames go. A false return means the stream is used
                // up.
                more = take.stream->skip(*take.lock, frameCount(step->time - lastCutEnd));
                lastNoteOn = step->time;
                break;
            case Sampler::SequenceProcessor::EndOfRelease:
                // One wave runs from note on to end of release; the note off in between needs no
                // action.
                if (auto wave = cut(take, header, frameCount(step->time - lastNoteOn), &*step))
                    result.push_back(std::move(wave));
                else
                    more = false;
                lastCutEnd = step->time;
                break;
            default: break;
            }
        }
    } else {
        // Without a sequence the whole take is one wave: the frame limit is out of reach in
        // practice, so the cut ends with the stream.
        if (auto wave = cut(take, header, INT_MAX, nullptr)) result.push_back(std::move(wave));
    }

    // The steps below run over all of `result`, so uncollected waves of earlier takes are analysed
    // and laid out again with the new ones.
    SamplerPreset const& preset = take.preset;
    if (preset.PitchDetect)
        for (auto& w : result) {
            if (w->info().frames == 0) continue;
            const auto root = ZEZuvu::Wave::Analysis(*w).pitch_detect(0);
            w->info().root = root.root;
            w->info().fine = root.fine;
        }
    if (preset.LoopDetect)
        for (auto& w : result) {
            if (w->info().frames == 0) continue;
            ZEZuvu::Wave::LoopDetect detect;
            detect.wanted = 1;
            w->info().loops = detect(*w);
        }
    if (preset.Layout) {
        MapSources sources;
        for (auto& w : result) sources.emplace_back(w.get());
        // The layout hands back const pointers; this map finds the writable wave for each.
        std::map<const Wave*, Wave*> waves;
        for (auto& w : result) waves[w.get()] = w.get();
        // A take that already lies within the layout's keys stays where it
        // was played; one outside moves there by octaves, and a moved root
        // goes with its zone so the region still plays the recorded pitch.
        int lowest = -1;
        // Waves without a root are passed over. If none has one, `lowest` stays -1 and no octave
        // move is asked for.
        for (auto const& s : sources)
            if (s.root.root >= 0 && (lowest < 0 || s.root.root < lowest)) lowest = s.root.root;
        bool const outside = lowest >= 0 && (lowest < preset.bounds.lowKey || lowest > preset.bounds.highKey);
        for (auto const& placed : layout(sources, preset.bounds, take.octave && outside, 1, false))
            if (auto const* const* w = std::get_if<const Wave*>(&placed.source)) {
                auto& info = waves[*w]->info();
                info.bounds = placed.bounds;
                if (placed.transposed) info.root = placed.root.root;
            }
    }
    return result;
}

} // namespace recorder_job

// Joins finished workers, or with `all` waits for every one. The caller must not hold the plug-in
// lock then, since a worker needs it in moveWritten to reach its end.
void Sampler::reapJobs(bool all) {
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (all || it->done->load(std::memory_order_acquire)) {
            if (it->thread.joinable()) it->thread.join();
            it = jobs_.erase(it);
        } else {
            ++it;
        }
    }
}

// Called from onSamples under the plug-in lock, after latency_, sequence_ and stream_ are set for
// this run.
void Sampler::startJob(double rate) {
    reapJobs(false);
    recorder_job::Take take;
    take.lock = &plugin.processLock;
    take.context = &waveContext;
    take.samplerate = rate;
    take.previous = std::move(result_);
    take.latency = latency_;
    // The worker gets its own walk, built from the same rate and settings, so it shares no
    // position with the render thread.
    if (sequence_) take.sequence.emplace(rate, sequence);
    take.stream = stream_;
    // A copy, so edits to the recorder's settings during the take do not reach the worker.
    take.preset = *this;
    take.octave = plugin.settings && plugin.settings->fixedKeyRange.value() != 0;
    std::promise<Waves> promise;
    result_ = promise.get_future();
    // Set before the job is done: result() may hand out a future that is still pending.
    resultWaiting_.store(true, std::memory_order_release);
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Reserving first keeps push_back from failing to allocate once the thread runs; destroying a
    // joinable std::thread would terminate the process.
    jobs_.reserve(jobs_.size() + 1);
    jobs_.push_back(Job{std::thread([take = std::move(take), promise = std::move(promise), done]() mutable {
                            try {
                                promise.set_value(recorder_job::split(take));
                            } catch (...) {
                                promise.set_exception(std::current_exception());
                            }
                            // The stream, and through it the take's audio, goes before the thread ends.
                            take = recorder_job::Take();
                            // Stored last, so a join after seeing it has next to nothing left to
                            // wait for.
                            done->store(true, std::memory_order_release);
                        }),
                        done});
}

} // namespace QX
