#pragma once
// Peak caches (".reapeaks" files): for three resolutions, per channel and
// run of frames, the largest and smallest sample, so a waveform is drawn at
// any zoom without touching the samples. Built once, never changed after.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file.h"
#include "foundation/stream.h"
#include "foundation/ustring.h"
#include "plugin/wave/wavesource.h"

namespace ZEZuvu::Wave {

class ReaPeaks {
public:
    static constexpr std::uint32_t RPKN = KRLib::make_fourcc("RPKN"); // 16-bit max and min
    static constexpr std::uint32_t RPKM = KRLib::make_fourcc("RPKM"); // one 16-bit magnitude
    static constexpr std::uint32_t RPKL = KRLib::make_fourcc("RPKL"); // logarithmic, beyond full scale
    // Peaks per second of the levels, finest first.
    static constexpr unsigned Factors[3] = {400, 10, 1};
    static constexpr unsigned HeaderSize = 18;
    static constexpr const char* Extension = ".reapeaks";

    struct MipMapHeader {
        std::uint32_t samplesPerPeak = 0;
        std::uint32_t peaks = 0; // per channel
    };
    struct Peak {
        float max = 0;
        float min = 0;
        bool operator==(const Peak&) const = default;
    };
    // One level: its peaks, time position after time position, one per
    // channel each.
    struct Level {
        const Peak* begin = nullptr;
        const Peak* end = nullptr;
        std::uint32_t samplesPerPeak = 0;
        std::uint8_t channels = 0;
    };

    // From every frame of the source; info is the wave file's time and size.
    ReaPeaks(const Source& source, KRLib::FS::FileInfo info);
    explicit ReaPeaks(const KRLib::FS::File& file);
    // From the stream's position to its end. A file whose peaks disagree
    // with its level table is refused.
    explicit ReaPeaks(KRLib::IO::InStream& in);
    ReaPeaks(ReaPeaks&&) noexcept = default;
    ReaPeaks& operator=(ReaPeaks&&) noexcept = default;

    Level front() const;
    // The coarsest level with at most `framesPerPeak` samples per peak, or
    // the finest.
    Level peaks(std::uint32_t framesPerPeak) const;

    // Read and write for the owner, read for everyone else, before the
    // umask: the mode peak files are made with.
    static constexpr unsigned FileMode = 0644;

    // Replaces the file whole, once the new one is complete.
    void save(const KRLib::FS::File& file) const;
    void save(KRLib::IO::OutStream& out) const;

    const std::vector<MipMapHeader>& levels() const noexcept { return levels_; }
    const std::vector<Peak>& data() const noexcept { return peaks_; }
    const KRLib::FS::FileInfo& info() const noexcept { return info_; }
    std::uint32_t kind() const noexcept { return kind_; }
    std::uint32_t rate() const noexcept { return rate_; }
    std::uint8_t channels() const noexcept { return channels_; }

    // Whether the cache was made from a wave file of this time and size, as
    // far as the file's 32-bit fields can tell.
    bool matches(const KRLib::FS::FileInfo& wave) const noexcept;

    // The cache of a wave kept in peakFile: read when it is there, readable
    // and made from the wave as it is now; otherwise built from the source
    // and saved. `built` tells which happened.
    static std::shared_ptr<ReaPeaks> cached(const Source& source, const KRLib::FS::File& wave,
                                            const KRLib::FS::Filename& peakFile, bool* built = nullptr);

    // The 16-bit logarithmic form of RPKL.
    static std::int16_t pk_1_2(float x) noexcept;
    static float pk_2_1(std::int16_t s) noexcept;

private:
    Level level(std::size_t index) const;

    std::vector<MipMapHeader> levels_;
    std::vector<Peak> peaks_;
    KRLib::FS::FileInfo info_;
    std::uint32_t kind_ = RPKN;
    std::uint32_t rate_ = 0;
    std::uint8_t channels_ = 0;
};

} // namespace ZEZuvu::Wave
