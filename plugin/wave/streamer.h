#pragma once
// The disk streamer: one worker thread per plug-in instance keeps the ring
// buffers of streamed voices ahead of them, reading the wave files
// asynchronously. The render thread triggers buffers, asks for frames with
// Buffer::fill and, through the streamer's poll, waits for the worker when
// every voice of a sub-block waits for data, until the render thread's
// deadline at most.
//
// Render thread: trigger, fill, loop, discard, samplePos, poll. None of
// them reads a file; they take the trigger mutex only for a vector append.
#include <cstdint>
#include <memory>

#include "foundation/future.h"
#include "foundation/scheduler.h"
#include "plugin/wave/wavedata.h"
#include "plugin/wave/wavestream.h"

namespace ZEZuvu::Wave {

// One pool entry of the streamer: the state of one triggered buffer.
struct BufferRecord;

class Streamer final : public KRLib::Async::PollQueue {
public:
    struct Impl;
    class Reader;

    // What the worker thread needs to start one stream.
    struct Trigger {
        std::shared_ptr<Stream> stream;
        BufferRecord* buffer = nullptr;
        LoopBase loop;
        Range range;
        std::uint32_t position = 0;
        std::uint32_t padding = 0;
        std::int32_t direction = 1;
        std::uint32_t generation = 0;
    };

    class Buffer {
    public:
        Buffer() = default;
        explicit Buffer(BufferRecord* record) noexcept : record_(record) {}
        Buffer(Buffer&& o) noexcept : record_(o.record_) { o.record_ = nullptr; }
        Buffer& operator=(Buffer&& o) noexcept;
        ~Buffer() { discard(); }

        // Ready when `frames` frames beyond the consumer's start are in the
        // ring, or when the stream has ended (the bool), or when the render
        // thread's wait for the disk ran out (then `starved`, with the ring
        // as it stands, or null before a reader took the buffer up).
        KRLib::Async::Future<StreamBuffer*, bool> fill(std::uint32_t frames);
        // The last fill gave up waiting: the consumer plays what is there
        // and silence for the rest of its block.
        bool starved() const noexcept;
        // Counts one block that went silent for want of frames.
        void underrun() noexcept;
        void loop(const LoopBase& loop);
        void discard() noexcept;
        std::uint32_t size() const noexcept;
        std::uint32_t padding() const noexcept;
        std::uint32_t maxFrames() const noexcept { return size() - padding(); }
        // The wave frame read into a ring position.
        std::uint32_t samplePos(std::uint32_t ringPosition) const noexcept;
        bool empty() const noexcept { return record_ == nullptr; }

    private:
        BufferRecord* record_ = nullptr;
    };

    Streamer(unsigned count, std::uint32_t size);
    ~Streamer() override;

    Buffer trigger(Range range, const LoopBase& loop, std::shared_ptr<Stream> stream, std::uint32_t position,
                   std::uint32_t padding, std::int32_t direction);

    // With a deadline, fills still waiting when it passes are settled as
    // starved; without one, it waits until frames arrive.
    bool poll(KRLib::Async::Deadline deadline) override;
    void attach(Op& op) override;

    // Buffers free for triggers (render thread).
    std::size_t available() const noexcept;
    // Blocks of streamed notes that went silent, in part or whole, because
    // their frames had not arrived when the render thread stopped waiting.
    // Any thread may read it.
    std::uint64_t underruns() const noexcept;

    // The loop as a stream over `range` in this direction plays it.
    static LoopBase adjustLoop(const LoopBase& loop, Range range, bool reverse) noexcept;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace ZEZuvu::Wave
