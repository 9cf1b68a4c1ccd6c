#pragma once
// Memory for the per-note state of the stretching oscillators (phase
// vocoder, overlap-add): their input planes, accumulators and inner reader
// are far too big for a play state's storage, and a note starts on the
// render thread, which must not reach the system allocator. The main thread
// reserves fixed-size blocks here (one per note that may stretch at once);
// a note start takes one, builds its whole state inside it, and the block
// comes back when the note's state is destroyed.
//
// Without a pool the block comes from the heap, so oscillators used off the
// render thread (tools, offline tests) need no reservation.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace ZEZuvu::Synth {

// Destroys an object that StateMemory built inside a block: its
// destructor only, the block goes back as a whole.
struct StateDestroy {
    template <class T>
    void operator()(T* p) const noexcept {
        p->~T();
    }
};
// Arrays of floats in a block need no destruction.
struct StateKeep {
    void operator()(float*) const noexcept {}
};
// Destroys the first object of a block, then hands the block back (to its
// pool, or to the heap for a block made without one). Whatever else was
// built in the block must be gone by then.
struct StateRelease {
    template <class T>
    void operator()(T* p) const noexcept;
};

template <class T> using StatePtr = std::unique_ptr<T, StateDestroy>;
template <class T> using StateRoot = std::unique_ptr<T, StateRelease>;
using StateFloats = std::unique_ptr<float[], StateKeep>;

class StatePool {
public:
    // Room for the largest state: the overlap-add planes (160 KiB) with
    // the inner reader and its play state; the phase vocoder needs half.
    static constexpr std::size_t BlockBytes = 168 * 1024;
    static constexpr std::size_t Alignment = 64;

    // Every block starts with this much room for its owner; the first
    // object of a state sits right after it.
    static constexpr std::size_t HeaderBytes = Alignment;

    StatePool() = default;
    // Every block lent must have come back.
    ~StatePool();
    StatePool(const StatePool&) = delete;
    StatePool& operator=(const StatePool&) = delete;

    // Main thread: brings the pool to `count` blocks, those on loan
    // included; made or freed outside `lock` (the render lock), which it
    // takes for the hand-over only. Blocks on loan beyond the count go at
    // a later call. Throws std::bad_alloc when the memory is not there,
    // keeping what it had.
    void reserve(std::size_t count, std::recursive_mutex& lock);

    // Render thread: a block that knows its pool (release gives it back),
    // or null when all are on loan (a miss, counted; wanted() then asks for
    // a refill).
    void* take() noexcept;
    // Render thread: gives back a block that StateMemory made, to the pool
    // that lent it, or to the heap.
    static void release(void* block) noexcept;
    // Render thread: counts a note that did without a block.
    void missed() noexcept;

    // Blocks ready to lend, and all blocks the pool owns.
    std::size_t available() const noexcept { return free_.size(); }
    std::size_t size() const noexcept { return owned_.size(); }
    // Note starts that found no block, since construction.
    std::size_t misses() const noexcept { return misses_.load(std::memory_order_relaxed); }
    // Whether a note found the pool spent since the last reserve.
    bool wanted() const noexcept { return starved_.load(std::memory_order_relaxed); }

private:
    struct Free {
        void operator()(void* p) const noexcept { ::operator delete(p, std::align_val_t(Alignment)); }
    };
    using Block = std::unique_ptr<void, Free>;

    void giveBack(void* block) noexcept;
    static StatePool*& ownerOf(void* block) noexcept { return *static_cast<StatePool**>(block); }

    std::vector<Block> owned_;
    std::vector<void*> free_; // capacity: every owned block, so giving back never grows it
    std::atomic<std::size_t> misses_{0};
    std::atomic<bool> starved_{false};
};

// Where one note's state is built: a block taken from the pool, or, with no
// pool (null), one of `bytes` from the heap. The first object made, the
// root, owns the block from then on; the rest is cut after it, front to
// back. The state's members must be declared root first, so that it goes
// last. Throws std::bad_alloc when the heap has no memory or the pieces do
// not fit the block.
class StateMemory {
public:
    // Only the heap throws (std::bad_alloc); an empty pool leaves this false.
    StateMemory(StatePool* pool, std::size_t bytes) {
        if (pool) {
            block_ = pool->take();
            if (block_) end_ = static_cast<unsigned char*>(block_) + StatePool::BlockBytes;
        } else {
            block_ = ::operator new(bytes, std::align_val_t(StatePool::Alignment));
            end_ = static_cast<unsigned char*>(block_) + bytes;
        }
        if (block_) {
            if (!pool) new (block_) StatePool*(nullptr);
            next_ = static_cast<unsigned char*>(block_) + StatePool::HeaderBytes;
        }
    }
    ~StateMemory() {
        if (block_ && !rooted_) StatePool::release(block_);
    }
    StateMemory(const StateMemory&) = delete;
    StateMemory& operator=(const StateMemory&) = delete;

    // False when the pool had no block to lend: the note must not start.
    explicit operator bool() const noexcept { return block_ != nullptr; }

    template <class T, class... A>
    StateRoot<T> root(A&&... args) {
        if (rooted_ || next_ != static_cast<unsigned char*>(block_) + StatePool::HeaderBytes)
            throw std::logic_error("state root made twice");
        void* at = carve(sizeof(T), alignof(T));
        T* object = ::new (at) T(std::forward<A>(args)...);
        rooted_ = true;
        return StateRoot<T>(object);
    }
    template <class T, class... A>
    StatePtr<T> make(A&&... args) {
        return StatePtr<T>(::new (carve(sizeof(T), alignof(T))) T(std::forward<A>(args)...));
    }
    // `n` floats, all zero.
    StateFloats floats(std::size_t n) {
        void* at = carve(n * sizeof(float), alignof(float));
        std::memset(at, 0, n * sizeof(float));
        return StateFloats(static_cast<float*>(at));
    }

    // Bytes a state needs for its pieces, each aligned as strictly as the
    // pool aligns blocks.
    static constexpr std::size_t bytesFor(std::initializer_list<std::size_t> pieces) noexcept {
        std::size_t total = StatePool::HeaderBytes;
        for (std::size_t p : pieces) total += (p + StatePool::Alignment - 1) / StatePool::Alignment * StatePool::Alignment;
        return total;
    }

private:
    void* carve(std::size_t bytes, std::size_t align) {
        if (!block_) throw std::bad_alloc();
        align = std::max(align, StatePool::Alignment);
        const auto at = (reinterpret_cast<std::uintptr_t>(next_) + (align - 1)) & ~std::uintptr_t(align - 1);
        const auto end = reinterpret_cast<std::uintptr_t>(end_);
        if (at > end || bytes > std::size_t(end - at)) throw std::bad_alloc();
        next_ = reinterpret_cast<unsigned char*>(at + bytes);
        return reinterpret_cast<void*>(at);
    }

    void* block_ = nullptr;
    bool rooted_ = false;
    unsigned char* next_ = nullptr;
    unsigned char* end_ = nullptr;
};

template <class T>
void StateRelease::operator()(T* p) const noexcept {
    void* block = reinterpret_cast<unsigned char*>(p) - StatePool::HeaderBytes;
    p->~T();
    StatePool::release(block);
}

} // namespace ZEZuvu::Synth
