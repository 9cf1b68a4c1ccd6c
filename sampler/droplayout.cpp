/*
 * Places dropped sources on the keyboard by rewriting the bounds in a copy of the list, so the
 * caller's list stays as it was. fixed and velocity keep the given order; layout sorts by root
 * first and may also shift the roots. unpointed_layout only fills in missing roots and leaves the
 * rest to layout. Bounds pass through key(), which holds them in 0..127 before they become 8-bit.
 */
#include "sampler/droplayout.h"

#include <algorithm>

#include "sampler/wave.h"
#include "sampler/wavematrix.h"

namespace QX {

namespace droplayout_detail {

std::int8_t key(int v) { return std::int8_t(std::clamp(v, 0, 127)); }

constexpr ZEZuvu::Midi::Bounds FullRange{0, 0, 127, 127};
constexpr int MiddleC = 60;

// Whole octaves that bring the root into next .. next + 12: upward when it
// lies below, downward into next + 1 .. next + 12 when it lies above.
int octaveShift(int root, int next) {
    // Rounds up to whole octaves: root 50 with next 60 gives (10 + 11) / 12 * 12 = 12 and lands on
    // 62.
    if (root < next) return (next - root + 11) / 12 * 12;
    // Root 73 with next 60 moves down 12 to 61, while 72 is still inside the window and stays.
    if (root > next + 12) return -((root - next - 12 + 11) / 12 * 12);
    return 0;
}

} // namespace droplayout_detail

MapSource::MapSource(const Wave* wave)
    : source(wave), bounds(wave->info().bounds.value_or(droplayout_detail::FullRange)),
      root{wave->info().root, wave->info().fine} {}

MapSource::MapSource(const WaveMatrix* matrix) : source(matrix), bounds(droplayout_detail::FullRange), root{-1, 0} {}

MapSource::MapSource(std::uint64_t loading, ZEZuvu::Midi::Bounds b, ZEZuvu::Wave::RootInfo r)
    : source(loading), bounds(b), root(r) {}

bool MapSource::operator<(const MapSource& o) const noexcept {
    if (root.root != o.root.root) return root.root < o.root.root;
    return bounds.lowVel < o.bounds.lowVel;
}

MapSources fixed(const MapSources& sources, const ZEZuvu::Midi::Bounds& b, int width) {
    using droplayout_detail::key;
    const int w = std::max(width, 1);
    MapSources out;
    out.reserve(sources.size());
    int lo = b.lowKey;
    for (const MapSource& s : sources) {
        MapSource placed = s;
        placed.bounds = {key(lo), key(b.lowVel), key(std::min(lo + w - 1, 127)), key(b.highVel)};
        placed.transposed = false;
        out.push_back(placed);
        // Sources that run past the top all share key 127.
        lo = std::min(lo + w, 127);
    }
    return out;
}

// Each layer starts one above the velocity where the one below it ends, so
// no velocity plays two layers.
MapSources velocity(const MapSources& sources, const ZEZuvu::Midi::Bounds& b) {
    using droplayout_detail::key;
    MapSources out;
    if (sources.empty()) return out;
    out.reserve(sources.size());
    const int n = int(sources.size());
    // Three layers over 0..127 get a step of 42, so they start at 0, 42 and 84; the last is
    // stretched to the top after the loop.
    const int step = std::max((b.highVel - b.lowVel) / n, 1);
    int running = b.lowVel;
    for (const MapSource& s : sources) {
        MapSource placed = s;
        const int low = std::clamp(running, 0, 127);
        // The ceiling is one past the last velocity, so that running - 1 can still reach 127.
        running = std::clamp(running + step, 0, 128);
        placed.bounds = {key(b.lowKey), key(low), key(b.highKey), key(std::max(running - 1, low))};
        out.push_back(placed);
    }
    out.back().bounds.highVel = std::max(key(b.highVel), out.back().bounds.lowVel);
    return out;
}

MapSources layout(const MapSources& sources, std::optional<ZEZuvu::Midi::Bounds> range, bool octave, int width,
                  bool stretch) {
    using droplayout_detail::key;
    MapSources out = sources;
    // Stable, so sources with equal root and low velocity keep their given order.
    std::stable_sort(out.begin(), out.end());
    const ZEZuvu::Midi::Bounds R = range.value_or(droplayout_detail::FullRange);
    const int top = std::max<int>(R.highVel, 0);
    const int span = R.highVel - R.lowVel;
    const int w = std::max(width, 1);
    const bool centre = !octave && !range;
    int m = R.lowKey, previousLow = R.lowKey, shift = 0;
    bool first = true;
    for (std::size_t begin = 0; begin < out.size();) {
        const int r = out[begin].root.root;
        std::size_t end = begin + 1;
        if (r != -1)
            while (end < out.size() && out[end].root.root == r) ++end;
        // Only the first root sets the shift; clearing octave keeps it for the rest, which
        // preserves the intervals between the roots.
        if (octave && r != -1) {
            shift = droplayout_detail::octaveShift(r, m);
            octave = false;
        }
        // The wanted top key. Between two roots it is their midpoint; the last range reaches as
        // far above its root as it starts below, or further if the range before was wider. Roots
        // 60, 64 and 67 with no range given become 58..62, 63..65 and 66..69.
        int t;
        if (r == -1) t = m + w - 1;
        else if (end == out.size()) t = stretch ? R.highKey : std::max(2 * (r + shift) - m, 2 * m - previousLow);
        // At least one key: a two-key minimum would push every range of a
        // chromatic set one key further away from its root.
        else t = std::max(m, shift + (r + out[end].root.root) / 2);
        const int v = std::min<int>(t, R.highKey);
        // Pulls the low end of the first range up so that it lies evenly around its root: root 60
        // with top 62 starts at 58.
        if (first && centre && r != -1 && r < v) m = r - std::min(v - r, r);
        first = false;
        const int hi = std::max(v, m);
        const int u = r == -1 ? -1 : std::max(r + shift, -1);
        const int n = int(end - begin);
        int running = R.lowVel;
        for (std::size_t i = begin; i < end; ++i) {
            MapSource& s = out[i];
            s.root.root = std::int8_t(std::clamp(u, -1, 127));
            s.transposed = r != -1 && shift != 0;
            // The source's own low velocity can raise the start of its layer but not lower it, and
            // is read before bounds is overwritten.
            const int low = std::max<int>({s.bounds.lowVel, running, 0});
            int high = top;
            if (i + 1 < end) {
                running = std::clamp(running + std::max(span / n, 1), 0, 127);
                high = std::max(running - 1, 0);
            }
            s.bounds = {key(m), key(low), key(hi), key(std::max(high, std::min(low, 127)))};
        }
        previousLow = m;
        m = hi + 1;
        begin = end;
    }
    return out;
}

MapSources unpointed_layout(const MapSources& sources, int width) {
    MapSources rooted = sources;
    int next = droplayout_detail::MiddleC;
    for (MapSource& s : rooted) {
        // A matrix plays its cells at their own roots: it has none to give.
        if (s.root.root >= 0 || std::holds_alternative<const WaveMatrix*>(s.source)) continue;
        // With width 2 the first two rootless waves get 60 and 62; waves that have a root use up
        // no step.
        s.root.root = droplayout_detail::key(next);
        next += std::max(width, 1);
    }
    return layout(rooted, std::nullopt, false, width, false);
}

} // namespace QX
