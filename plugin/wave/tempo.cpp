/*
 * Turns onset positions into candidate tempos in three steps that must run in order. cluster
 * groups the intervals between onsets, score rewards clusters whose intervals are whole multiples
 * of each other, and tempos refines each scored interval with its relatives and converts it to
 * beats per minute. The cluster list carries the state between them: score needs it sorted by
 * interval, and tempos sorts it anew by score.
 */
#include "plugin/wave/tempo.h"

#include <algorithm>
#include <cmath>

namespace ZEZuvu::Wave::Tempo {

namespace {

long nearest(double v) { return std::lround(v); } // halves away from zero

// Simple ratios count more: a double weighs 4, a triple 3, a quadruple 2, and the remaining ratios
// up to 8 weigh 1.
std::uint32_t weight(long n) {
    switch (n) {
    case 2: return 4;
    case 3: return 3;
    case 4: return 2;
    default: return 1;
    }
}

struct InverseMeanCmp {
    bool operator()(const Cluster& a, const Cluster& b) const { return a.interval > b.interval; }
};
struct InverseScoreCmp {
    bool operator()(const Cluster& a, const Cluster& b) const { return a.score > b.score; }
};

} // namespace

std::vector<Cluster> cluster(const std::vector<std::uint32_t>& offsets, std::uint32_t rate) {
    std::vector<Cluster> clusters;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        for (std::size_t j = i + 1; j < offsets.size(); ++j) {
            const double interval = (double(offsets[j]) - double(offsets[i])) / double(rate);
            if (interval < MinInterval) continue;
            // Relies on ascending offsets: once one interval is too long, all later ones from the
            // same onset are too.
            if (interval > MaxInterval) break;
            Cluster* best = nullptr;
            // Starting at the width with a strict comparison leaves out clusters that are too far
            // away.
            double bestDiff = ClusterWidth;
            for (Cluster& c : clusters) {
                const double diff = std::fabs(c.interval - interval);
                if (diff < bestDiff) {
                    bestDiff = diff;
                    best = &c;
                }
            }
            if (best) {
                // Running mean: 0.52 joining a single 0.50 gives 0.51 with size 2.
                best->interval = (interval + best->size * best->interval) / (best->size + 1);
                best->size += 1;
            } else {
                clusters.push_back({interval, 1, 0});
            }
        }
    }
    // Means drift as intervals join, so two clusters can end up within the width of each other;
    // they are merged weighted by size.
    for (std::size_t p = 0; p < clusters.size(); ++p) {
        for (std::size_t q = p + 1; q < clusters.size();) {
            Cluster& a = clusters[p];
            const Cluster& b = clusters[q];
            if (std::fabs(a.interval - b.interval) < ClusterWidth) {
                a.interval = (a.interval * a.size + b.interval * b.size) / (a.size + b.size);
                a.size += b.size;
                a.score += b.score;
                // q stays put, as the next cluster has moved into its slot.
                clusters.erase(clusters.begin() + std::ptrdiff_t(q));
            } else {
                ++q;
            }
        }
    }
    std::stable_sort(clusters.begin(), clusters.end(), InverseMeanCmp());
    return clusters;
}

// Largest first keeps each ratio at 1 or more. Intervals 1.0 (size 2) and 0.5 (size 5) give n = 2
// and weight 4, adding 20 to the first and 8 to the second.
void score(std::vector<Cluster>& clusters) {
    for (std::size_t q = 0; q < clusters.size(); ++q) {
        for (std::size_t r = q + 1; r < clusters.size(); ++r) {
            Cluster& a = clusters[q];
            Cluster& b = clusters[r];
            const long n = nearest(a.interval / b.interval);
            if (n >= 2 && n <= 8 && std::fabs(a.interval - n * b.interval) < ClusterWidth) {
                a.score += weight(n) * b.size;
                b.score += weight(n) * a.size;
            }
        }
    }
}

std::vector<float> tempos(std::vector<Cluster>& clusters) {
    std::stable_sort(clusters.begin(), clusters.end(), InverseScoreCmp());
    std::vector<float> result;
    for (const Cluster& p : clusters) {
        // A score of 0 means no related cluster, and would make the division by s below undefined.
        if (p.score == 0) continue;
        // Score-weighted mean of the intervals, each scaled to p's: 0.5 with score 8 and 1.02 with
        // score 20 give (4 + 20 * 0.51) / 28, about 0.507.
        double s = p.score;
        double t = s * p.interval;
        for (const Cluster& q : clusters) {
            if (&q == &p) continue;
            if (p.interval > q.interval) {
                const long n = nearest(p.interval / q.interval);
                if (n >= 2 && n <= 8 && std::fabs(p.interval - n * q.interval) < ClusterWidth) {
                    s += q.score;
                    t += n * q.interval * q.score;
                }
            } else {
                const long n = nearest(q.interval / p.interval);
                if (n >= 2 && n <= 8 && std::fabs(n * p.interval - q.interval) < ClusterWidth * n) {
                    s += q.score;
                    t += q.score * q.interval / n;
                }
            }
        }
        // Folded by octaves into 0.25 to 1 second: 1.5 becomes 0.75, or 80 beats per minute. The
        // doubling ends only because intervals are positive, which MinInterval ensures.
        double c = t / s;
        while (c < 0.25) c *= 2;
        while (c > 1) c /= 2;
        result.push_back(float(60.0 / c));
    }
    return result;
}

} // namespace ZEZuvu::Wave::Tempo
