/*
 * Decodes DWVW words bit by bit: next() pulls its bits through BitReader and carries the delta
 * width and the last sample over to the following call, so values can only be decoded in stream
 * order.
 */
#include "plugin/wave/dwvw.h"

namespace ZEZuvu::Sample {

std::uint32_t BitReader::read(unsigned n) {
    if (n == 0) return 0;
    while (count_ < n) {
        buffer_ = (buffer_ << 8) | reader_.read<std::uint8_t>();
        count_ += 8;
    }
    count_ -= n;
    const std::uint32_t v = static_cast<std::uint32_t>((buffer_ >> count_) & ((std::uint64_t(1) << n) - 1));
    buffer_ &= (std::uint64_t(1) << count_) - 1;
    return v;
}

DWVW::DWVW(KRLib::IO::Reader& reader, unsigned width) noexcept
    : bits_(reader),
      width_(static_cast<int>(width)),
      maxStep_(static_cast<int>(width / 2)),
      half_(std::int64_t(1) << (width - 1)),
      span_(std::int64_t(1) << width) {}

float DWVW::next() {
    int w = lastWidth_;
    if (maxStep_ > 0) {
        int zeros = 0;
        while (zeros < maxStep_ && bits_.read(1) == 0) ++zeros;
        if (zeros > 0) {
            const int step = bits_.read(1) ? -zeros : zeros;
            // The width wraps modulo width_: at 8 bits, width 1 with step -3 gives (1 - 3 + 8) % 8
            // = 6.
            w = (lastWidth_ + step + width_) % width_;
            lastWidth_ = w;
        }
    }
    std::int64_t sample = last_;
    if (w != 0) {
        // The top bit of a delta is implied, so only w - 1 bits are stored.
        std::int64_t delta = bits_.read(static_cast<unsigned>(w - 1)) | (std::int64_t(1) << (w - 1));
        if (bits_.read(1)) delta = -delta;
        // Widths stop at width_ - 1, so -half_ takes one extra bit: at 8 bits, -127 can become
        // -128.
        if (delta == -(half_ - 1)) delta -= bits_.read(1);
        sample += delta;
    }
    if (sample >= half_)
        sample -= span_;
    else if (sample < -half_)
        sample += span_;
    last_ = sample;
    return static_cast<float>(static_cast<double>(sample) / static_cast<double>(half_));
}

} // namespace ZEZuvu::Sample
