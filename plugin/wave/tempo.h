#pragma once
// Tempo estimation from onset times by clustering the intervals between
// every pair of onsets and scoring clusters that are whole multiples of
// one another.
#include <cstdint>
#include <vector>

namespace ZEZuvu::Wave::Tempo {

struct Cluster {
    double interval = 0; // seconds
    std::uint32_t size = 0;
    std::uint32_t score = 0;
};

// Intervals closer than this (seconds) belong to one cluster.
constexpr double ClusterWidth = 0.025;
constexpr double MinInterval = 0.07;
constexpr double MaxInterval = 2.5;

// Clusters of the intervals between the frame offsets, merged and sorted
// by interval, largest first; rate must not be 0.
std::vector<Cluster> cluster(const std::vector<std::uint32_t>& offsets, std::uint32_t rate);
// Scores clusters sorted by interval (largest first) in place.
void score(std::vector<Cluster>& clusters);
// Tempos in beats per minute (60 to 240), most likely first, from scored
// clusters; reorders them by score.
std::vector<float> tempos(std::vector<Cluster>& clusters);

} // namespace ZEZuvu::Wave::Tempo
