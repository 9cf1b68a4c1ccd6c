#pragma once
// The program's small noise generator: a multiplicative congruential
// generator, one multiplication per value, drawn inline by the reverbs and
// the engine on the render thread.
#include <cstdint>
#include <cstdlib>

namespace ZEZuvu::Modulation::Noise {

class Generator {
public:
    Generator() noexcept : Generator(std::rand()) {}
    // A state of 0 would stay 0: such a seed starts from 1 instead.
    explicit Generator(std::int32_t seed) noexcept : state(seed == 0 ? 1 : seed) {}

    // -1 .. 1. The multiplier is odd, so a state that is not 0 never becomes 0.
    float operator()() noexcept {
        state = std::int32_t(std::uint32_t(state) * 16807u);
        return float(state) * (1.f / 2147483648.f);
    }

    std::int32_t state;
};

} // namespace ZEZuvu::Modulation::Noise
