#pragma once
// The count of writes to settings values, for code that copies settings
// into running state before every block.
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <type_traits>

namespace ZEZuvu {

// Settings change seldom, yet voices copy their sound's settings into the
// running modulators before every pass. Every write that changes a setting
// value (a Param, an enumeration, a beat) moves this count on, from whichever
// thread, so that a copy can tell with one read that nothing was written
// since it was last made. Writers publish their values before the count
// (release), readers take the count before the values (acquire).
namespace SettingsEpoch {
inline std::atomic<std::uint64_t> count{0};
inline void bump() noexcept { count.fetch_add(1, std::memory_order_release); }
inline std::uint64_t now() noexcept { return count.load(std::memory_order_acquire); }

// Stores `to` into `value`, counting the write only when it changes the
// value's bits: code that writes a setting back as it was (a per-block
// override restored) leaves the copies standing. In constant evaluation
// nothing can be watching.
template <class T>
constexpr void store(T& value, T const& to) noexcept {
    using Bits = std::array<unsigned char, sizeof(T)>;
    bool same;
    if constexpr (std::is_floating_point_v<T>) same = std::bit_cast<Bits>(value) == std::bit_cast<Bits>(to);
    else same = value == to;
    value = to;
    if (!same && !std::is_constant_evaluated()) bump();
}
} // namespace SettingsEpoch

} // namespace ZEZuvu
