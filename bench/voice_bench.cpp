// Voices of one program through the engine: N held notes of a looped
// mono sine, rendered by the whole instance into twelve stereo outputs at
// 48 kHz in blocks of 64 or 512 frames, from memory or streamed from disk.
// "chain" 0 is the bare voice (Hermite, amplitude envelope); 1 the full
// chain: both filters, three envelopes, two LFOs and sixteen modulation
// entries, panned to stereo; 2 the full chain with an insert effect; 3 the
// full chain with the slot sending to a reverb on FX 1 (a send effect per
// slot), without an insert.
// "voices_per_core" is N times the share of real time one core keeps free
// for them: N × block duration / block cost, the cost in CPU time of the
// whole process. "waits" counts voice passes
// that had to wait for the disk streamer; "underruns" the blocks whose CPU
// time exceeded their own duration.
//
// Voices per core from CPU time (128 voices, median of three runs pinned to
// one core, before and after the rendering work of the same minute on a
// shared, loaded machine; the figures move with the load, the ratios less):
//
//   block  source    chain 0        chain 1        chain 2
//   64     memory     661 -> 1181    226 ->  352    203 ->  297
//   512    memory     770 -> 1754    244 ->  454    223 ->  377
//   64     streamed   624 ->  920    224 ->  349    202 ->  300
//   512    streamed   707 -> 1360    254 ->  426    224 ->  348
//
// On a quiet minute the full chain from memory reached 723 (512 frames)
// and 572 (64 frames), from 330 and 315.
//
// Then the ramps of the output stage (amplitude, volume, pan) worked out in
// the pitch's loop, filter coefficients planned ahead of the recursion and
// pitch steps ahead of the playback loop; minimum CPU time of five runs
// pinned to one core, before and after in the same two minutes, load about 1:
//
//   block  source    chain 0        chain 1        chain 2
//   64     memory    2338 -> 2501    606 ->  694    469 ->  520
//   512    memory    2901 -> 3247    707 ->  838    531 ->  606
//   64     streamed  1855 -> 1857    582 ->  635    465 ->  480
//   512    streamed  2632 -> 2836    671 ->  755    530 ->  551
//
// With a send effect: the full chain from memory without (chain 1) and with
// the slot's send to a reverb on FX 1 (chain 3); minimum CPU time of three
// runs pinned to one core, load about 20:
//
//   block  chain 1   chain 3
//   64       623       525
//   512      818       637
//
// Then the amplitude stepped inside filter 1's loop and voices from memory
// sharing one scratch buffer; the full chain (chain 1), two runs of each
// build taken in turns on one core, load about 15:
//
//   block  source    chain 1
//   64     memory    612-626 -> 613-633
//   512    memory    738-748 -> 779-794
//   64     streamed  530-533 -> 560-568
//   512    streamed  646-677 -> 621-721
//
// Then a streamed note's moving pitch took its steps several frames to an
// instruction, as from memory; the full chain streamed, three runs of each
// build taken in turns on one core, load about 3 (memory: 367-415):
//
//   block  source    chain 1
//   64     streamed  248-271 -> 268-319
//   512    streamed  203-271 -> 244-339
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "bench/benchinstance.h"
#include "foundation/stream.h"
#include "plugin/wave/wav.h"
#include "plugin/wave/wavesource.h"
#include "sampler/model.h"
#include "sampler/quillo.h"

namespace {

namespace fs = std::filesystem;
constexpr double kRate = 48000;
constexpr std::uint32_t kFrames = 44100 * 4;

ZEZuvu::Wave::DataInfo sineInfo() {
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
    loop.end = 44100 + 100 * 441; // whole periods of 440 Hz... near enough
    loop.mode = ZEZuvu::Wave::Loop::Forward;
    info.loops = {loop};
    return info;
}

ZEZuvu::Wave::Data sineData() {
    ZEZuvu::Wave::Data d(kFrames, 1);
    for (std::uint32_t i = 0; i < kFrames; ++i) d.channel(0)[i] = float(0.25 * std::sin(2 * M_PI * 440.0 * i / 44100));
    return d;
}

// CPU seconds of the whole process: the render thread and the disk worker.
double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

fs::path benchHome() {
    static const fs::path home = [] {
        auto dir = fs::temp_directory_path() / "qx-voice-bench";
        fs::create_directories(dir);
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
        return dir;
    }();
    return home;
}

fs::path sineFile() {
    static const fs::path file = [] {
        const fs::path f = benchHome() / "sine.wav";
        KRLib::IO::ByteStream out;
        KRLib::IO::EWriter<KRLib::IO::LE> writer(out);
        ZEZuvu::Wave::WavSink sink(writer);
        sink.put(ZEZuvu::Wave::RamSource(sineInfo(), sineData()));
        sink.close();
        std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(out.data().data()),
                                                  std::streamsize(out.data().size()));
        return f;
    }();
    return file;
}

// The settings folder comes before the instance, which reads it.
struct VoiceHome {
    VoiceHome() { benchHome(); }
};

struct VoiceHost : VoiceHome, QXBench::Instance {
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();

    VoiceHost(int blockSize, int voices, bool streamed, int chain) : QXBench::Instance(blockSize, kRate) {
        KRLib::Ref<QX::Wave> wave =
            streamed ? KRLib::make_ref<QX::Wave>(KRLib::URL(KRLib::FS::Filename(sineFile().string())), *context)
                     : KRLib::make_ref<QX::Wave>(KRLib::URL("mem:///sine.wav"),
                                                 ZEZuvu::Wave::File(std::make_shared<ZEZuvu::Wave::RamSource>(
                                                     sineInfo(), sineData())),
                                                 *context);
        QX::Bank bank;
        auto program = KRLib::make_ref<QX::Program>();
        auto sound = KRLib::make_ref<QX::SoundParams>("bench");
        auto group = KRLib::make_ref<QX::Group>(sound);
        group->quality = QX::Quality::Normal; // Hermite
        if (chain >= 1) fullChain(*sound);
        if (chain == 2) sound->insert = QX::Insert::Type::Distortion;
        auto region = KRLib::make_ref<QX::Region>(QX::Mapping::Mapped(std::in_place_index<0>, wave),
                                                   streamed ? QX::Mapping::Mode::DFD : QX::Mapping::Mode::RAM,
                                                   std::nullopt, ZEZuvu::Midi::Bounds{}, 0);
        group->regions.push_back(region);
        program->sounds.push_back(sound);
        program->groups.push_back(group);
        auto slot = KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(0), program, 0);
        auto performance = KRLib::make_ref<QX::Performance>();
        performance->slots.push_back(slot);
        if (chain == 3) {
            constexpr int fx1 = 12; // after the twelve outputs
            slot->sends[0] = QX::Send{fx1, 0.5f, false};
            performance->effects[0] = QX::Effect::Type::Reverb;
        }
        bank.add(wave);
        bank.add(program);
        bank.add(performance);
        bank.current = performance;
        q->bank(std::move(bank));

        std::vector<ZEZuvu::MidiEvent> notes;
        for (int i = 0; i < voices; ++i)
            notes.push_back({ZEZuvu::Midi::Data(ZEZuvu::Midi::Msg::NoteOn, 0, 30 + i % 60, 100), 0});
        // Events beyond one block's queue go in over several blocks.
        for (std::size_t i = 0; i < notes.size(); i += 32) {
            q->processMidiEvents(notes.data() + i, std::min<std::size_t>(32, notes.size() - i));
            render();
        }
        for (int i = 0; i < 8; ++i) render();
    }
    static void fullChain(QX::SoundParams& sound) {
        using QX::Modulation::Dest;
        using QX::Modulation::Source;
        sound.filter1.type.value(ZEZuvu::Filters::Biquad::LowPass);
        sound.filter1.cutoff = 4000;
        sound.filter1.resonance = 0.3f;
        sound.filter2.type.value(ZEZuvu::Filters::SvfLTP::HighPass);
        sound.filter2.cutoff = 100;
        sound.env[0].times[0] = 200.0f;
        sound.env[0].levels[1] = 1.0f;
        sound.env[1].times[0] = 500.0f;
        sound.env[1].levels[1] = 1.0f;
        sound.lfo[0].rate = 5.0f;
        sound.lfo[1].rate = 0.7f;
        sound.pan = 0.2f;
        const std::array<std::pair<Source, Dest>, 16> rows{{
            {Source::LFO1, Dest::Pitch}, {Source::LFO2, Dest::Filter1Freq}, {Source::ENV1, Dest::Filter1Res},
            {Source::ENV2, Dest::Filter2Freq}, {Source::LFO1, Dest::Pan}, {Source::LFO2, Dest::Volume},
            {Source::ModWheel, Dest::LFO1Rate}, {Source::Vel, Dest::Volume}, {Source::Key, Dest::Filter1Freq},
            {Source::Pitchbend, Dest::Pitch}, {Source::ENV1, Dest::LFO2Amp}, {Source::LFO1, Dest::Filter2Res},
            {Source::ChannelPressure, Dest::Volume}, {Source::SEQ1, Dest::Pan}, {Source::ENV2, Dest::SendLevel1},
            {Source::LFO2, Dest::InsertPar1},
        }};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            auto& e = sound.entries[i];
            e.source = rows[i].first;
            e.destination = rows[i].second;
            e.amount = rows[i].second == Dest::Pitch ? 5.0f : rows[i].second == Dest::Filter1Freq ? 500.0f : 0.05f;
        }
    }
    int sounding() const {
        int n = 0;
        for (auto const& v : q->voices) n += v.active();
        return n;
    }
};

void BM_Voices(benchmark::State& state) {
    const int block = int(state.range(0)), voices = int(state.range(1));
    const bool streamed = state.range(2) != 0;
    const int chain = int(state.range(3));
    VoiceHost host(block, voices, streamed, chain);
    const std::uint64_t waited = host.q->waitedPasses;
    const std::uint64_t starved = host.q->streamer().underruns();
    const double perBlock = double(block) / kRate;
    std::int64_t late = 0;
    double spent = 0;
    for (auto _ : state) {
        const double t0 = processSeconds();
        host.render();
        const double cost = processSeconds() - t0;
        spent += cost;
        late += cost > perBlock;
    }
    state.counters["sounding"] = host.sounding();
    state.counters["waits"] = double(host.q->waitedPasses - waited);
    state.counters["underruns"] = double(late);
    // Voice blocks that played silence because the disk was late.
    state.counters["disk_underruns"] = double(host.q->streamer().underruns() - starved);
    // Worked out here from the CPU time the renders took, so that neither
    // the wall clock nor the library's choice of clock enters the figure.
    state.counters["voices_per_core"] = spent > 0 ? double(state.iterations()) * perBlock * voices / spent : 0;
}
BENCHMARK(BM_Voices)
    ->ArgNames({"block", "voices", "streamed", "chain"})
    ->Args({64, 128, 0, 0})
    ->Args({512, 128, 0, 0})
    ->Args({64, 128, 0, 1})
    ->Args({512, 128, 0, 1})
    ->Args({64, 128, 0, 2})
    ->Args({512, 128, 0, 2})
    ->Args({64, 128, 1, 0})
    ->Args({512, 128, 1, 0})
    ->Args({64, 128, 1, 1})
    ->Args({512, 128, 1, 1})
    ->Args({64, 128, 1, 2})
    ->Args({512, 128, 1, 2})
    ->Args({64, 128, 0, 3})
    ->Args({512, 128, 0, 3})
    // The process's CPU time, the disk worker's included, so the figure
    // does not move with what else the machine runs.
    ->MeasureProcessCPUTime();

} // namespace
