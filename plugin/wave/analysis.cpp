#include "plugin/wave/analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "plugin/wave/fft.h"
#include "plugin/wave/tempo.h"

namespace ZEZuvu::Wave {

namespace {

// How far above the lowest normalised difference a dip may lie and still
// count as the period (the usual absolute threshold of such estimators).
constexpr double DipTolerance = 0.1;
// Periods shorter than this many frames are measured over a whole number
// of them that spans at most the second count of frames.
constexpr double ShortPeriod = 32;
constexpr double MultipleSpan = 256;
// Periods shorter than this many frames are checked for being a fraction
// of the lag that was found; a multiple of one lies on a frame when it is
// nearer than the second count.
constexpr double TinyPeriod = 6;
constexpr double OnAFrame = 0.1;

// The lowest value of the parabola through three neighbouring values
// whose middle one is the lowest.
double dipDepth(double h, double l, double m) {
    const double curve = h - 2 * l + m;
    if (!(curve > 0)) return l;
    return l - (h - m) * (h - m) / (8 * curve);
}

// Copies the frames [offset, offset + count) of the source, channel by
// channel, whatever pieces the source delivers them in.
std::vector<std::vector<float>> read(const Source& source, unsigned channels, unsigned offset, unsigned count) {
    std::vector<std::vector<float>> frames(channels);
    for (auto& f : frames) f.reserve(count);
    source.process(
        [&](const Data& data, unsigned at, unsigned n) {
            for (unsigned c = 0; c < channels; ++c) {
                const float* x = data.channel(c) + at;
                frames[c].insert(frames[c].end(), x, x + n);
            }
            return true;
        },
        offset, count);
    return frames;
}

} // namespace

Analysis::Analysis(const Source& source, std::optional<Range> range)
    : Analysis(source, source.info(), range) {}

Analysis::Analysis(const Source& source, const DataInfo& info, std::optional<Range> range)
    : source_(&source), info_(&info), range_(range ? *range : Range(info.start, info.end)) {}

void Analysis::requireRate() const {
    if (info_->rate < MinimumRate)
        throw std::invalid_argument("Sample rate " + std::to_string(info_->rate) + " Hz is below " +
                                    std::to_string(MinimumRate) + " Hz and cannot be analysed");
}

template <typename Scan>
void Analysis::scanChunks(bool backward, unsigned position, unsigned distance, Scan&& scan) const {
    const unsigned channels = info_->channels;
    if (!backward) {
        const unsigned c = info_->validate(position, distance);
        for (unsigned done = 0; done < c;) {
            const unsigned n = std::min(ScanChunk, c - done);
            const auto frames = read(*source_, channels, position + done, n);
            if (!scan(frames, position + done)) return;
            done += n;
        }
    } else {
        info_->validate(position, 0);
        const unsigned c = std::min(distance, position);
        for (unsigned done = 0; done < c;) {
            const unsigned n = std::min(ScanChunk, c - done);
            const unsigned first = position - done - n;
            const auto frames = read(*source_, channels, first, n);
            if (!scan(frames, first)) return;
            done += n;
        }
    }
}

unsigned Analysis::find_zero_crossing(bool backward, unsigned position, unsigned distance) const {
    const unsigned channels = std::min<unsigned>(info_->channels, 2);
    std::array<unsigned, 2> count{0, 0};
    std::array<bool, 2> negative{false, false};
    scanChunks(backward, position, distance, [&](const std::vector<std::vector<float>>& frames, unsigned) {
        for (unsigned ch = 0; ch < channels; ++ch) {
            const std::vector<float>& x = frames[ch];
            const std::size_t n = x.size();
            for (std::size_t i = 0; i < n; ++i) {
                const float v = backward ? x[n - 1 - i] : x[i];
                const bool neg = v < 0;
                if (count[ch] > 0 && neg != negative[ch]) return false;
                negative[ch] = neg;
                ++count[ch];
            }
        }
        return true;
    });
    unsigned k = 0;
    for (unsigned ch = 0; ch < channels; ++ch)
        if (count[ch] != 0 && (k == 0 || count[ch] < k)) k = count[ch];
    return backward ? position - k : position + k;
}

unsigned Analysis::find_zero(float level, bool backward, unsigned position, unsigned distance) const {
    const unsigned channels = info_->channels;
    unsigned result = position;
    unsigned scanned = 0;
    bool found = false;
    scanChunks(backward, position, distance, [&](const std::vector<std::vector<float>>& frames, unsigned first) {
        const std::size_t n = frames.empty() ? 0 : frames[0].size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t j = backward ? n - 1 - i : i;
            float sum = 0;
            for (unsigned ch = 0; ch < channels; ++ch) sum += std::fabs(frames[ch][j]);
            ++scanned;
            if (channels > 0 && sum / float(channels) < level) {
                result = first + unsigned(j);
                found = true;
                return false;
            }
        }
        return true;
    });
    if (found) return result;
    return backward ? position - scanned : position + scanned;
}

RootInfo Analysis::root_of(double frequency) noexcept {
    RootInfo info;
    if (!std::isfinite(frequency) || frequency <= 0) return info;
    const double h = 12.0 * std::log2(frequency / 440.0) + 69.0;
    const double r = std::trunc(h + 0.5);
    const int root = int(std::clamp(r, -1.0, 127.0));
    if (root <= 0) return info; // a root of 0 means no pitch as well
    info.root = std::int8_t(root);
    info.fine = std::int8_t(std::clamp(std::trunc((h - root) * 100.0), -50.0, 50.0));
    return info;
}

RootInfo Analysis::pitch_detect(Range range, unsigned windows) const {
    requireRate();
    const unsigned length = range.end >= range.start ? range.end - range.start : 0;
    const unsigned c = info_->validate(range.start, length);
    const unsigned d = std::min(info_->rate / 20, c); // 50 ms
    if (d == 0) return RootInfo();
    const unsigned w = std::min(std::max(windows, 1u), c / d);
    const unsigned hop = c / w;
    const unsigned channels = info_->channels;
    double total = 0;
    unsigned counted = 0;
    std::vector<double> diff, norm;
    for (std::uint64_t p = std::uint64_t(range.start) + hop / 2; p < std::uint64_t(range.start) + c; p += hop) {
        const auto frames = read(*source_, channels, unsigned(p), 2 * d);
        double sum = 0;
        unsigned periodic = 0;
        for (unsigned ch = 0; ch < channels; ++ch) {
            const std::vector<float>& x = frames[ch];
            const std::size_t a = x.size();
            const std::size_t n = a / 2;
            // The difference at lag j, the sum over m < n of
            // (x[m] - x[m + j])^2, is the two windows' energies less twice
            // their products (m + j stays below a): summed directly it took
            // n squared steps, which at high rates, or a rate a file gets
            // wrong, held the editor for minutes.
            diff.assign(n, 0.0);
            if (n > 1) {
                const std::vector<double> values(x.begin(), x.end());
                const std::vector<double> products = lagged_products(values, n);
                std::vector<double> energy(a + 1, 0.0);
                for (std::size_t i = 0; i < a; ++i) energy[i + 1] = energy[i] + values[i] * values[i];
                for (std::size_t j = 1; j < n; ++j)
                    diff[j] = std::max(0.0, energy[n] + (energy[j + n] - energy[j]) - 2 * products[j]);
            }
            norm.assign(n, 0.0);
            double cumulative = 0;
            for (std::size_t j = 1; j < n; ++j) {
                cumulative += diff[j];
                norm[j] = diff[j] * double(j) / cumulative;
            }
            // The period is where the normalised difference is lowest.
            std::size_t best = 0;
            double v = n > 1 ? norm[1] : 0.0;
            for (std::size_t t = 1; t < n; ++t)
                if (norm[t] < v) {
                    best = t;
                    v = norm[t];
                }
            // On a steady tone every period multiple dips about as low as
            // the first, and the lowest of them is the one that falls
            // nearest a whole frame: take the first dip that comes close to
            // the lowest value instead, or the pitch lands octaves down.
            // A period of a few frames falls between two of them, and the
            // dip shows at neither: its depth is that of the parabola
            // through the frames around it, or a high tone reads an octave
            // or more low.
            for (std::size_t t = 2; t + 1 < n && t < best; ++t)
                if (norm[t] <= norm[t - 1] && norm[t] <= norm[t + 1] &&
                    dipDepth(norm[t - 1], norm[t], norm[t + 1]) <= v + DipTolerance) {
                    best = t;
                    break;
                }
            // The period rarely falls on a whole frame: the vertex of the
            // parabola through the raw differences around the dip finds it
            // between frames (near the period the difference grows with the
            // square of the lag error for any waveform).
            auto vertex = [&diff](std::size_t t) {
                const double h = diff[t - 1], l = diff[t], m = diff[t + 1];
                const double curve = h - 2 * l + m;
                return curve > 0 ? double(t) + std::clamp(0.5 * (h - m) / curve, -0.5, 0.5) : double(t);
            };
            double lag = double(best);
            if (best >= 1 && best + 1 < n) lag = vertex(best);
            // A period of barely more than three frames shows no dip even
            // so, and twice or more of it reads as the period. A fraction of
            // the lag is the period when the difference dips where a
            // multiple of that fraction, one the lag does not share, falls
            // nearly on a frame; the lag's own half periods lie there
            // otherwise.
            for (std::size_t k = 4; k >= 2 && lag > 0 && lag < 4 * TinyPeriod; --k) {
                const double q = lag / double(k);
                if (q < 2 || q >= TinyPeriod) continue;
                bool found = false, dips = false;
                for (std::size_t i = 1; !found && double(i) * q + 1 < double(n); ++i) {
                    if (std::gcd(i, k) != 1) continue;
                    const double at = double(i) * q;
                    if (std::fabs(at - std::round(at)) >= OnAFrame) continue;
                    found = true;
                    dips = norm[std::size_t(std::lround(at))] <= v + DipTolerance;
                }
                if (dips) {
                    lag = q;
                    break;
                }
            }
            // Over a period of a few frames the parabola fits the dip only
            // roughly, and a high tone reads cents off: the dip of a whole
            // number of periods, many frames long, is found as closely and
            // divides the error by that number. The number doubles step by
            // step, so that each estimate finds the next dip.
            if (lag > 0 && lag < ShortPeriod) {
                const double span = std::min(double(n) - 3, MultipleSpan);
                for (double k = 2; k * lag <= span; k *= 2) {
                    std::size_t t = std::size_t(std::lround(k * lag));
                    if (t < 2 || t + 2 >= n) break;
                    if (diff[t - 1] < diff[t]) --t;
                    else if (diff[t + 1] < diff[t]) ++t;
                    if (!(diff[t] <= diff[t - 1] && diff[t] <= diff[t + 1])) break;
                    lag = vertex(t) / k;
                }
            }
            // A silent channel has no period and no say in the estimate.
            if (!(lag > 0) || !std::isfinite(v)) continue;
            sum += double(info_->rate) / lag;
            ++periodic;
        }
        if (periodic == 0) continue;
        total += sum / periodic;
        ++counted;
    }
    return root_of(counted ? total / counted : 0.0);
}

Analysis::Onsets::Onsets(const Analysis& analysis, const OnsetParams& params) {
    analysis.requireRate();
    const std::uint32_t rate = analysis.info().rate;
    const std::uint32_t halfRate = rate / 2;
    unsigned bins = fft_window_size;
    if (params.frequency >= 1 && params.frequency != 22050) {
        const std::uint64_t scaled = std::uint64_t(params.frequency) * fft_window_size;
        if (scaled < halfRate) bins = 1;
        else bins = unsigned(std::min<std::uint64_t>(scaled / halfRate, fft_window_size));
    }
    // The bands' first bins, below the frequencies counted.
    std::array<unsigned, OnsetBands + 1> edges{};
    for (std::size_t b = 1; b < OnsetBands; ++b) {
        const double bin = OnsetBandEdges[b - 1] * double(RealFFT::Length) / double(rate);
        // Two bins at least, as far as the bins counted reach.
        const unsigned lowest = std::min(edges[b - 1] + 2, bins);
        edges[b] = std::clamp(unsigned(std::lround(bin)), lowest, bins);
    }
    edges[OnsetBands] = bins;
    // The energy of a band of a few bins swings widely from block to block
    // even in steady noise: the fewer its bins, the more it must rise.
    std::array<double, OnsetBands> margin{};
    for (std::size_t b = 0; b < OnsetBands; ++b)
        margin[b] = OnsetRiseMargin + OnsetFewBinsMargin / double(std::max(1u, edges[b + 1] - edges[b]));

    std::array<float, RealFFT::Length> window;
    for (std::size_t j = 0; j < RealFFT::Length; ++j)
        window[j] = float(0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * double(j) / 255.0));

    const Range r = analysis.range();
    const unsigned channels = analysis.info().channels;
    const unsigned count = analysis.info().validate(r.start, r.end >= r.start ? r.end - r.start : 0);
    RealFFT::Buffer in, out;
    // Per band: the energies of the blocks before, latest first; and the
    // recent peak of the whole spectrum's energy.
    std::array<std::array<double, OnsetMemory>, OnsetBands> before{};
    double peak = 0;
    analysis.source_->process(
        [&](const Data& data, unsigned at, unsigned n) {
            for (unsigned b = 0; b < n; b += OnsetBlock) {
                const unsigned m = std::min(OnsetBlock, n - b);
                in.fill(0.0f);
                for (unsigned j = 0; j < m; ++j) {
                    float v = 0;
                    for (unsigned ch = 0; ch < channels; ++ch) v += data.channel(ch)[at + b + j];
                    in[j] = (channels ? v / float(channels) : 0.0f) * window[j];
                }
                RealFFT::forward(in, out);
                std::array<double, OnsetBands> energy{};
                double total = 0;
                for (std::size_t band = 0; band < OnsetBands; ++band) {
                    for (unsigned i = edges[band]; i < edges[band + 1]; ++i) {
                        const double re = out[i], im = i == 0 ? 0.0 : out[i + fft_window_size];
                        energy[band] += re * re + im * im;
                    }
                    total += energy[band];
                }
                const double floor = std::max(OnsetEnergyFloor, OnsetPeakFloor * peak);
                float strength = 0;
                for (std::size_t band = 0; band < OnsetBands; ++band) {
                    auto& past = before[band];
                    const double reference = *std::max_element(past.begin(), past.end());
                    const double rise = std::log((energy[band] + floor) / (reference + floor)) - margin[band];
                    strength += float(std::max(0.0, rise));
                    std::copy_backward(past.begin(), past.end() - 1, past.end());
                    past[0] = energy[band];
                }
                peak = std::max(total, peak * OnsetPeakDecay);
                strengths.push_back(strength < OnsetNoiseRise ? 0.0f : strength);
            }
            return true;
        },
        r.start, count);

    const std::size_t N = strengths.size();
    averages.resize(N);
    for (std::size_t j = 0; j < N; ++j) {
        const std::size_t lo = j >= 20 ? j - 20 : 0;
        const std::size_t hi = std::min(j + 20, N - 1);
        double s = 0;
        for (std::size_t k = lo; k <= hi; ++k) s += strengths[k];
        averages[j] = float(1.6 * s / 40.0);
    }
    frequency = params.frequency;
    recalculate(analysis, params);
}

void Analysis::Onsets::recalculate(const Analysis& analysis, const OnsetParams& params) {
    if (params.frequency != frequency) {
        *this = Onsets(analysis, params);
        return;
    }
    onsets.clear();
    const std::size_t N = strengths.size();
    if (N < 2) return;
    // The threshold is k times the local average; smoothing holds it back
    // from following the average from block to block.
    const float k = params.threshold;
    const float hold = float(std::clamp(params.adaptation, 0, 100)) / 100.0f;
    const float follow = 1.0f - hold;
    float g = averages[0];
    float b = k * g;
    float previous = 0; // the excess of the block before j
    for (std::size_t i = 1; i < N; ++i) {
        const std::size_t j = i - 1;
        g = g * hold + averages[i] * follow;
        const float l = k * g;
        const float e = std::max(0.0f, strengths[j] - b);
        // A peak of the excess: above the next block's and not below the
        // one before it, so a rise spread over two blocks counts once.
        if (e > std::max(0.0f, strengths[i] - l) && e >= previous && e > params.minimum * b) {
            Onset o;
            o.strength = strengths[j];
            o.threshold = b;
            // Offsets are stored one block early with the lowest bit marking
            // a non-zero strength; saved slice lists rely on it.
            if (j != 0) o.offset = std::uint32_t(OnsetBlock * (j - 1)) | (std::trunc(o.strength) != 0 ? 1u : 0u);
            onsets.push_back(o);
        }
        previous = e;
        b = l;
    }
}

std::vector<float> Analysis::detect_tempo(const OnsetParams& params) const {
    return detect_tempo(Onsets(*this, params));
}

std::vector<float> Analysis::detect_tempo(const Onsets& onsets) const {
    requireRate();
    std::vector<std::uint32_t> offsets;
    offsets.reserve(onsets.onsets.size());
    for (const Onset& o : onsets.onsets) offsets.push_back(o.offset);
    std::vector<Tempo::Cluster> clusters = Tempo::cluster(offsets, info_->rate);
    Tempo::score(clusters);
    return Tempo::tempos(clusters);
}

std::vector<Loop> Analysis::beat_detect(const Onsets& onsets) const {
    std::vector<Loop> kept;
    for (const Loop& l : info_->loops)
        if (l.mode != LoopBase::Slice) kept.push_back(l);
    std::stable_sort(kept.begin(), kept.end(), loop_cmp);

    const std::vector<float> tempos = detect_tempo(onsets);
    const std::uint32_t rate = info_->rate;
    const std::uint64_t spacing = tempos.empty() || !(tempos[0] > 0)
                                      ? rate / 20
                                      : std::uint64_t(std::trunc(double(rate) * 120.0 / (double(tempos[0]) * 12.0)));
    std::vector<Loop> slices;
    float lastStrength = 0;
    std::uint64_t last = 0;
    for (const Onset& o : onsets.onsets) {
        const std::uint64_t position = std::uint64_t(info_->start) + o.offset;
        if (position >= 0xFFFFFFFFu) continue;
        const auto p = std::uint32_t(position);
        if (slices.empty() || position >= last + spacing) {
            slices.emplace_back(p, p + 1, LoopBase::Slice);
            last = position;
            lastStrength = o.strength;
        } else if (o.strength > lastStrength) {
            slices.back() = Loop(p, p + 1, LoopBase::Slice);
            last = position;
            lastStrength = o.strength;
        }
    }
    slices.insert(slices.end(), kept.begin(), kept.end());
    std::stable_sort(slices.begin(), slices.end(), loop_cmp);
    if (!slices.empty()) fix_slices(slices, 512);
    return slices;
}

std::vector<Loop> Analysis::slice(unsigned count) const {
    std::vector<Loop> kept;
    for (const Loop& l : info_->loops)
        if (!l.slice()) kept.push_back(l);
    std::stable_sort(kept.begin(), kept.end(), loop_cmp);
    const unsigned s = info_->start, e = info_->end;
    std::vector<Loop> result;
    // Slices start at distinct frames inside the markers: two at one frame,
    // or one at the end marker, would be slices of no frames, which a wave
    // read again drops.
    if (count > 0 && e > s) {
        const long double step = (static_cast<long double>(e) - s) / count;
        long double p = s;
        for (unsigned i = 0; i < count; ++i) {
            const auto at = std::uint32_t(p);
            if (at < e && (result.empty() || result.back().start != at)) result.emplace_back(at, at + 1, LoopBase::Slice);
            p = std::trunc(p + step + 0.5L);
        }
    }
    result.insert(result.end(), kept.begin(), kept.end());
    std::stable_sort(result.begin(), result.end(), loop_cmp);
    fix_slices(result, 0);
    return result;
}

void Analysis::fix_slices(std::vector<Loop>& loops, unsigned distance) const {
    std::set<std::string> pinned;
    for (const Loop& l : loops)
        if (l.mode == LoopBase::PinnedSlice) pinned.insert(l.name);
    unsigned n = 1;
    for (Loop& l : loops) {
        if (l.mode != LoopBase::Slice) continue;
        do l.name = "Slice " + std::to_string(n++);
        while (pinned.count(l.name));
    }
    std::uint32_t next = info_->end;
    for (std::size_t i = loops.size(); i-- > 0;) {
        Loop& l = loops[i];
        if (l.mode == LoopBase::Slice) {
            if (distance != 0) {
                // A snap stays between the slice's neighbours, so that every
                // slice keeps frames of its own: the one after has its place
                // already, the one before may only move towards its own
                // predecessor.
                std::optional<std::uint32_t> before;
                for (std::size_t j = i; j-- > 0;)
                    if (loops[j].slice()) {
                        before = loops[j].start;
                        break;
                    }
                auto fits = [&](unsigned at) { return at < next && (!before || at > *before); };
                const unsigned p = l.start;
                const unsigned f = std::min(find_zero_crossing(false, p, distance), find_zero(0.005f, false, p, distance));
                const unsigned g = std::min(find_zero_crossing(true, p, distance), find_zero(0.005f, true, p, distance));
                if (f - p < distance && f - p < p - g && fits(f)) l.start = f;
                else if (p - g < distance && fits(g)) l.start = g;
            }
            l.end = next;
        }
        if (l.slice()) next = l.start;
    }
}

} // namespace ZEZuvu::Wave
