/*
 * Edits a wave, or a range of it, by handing a Transform three things: the new wave's description,
 * the frame ranges to take over and a function that changes samples block by block. Edits that
 * keep the length go through range_transform, which leaves frames outside the range alone; trim,
 * cut and the channel conversions choose their own ranges. kept_ records which loops survive. The
 * block functions capture local state by reference, so they rely on transform() finishing its
 * calls before it returns.
 */
#include "plugin/wave/processing.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZEZuvu::Wave {

namespace {

// High-pass corner of DC removal, in Hz: R = 1 - 190 / rate.
constexpr double DcCorner = 190.0;

} // namespace

Processing::Processing(Transform& transform, std::optional<Range> range)
    : transform_(&transform), info_(&transform.info()), range_(range ? *range : Range(0, transform.info().frames)) {
    // Checked before anything is produced, so a bad range never leaves a
    // half-written result behind.
    if (range_.start > range_.end || range_.end > info_->frames) throw std::out_of_range("Invalid offset");
}

// A range as long as the wave, which is also the default, stands for the marked region. With 1000
// frames, start 100 and end 900, trim() without a range keeps frames 100 to 900, and cut() removes
// them.
Range Processing::editRange() const {
    if (range_.end - range_.start == info_->frames) return Range(info_->start, info_->end);
    return range_;
}

std::shared_ptr<Source> Processing::range_transform(const BlockFunction& block) {
    const Range r = range_;
    std::uint64_t position = 0;
    // The wave is passed as three ranges so that blocks break at the edges of r; a block is judged
    // by its first frame alone. For r = 100 to 300, position reaches 100 after the first range,
    // and block then runs until it reaches 300. With an empty range block is never called.
    const BlockFunction wrapped = [&, r](Data& data, unsigned offset, unsigned count) {
        if (position < r.start) {
            position += count;
            return true;
        }
        if (position < r.end) {
            position += count;
            return block(data, offset, count);
        }
        return true;
    };
    const DataInfo info = *info_;
    kept_.resize(info.loops.size());
    // The length does not change, so every loop stays, under its old index.
    std::iota(kept_.begin(), kept_.end(), std::size_t(0));
    return transform_->transform(info, wrapped, {Range(0, r.start), r, Range(r.end, info.frames)});
}

std::shared_ptr<Source> Processing::gain(float factor) {
    const unsigned channels = info_->channels;
    return range_transform([channels, factor](Data& data, unsigned offset, unsigned count) {
        for (unsigned c = 0; c < channels; ++c) {
            float* x = data.channel(c) + offset;
            for (unsigned i = 0; i < count; ++i) x[i] *= factor;
        }
        return true;
    });
}

// Takes two passes: the first finds the largest magnitude in the range, the second scales by its
// inverse, so a peak of 0.25 gives a factor of 4. One factor serves all channels, which keeps
// their balance. Silence gives m == 0 and a factor of 1 instead of a division by zero.
std::shared_ptr<Source> Processing::normalize() {
    const unsigned channels = info_->channels;
    float m = 0;
    transform_->process(
        [&](const Data& data, unsigned offset, unsigned count) {
            for (unsigned c = 0; c < channels; ++c) {
                const float* x = data.channel(c) + offset;
                for (unsigned i = 0; i < count; ++i) m = std::max(m, std::fabs(x[i]));
            }
            return true;
        },
        range_.start, range_.end - range_.start);
    return gain(m == 0 ? 1.0f : 1.0f / m);
}

std::shared_ptr<Source> Processing::boost(float factor) { return gain(factor); }

std::shared_ptr<Source> Processing::trim() {
    const Range r = editRange();
    // The kept loops are worked out from the same range as the new description, so the two agree;
    // cut() does likewise.
    kept_ = info_->keptByExtract(r);
    return transform_->transform(info_->extract(r), BlockFunction(), std::vector<Range>{r});
}

std::shared_ptr<Source> Processing::cut() {
    const Range r = editRange();
    kept_ = info_->keptByCut(r);
    return transform_->transform(info_->cut(r), BlockFunction(),
                                 std::vector<Range>{Range(0, r.start), Range(r.end, info_->frames)});
}

// Output is filled front to back while the source is read from the end of the range. For 100 to
// 110 in blocks of 4, the reads are 106 to 110, 102 to 106 and 100 to 102, each written backwards.
// This needs transform_->process to deliver the unedited samples even while transform() is
// running.
std::shared_ptr<Source> Processing::reverse() {
    const Range r = range_;
    const unsigned channels = info_->channels;
    std::uint32_t read = r.end;
    std::vector<std::vector<float>> frames(channels);
    return range_transform([&, r, channels](Data& data, unsigned offset, unsigned count) {
        const std::uint32_t m = std::min<std::uint32_t>(read - r.start, count);
        for (auto& f : frames) f.clear();
        transform_->process(
            [&](const Data& src, unsigned at, unsigned n) {
                // Appends, because process may deliver the m frames in several pieces; they are
                // reversed once all are there.
                for (unsigned c = 0; c < channels; ++c)
                    frames[c].insert(frames[c].end(), src.channel(c) + at, src.channel(c) + at + n);
                return true;
            },
            read - m, m);
        for (unsigned c = 0; c < channels; ++c) {
            float* x = data.channel(c) + offset;
            const std::vector<float>& f = frames[c];
            for (std::size_t j = 0; j < f.size(); ++j) x[j] = f[f.size() - 1 - j];
        }
        read -= std::min<std::uint32_t>(read - r.start, count);
        return true;
    });
}

std::shared_ptr<Source> Processing::dc_remove() {
    if (info_->rate == 0) throw std::invalid_argument("Sample rate 0 Hz: no DC offset can be removed");
    const double R = 1.0 - DcCorner / double(info_->rate);
    const unsigned channels = info_->channels;
    // Each channel has its own last input and output, which outlive the blocks; resetting them at
    // a block's start would cause a jump there.
    std::vector<double> x1(channels, 0.0), y1(channels, 0.0);
    return range_transform([&, R, channels](Data& data, unsigned offset, unsigned count) {
        for (unsigned c = 0; c < channels; ++c) {
            float* x = data.channel(c) + offset;
            for (unsigned i = 0; i < count; ++i) {
                // A first-order high-pass. At 44100 Hz, R is about 0.9957, so a constant 0.5 comes
                // out as 0.5, 0.498 and so on towards zero. x1 must take the input before x[i] is
                // overwritten.
                const double y = double(x[i]) - x1[c] + R * y1[c];
                x1[c] = x[i];
                y1[c] = y;
                x[i] = float(y);
            }
        }
        return true;
    });
}

std::shared_ptr<Source> Processing::mono2stereo() {
    if (info_->channels != 1) throw std::invalid_argument("Not a mono wave");
    // Unlike gain or the fades, the result holds the range alone, not the whole wave with the
    // range changed.
    DataInfo info = info_->extract(range_);
    kept_ = info_->keptByExtract(range_);
    info.channels = 2;
    return transform_->transform(info, [](Data& data, unsigned offset, unsigned count) {
        std::copy_n(data.channel(0) + offset, count, data.channel(1) + offset);
        return true;
    }, std::vector<Range>{range_});
}

std::shared_ptr<Source> Processing::stereo2mono() {
    if (info_->channels != 2) throw std::invalid_argument("Not a stereo wave");
    DataInfo info = info_->extract(range_);
    kept_ = info_->keptByExtract(range_);
    info.channels = 1;
    // The new wave has one channel, yet the block reads channel 1, so it depends on being given
    // both source channels. The mean, rather than the sum, keeps two full-scale channels within
    // full scale: 0.8 and 0.2 give 0.5.
    return transform_->transform(info, [](Data& data, unsigned offset, unsigned count) {
        float* l = data.channel(0) + offset;
        const float* r = data.channel(1) + offset;
        for (unsigned i = 0; i < count; ++i) l[i] = (l[i] + r[i]) * 0.5f;
        return true;
    }, std::vector<Range>{range_});
}

std::shared_ptr<Source> Processing::swap_channels() {
    if (info_->channels != 2) throw std::invalid_argument("Not a stereo wave");
    return range_transform([](Data& data, unsigned offset, unsigned count) {
        std::swap_ranges(data.channel(0) + offset, data.channel(0) + offset + count, data.channel(1) + offset);
        return true;
    });
}

std::shared_ptr<Source> Processing::fade_in() {
    const double L = double(range_.end - range_.start);
    const unsigned channels = info_->channels;
    // k counts frames over the whole range, so the ramp runs on from block to block. It moves once
    // per frame, after all channels. Over 4 frames the factors are 0, 0.25, 0.5 and 0.75; full
    // level comes with the frame after the range.
    std::uint64_t k = 0;
    return range_transform([&, L, channels](Data& data, unsigned offset, unsigned count) {
        for (unsigned i = 0; i < count; ++i, ++k)
            for (unsigned c = 0; c < channels; ++c) data.channel(c)[offset + i] *= float(double(k) / L);
        return true;
    });
}

std::shared_ptr<Source> Processing::fade_out() {
    const double L = double(range_.end - range_.start);
    const unsigned channels = info_->channels;
    std::uint64_t k = 0;
    return range_transform([&, L, channels](Data& data, unsigned offset, unsigned count) {
        // Over 4 frames the factors are 1, 0.75, 0.5 and 0.25: the last frame is still faintly
        // audible, and zero would fall on the frame after the range, which keeps its level.
        for (unsigned i = 0; i < count; ++i, ++k)
            for (unsigned c = 0; c < channels; ++c) data.channel(c)[offset + i] *= float(1.0 - double(k) / L);
        return true;
    });
}

} // namespace ZEZuvu::Wave
