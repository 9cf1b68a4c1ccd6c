#pragma once
// Proposes sustain loops: pairs of frames far enough apart around which the
// waveform is flat and nearly identical, so the jump back is inaudible.
// A function object without state between calls.
#include <cstdint>
#include <optional>
#include <vector>

#include "plugin/wave/wavedata.h"
#include "plugin/wave/wavesource.h"

namespace ZEZuvu::Wave {

class LoopDetect {
public:
    static constexpr float DefaultSlope = 0.02f;
    static constexpr float DefaultTolerance = 0.6f;
    static constexpr std::uint64_t CandidateCap = 1000;

    float slope = DefaultSlope;
    float tolerance = DefaultTolerance;
    std::uint64_t max_candidates = 0; // 0: up to 1000, a larger set halved
    std::uint64_t wanted = 6;
    std::uint64_t pairs_per_loop = 10;
    bool flag = false; // kept with the settings; the search ignores it

    LoopDetect() {}

    // The wave's loops followed by the proposed loops, best first; empty
    // when the region is too short or no usable range was found.
    std::vector<Loop> operator()(const Source& source, std::optional<Range> range = std::nullopt) const;

    struct Pair {
        std::uint32_t start = 0; // frames of the marked region
        std::uint32_t end = 0;
        double difference = 0;
    };
    // Candidate frames kept from count candidates.
    static std::vector<std::size_t> thin(std::size_t count, std::uint64_t max_candidates);
};

} // namespace ZEZuvu::Wave
