#pragma once
// What every fuzz target shares. A target's body is a libFuzzer entry
// point; the replay build gives each target's entry point a name of its
// own, so one test binary holds them all.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace qxfuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The first byte chooses among a target's variants; the rest is the input.
struct Split {
    unsigned choice = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};
inline Split split(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    return {data[0], data + 1, size - 1};
}

// Keeps a value alive in the optimiser's eyes, so reading it is not dropped.
template <class T>
void use(const T& value) {
    asm volatile("" : : "g"(&value) : "memory");
}

} // namespace qxfuzz
