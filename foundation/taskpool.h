#pragma once
// The memory of continuation tasks: fixed blocks reserved off the render
// thread and taken and given back on any thread without a lock, so a render
// pass that has to wait for the disk queues its continuations without
// calling the system allocator. A task too large for a block, or one made
// while every block is taken, comes from the heap and counts as a miss; the
// main thread reserves more at its next chance.
#include <cstddef>
#include <cstdint>

namespace KRLib::Async {

class TaskPool {
public:
    static constexpr std::size_t kBlockSize = 256;
    static constexpr std::size_t kBlockAlign = 64;
    static constexpr std::size_t kChunkBlocks = 1024;
    static constexpr std::size_t kMaxChunks = 64;

    // Any thread: a block of at least `size` bytes, aligned for any task.
    static void* allocate(std::size_t size);
    static void release(void* memory) noexcept;

    // Main thread: grows the pool to at least `blocks` blocks (whole chunks,
    // at most kMaxChunks of them). Allocates; never call it while rendering.
    static void reserve(std::size_t blocks);

    // Main thread: an owner's share of the pool for as long as it lives.
    // The pool grows to the sum of the shares held and never shrinks, so a
    // block given back late by another thread is never freed under it.
    class Reservation {
    public:
        explicit Reservation(std::size_t blocks = 0) { resize(blocks); }
        ~Reservation() { resize(0); }
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        void resize(std::size_t blocks);
        std::size_t size() const noexcept { return blocks_; }
    private:
        std::size_t blocks_ = 0;
    };

    static std::size_t capacity() noexcept;
    static std::size_t available() noexcept;
    // Tasks that came from the heap since the process started.
    static std::uint64_t misses() noexcept;
};

} // namespace KRLib::Async
