#pragma once
// Loaded sample ranges and the environment that hands them out. Voices read
// a mapping's buffer on the render thread without holding a reference, so a
// buffer whose last reference goes is handed to its context, which frees it
// only once no voice can be reading it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/ref.h"
#include "plugin/wave/wavedata.h"

namespace QX {

class WaveContext;

// The frames [start, end) of a wave's file, loaded into memory. Never changes
// after construction.
class RangedWaveBuffer : public KRLib::WeakRefCountedT, public ZEZuvu::Wave::Data, public ZEZuvu::Wave::Range {
public:
    // A context not held by reference cannot take buffers back; such buffers
    // are freed as soon as their last reference goes.
    RangedWaveBuffer(WaveContext* context, ZEZuvu::Wave::Data data, ZEZuvu::Wave::Range range);

    // Hands the buffer to its context while the context lives, else frees it.
    void destroy() override;
    // Frees a buffer that its context took over.
    void dispose() { KRLib::WeakRefCountedT::destroy(); }

    const ZEZuvu::Wave::Data& data() const noexcept { return *this; }
    const ZEZuvu::Wave::Range& range() const noexcept { return *this; }

    KRLib::WeakRef<WaveContext> context;
};

class WaveContext : public KRLib::WeakRefCountedT {
public:
    using KRLib::WeakRefCountedT::destroy;

    // The head a streamed wave keeps in memory, in frames.
    virtual std::uint32_t buffer_size() const = 0;
    // The head a wave of this kind keeps in memory; one as long as the wave
    // keeps all of it there, and the wave then never streams.
    virtual std::uint32_t head_size(const ZEZuvu::Wave::DataInfo& info) const;
    // Takes over a buffer whose last reference went; the context disposes
    // of it when no voice can be reading it any more.
    virtual void destroy(RangedWaveBuffer* buffer) = 0;
    // Longer files are read on demand instead of into memory.
    virtual bool shouldLoadStreaming(const ZEZuvu::Wave::DataInfo& info) const;
};

// Keeps released buffers for at least one collection period and frees them
// at the first collection after that which finds no voice playing from them.
// Runs on the main thread: buffers are released and collected there.
class DeferredWaveContext : public WaveContext {
public:
    using Playing = std::function<bool(const RangedWaveBuffer&)>;

    explicit DeferredWaveContext(std::uint32_t bufferSize = DefaultBufferSize) : bufferSize_(bufferSize) {}
    ~DeferredWaveContext() override;

    static constexpr std::uint32_t DefaultBufferSize = 4096;

    std::uint32_t buffer_size() const override { return bufferSize_; }
    void setBufferSize(std::uint32_t frames) { bufferSize_ = frames; }

    using WaveContext::destroy;
    void destroy() override;
    void destroy(RangedWaveBuffer* buffer) override;

    // Frees the kept buffers of earlier generations that `playing` does not
    // claim, then starts a new generation. Returns the number freed.
    std::size_t gc(const Playing& playing = {});
    // Frees every kept buffer that `playing` does not claim, however lately
    // it came: for a caller that holds the lock every block reads its
    // voices' buffers under, so that no block can be reading one it frees.
    std::size_t collect(const Playing& playing);
    std::size_t pending() const noexcept { return kept_.size(); }
    std::uint64_t generation() const noexcept { return generation_; }

private:
    struct Kept {
        RangedWaveBuffer* buffer;
        std::uint64_t generation;
    };
    // Frees the kept buffers of generations before `before` that `playing`
    // does not claim.
    std::size_t freeKept(std::uint64_t before, const Playing& playing);
    void disposeAll() noexcept;

    std::uint32_t bufferSize_;
    std::uint64_t generation_ = 0;
    std::vector<Kept> kept_;
};

} // namespace QX
