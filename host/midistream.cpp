#include "host/midistream.h"

#include <algorithm>
#include <chrono>

namespace qxhost {

const ChannelMessage* MidiParser::take(std::uint8_t byte) {
    // A real-time byte may stand between any two bytes of a message.
    if (byte >= 0xF8) return nullptr;
    if (byte >= 0x80) {
        have_ = 0;
        skip_ = 0;
        exclusive_ = false;
        if (byte < 0xF0) {
            status_ = byte;
            return nullptr;
        }
        // System messages end the running status.
        status_ = 0;
        if (byte == 0xF0) exclusive_ = true;
        else if (byte == 0xF1 || byte == 0xF3) skip_ = 1;
        else if (byte == 0xF2) skip_ = 2;
        return nullptr;
    }
    if (exclusive_) return nullptr;
    if (skip_) {
        --skip_;
        return nullptr;
    }
    if (!status_) return nullptr;
    // Program change and channel pressure have one data byte.
    const int needed = (status_ & 0xE0) == 0xC0 ? 1 : 2;
    if (have_ == 0) message_ = {status_, byte, 0};
    else message_.data2 = byte;
    if (++have_ < needed) return nullptr;
    have_ = 0;
    return &message_;
}

std::int64_t midiNow() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::span<const BlockMessage> MidiInbox::take(std::int64_t now, std::uint32_t frames, double rate) noexcept {
    std::size_t n = 0;
    for (MidiQueue* queue : queues_) {
        auto& ring = queue->ring();
        for (const StampedMessage* m; n < stamped_.size() && (m = ring.front()) && m->nanos <= now; ring.drop()) {
            // In the order they came; of one time, in the order taken.
            std::size_t at = n++;
            for (; at > 0 && stamped_[at - 1].nanos > m->nanos; --at) stamped_[at] = stamped_[at - 1];
            stamped_[at] = *m;
        }
    }
    const std::uint32_t last = frames ? frames - 1 : 0;
    const double from = double(now) - double(frames) / rate * 1e9;
    for (std::size_t i = 0; i < n; ++i) {
        const double frame = (double(stamped_[i].nanos) - from) * rate * 1e-9;
        taken_[i].offset = frame <= 0 ? 0u : std::min(last, std::uint32_t(std::min(frame, double(last))));
        taken_[i].message = stamped_[i].message;
    }
    return {taken_.data(), n};
}

} // namespace qxhost
