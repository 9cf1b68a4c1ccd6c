// General MIDI songs played block by block by the instance and by
// FluidSynth's library in the same process, the same events reaching both
// at the same block: the demo song (tools/demo/gmsong.py: piano, bass,
// strings, drums) and a dense sixteen-channel song (bench/densesong.py),
// each through Debian's TimGM6mb and FluidR3_GM, in blocks of 64 and 512
// frames at 44.1 kHz, 128 voices on both sides and neither adds reverb or
// chorus. "interp" 1 plays linear interpolation on both sides (ours: the
// quality Draft, which a SoundFont's zones play by default), 4 four-point
// interpolation (ours: Hermite, FluidSynth's default fourth order).
//
// One iteration renders the whole song with each player, one after the
// other; "ours_s" and "fluid_s" are the least process CPU time of one
// render over the iterations (the machine may be shared: CPU time, taken
// in turns, compared within one run), "ratio" ours / FluidSynth (below 1:
// we are faster). "ours_p99" and "fluid_p99" give the 99th percentile of
// a block's CPU time over the median block's: how far the busiest blocks
// (a chord change of the dense song) stand out. "ours_voices" and
// "fluid_voices" are the voices sounding in the mean block; "ours_hash" a
// checksum of our left and right output, the same while the render is (the
// label ends with all its digits).
//
// The dense song with linear interpolation, the ratio's median of eight
// runs of each build taken in turns on two cores (load 10 to 18), before
// and after the amplitude rode inside filter 1's loop, a note-on cleared
// only the lanes its voice had written and voices from memory came to
// share one scratch buffer (every checksum the same):
//
//   font        block  before  after
//   TimGM6mb    512    1.86    1.60
//   TimGM6mb     64    2.28    2.14
//   FluidR3_GM  512    1.56    1.43
//   FluidR3_GM   64    1.93    1.87
#include <benchmark/benchmark.h>

#include <fluidsynth.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/benchinstance.h"
#include "foundation/filename.h"
#include "foundation/stream.h"
#include "plugin/midifile.h"
#include "sampler/formats/soundfont.h"
#include "sampler/model.h"
#include "sampler/quillo.h"

namespace {

namespace fs = std::filesystem;
constexpr double kRate = 44100;
constexpr const char* kFonts[] = {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"};
constexpr int kDrums = 9;

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

fs::path workDir() {
    static const fs::path dir = [] {
        auto d = fs::temp_directory_path() / ("qx-gm-vs-fluidsynth-" + std::to_string(::getpid()));
        fs::create_directories(d);
        ::setenv("XDG_DATA_HOME", d.c_str(), 1);
        return d;
    }();
    return dir;
}

// One channel event at a frame of the song.
struct SongEvent {
    std::int64_t frame;
    ZEZuvu::Midi::Data data;
};

struct Song {
    std::vector<SongEvent> events;
    std::int64_t frames = 0;
    // The program of each channel that plays, from the song's program changes.
    std::map<int, int> programs;
};

// Writes the song with its generator and reads it back; both generators
// keep one tempo, so ticks turn into frames by that tempo alone.
Song makeSong(int which) {
    static std::mutex lock;
    static std::map<int, Song> made;
    std::lock_guard guard(lock);
    if (auto at = made.find(which); at != made.end()) return at->second;
    const fs::path file = workDir() / (which == 0 ? "demo.mid" : "dense.mid");
    const std::string script = which == 0 ? QX_SOURCE_DIR "/tools/demo/gmsong.py" : QX_SOURCE_DIR "/bench/densesong.py";
    const char* bars = std::getenv(which == 0 ? "GM_DEMO_BARS" : "GM_DENSE_BARS");
    const std::string command = "python3 '" + script + "' '" + file.string() + "' " +
                                std::to_string(bars ? std::atoi(bars) : which == 0 ? 32 : 16) + " >/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("could not run " + script);
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const ZEZuvu::MidiFile midi{std::span<const std::uint8_t>(bytes)};
    const double framesPerTick = kRate * 60.0 / (midi.tempo * double(midi.division));
    Song song;
    for (auto const& track : midi.tracks)
        for (auto const& e : track.events) {
            if (e.msg() == 0xC0 && !song.programs.contains(e.channel())) song.programs[e.channel()] = e.data1;
            if (e.msg() == 0x80 || e.msg() == 0x90) song.programs.try_emplace(e.channel(), 0);
            song.events.push_back({std::int64_t(double(e.time) * framesPerTick), e});
        }
    std::stable_sort(song.events.begin(), song.events.end(),
                     [](SongEvent const& a, SongEvent const& b) { return a.frame < b.frame; });
    // Two seconds after the last event for the release tails.
    song.frames = (song.events.empty() ? 0 : song.events.back().frame) + std::int64_t(2 * kRate);
    return made[which] = song;
}

// The font's presets and waves as an import makes them, once per font.
QX::Bank const& fontBank(int font) {
    static std::mutex lock;
    static std::map<int, QX::Bank> loaded;
    // Heads as long as the waves: every wave plays from memory, as all of
    // FluidSynth's do. Streamed voices that wait for the disk mix in as
    // their reads complete, in an order that changes the last bits of the
    // sum, and the checksum would then differ from run to run.
    static KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>(1u << 30);
    std::lock_guard guard(lock);
    if (auto at = loaded.find(font); at != loaded.end()) return at->second;
    QX::ProcessCallbacks callbacks;
    QX::SoundFont sf{KRLib::URL(KRLib::FS::Filename(std::string(kFonts[font])))};
    return loaded[font] = sf.loadAll(*context, callbacks);
}

// Block CPU times of one render, in seconds, the voices that sounded, and
// a checksum of the samples (FNV-1a over their bits), which stays the same
// from build to build while the render does.
struct Render {
    double seconds = 0;
    std::vector<double> blocks;
    double voiceBlocks = 0;
    std::uint32_t hash = 2166136261u;
    void add(float const* x, int n) {
        for (int i = 0; i < n; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, x + i, sizeof bits);
            hash = (hash ^ bits) * 16777619u;
        }
    }
    double voices() const { return blocks.empty() ? 0 : voiceBlocks / double(blocks.size()); }
    double spread() {
        if (blocks.size() < 4) return 0;
        std::sort(blocks.begin(), blocks.end());
        const double median = blocks[blocks.size() / 2];
        return median > 0 ? blocks[blocks.size() * 99 / 100] / median : 0;
    }
};

double blockSeconds(auto&& render) {
    const double t0 = processSeconds();
    render();
    return processSeconds() - t0;
}

// The settings folder comes before the instance, which reads it.
struct OursHome {
    OursHome() { workDir(); }
};

struct Ours : OursHome, QXBench::Instance {
    Ours(int font, Song const& song, int blockSize, int interp) : QXBench::Instance(blockSize, kRate) {
        QX::Bank bank = fontBank(font);
        QX::SoundFont sf{KRLib::URL(KRLib::FS::Filename(std::string(kFonts[font])))};
        auto performance = KRLib::make_ref<QX::Performance>();
        for (auto [channel, program] : song.programs) {
            const int number = channel == kDrums ? 0 : program, bankNumber = channel == kDrums ? 128 : 0;
            QX::ProgramRef found;
            for (auto const& p : sf.presets())
                if (p.bank == bankNumber && p.number == number && !found)
                    found = bank.find<QX::Program>(sf.presetURL(p.index));
            if (!found) continue;
            auto slot = KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(channel), found, 0);
            if (interp == 4) slot->quality = QX::Quality::Normal;
            performance->slots.push_back(slot);
        }
        bank.add(performance);
        bank.current = performance;
        q->bank(std::move(bank));
    }

    Render play(Song const& song) {
        Render r;
        std::vector<ZEZuvu::MidiEvent> now;
        std::size_t next = 0;
        for (std::int64_t at = 0; at < song.frames; at += block) {
            now.clear();
            for (; next < song.events.size() && song.events[next].frame < at + block; ++next)
                now.push_back({song.events[next].data, std::int32_t(song.events[next].frame - at)});
            const double spent = blockSeconds([&] {
                std::lock_guard lock(q->processLock);
                q->processMidiEvents(now.data(), now.size());
                q->doProcess(block, false);
            });
            r.blocks.push_back(spent);
            r.seconds += spent;
            for (auto const& v : q->voices) r.voiceBlocks += v.active();
            for (int c = 0; c < 2; ++c) r.add(ptrs[std::size_t(c)], block);
        }
        std::lock_guard lock(q->processLock);
        q->killAllVoices();
        return r;
    }
};

struct Fluid {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int block;
    int method;
    std::vector<float> l, r;

    Fluid(int font, int blockSize, int interp)
        : block(blockSize), method(interp == 4 ? FLUID_INTERP_4THORDER : FLUID_INTERP_LINEAR),
          l(std::size_t(blockSize)), r(std::size_t(blockSize)) {
        settings = new_fluid_settings();
        fluid_settings_setnum(settings, "synth.sample-rate", kRate);
        fluid_settings_setint(settings, "synth.polyphony", QX::Quillo::kVoices);
        fluid_settings_setint(settings, "synth.reverb.active", 0);
        fluid_settings_setint(settings, "synth.chorus.active", 0);
        fluid_settings_setint(settings, "synth.cpu-cores", 1);
        synth = new_fluid_synth(settings);
        if (fluid_synth_sfload(synth, kFonts[font], 1) == FLUID_FAILED)
            throw std::runtime_error(std::string("FluidSynth could not load ") + kFonts[font]);
        fluid_synth_set_interp_method(synth, -1, method);
    }
    ~Fluid() {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }

    void send(ZEZuvu::Midi::Data const& d) {
        const int c = d.channel(), a = d.data1 & 0x7F, b = d.data2 & 0x7F;
        switch (d.msg()) {
        case 0x90:
            if (b != 0) fluid_synth_noteon(synth, c, a, b);
            else fluid_synth_noteoff(synth, c, a);
            break;
        case 0x80: fluid_synth_noteoff(synth, c, a); break;
        case 0xB0: fluid_synth_cc(synth, c, a, b); break;
        case 0xC0: fluid_synth_program_change(synth, c, a); break;
        case 0xE0: fluid_synth_pitch_bend(synth, c, a | (b << 7)); break;
        default: break;
        }
    }

    Render play(Song const& song) {
        Render out;
        std::size_t next = 0;
        for (std::int64_t at = 0; at < song.frames; at += block) {
            const double spent = blockSeconds([&] {
                for (; next < song.events.size() && song.events[next].frame < at + block; ++next)
                    send(song.events[next].data);
                fluid_synth_write_float(synth, block, l.data(), 0, 1, r.data(), 0, 1);
            });
            out.blocks.push_back(spent);
            out.seconds += spent;
            out.voiceBlocks += fluid_synth_get_active_voice_count(synth);
        }
        // A reset puts every channel back on FluidSynth's default fourth
        // order: the next render must play the same interpolation as this one.
        fluid_synth_system_reset(synth);
        fluid_synth_set_interp_method(synth, -1, method);
        return out;
    }
};

// args: song (0 demo, 1 dense), font (0 TimGM6mb, 1 FluidR3_GM), block, interp (1 or 4)
void BM_GmSong(benchmark::State& state) {
    const int which = int(state.range(0)), font = int(state.range(1)), block = int(state.range(2));
    const int interp = int(state.range(3));
    if (!fs::exists(kFonts[font])) {
        state.SkipWithError((std::string(kFonts[font]) + " is not installed").c_str());
        return;
    }
    const Song song = makeSong(which);
    Ours ours(font, song, block, interp);
    Fluid fluid(font, block, interp);
    double bestOurs = 1e300, bestFluid = 1e300, spreadOurs = 0, spreadFluid = 0, voicesOurs = 0, voicesFluid = 0;
    std::uint32_t hash = 0;
    bool first = true, same = true;
    for (auto _ : state) {
        Render a = ours.play(song);
        Render b = fluid.play(song);
        bestOurs = std::min(bestOurs, a.seconds);
        bestFluid = std::min(bestFluid, b.seconds);
        spreadOurs = a.spread();
        spreadFluid = b.spread();
        voicesOurs = a.voices();
        voicesFluid = b.voices();
        same = same && (first || a.hash == hash);
        first = false;
        hash = a.hash;
    }
    // Every render starts from voices that played the one before: one that
    // differs heard something a note left behind.
    if (!same) state.SkipWithError("our renders of the song differ from one to the next");
    state.counters["ours_s"] = bestOurs;
    state.counters["fluid_s"] = bestFluid;
    state.counters["ratio"] = bestOurs / std::max(bestFluid, 1e-9);
    state.counters["ours_p99"] = spreadOurs;
    state.counters["fluid_p99"] = spreadFluid;
    state.counters["song_s"] = double(song.frames) / kRate;
    state.counters["ours_voices"] = voicesOurs;
    state.counters["fluid_voices"] = voicesFluid;
    state.counters["ours_hash"] = double(hash);
    char digits[16];
    std::snprintf(digits, sizeof digits, " %08x", unsigned(hash));
    state.SetLabel(std::string(which == 0 ? "demo song " : "dense song ") + fs::path(kFonts[font]).stem().string() +
                   (interp == 4 ? " 4-point" : " linear") + digits);
}
BENCHMARK(BM_GmSong)
    ->ArgNames({"song", "font", "block", "interp"})
    ->ArgsProduct({{0, 1}, {0, 1}, {64, 512}, {1, 4}})
    ->Iterations(3)
    ->Unit(benchmark::kSecond);

} // namespace
