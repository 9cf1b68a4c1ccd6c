#pragma once
// An instance as the engine benchmarks drive it: every output bus connected
// to buffers of one block, rendered by doProcess under the plug-in lock, as
// a host's render call would.
#include <cstdint>
#include <mutex>
#include <vector>

#include "sampler/quillo.h"

namespace QXBench {

struct Instance {
    KRLib::Ref<QX::Quillo> q;
    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;
    int block;

    Instance(int blockSize, double rate) : q(KRLib::make_ref<QX::Quillo>()), block(blockSize) {
        q->blocksize(block);
        q->samplerate(rate);
        using Scope = ZEZuvu::AudioPlugin::BusScope;
        for (auto& bus : q->busses(Scope::Output)) bus.connect(std::uint8_t(bus.pins()));
        data.assign(std::size_t(q->num_pins(Scope::Output)), std::vector<float>(std::size_t(block)));
        for (auto& d : data) ptrs.push_back(d.data());
        q->attach(Scope::Output, ptrs.data(), 0, -1);
    }

    void render() {
        std::lock_guard lock(q->processLock);
        q->doProcess(block, false);
    }
};

} // namespace QXBench
