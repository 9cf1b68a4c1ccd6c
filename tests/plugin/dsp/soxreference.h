#pragma once
// sox as the outside reference of the filters: it runs its own biquads
// (the same cookbook formulas) over a signal written as raw 32-bit floats.
#include "tests/support/testenv.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace qxtest {

inline std::string soxNumber(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// The output of `sox ... <effects>` over `input` at `rate`, mono.
inline std::vector<float> soxFilter(std::vector<float> const& input, int rate, std::vector<std::string> const& effects) {
    TempDir dir;
    auto in = dir / "in.f32";
    auto out = dir / "out.f32";
    writeFile(in, std::string(reinterpret_cast<char const*>(input.data()), input.size() * sizeof(float)));
    std::vector<std::string> argv{"sox", "-V1", "-t", "f32", "-r", std::to_string(rate), "-c", "1", in.string(),
                                  "-t", "f32", out.string()};
    argv.insert(argv.end(), effects.begin(), effects.end());
    std::string output;
    if (runCommand(argv, &output) != 0) throw std::runtime_error("sox failed: " + output);
    std::string bytes = readFile(out);
    std::vector<float> result(bytes.size() / sizeof(float));
    std::memcpy(result.data(), bytes.data(), result.size() * sizeof(float));
    return result;
}

inline std::vector<float> impulse(std::size_t length, float height) {
    std::vector<float> v(length, 0.f);
    v[0] = height;
    return v;
}

} // namespace qxtest
