#pragma once
// A ring of one writer thread and one reader thread that neither locks nor
// allocates once made: the audio thread hands its recorded frames to the
// writer thread through it, and a MIDI port's thread its events to the
// audio thread. Each side moves only its own index; the other side's is
// read with acquire ordering, so what was written before a release of the
// index is there to be read.
#include <atomic>
#include <bit>
#include <cstddef>
#include <span>
#include <vector>

namespace qxhost {

template <class T>
class SpscRing {
public:
    // Room for at least `capacity` items (made a power of two).
    explicit SpscRing(std::size_t capacity) : items_(std::bit_ceil(capacity < 2 ? 2 : capacity)), mask_(items_.size() - 1) {}
    SpscRing(SpscRing const&) = delete;
    SpscRing& operator=(SpscRing const&) = delete;

    std::size_t capacity() const noexcept { return items_.size(); }

    // Writer: as many of `from` as there is room for, in order; how many went in.
    std::size_t push(std::span<const T> from) noexcept {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t room = items_.size() - (head - tail_.load(std::memory_order_acquire));
        const std::size_t n = from.size() < room ? from.size() : room;
        for (std::size_t i = 0; i < n; ++i) items_[(head + i) & mask_] = from[i];
        head_.store(head + n, std::memory_order_release);
        return n;
    }
    bool push(T const& item) noexcept { return push(std::span<const T>(&item, 1)) == 1; }
    // Writer: all of `from`, or nothing when there is no room for all.
    bool pushAll(std::span<const T> from) noexcept {
        const std::size_t used = head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_acquire);
        return from.size() <= items_.size() - used && push(from) == from.size();
    }

    // Reader: the oldest item, still in the ring; null when it is empty.
    T const* front() const noexcept {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        return tail == head_.load(std::memory_order_acquire) ? nullptr : &items_[tail & mask_];
    }
    // Reader: gives the front item's place back to the writer.
    void drop() noexcept { tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
    // Reader: up to `into.size()` of the oldest items; how many came out.
    std::size_t pop(std::span<T> into) noexcept {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t held = head_.load(std::memory_order_acquire) - tail;
        const std::size_t n = into.size() < held ? into.size() : held;
        for (std::size_t i = 0; i < n; ++i) into[i] = items_[(tail + i) & mask_];
        tail_.store(tail + n, std::memory_order_release);
        return n;
    }

private:
    std::vector<T> items_;
    std::size_t mask_;
    alignas(64) std::atomic<std::size_t> head_{0}; // moved by the writer
    alignas(64) std::atomic<std::size_t> tail_{0}; // moved by the reader
};

} // namespace qxhost
