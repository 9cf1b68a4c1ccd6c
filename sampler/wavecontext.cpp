/*
 * Moves released buffers from their last reference to the moment they are freed. destroy() on a
 * buffer passes it to its living context, which keeps it stamped with the current generation. gc()
 * frees the entries of earlier generations and only then advances the counter, so a buffer
 * released at generation 5 survives the next gc() and can go at the one after.
 */
#include "sampler/wavecontext.h"

#include <utility>

namespace QX {

RangedWaveBuffer::RangedWaveBuffer(WaveContext* owner, ZEZuvu::Wave::Data data, ZEZuvu::Wave::Range range)
    : ZEZuvu::Wave::Data(std::move(data)), ZEZuvu::Wave::Range(range) {
    if (owner && owner->refcount() > 0) context = KRLib::WeakRef<WaveContext>(owner);
}

void RangedWaveBuffer::destroy() {
    if (KRLib::Ref<WaveContext> owner = context.lock()) {
        owner->destroy(this);
        return;
    }
    dispose();
}

bool WaveContext::shouldLoadStreaming(const ZEZuvu::Wave::DataInfo& info) const {
    return std::uint64_t(info.frames) > 2 * std::uint64_t(buffer_size());
}

std::uint32_t WaveContext::head_size(const ZEZuvu::Wave::DataInfo&) const { return buffer_size(); }

DeferredWaveContext::~DeferredWaveContext() { disposeAll(); }

// The kept buffers hold weak references to this context; they must let go
// of them before the base counts the weak references that remain.
void DeferredWaveContext::destroy() {
    disposeAll();
    WaveContext::destroy();
}

void DeferredWaveContext::destroy(RangedWaveBuffer* buffer) { kept_.push_back({buffer, generation_}); }

std::size_t DeferredWaveContext::gc(const Playing& playing) {
    const std::size_t freed = freeKept(generation_, playing);
    ++generation_;
    return freed;
}

// The bound one past the current generation takes in the newest entries too: at generation 5, an
// entry stamped 5 passes 5 < 6. The counter does not advance.
std::size_t DeferredWaveContext::collect(const Playing& playing) { return freeKept(generation_ + 1, playing); }

std::size_t DeferredWaveContext::freeKept(std::uint64_t before, const Playing& playing) {
    std::size_t freed = 0;
    std::vector<Kept> keep;
    keep.reserve(kept_.size());
    for (const Kept& k : kept_) {
        if (k.generation < before && !(playing && playing(*k.buffer))) {
            k.buffer->dispose();
            ++freed;
        } else {
            keep.push_back(k);
        }
    }
    kept_ = std::move(keep);
    return freed;
}

void DeferredWaveContext::disposeAll() noexcept {
    // The list is emptied before the buffers go: destroy() and the destructor both come through
    // here, and the second pass must find nothing to free again.
    std::vector<Kept> all = std::move(kept_);
    kept_.clear();
    for (const Kept& k : all) k.buffer->dispose();
}

} // namespace QX
