/*
 * Proposes forward loops by looking for two places in a sample where the waveform looks alike. The
 * channel with the highest value guides the search: it sets the region to search and supplies the
 * flat frames that may start or end a loop. Pairs of those frames are then compared across all
 * channels, and the closest matches that do not crowd each other or an existing loop are kept.
 * Inside the search, positions count from the first loaded frame; the marker is added when they
 * meet stored loops or leave as results.
 */
#include "plugin/wave/loopdetect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "plugin/wave/buildname.h"

namespace ZEZuvu::Wave {

namespace {

// From this rate on, the 50 ms block of rate / 20 frames has at least one frame. A block length of
// 0 would stall the loops that advance by it.
constexpr std::uint32_t MinimumRate = 20;
constexpr float FlatEnvelope = 0.01f; // RMS change per 50 ms block

bool byDifference(const LoopDetect::Pair& a, const LoopDetect::Pair& b) { return a.difference < b.difference; }

std::uint32_t distance(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; }

// Ends are exclusive, so ranges that merely touch do not overlap.
bool overlaps(std::uint32_t s1, std::uint32_t e1, std::uint32_t s2, std::uint32_t e2) { return s1 < e2 && s2 < e1; }

} // namespace

std::vector<std::size_t> LoopDetect::thin(std::size_t count, std::uint64_t max_candidates) {
    std::uint64_t k = max_candidates;
    if (k == 0) k = count <= CandidateCap ? count : count / 2;
    std::vector<std::size_t> kept;
    if (k >= count) {
        for (std::size_t i = 0; i < count; ++i) kept.push_back(i);
        return kept;
    }
    // Spreads the picks evenly and in rising order: 4 out of 10 keeps 0, 2, 5 and 7. As k is below
    // count, no index comes twice.
    for (std::uint64_t j = 0; j < k; ++j) kept.push_back(std::size_t(j * count / k));
    return kept;
}

std::vector<Loop> LoopDetect::operator()(const Source& source, std::optional<Range> range) const {
    const DataInfo& info = source.info();
    if (info.rate < MinimumRate)
        throw std::invalid_argument("Sample rate " + std::to_string(info.rate) + " Hz is below " +
                                    std::to_string(MinimumRate) + " Hz; no loops can be found");
    const std::uint32_t marker = info.start;
    const Data data = source.load(Range(info.start, info.end));
    const std::uint32_t n = data.frames;
    const std::uint32_t J = info.rate / 20;
    const std::uint32_t F = info.frames;
    const unsigned channels = data.channels;

    float peak = 0;
    unsigned chosen = 0;
    bool any = false;
    // The comparison is signed, and the flag lets the first sample win even when it is negative.
    // Equal peaks keep the earlier channel.
    for (unsigned c = 0; c < channels; ++c)
        for (std::uint32_t i = 0; i < n; ++i)
            if (!any || data.channel(c)[i] > peak) {
                peak = data.channel(c)[i];
                chosen = c;
                any = true;
            }
    const float* x = data.channel(chosen);

    std::uint32_t start = 0, end = n;
    if (range) {
        const std::uint32_t s = std::max(range->start, info.start), e = std::min(range->end, info.end);
        start = s - marker;
        // The range may end before the marker, so the unsigned subtraction is made only when e >
        // s. An empty range leaves no candidates, and the existing loops are returned alone.
        end = e > s ? e - marker : start;
    } else if (std::uint64_t(n) >= 100ull * J) {
        if (n < J) return {};
        // Without a range, samples of 100 blocks or more (about 5 seconds) lose their attack and
        // their fading end; shorter ones are searched whole.
        std::vector<float> rms, peaks;
        for (std::uint32_t b = 0; b + J < n; b += J) {
            double sum = 0;
            float p = 0;
            for (std::uint32_t i = b; i < b + J; ++i) {
                sum += double(x[i]) * x[i];
                p = std::max(p, std::fabs(x[i]));
            }
            rms.push_back(float(std::sqrt(sum / J)));
            peaks.push_back(p);
        }
        std::vector<float> d(rms.size());
        for (std::size_t i = 0; i < rms.size(); ++i) d[i] = i == 0 ? rms[0] : rms[i] - rms[i - 1];

        start = 0;
        float running = 0;
        for (std::size_t i = 0; i < rms.size(); ++i) {
            const std::uint64_t b = std::uint64_t(i) * J;
            // The attack is over at the first block that sets no new peak and whose level does not
            // rise noticeably; a falling level passes too. Past the middle the search gives up,
            // and either way the region starts one block later.
            if ((peaks[i] <= running && d[i] < FlatEnvelope) || b > n / 2) {
                start = std::uint32_t(b + J);
                break;
            }
            running = std::max(running, peaks[i]);
        }
        end = n;
        if (J < n) {
            std::size_t k = d.size();
            for (std::uint32_t q = n; q >= J && k > 0; q -= J) {
                --k;
                float p = 0;
                for (std::uint32_t i = q - J; i < q; ++i) p = std::max(p, std::fabs(x[i]));
                // Going backwards, the end is the first place that is still at least a quarter as
                // loud as the peak and steady in level, or just below the middle if there is none.
                if ((p >= peak * 0.25f && std::fabs(d[k]) < FlatEnvelope) || q < n / 2) {
                    end = q;
                    break;
                }
            }
        }
        if (start >= end) return {};
        // Skips another quarter of the region: 1000 to 9000 becomes 3000 to 9000.
        start += (end - start) / 4;
    }

    // Flat frames of the chosen channel are the candidates.
    std::vector<std::uint32_t> candidates;
    if (end >= start + 2) {
        float s = 0;
        for (std::uint32_t i = start; i + 1 < end; ++i) s = std::max(s, std::fabs(x[i + 1] - x[i]));
        // The limit follows the steepest step in the region, so it adapts to loudness. In a
        // constant signal it is 0, and the strict comparison then finds no candidates.
        const float limit = s * slope;
        for (std::uint32_t i = start; i + 2 <= end; ++i)
            if (std::fabs(x[i + 1] - x[i]) < limit) candidates.push_back(i);
    }
    {
        std::vector<std::uint32_t> kept;
        for (std::size_t i : thin(candidates.size(), max_candidates)) kept.push_back(candidates[i]);
        candidates.swap(kept);
    }
    std::vector<Loop> result = info.loops;
    if (candidates.empty()) return result;

    // Z is the least spacing between loop starts and L the least loop length: 100000 frames give
    // 4000 and 20000.
    const std::uint32_t Z = F / 25, L = F / 5;
    const double M = channels * double(tolerance) / 5;
    const std::uint64_t P = wanted * pairs_per_loop;
    // Rejects a pair that reuses the start or end of a stored loop, or that starts within Z frames
    // of one.
    auto excluded = [&](std::uint32_t a, std::uint32_t b) {
        for (const Loop& l : info.loops)
            if (l.start == a + marker || l.end == b + marker || distance(l.start, a + marker) < Z) return true;
        return false;
    };
    auto difference = [&](std::uint32_t a, std::uint32_t b) {
        // Reads two frames either side; the guard frames cover the ends.
        double sum = 0;
        for (unsigned c = 0; c < channels; ++c) {
            const float* y = data.channel(c);
            for (int k = 0; k < 5; ++k) {
                const double e = double(y[std::int64_t(a) + k - 2]) - double(y[std::int64_t(b) + k - 2]);
                sum += e * e;
            }
        }
        // The root mean square over five frames in every channel, so the value does not grow with
        // the channel count.
        return std::sqrt(sum / (5.0 * channels));
    };

    std::vector<Pair> pairs;
    const std::uint32_t last = candidates.back();
    for (std::size_t ia = 0; ia + 1 < candidates.size(); ++ia) {
        const std::uint32_t a = candidates[ia];
        // difference reads from a - 2 on.
        if (a < 2) continue;
        // Candidates rise, so every later start would be even closer to the last one.
        if (last - a < L) break;
        // Ends are tried from the far side, which makes the longest acceptable loop win for each
        // start.
        for (std::size_t ib = candidates.size(); ib-- > ia + 1;) {
            const std::uint32_t b = candidates[ib];
            if (b - a < L) break;
            const double diff = difference(a, b);
            // Written as a negation so that a NaN difference is rejected as well.
            if (!(diff < M) || excluded(a, b)) continue;
            // A start close to the last entry competes with it instead of adding a near duplicate.
            // Starts come in rising order, so the subtraction cannot wrap, even after the sort
            // below.
            if (!pairs.empty() && a - pairs.back().start < Z) {
                if (diff < pairs.back().difference) {
                    pairs.back() = {a, b, diff};
                    break;
                }
                continue;
            }
            pairs.push_back({a, b, diff});
            // Keeps the list at P entries by dropping the worst match each time it overflows.
            if (pairs.size() > P) {
                std::stable_sort(pairs.begin(), pairs.end(), byDifference);
                pairs.resize(std::size_t(P));
            }
            break;
        }
    }
    std::stable_sort(pairs.begin(), pairs.end(), byDifference);

    std::vector<Pair> taken;
    // Best matches go first, and each one taken blocks later ones nearby. With Z = 4000, taking
    // 10000 to 60000 rules out 12000 to 70000 but not 15000 to 70000.
    for (const Pair& p : pairs) {
        if (taken.size() >= wanted) break;
        bool skip = false; // the best pair is always taken
        for (const Pair& t : taken)
            if ((t.start == p.start && t.end == p.end) ||
                (overlaps(t.start, t.end, p.start, p.end) && distance(t.start, p.start) < Z))
                skip = true;
        for (const Loop& l : info.loops)
            if (!taken.empty() && overlaps(l.start, l.end, p.start + marker, p.end + marker) &&
                distance(l.start, p.start + marker) < Z)
                skip = true;
        if (!skip) taken.push_back(p);
    }
    std::stable_sort(taken.begin(), taken.end(), byDifference);

    // The end is exclusive and frame p.end resembles frame p.start, so jumping back just before it
    // continues the waveform smoothly.
    for (const Pair& p : taken)
        result.emplace_back(BuildName("New Loop", info.loops), p.start + marker, p.end + marker, LoopBase::Forward);
    return result;
}

} // namespace ZEZuvu::Wave
