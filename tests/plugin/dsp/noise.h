#pragma once
// Reproducible test signals: uniform white noise in [-0.5, 0.5).
#include <cstddef>
#include <random>
#include <vector>

namespace qxtest {

inline std::vector<float> whiteNoise(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> x(n);
    for (auto& v : x) v = u(gen);
    return x;
}

} // namespace qxtest
