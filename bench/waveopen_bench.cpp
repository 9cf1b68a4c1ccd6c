// What loading an instrument of many samples costs: opening 1000 WAV files
// as waves against a context with the default 4096-frame buffer and mapping
// each in automatic mode, which reads short files whole and only the head
// of long ones. Argument: frames per file (mono, 16-bit).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "plugin/wave/wav.h"
#include "sampler/model.h"

using namespace ZEZuvu::Wave;

namespace {

constexpr int Files = 1000;

// Writes the set of files once per process and frame count. Both the process id and the count are
// in the folder's name, so a later call with the same count finds the folder and returns at once;
// its existence alone marks the set as made.
std::filesystem::path folderFor(std::uint32_t frames) {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") /
                                ("qx_waveopen_bench_" + std::to_string(::getpid()) + "_" + std::to_string(frames));
    if (std::filesystem::exists(dir)) return dir;
    std::filesystem::create_directories(dir);
    DataInfo info;
    info.frames = info.end = frames;
    info.rate = 44100;
    info.channels = 1;
    info.bits = 16;
    info.format = AudioFormat::Pcm;
    Data d(frames, 1);
    // A ramp of 200 frames, repeated: it climbs from -0.5 at frame 0 to 0.495 at frame 199 and
    // falls back to -0.5 at frame 200.
    for (std::uint32_t i = 0; i < frames; ++i) d.channel(0)[i] = float(i % 200) / 200.0f - 0.5f;
    for (int f = 0; f < Files; ++f) {
        KRLib::IO::FileOutStream out{KRLib::FS::Filename((dir / ("note" + std::to_string(f) + ".wav")).string())};
        KRLib::IO::EWriter<KRLib::IO::LE> writer(out);
        WavSink sink(writer);
        sink.put(RamSource(info, d));
        sink.close();
    }
    // One exit handler, registered with the first folder, removes the folders of all frame counts.
    // The vector is constructed before that registration, so it is still alive when the handler
    // runs.
    static std::vector<std::filesystem::path> made;
    made.push_back(dir);
    if (made.size() == 1) std::atexit([] { for (auto& p : made) std::filesystem::remove_all(p); });
    return dir;
}

void Open1000Waves(benchmark::State& state) {
    const auto frames = std::uint32_t(state.range(0));
    const auto dir = folderFor(frames);
    // The URLs are built ahead of the timed loop, so string and path work stays out of the figure.
    std::vector<KRLib::URL> urls;
    for (int f = 0; f < Files; ++f)
        urls.emplace_back(KRLib::FS::Filename((dir / ("note" + std::to_string(f) + ".wav")).string()));
    auto context = KRLib::make_ref<QX::DeferredWaveContext>();
    for (auto _ : state) {
        std::vector<QX::Mapping> mappings;
        mappings.reserve(Files);
        for (const auto& url : urls)
            mappings.emplace_back(QX::Mapping::Mapped(std::in_place_index<QX::Mapping::WaveType>,
                                                      KRLib::make_ref<QX::Wave>(url, *context)),
                                  QX::Mapping::Mode::Auto);
        benchmark::DoNotOptimize(mappings.data());
        // The mappings let go of their waves before the context collects. Both happen inside the
        // loop, so the time covers release as well as opening.
        mappings.clear();
        context->gc();
        context->gc();
    }
    state.SetItemsProcessed(state.iterations() * Files);
}

// At 44100 Hz these are files of 0.1, 1 and 10 seconds; even the shortest is longer than the
// 4096-frame buffer.
BENCHMARK(Open1000Waves)->Arg(4410)->Arg(44100)->Arg(441000)->Unit(benchmark::kMillisecond);

} // namespace
