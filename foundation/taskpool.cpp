#include "foundation/taskpool.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>

namespace KRLib::Async {

namespace {

// A chunk's blocks and the links of its free ones. The links sit beside the
// blocks, not inside them, so a thread that reads a link while another
// thread already writes into the block it names races on nothing.
struct Chunk {
    alignas(TaskPool::kBlockAlign) std::byte blocks[TaskPool::kChunkBlocks][TaskPool::kBlockSize];
    std::atomic<std::uint32_t> next[TaskPool::kChunkBlocks];
};

// Blocks are named by their index plus one (0 ends the list); the free
// list's head carries a count of its changes in the upper half, so a block
// taken and given back between another thread's read and its exchange
// cannot be mistaken for the one that thread saw.
constexpr std::uint64_t kIndexMask = 0xffffffffu;

std::atomic<Chunk*> g_chunks[TaskPool::kMaxChunks];
std::atomic<std::size_t> g_chunkCount{0};
std::atomic<std::uint64_t> g_head{0};
std::atomic<std::size_t> g_available{0};
std::atomic<std::uint64_t> g_misses{0};
std::mutex g_reserveLock;

std::atomic<std::uint32_t>& linkOf(std::uint32_t name) noexcept {
    const std::uint32_t index = name - 1;
    return g_chunks[index / TaskPool::kChunkBlocks].load(std::memory_order_relaxed)->next[index % TaskPool::kChunkBlocks];
}

void* blockOf(std::uint32_t name) noexcept {
    const std::uint32_t index = name - 1;
    return g_chunks[index / TaskPool::kChunkBlocks].load(std::memory_order_relaxed)->blocks[index % TaskPool::kChunkBlocks];
}

void push(std::uint32_t name) noexcept {
    std::uint64_t head = g_head.load(std::memory_order_relaxed);
    for (;;) {
        linkOf(name).store(std::uint32_t(head & kIndexMask), std::memory_order_relaxed);
        const std::uint64_t next = ((head >> 32) + 1) << 32 | name;
        if (g_head.compare_exchange_weak(head, next, std::memory_order_release, std::memory_order_relaxed)) break;
    }
    g_available.fetch_add(1, std::memory_order_relaxed);
}

std::uint32_t pop() noexcept {
    std::uint64_t head = g_head.load(std::memory_order_acquire);
    for (;;) {
        const auto name = std::uint32_t(head & kIndexMask);
        if (name == 0) return 0;
        const std::uint64_t next = ((head >> 32) + 1) << 32 | linkOf(name).load(std::memory_order_relaxed);
        if (g_head.compare_exchange_weak(head, next, std::memory_order_acquire, std::memory_order_acquire)) {
            g_available.fetch_sub(1, std::memory_order_relaxed);
            return name;
        }
    }
}

// The name of the pool block holding `memory`, or 0 for heap memory.
std::uint32_t nameOf(const void* memory) noexcept {
    const auto* p = static_cast<const std::byte*>(memory);
    const std::size_t count = g_chunkCount.load(std::memory_order_acquire);
    for (std::size_t c = 0; c < count; ++c) {
        const Chunk* chunk = g_chunks[c].load(std::memory_order_relaxed);
        const std::byte* first = chunk->blocks[0];
        if (p >= first && p < first + sizeof chunk->blocks)
            return std::uint32_t(c * TaskPool::kChunkBlocks + std::size_t(p - first) / TaskPool::kBlockSize + 1);
    }
    return 0;
}

std::size_t g_reserved = 0; // the sum of the reservations held

void grow(std::size_t blocks) {
    std::size_t count = g_chunkCount.load(std::memory_order_relaxed);
    while (count * TaskPool::kChunkBlocks < blocks && count < TaskPool::kMaxChunks) {
        auto chunk = std::make_unique<Chunk>();
        g_chunks[count].store(chunk.release(), std::memory_order_relaxed);
        g_chunkCount.store(++count, std::memory_order_release);
        for (std::size_t k = TaskPool::kChunkBlocks; k > 0; --k)
            push(std::uint32_t((count - 1) * TaskPool::kChunkBlocks + k));
    }
}

} // namespace

void* TaskPool::allocate(std::size_t size) {
    if (size <= kBlockSize)
        if (const std::uint32_t name = pop()) return blockOf(name);
    g_misses.fetch_add(1, std::memory_order_relaxed);
    return ::operator new(size);
}

void TaskPool::release(void* memory) noexcept {
    if (!memory) return;
    if (const std::uint32_t name = nameOf(memory)) push(name);
    else ::operator delete(memory);
}

void TaskPool::reserve(std::size_t blocks) {
    std::lock_guard lock(g_reserveLock);
    grow(blocks);
}

void TaskPool::Reservation::resize(std::size_t blocks) {
    std::lock_guard lock(g_reserveLock);
    g_reserved = g_reserved - blocks_ + blocks;
    blocks_ = blocks;
    grow(g_reserved);
}

std::size_t TaskPool::capacity() noexcept { return g_chunkCount.load(std::memory_order_acquire) * kChunkBlocks; }

std::size_t TaskPool::available() noexcept { return g_available.load(std::memory_order_relaxed); }

std::uint64_t TaskPool::misses() noexcept { return g_misses.load(std::memory_order_relaxed); }

} // namespace KRLib::Async
