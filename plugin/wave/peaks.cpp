/*
 * Reduces a wave to its highest and lowest samples at three resolutions and stores them in a small
 * binary file. One constructor measures a source, another reads a saved file, and both fill the
 * same flat array, level after level, which level() slices by adding up the level sizes. cached()
 * ties them together: it reads the file, checks it against the wave's time and size, and otherwise
 * measures and saves again.
 */
#include "plugin/wave/peaks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace ZEZuvu::Wave {

using KRLib::IO::LE;

namespace {

// The file keeps time as 32-bit whole seconds. save() and matches() both go through here, so
// fractions of a second never make a cache look stale.
std::uint32_t seconds32(const KRLib::FS::Timestamp& t) {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
}

std::int16_t linear16(float x) {
    // A full-scale peak of 1.0 would wrap to -32768; it is the largest
    // value the form holds instead.
    const float v = std::trunc(x * 32768.0f);
    return static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

} // namespace

// Up to full scale the form is linear with 24576 steps; above it each doubling takes 1024 more. So
// 0.5 gives 12288, 1.0 gives 24576 and 2.0 gives 25600. The clamp is reached just short of 256.
std::int16_t ReaPeaks::pk_1_2(float x) noexcept {
    const float a = std::fabs(x);
    float s;
    if (a <= 1.0f)
        s = x * 24576.0f;
    else
        s = std::copysign(std::log(a) / 0.6931472f * 1024.0f + 24576.0f, x);
    return static_cast<std::int16_t>(std::clamp(std::trunc(s), -32768.0f, 32767.0f));
}

// Undoes pk_1_2. Above 24576 the whole part of e is the power of two, and the quadratic
// approximates 2^r for the rest: 26112 gives e = 1.5, so 1.415 * 2 = 2.83. The polynomial is 1 at
// r = 0 and about 2 at r = 1, so neighbouring octaves join without a step.
float ReaPeaks::pk_2_1(std::int16_t s) noexcept {
    const int c = std::abs(int(s));
    if (c <= 24576) return float(s) / 24576.0f;
    const double e = (c - 24576) / 1024.0;
    const double f = std::floor(e);
    const double r = e - f;
    const double v = std::ldexp(1.0 + 0.66023004 * r + 0.33977 * r * r, static_cast<int>(f));
    return static_cast<float>(s < 0 ? -v : v);
}

ReaPeaks::ReaPeaks(const Source& source, KRLib::FS::FileInfo info) : info_(info) {
    const DataInfo& d = source.info();
    channels_ = std::min<std::uint8_t>(d.channels, 2);
    rate_ = d.rate;
    const std::uint32_t frames = d.frames;
    std::size_t total = 0;
    std::vector<std::size_t> base;
    for (unsigned factor : Factors) {
        // Below 400 Hz the finest level would have no samples per peak.
        const std::uint32_t spp = std::max<std::uint32_t>(rate_ / factor, 1);
        // The extra peak takes the last, partial run. At 44100 Hz, 44100 frames give 110 samples
        // per peak and 401 peaks at the finest level; at the next, 4410 and 11, where the division
        // is exact and the last peak stays zero.
        levels_.push_back({spp, frames / spp + 1});
        base.push_back(total);
        total += std::size_t(levels_.back().peaks) * channels_;
    }
    // Peaks start at zero, so max is never negative and min never positive: a run between 0.2 and
    // 0.5 is stored as 0.5 and 0.
    peaks_.assign(total, Peak{});
    kind_ = d.format == AudioFormat::Float ? RPKL : RPKN;
    if (channels_ == 0 || frames == 0) return;

    // offset counts within the block at hand, so position carries the frame number across blocks.
    // With 110 samples per peak, frame 250 falls into peak 2, which in stereo starts 4 entries
    // after the level's base.
    std::uint64_t position = 0;
    source.process(
        [&](const Data& data, unsigned offset, unsigned count) {
            for (std::size_t l = 0; l < levels_.size(); ++l) {
                const std::uint32_t spp = levels_[l].samplesPerPeak;
                for (unsigned c = 0; c < channels_; ++c) {
                    const float* in = data.channel(c) + offset;
                    for (unsigned i = 0; i < count; ++i) {
                        const std::uint64_t p = position + i;
                        Peak& pk = peaks_[base[l] + std::size_t(p / spp) * channels_ + c];
                        pk.max = std::max(pk.max, in[i]);
                        pk.min = std::min(pk.min, in[i]);
                    }
                }
            }
            position += count;
            return true;
        },
        0, frames);
}

ReaPeaks::ReaPeaks(const KRLib::FS::File& file) : ReaPeaks(*std::make_unique<KRLib::IO::FileInStream>(file)) {}

ReaPeaks::ReaPeaks(KRLib::IO::InStream& in) {
    KRLib::IO::Reader reader(in);
    unsigned char head[HeaderSize];
    reader.readx(head, HeaderSize);
    // The kind is put together from its first byte down, the rest of the header from its last:
    // rate at byte 6, time at 10, size at 14.
    kind_ = std::uint32_t(head[0]) << 24 | std::uint32_t(head[1]) << 16 | std::uint32_t(head[2]) << 8 | head[3];
    if (kind_ != RPKN && kind_ != RPKM && kind_ != RPKL) throw std::invalid_argument("Not a reapeaks file");
    channels_ = head[4];
    const unsigned count = head[5];
    auto le32 = [&](unsigned o) {
        return std::uint32_t(head[o]) | std::uint32_t(head[o + 1]) << 8 | std::uint32_t(head[o + 2]) << 16 |
               std::uint32_t(head[o + 3]) << 24;
    };
    rate_ = le32(6);
    info_ = KRLib::FS::FileInfo(KRLib::FS::Timestamp(std::chrono::seconds(le32(10))), le32(14));
    std::uint64_t expected = 0;
    for (unsigned i = 0; i < count; ++i) {
        MipMapHeader h;
        h.samplesPerPeak = reader.read<std::uint32_t, LE>();
        h.peaks = reader.read<std::uint32_t, LE>();
        levels_.push_back(h);
        expected += std::uint64_t(h.peaks) * channels_;
    }
    const unsigned bytesPerPeak = kind_ == RPKM ? 2 : 4;
    const std::uint64_t stored = static_cast<std::uint64_t>(std::max<std::int64_t>(reader.avail(), 0)) / bytesPerPeak;
    // Peaks that do not fill the levels would be drawn from the wrong
    // places; such a file is no cache.
    if (stored != expected) throw std::runtime_error("Peak count mismatch");
    // Memory is taken after the check above, so a level table that claims more peaks than the file
    // holds is refused first.
    peaks_.resize(expected);
    for (Peak& p : peaks_) {
        if (kind_ == RPKM) {
            const float v = std::abs(float(reader.read<std::int16_t, LE>())) / 32768.0f;
            p = {v, -v};
        } else {
            const std::int16_t hi = reader.read<std::int16_t, LE>();
            const std::int16_t lo = reader.read<std::int16_t, LE>();
            if (kind_ == RPKN)
                p = {hi / 32768.0f, lo / 32768.0f};
            else
                p = {pk_2_1(hi), pk_2_1(lo)};
        }
    }
}

// index must be below levels_.size(). The result points into peaks_ and is valid only as long as
// those peaks live.
ReaPeaks::Level ReaPeaks::level(std::size_t index) const {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start += std::size_t(levels_[i].peaks) * channels_;
    const std::size_t n = std::size_t(levels_[index].peaks) * channels_;
    return {peaks_.data() + start, peaks_.data() + start + n, levels_[index].samplesPerPeak, channels_};
}

// A file may list no levels; the result is then empty with samplesPerPeak 0, which a caller must
// not divide by.
ReaPeaks::Level ReaPeaks::front() const {
    if (levels_.empty()) return {peaks_.data(), peaks_.data(), 0, channels_};
    return level(0);
}

// Searches from the back, relying on the finest level standing first. With levels of 110, 4410 and
// 44100, a request for 5000 gets 4410, and one for 50 falls back to 110.
ReaPeaks::Level ReaPeaks::peaks(std::uint32_t framesPerPeak) const {
    for (std::size_t i = levels_.size(); i-- > 0;)
        if (levels_[i].samplesPerPeak <= framesPerPeak) return level(i);
    return front();
}

void ReaPeaks::save(const KRLib::FS::File& file) const {
    // Written beside and renamed, so a reader never sees half a file. The
    // file is data, not a program: it is made with the mode of a document,
    // which the user's umask narrows further.
    const std::string target = file.path();
    if (const std::string_view folder = KRLib::FS::dir(target); !folder.empty()) KRLib::FS::mkdirs(folder);
    static std::atomic<unsigned> made{0};
    std::string temp;
    // The process id and the counter keep writers in other processes and threads apart. O_EXCL
    // refuses a name that is already there, and the loop then tries the next number; any other
    // error throws.
    for (int fd = -1; fd < 0;) {
        temp = target + "." + std::to_string(::getpid()) + "-" + std::to_string(made++) + ".part";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FileMode);
        if (fd >= 0) ::close(fd);
        else if (errno != EEXIST) throw std::system_error(errno, std::system_category(), "Could not create file " + temp);
    }
    // Removes the partial file if writing or renaming throws. It is cleared after the rename, when
    // the temporary name no longer exists.
    KRLib::FS::FileDeleter unfinished(temp);
    {
        KRLib::IO::FileOutStream out{KRLib::FS::Filename(temp)};
        save(out);
        out.flush();
    }
    if (::rename(temp.c_str(), target.c_str()) != 0)
        throw std::system_error(errno, std::system_category(), "Could not create file " + target);
    unfinished.clear();
}

void ReaPeaks::save(KRLib::IO::OutStream& stream) const {
    KRLib::IO::EWriter<LE> w(stream);
    // Big-endian, so the four letters stand in reading order, as the reading constructor expects
    // them.
    w.write<KRLib::IO::BE>(kind_);
    w.write(channels_);
    w.write(static_cast<std::uint8_t>(levels_.size()));
    w.write(rate_);
    w.write(seconds32(info_.time));
    w.write(static_cast<std::uint32_t>(info_.size));
    for (const MipMapHeader& h : levels_) w.write(h.samplesPerPeak).write(h.peaks);
    for (const Peak& p : peaks_) {
        if (kind_ == RPKL)
            w.write(pk_1_2(p.max)).write(pk_1_2(p.min));
        else
            w.write(linear16(p.max)).write(linear16(p.min));
    }
}

// Both sides are cut to 32 bits because a cache read from disk holds no more: a 5 GiB wave is
// compared as 1 GiB.
bool ReaPeaks::matches(const KRLib::FS::FileInfo& wave) const noexcept {
    return seconds32(info_.time) == seconds32(wave.time) &&
           static_cast<std::uint32_t>(info_.size) == static_cast<std::uint32_t>(wave.size);
}

std::shared_ptr<ReaPeaks> ReaPeaks::cached(const Source& source, const KRLib::FS::File& wave,
                                           const KRLib::FS::Filename& peakFile, bool* built) {
    // Taken before the samples are read: if the wave changes during the build, the cache carries
    // the old stamp and the next call builds it again.
    const KRLib::FS::FileInfo now(wave.path());
    try {
        auto read = std::make_shared<ReaPeaks>(KRLib::FS::File(peakFile));
        if (read->matches(now) && read->channels() == std::min<std::uint8_t>(source.info().channels, 2)) {
            if (built) *built = false;
            return read;
        }
    } catch (const std::exception&) {
        // A missing or unreadable cache is built anew.
    }
    auto fresh = std::make_shared<ReaPeaks>(source, now);
    fresh->save(KRLib::FS::File(peakFile));
    if (built) *built = true;
    return fresh;
}

} // namespace ZEZuvu::Wave
