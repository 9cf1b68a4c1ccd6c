// What importing a large foreign instrument costs: an SFZ file of many
// regions over one short sample, read through the loader as the editor's
// load command does, so the program's merge of equal sound sets and groups
// runs over every region. Argument: regions (each on a key range of its own,
// with a sound of its own until the merge). And what restoring the plug-in
// state of such an instrument costs, its regions each with a sound that
// stays its own (a release time of its own), as a General MIDI font's
// presets have: the state's size is reported with it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "foundation/filename.h"
#include "plugin/wave/wav.h"
#include "sampler/formats/chunk.h"
#include "sampler/formats/documentschemas.h"
#include "sampler/formats/loader.h"
#include "sampler/model.h"

namespace {

std::filesystem::path instrumentOf(int regions, bool ownSounds = false) {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") /
                                      ("qx_import_bench_" + std::to_string(::getpid()) + "_" + std::to_string(regions) +
                                       (ownSounds ? "_own" : ""));
    const std::filesystem::path file = dir / "Many.sfz";
    if (std::filesystem::exists(file)) return file;
    std::filesystem::create_directories(dir);
    {
        ZEZuvu::Wave::DataInfo info;
        info.frames = info.end = 256;
        info.rate = 44100;
        info.channels = 1;
        info.bits = 16;
        info.format = ZEZuvu::Wave::AudioFormat::Pcm;
        ZEZuvu::Wave::Data d(256, 1);
        for (std::uint32_t i = 0; i < 256; ++i) d.channel(0)[i] = float(i % 64) / 64.0f - 0.5f;
        KRLib::IO::FileOutStream out{KRLib::FS::Filename((dir / "a.wav").string())};
        KRLib::IO::EWriter<KRLib::IO::LE> writer(out);
        ZEZuvu::Wave::WavSink sink(writer);
        sink.put(ZEZuvu::Wave::RamSource(info, d));
        sink.close();
    }
    std::ofstream sfz(file);
    sfz << "<group> sample=a.wav\n";
    for (int r = 0; r < regions; ++r) {
        sfz << "<region> lokey=" << r % 128 << " hikey=" << r % 128 << " lovel=" << (r / 128) % 128
            << " hivel=" << (r / 128) % 128;
        if (ownSounds) sfz << " ampeg_release=" << 0.1 + 0.001 * r;
        sfz << "\n";
    }
    static std::vector<std::filesystem::path> made;
    made.push_back(dir);
    if (made.size() == 1) std::atexit([] { for (auto& p : made) std::filesystem::remove_all(p); });
    return file;
}

void ImportSfzRegions(benchmark::State& state) {
    const int regions = int(state.range(0));
    const std::filesystem::path file = instrumentOf(regions);
    QX::DeferredWaveContext context;
    for (auto _ : state) {
        QX::Bank bank;
        {
            QX::Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context);
            loader.load(QX::Bank::Item::Program, KRLib::URL(KRLib::FS::Filename(file.string())));
        }
        if (bank.programs.size() != 1) state.SkipWithError("the instrument did not load");
        benchmark::DoNotOptimize(bank.programs.data());
    }
    state.counters["regions/s"] = benchmark::Counter(double(regions), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(ImportSfzRegions)->Arg(5000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

void RestoreStateOfSfzRegions(benchmark::State& state) {
    const int regions = int(state.range(0));
    const std::filesystem::path file = instrumentOf(regions, true);
    // The documents are validated as in the plug-in, against the schemas of
    // the tree (a benchmark has no bundle).
    QX::DocumentSchemas::source([](const std::string& resource) {
        std::ifstream in(std::filesystem::path(__FILE__).parent_path().parent_path() / "sampler/formats/schemas" / resource);
        if (!in) throw std::runtime_error("no schema " + resource);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();
    QX::ChunkEnvironment env;
    env.version = 30007;
    env.instanceId = "0f8fad5b-d9cb-469f-a165-70867728950e";
    env.waveContext = context.get();
    KRLib::IO::ByteStream saved;
    {
        QX::Bank bank;
        {
            QX::Loader loader(std::nullopt, bank, KRLib::FS::Paths(), *context);
            loader.load(QX::Bank::Item::Program, KRLib::URL(KRLib::FS::Filename(file.string())));
        }
        if (bank.programs.size() != 1) state.SkipWithError("the instrument did not load");
        QX::StateChunk(env, {}).save(saved, bank, true);
        saved.flush();
    }
    const std::vector<unsigned char>& bytes = saved.data();
    for (auto _ : state) {
        QX::Bank bank;
        KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
        QX::StateChunk(env, {}).load(in, bank, true);
        if (bank.programs.size() != 1) state.SkipWithError("the state did not restore");
        benchmark::DoNotOptimize(bank.programs.data());
    }
    state.counters["state MB"] = double(bytes.size()) / 1e6;
    state.counters["regions/s"] = benchmark::Counter(double(regions), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(RestoreStateOfSfzRegions)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
