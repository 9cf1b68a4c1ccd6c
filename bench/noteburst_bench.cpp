// A burst of notes in one host block against the blocks around it: 64
// frames at 48 kHz, "held" notes held throughout (32 or 4), and every
// sixteenth block "burst" note-offs of the last burst's notes and as many
// note-ons, all at the block's start, as a chord played with a sustain
// release or a MIDI file's downbeat: 35 of new keys, or 70 that strike the
// same keys again. "font" 0 plays a General MIDI-like sound (a low-pass
// filter, an LFO on the pitch, eight modulation rows as an imported
// SoundFont zone has) of one looped mono sine from memory; 1 the piano of
// Debian's TimGM6mb SoundFont (skipped when the font is not installed).
// "median_block_us" is the median CPU time of a block without events,
// "burst_block_us" the median of the burst blocks, "burst_ratio" their
// quotient: how much a burst costs above an ordinary block.
//
// Pinned to one core of a loaded machine (load about 20): the sine sound
// 127 us a block, 242 us with a burst (1.9); the piano 164 and 352 us
// (2.1), with 32 or 4 notes held alike, as the burst's own notes and the
// release tails sound in the blocks between.
//
// Bursts of 70, two runs of each build taken in turns on one core (load
// about 15), before and after a note-on cleared only the modulation lanes
// its voice had written and voices from memory came to share one scratch
// buffer: the sine sound's burst block 347-388 -> 288-325 us (ratio
// 2.74-2.85 -> 2.23-2.33), the piano's 438-485 -> 356-397 us (3.62-3.92 ->
// 3.37-3.51).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <vector>

#include "foundation/filename.h"
#include "plugin/wave/wavesource.h"
#include "sampler/formats/soundfont.h"
#include "sampler/model.h"
#include "sampler/quillo.h"

namespace {

constexpr double kRate = 48000;
constexpr int kBlock = 64;
constexpr std::uint32_t kFrames = 44100 * 2;
constexpr int kBurst = 35;
constexpr int kCycle = 16;
constexpr const char* kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct BurstHost {
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();
    KRLib::Ref<QX::Quillo> q;
    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;

    BurstHost(bool font, int heldNotes) {
        static const std::string home = [] {
            auto dir = std::filesystem::temp_directory_path() / "qx-noteburst-bench";
            std::filesystem::create_directories(dir);
            return dir.string();
        }();
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        q = KRLib::make_ref<QX::Quillo>();
        q->blocksize(kBlock);
        q->samplerate(kRate);
        using Scope = ZEZuvu::AudioPlugin::BusScope;
        for (auto& bus : q->busses(Scope::Output)) bus.connect(std::uint8_t(bus.pins()));
        data.assign(std::size_t(q->num_pins(Scope::Output)), std::vector<float>(kBlock));
        for (auto& d : data) ptrs.push_back(d.data());
        q->attach(Scope::Output, ptrs.data(), 0, -1);

        q->bank(font ? fontBank() : sineBank());
        std::vector<ZEZuvu::MidiEvent> held;
        for (int i = 0; i < heldNotes; ++i) held.push_back(note(true, 24 + i));
        q->processMidiEvents(held.data(), held.size());
        for (int i = 0; i < 8; ++i) render();
    }

    QX::Bank sineBank() {
        ZEZuvu::Wave::DataInfo info;
        info.frames = kFrames;
        info.channels = 1;
        info.rate = 44100;
        info.bits = 16;
        info.format = ZEZuvu::Wave::AudioFormat::Pcm;
        info.root = 69;
        info.end = kFrames;
        ZEZuvu::Wave::Loop loop;
        loop.start = 44100;
        loop.end = 44100 + 100 * 441;
        loop.mode = ZEZuvu::Wave::Loop::Forward;
        info.loops = {loop};
        ZEZuvu::Wave::Data d(kFrames, 1);
        for (std::uint32_t i = 0; i < kFrames; ++i) d.channel(0)[i] = float(0.25 * std::sin(2 * M_PI * 440.0 * i / 44100));
        auto wave = KRLib::make_ref<QX::Wave>(
            KRLib::URL("mem:///sine.wav"), ZEZuvu::Wave::File(std::make_shared<ZEZuvu::Wave::RamSource>(info, d)),
            *context);

        QX::Bank bank;
        auto program = KRLib::make_ref<QX::Program>();
        auto sound = KRLib::make_ref<QX::SoundParams>("burst");
        sound->filter1.type.value(ZEZuvu::Filters::Biquad::LowPass);
        sound->filter1.cutoff = 6000;
        sound->lfo[1].rate = 5.0f;
        using QX::Modulation::Dest;
        using QX::Modulation::Source;
        const std::pair<Source, Dest> rows[] = {
            {Source::Pitchbend, Dest::Pitch}, {Source::ModWheel, Dest::LFO2Amp}, {Source::ENV1, Dest::Filter1Freq},
            {Source::ENV1, Dest::Pitch},      {Source::LFO1, Dest::Filter1Freq}, {Source::LFO1, Dest::Pitch},
            {Source::LFO1, Dest::Volume},     {Source::LFO2, Dest::Pitch},
        };
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            sound->entries[i].source = rows[i].first;
            sound->entries[i].destination = rows[i].second;
        }
        sound->entries[0].amount = 200.f;
        sound->entries[7].amount = 10.f;
        auto group = KRLib::make_ref<QX::Group>(sound);
        group->regions.push_back(KRLib::make_ref<QX::Region>(QX::Mapping::Mapped(std::in_place_index<0>, wave),
                                                             QX::Mapping::Mode::RAM, std::nullopt,
                                                             ZEZuvu::Midi::Bounds{}, 0));
        program->sounds.push_back(sound);
        program->groups.push_back(group);
        auto performance = KRLib::make_ref<QX::Performance>();
        performance->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(0), program, 0));
        bank.add(wave);
        bank.add(program);
        bank.add(performance);
        bank.current = performance;
        return bank;

    }

    // The font's first preset on channel 1.
    QX::Bank fontBank() {
        QX::ProcessCallbacks callbacks;
        QX::SoundFont font{KRLib::URL(KRLib::FS::Filename(std::string(kFont)))};
        QX::Bank bank = font.loadAll(*context, callbacks);
        QX::ProgramRef piano = font.load(font.presets().front(), *context, callbacks);
        bank.add(piano);
        auto performance = KRLib::make_ref<QX::Performance>();
        performance->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(0), piano, 0));
        bank.add(performance);
        bank.current = performance;
        return bank;
    }

    static ZEZuvu::MidiEvent note(bool on, int key) {
        return {ZEZuvu::Midi::Data(on ? ZEZuvu::Midi::Msg::NoteOn : ZEZuvu::Midi::Msg::NoteOff, 0, key, 100), 0};
    }

    void render() {
        std::lock_guard lock(q->processLock);
        q->doProcess(kBlock, false);
    }
};

void BM_NoteBurst(benchmark::State& state) {
    const bool font = state.range(0) != 0;
    if (font && !std::filesystem::exists(kFont)) {
        state.SkipWithError("TimGM6mb is not installed (Debian package timgm6mb-soundfont)");
        return;
    }
    BurstHost host(font, int(state.range(1)));
    const int size = int(state.range(2));
    std::vector<ZEZuvu::MidiEvent> burst;
    std::vector<double> quiet, bursts;
    quiet.reserve(1 << 20);
    bursts.reserve(1 << 16);
    int cycle = 0, block = 0;
    for (auto _ : state) {
        const bool isBurst = block == 0;
        if (isBurst) {
            // The last burst's keys go off, the next burst's keys come on:
            // two sets of keys above the held ones, taken in turn.
            burst.clear();
            // Two bursts fit beside each other above the held keys; a wider
            // one strikes its keys again.
            const bool again = 2 * size > 128 - 60;
            const int base = again ? 56 : 60, flip = again ? 0 : size;
            const int last = base + (cycle % 2 == 0 ? flip : 0), next = base + (cycle % 2 == 0 ? 0 : flip);
            if (cycle > 0)
                for (int i = 0; i < size; ++i) burst.push_back(BurstHost::note(false, last + i));
            for (int i = 0; i < size; ++i) burst.push_back(BurstHost::note(true, next + i));
            host.q->processMidiEvents(burst.data(), burst.size());
        }
        const double t0 = threadSeconds();
        host.render();
        const double spent = threadSeconds() - t0;
        (isBurst && cycle > 0 ? bursts : quiet).push_back(spent);
        if (isBurst) ++cycle;
        block = (block + 1) % kCycle;
    }
    auto median = [](std::vector<double>& v) {
        if (v.empty()) return 0.0;
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double m = median(quiet), b = median(bursts);
    state.counters["median_block_us"] = m * 1e6;
    state.counters["burst_block_us"] = b * 1e6;
    state.counters["burst_ratio"] = m > 0 ? b / m : 0;
}
BENCHMARK(BM_NoteBurst)->ArgNames({"font", "held", "burst"})->ArgsProduct({{0, 1}, {32, 4}, {kBurst, 70}})->MinTime(2.0);

} // namespace
