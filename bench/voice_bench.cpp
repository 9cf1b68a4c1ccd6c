// Voices of one program through the engine: N held notes of a looped
// mono sine, rendered by the whole instance into twelve stereo outputs at
// 48 kHz in blocks of 64 or 512 frames, from memory or streamed from disk.
// "voices_per_core" is N times the share of real time one core keeps free
// for them: N × block duration / block cost. "waits" counts voice passes
// that had to wait for the disk streamer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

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

struct VoiceHost {
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();
    KRLib::Ref<QX::Quillo> q;
    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;
    int block;

    VoiceHost(int blockSize, int voices, bool streamed) : block(blockSize) {
        benchHome();
        q = KRLib::make_ref<QX::Quillo>();
        q->blocksize(block);
        q->samplerate(kRate);
        using Scope = ZEZuvu::AudioPlugin::BusScope;
        for (auto& bus : q->busses(Scope::Output)) bus.connect(std::uint8_t(bus.pins()));
        data.assign(std::size_t(q->num_pins(Scope::Output)), std::vector<float>(std::size_t(block)));
        for (auto& d : data) ptrs.push_back(d.data());
        q->attach(Scope::Output, ptrs.data(), 0, -1);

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
        auto region = KRLib::make_ref<QX::Region>(QX::Mapping::Mapped(std::in_place_index<0>, wave),
                                                   streamed ? QX::Mapping::Mode::DFD : QX::Mapping::Mode::RAM,
                                                   std::nullopt, ZEZuvu::Midi::Bounds{}, 0);
        group->regions.push_back(region);
        program->sounds.push_back(sound);
        program->groups.push_back(group);
        auto slot = KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(0), program, 0);
        auto performance = KRLib::make_ref<QX::Performance>();
        performance->slots.push_back(slot);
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
    void render() {
        std::lock_guard lock(q->processLock);
        q->doProcess(block, false);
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
    VoiceHost host(block, voices, streamed);
    const std::uint64_t waited = host.q->waitedPasses;
    for (auto _ : state) host.render();
    const double perBlock = double(block) / kRate;
    state.counters["sounding"] = host.sounding();
    state.counters["waits"] = double(host.q->waitedPasses - waited);
    state.counters["voices_per_core"] =
        benchmark::Counter(double(state.iterations()) * perBlock * voices, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Voices)
    ->ArgNames({"block", "voices", "streamed"})
    ->Args({64, 128, 0})
    ->Args({512, 128, 0})
    ->Args({64, 128, 1})
    ->Args({512, 128, 1})
    ->UseRealTime();

} // namespace
