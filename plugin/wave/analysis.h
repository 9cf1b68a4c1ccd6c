#pragma once
// Measurements of a wave read through its source: zero crossings and quiet
// points near a position, pitch as root key and fine tune, onsets with a
// spectral measure, tempos from the onsets, and slices on beats or at equal
// distances. Synchronous, on the caller's thread.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "plugin/wave/wavedata.h"
#include "plugin/wave/wavesource.h"

namespace ZEZuvu::Wave {

class Analysis {
public:
    // Frames asked of the source at a time by the zero searches.
    static constexpr unsigned ScanChunk = 8192;
    // Frames per onset block (one 256-point FFT each).
    static constexpr unsigned OnsetBlock = 256;
    // Rates below this leave no 50 ms window and are refused.
    static constexpr std::uint32_t MinimumRate = 20;
    // Onset strength is the rise of the energy in each of these bands
    // (edges in Hz), on a logarithmic scale: a kick's low band counts as
    // much as a hat's high one.
    static constexpr std::size_t OnsetBands = 4;
    static constexpr std::array<double, OnsetBands - 1> OnsetBandEdges{400.0, 1500.0, 5000.0};
    // A band's energy (of the unscaled spectrum of a windowed block) is
    // compared with the most it held in the blocks before, and only a rise
    // beyond the margin (in nepers of energy) counts: a ringing or noisy
    // sound's own ups and downs are no onset.
    // A band of few bins swings more, and has the second margin divided by
    // its count of bins added.
    static constexpr std::size_t OnsetMemory = 4;
    static constexpr double OnsetRiseMargin = 0.7;
    static constexpr double OnsetFewBinsMargin = 6.0;
    // Steady noise still crosses a margin now and then, by a little: a
    // block whose rises add up to less than this is no onset. Hits rise by
    // whole nepers, however soft, since the scale is logarithmic.
    static constexpr double OnsetNoiseRise = 0.25;
    // What a band's energy rises from at least: near silence, and a
    // thousandth of the whole spectrum's recent peak, which decays by this
    // factor per block.
    static constexpr double OnsetEnergyFloor = 1e-3;
    static constexpr double OnsetPeakFloor = 1e-3;
    static constexpr double OnsetPeakDecay = 0.97;

    struct OnsetParams {
        std::int32_t frequency = 22050; // Hz; 22050 or below 1: all bins
        float threshold = 1.5f;
        float minimum = 0;
        // Percent: how far the threshold holds back from following the
        // local average (the slicer's smoothing); 0 follows it.
        std::int32_t adaptation = 0;
        OnsetParams() {}
    };

    struct Onset {
        std::uint32_t offset = 0; // frames from the start of the analysis range
        float strength = 0;
        float threshold = 0;
    };

    class Onsets {
    public:
        Onsets(const Analysis& analysis, const OnsetParams& params = OnsetParams());
        Onsets(Onsets&&) = default;
        Onsets& operator=(Onsets&&) = default;
        // Picks the onsets again; recomputes the strengths when the
        // frequency changed.
        void recalculate(const Analysis& analysis, const OnsetParams& params);

        std::vector<Onset> onsets;
        // One per 256-frame block: how far the energy of its bands rose
        // above what they held just before.
        std::vector<float> strengths;
        std::vector<float> averages;
        std::int32_t frequency = 22050;
    };

    Analysis(const Source& source, std::optional<Range> range = std::nullopt);
    Analysis(const Source& source, const DataInfo& info, std::optional<Range> range = std::nullopt);

    const DataInfo& info() const noexcept { return *info_; }
    Range range() const noexcept { return range_; }

    unsigned find_zero_crossing(bool backward, unsigned position, unsigned distance) const;
    unsigned find_zero(float level, bool backward, unsigned position, unsigned distance) const;

    RootInfo pitch_detect(unsigned windows) const { return pitch_detect(range_, windows); }
    RootInfo pitch_detect(Range range, unsigned windows) const;

    std::vector<float> detect_tempo(const OnsetParams& params) const;
    std::vector<float> detect_tempo(const Onsets& onsets) const;

    std::vector<Loop> beat_detect(const Onsets& onsets) const;
    std::vector<Loop> slice(unsigned count) const;
    void fix_slices(std::vector<Loop>& loops, unsigned distance) const;

    static bool loop_cmp(const Loop& a, const Loop& b) noexcept { return a.start < b.start; }

    // Root key and fine tune of a frequency in Hz: (-1, 0) when there is
    // no finite positive frequency.
    static RootInfo root_of(double frequency) noexcept;

private:
    // Throws std::invalid_argument for rates that leave no analysis window.
    void requireRate() const;
    // Calls scan(data, offset, count) per chunk of the search range until it
    // returns false.
    template <typename Scan>
    void scanChunks(bool backward, unsigned position, unsigned distance, Scan&& scan) const;

    const Source* source_;
    const DataInfo* info_;
    Range range_;
};

} // namespace ZEZuvu::Wave
