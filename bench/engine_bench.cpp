// What a host block costs the engine when nothing sounds: 512 frames at
// 48 kHz into twelve stereo outputs, with an empty bank and with a bank
// installed (one program, one performance with sixteen slots) but silent.
// "Real time" is the block's duration divided by its cost.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "sampler/quillo.h"

namespace {

constexpr int kBlock = 512;
constexpr double kRate = 48000;

struct EngineHost {
    KRLib::Ref<QX::Quillo> q;
    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;

    EngineHost() {
        // Settings of the benchmark's own, not the user's.
        static const std::string home = [] {
            auto dir = std::filesystem::temp_directory_path() / "qx-engine-bench";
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
    }

    void run(benchmark::State& state) {
        for (auto _ : state) {
            std::lock_guard lock(q->processLock);
            q->doProcess(kBlock, false);
        }
        state.counters["real_time_x"] = benchmark::Counter(double(state.iterations()) * kBlock / kRate,
                                                          benchmark::Counter::kIsRate);
    }
};

void BM_EmptyBank(benchmark::State& state) {
    EngineHost host;
    host.run(state);
}
BENCHMARK(BM_EmptyBank);

void BM_SilentBank(benchmark::State& state) {
    EngineHost host;
    QX::Bank bank;
    auto program = KRLib::make_ref<QX::Program>(ZEZuvu::SoundItem(KRLib::URL(), "Silent"));
    auto performance = KRLib::make_ref<QX::Performance>(ZEZuvu::SoundItem(KRLib::URL(), "Silent"));
    for (int ch = 0; ch < 16; ++ch)
        performance->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(ch), program, ch % 12));
    bank.add(program);
    bank.add(performance);
    bank.current = performance;
    host.q->load(std::move(bank), true, false);
    host.run(state);
}
BENCHMARK(BM_SilentBank);

} // namespace
