#pragma once
// Internal to the streamer: the pool record of a buffer, the reader that
// keeps one ring ahead of its voice on the worker thread, and the
// streamer's shared state.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "foundation/asyncio.h"
#include "plugin/wave/streamer.h"

namespace ZEZuvu::Wave {

struct BufferRecord {
    Streamer::Impl* owner = nullptr;
    std::optional<KRLib::Async::Promise<StreamBuffer*, bool>> promise; // render thread
    std::atomic<Streamer::Reader*> reader{nullptr};                      // set by the worker
    std::uint32_t baseStart = 0;
    std::uint32_t padding = 0;
    std::atomic<std::uint32_t> target{0}; // set by the render thread
    std::uint8_t channels = 0;
    // As triggered, for loop changes made on the render thread.
    Range range;
    bool reverse = false;
    // Counts triggers and discards, so a trigger that arrives after its
    // buffer was discarded does not attach.
    std::atomic<std::uint32_t> generation{0};
    // The last fill was settled by the render thread's deadline, not by
    // the frames it asked for (render thread).
    bool starved = false;
};

class Streamer::Reader {
public:
    Reader(Streamer::Impl& owner, std::uint32_t size);

    void trigger(Trigger&& t);
    KRLib::Async::Future<> refill();
    std::uint32_t fillFrames() const;
    void updateLoop();
    void do_loop();
    void filled();
    // Ends the stream after a failed read: the voice plays what is in the
    // ring and then silence.
    void fail() noexcept;
    std::uint32_t find(std::uint32_t ringPosition) const noexcept;

    BufferRecord* record() const noexcept { return trigger_.buffer; }
    StreamBuffer& ring() noexcept { return ring_; }

    std::atomic<bool> ended{false};
    std::atomic<bool> released{false};
    LoopBase pendingLoop;                  // written by the render thread before the flag
    std::atomic<bool> pendingFlag{false};

private:
    KRLib::Async::Future<> step();
    KRLib::Async::Future<std::uint32_t> crossfade(std::uint32_t first, std::uint32_t count, std::uint32_t ringAt,
                                                  unsigned part, std::uint32_t inserted);
    void after(std::uint32_t count);
    void record(std::uint32_t ringPosition, std::uint32_t frame) noexcept;
    void silence(std::uint32_t frames);
    bool loopActive() const noexcept { return trigger_.loop.mode != LoopBase::None; }
    // Frames the ring may hold beyond the consumer's start: its size less
    // the padding cleared after the last frame.
    std::uint32_t capacity() const noexcept;
    // Frames that may still be written before the ring is full.
    std::uint32_t room() const noexcept;

    Trigger trigger_;
    Streamer::Impl& owner_;
    KRLib::Async::IO::Cursor cursor_;
    StreamBuffer ring_;
    std::vector<std::atomic<std::uint64_t>> history_; // (ring position << 32) | wave frame
    std::atomic<std::uint32_t> historyIndex_{0};
    std::uint32_t repeats_ = 0;
    std::uint32_t lastNotified_ = 0;
    std::uint32_t goal_ = 0;
    std::uint32_t perStep_ = 0;
    bool reverse_ = false;
};

struct Streamer::Impl {
    Impl(unsigned count, std::uint32_t size);
    ~Impl();

    void run();
    void wake();
    void recycle(BufferRecord* record) noexcept;
    bool poll(KRLib::Async::Deadline deadline);
    static bool process(BufferRecord& record);
    // Fulfils the waiting fills that are ready; true when there was one.
    bool settle();
    // Settles every waiting fill with what its ring holds now.
    void starve() noexcept;

    std::vector<std::unique_ptr<BufferRecord>> records;
    std::vector<BufferRecord*> freePool;   // render thread
    std::vector<BufferRecord*> waiting;    // render thread
    std::vector<std::unique_ptr<Reader>> readerStore;
    std::vector<Reader*> readerPool;       // worker thread
    std::vector<Trigger> pending;          // trigger mutex; one per buffer at most
    std::vector<std::shared_ptr<Stream>> retired; // trigger mutex; streams of replaced triggers
    std::mutex triggerMutex;
    std::mutex dataMutex;
    std::condition_variable work;
    std::condition_variable data;
    std::chrono::milliseconds waitInterval{10};
    bool workPending = false;              // trigger mutex
    bool dataReady = false;                // data mutex
    std::atomic<bool> quit{false};
    std::uint32_t size;
    unsigned count;
    std::atomic<std::uint64_t> notifications{0};
    std::atomic<std::uint64_t> underruns{0};
    std::vector<float> crossfade[2];       // worker thread
    KRLib::Async::IO::IOPollQueue io;      // reads attached on the render thread
    std::thread worker;
};

} // namespace ZEZuvu::Wave
