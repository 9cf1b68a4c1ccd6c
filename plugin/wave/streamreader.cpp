/*
 * Keeps a ring of decoded frames filled ahead of the consumer that empties it. Once trigger has
 * armed the reader and published it to its buffer, refill fixes a goal and repeats step until the
 * goal, the stream's end or a full ring. A step reads one run of frames, blends in the loop's
 * crossfade where it applies, and leaves the rest to after, which moves the position, raises the
 * ring's end and applies the loop. Threads meet through atomics: frames are written first, and the
 * release store of the ring's end then makes them visible.
 */
#include "plugin/wave/streamreader.h"

#include <algorithm>
#include <cmath>

namespace ZEZuvu::Wave {

using KRLib::Async::Future;
using KRLib::Async::make_ready_future;

namespace {
// Both halves share one word, so a single atomic load in find gets a ring position and the frame
// that belongs to it.
std::uint64_t pack(std::uint32_t ring, std::uint32_t frame) { return std::uint64_t(ring) << 32 | frame; }
} // namespace

// The history gets one entry per 1024 ring frames but at least 16: a ring of 8192 frames gets 16,
// one of 65536 gets 64.
Streamer::Reader::Reader(Streamer::Impl& owner, std::uint32_t size)
    : owner_(owner), cursor_(std::size_t(std::max<std::uint32_t>(size / 2, 512)) * 4), ring_(size),
      history_(std::max<std::uint32_t>(size / 1024, 16)) {}

void Streamer::Reader::record(std::uint32_t ringPosition, std::uint32_t frame) noexcept {
    const std::uint32_t i = historyIndex_.load(std::memory_order_relaxed);
    // The entry is stored before the index moves past it, so find, which starts at the slot before
    // the index, sees a finished entry there.
    history_[i].store(pack(ringPosition, frame), std::memory_order_release);
    historyIndex_.store((i + 1) % std::uint32_t(history_.size()), std::memory_order_release);
}

// Resets what the last stream left behind, and publishes the reader to the buffer only when the
// ring and its flags are ready.
void Streamer::Reader::trigger(Trigger&& t) {
    trigger_ = std::move(t);
    pendingFlag.store(false, std::memory_order_release);
    reverse_ = trigger_.direction < 0;
    if (trigger_.loop.slice()) trigger_.range = Range(trigger_.loop.start, trigger_.loop.end);
    lastNotified_ = 0;
    repeats_ = 0;
    ended.store(false, std::memory_order_release);
    released.store(false, std::memory_order_release);
    Range& range = trigger_.range;
    std::uint32_t& p = trigger_.position;
    // The ring position to start from is the distance already travelled from the range's first
    // frame in the direction of play. With the range 1000 to 9000, a forward start at 1500 gives
    // 500 and a reverse start at 8000 gives 1000. It is taken before the clamp, so a forward start
    // at 9500 gives 8500 while the position becomes 9000.
    std::uint32_t r0;
    // Frames outside the playable range are never read.
    if (!reverse_) {
        r0 = p >= range.start ? p - range.start : 0;
        p = std::clamp(p, range.start, range.end);
    } else {
        r0 = p <= range.end ? range.end - p : 0;
        p = std::clamp(p, range.start, range.end);
    }
    // A stream that starts on a loop's bound in its direction of travel
    // turns or wraps there at once; reading on would find nothing to read.
    do_loop();
    // Equal start and end make the ring empty, and the first history entry ties this ring position
    // to the wave frame.
    ring_.start.store(r0, std::memory_order_release);
    ring_.end.store(r0, std::memory_order_release);
    record(r0, p);
    BufferRecord* buffer = trigger_.buffer;
    if (buffer->generation.load(std::memory_order_acquire) != trigger_.generation) {
        // Discarded before we got here: serve nobody, go back to the pool.
        released.store(true, std::memory_order_release);
        return;
    }
    // Stored last and with release: a thread that acquires this pointer also sees the ring
    // positions, flags and history set above.
    buffer->reader.store(this, std::memory_order_release);
}

std::uint32_t Streamer::Reader::capacity() const noexcept {
    // The min keeps a padding larger than the ring from wrapping the unsigned difference; the
    // capacity is then 0.
    return ring_.size() - std::min(trigger_.padding, ring_.size());
}

std::uint32_t Streamer::Reader::room() const noexcept {
    const std::uint32_t used =
        ring_.end.load(std::memory_order_relaxed) - ring_.start.load(std::memory_order_acquire);
    // The held frames can exceed the capacity, so the comparison comes before the unsigned
    // subtraction.
    return used < capacity() ? capacity() - used : 0;
}

// The result counts from the consumer's start, not from the ring's end. Without a target, a
// capacity of 8000 with 5000 frames held leaves 3000 free and gives 1500, which the held frames
// already cover, so refill reads nothing.
std::uint32_t Streamer::Reader::fillFrames() const {
    const std::uint32_t start = ring_.start.load(std::memory_order_acquire);
    const std::uint32_t free = room();
    const std::uint32_t t = trigger_.buffer->target.load(std::memory_order_acquire);
    if (t == 0) {
        const std::uint32_t n = free > 1024 ? free / 2 : free;
        // Keeps the goal, start plus this count, from wrapping past 32 bits.
        return std::min(n, 0xFFFFFFFFu - start);
    }
    // A target at or behind the consumer is met already.
    const auto ahead = std::int32_t(t - start);
    if (ahead <= 0) return 0;
    // A near target is stretched to a quarter of the free room, so passes do not get tiny: 500
    // frames ahead with 8000 free gives 2000.
    return std::min(std::max(std::uint32_t(ahead), free / 4), capacity());
}

void Streamer::Reader::updateLoop() {
    if (!pendingFlag.load(std::memory_order_acquire)) return;
    // The loop is copied before the flag is cleared, because clearing it hands pendingLoop back to
    // the render thread. The do_loop below covers a new bound that falls exactly on the current
    // position.
    trigger_.loop = pendingLoop;
    pendingFlag.store(false, std::memory_order_release);
    if (trigger_.loop.slice()) trigger_.range = Range(trigger_.loop.start, trigger_.loop.end);
    do_loop();
}

Future<> Streamer::Reader::refill() {
    if (ended.load(std::memory_order_relaxed) || !trigger_.buffer || released.load(std::memory_order_acquire))
        return make_ready_future<>();
    updateLoop();
    const std::uint32_t n = fillFrames();
    // The goal stays fixed for the whole pass, even while the consumer moves the start on.
    goal_ = ring_.start.load(std::memory_order_acquire) + n;
    const std::uint32_t frameBytes = trigger_.stream->stride() * trigger_.stream->channels();
    // A step reads no more frames than the cursor's buffer holds: 16384 bytes at 4 bytes a frame
    // give 4096.
    perStep_ = std::min<std::uint32_t>(n, std::uint32_t(cursor_.size() / frameBytes));
    if (ring_.end.load(std::memory_order_relaxed) >= goal_) {
        // Called even when nothing is read, since a target set after the last pass may already be
        // met by the frames held.
        filled();
        return make_ready_future<>();
    }
    return KRLib::Async::do_until(
        [this] {
            return ended.load(std::memory_order_relaxed) || ring_.end.load(std::memory_order_relaxed) >= goal_ ||
                   room() == 0;
        },
        [this] { return step(); });
}

// Forward it reads the frames from the position up, backward the ones just below it, inserted in
// reverse. Runs are cut at the region's bound, so the position lands exactly on it and do_loop can
// act: with a loop ending at 5000 and the position at 4900, the count is 100.
Future<> Streamer::Reader::step() {
    const std::uint32_t p = trigger_.position;
    const bool forward = trigger_.direction > 0;
    const LoopBase& loop = trigger_.loop;
    // The play region: the loop while the read position lies inside it, so
    // a stream started beyond a loop plays on to the range's end.
    std::uint32_t count, first;
    if (forward) {
        const std::uint32_t regionEnd = loopActive() && p <= loop.end ? loop.end : trigger_.range.end;
        count = p < regionEnd ? std::min(regionEnd - p, perStep_) : 0;
        first = p;
    } else {
        const std::uint32_t regionStart = loopActive() && p >= loop.start ? loop.start : trigger_.range.start;
        count = p > regionStart ? std::min(p - regionStart, perStep_) : 0;
        first = p - count;
    }
    // Never more than the ring holds beside the padding that follows the
    // written frames, so a step cannot overrun the consumer and the silence
    // after the range's end always has its place. A full ring is no end of
    // the stream: the pass stops and the next one reads on.
    const std::uint32_t end = ring_.end.load(std::memory_order_relaxed);
    if (count != 0) {
        const std::uint32_t free = room();
        // This must not go through after, which takes a count of 0 for the end of the stream.
        if (free == 0) return make_ready_future<>();
        if (count > free) {
            count = free;
            // A shortened reverse run must still end at the position, so its first frame moves up.
            if (!forward) first = p - count;
        }
    }
    auto inserted = trigger_.stream->insert(cursor_, ring_, end, first, count, !forward);
    // A file that ends before its header says has vanished or was cut.
    auto checked = inserted.then([count](std::uint32_t frames) {
        if (frames < count) throw std::runtime_error("Stream ended early");
        return frames;
    });
    // The zone reaches xfade frames to either side of the loop's end: 4800 up to 5200 for an end
    // of 5000 and an xfade of 200. The min stops it at frame 0.
    const std::uint32_t zoneStart = loop.end - std::min(loop.xfade, loop.end);
    const std::uint32_t zoneEnd = loop.end + loop.xfade;
    auto inZone = [&](std::uint32_t x) { return x >= zoneStart && x < zoneEnd; };
    if (loopActive() && loop.xfade != 0 && count != 0 && (inZone(first) || inZone(first + count))) {
        // The parts are blended one after another because they share the cursor and the scratch
        // buffers.
        const unsigned parts = std::max<unsigned>(trigger_.stream->positions().parts, 1);
        for (unsigned k = 0; k < parts; ++k)
            checked = checked.then([this, first, count, end, k](std::uint32_t a) { return crossfade(first, count, end, k, a); });
    }
    // The ring's end moves only after the blending, so the consumer is not offered frames that are
    // still being mixed.
    return checked.then([this, count](std::uint32_t) { after(count); });
}

// Mixes the frames one loop length earlier into those just inserted, so that the sound at the
// loop's end already matches the sound at its start. With a loop from 1000 to 5000, frame 4900 is
// mixed with frame 900.
Future<std::uint32_t> Streamer::Reader::crossfade(std::uint32_t first, std::uint32_t count, std::uint32_t ringAt,
                                                  unsigned part, std::uint32_t inserted) {
    const LoopBase& loop = trigger_.loop;
    const std::uint32_t length = loop.end - loop.start;
    const std::uint32_t zoneStart = loop.end - std::min(loop.xfade, loop.end);
    const std::uint32_t zoneEnd = loop.end + loop.xfade;
    // Starting no lower than the loop's length keeps e - length from falling below frame 0.
    const std::uint32_t e = std::max({first, zoneStart, length});
    const std::uint32_t z = std::min(zoneEnd, first + inserted);
    if (e >= z) return make_ready_future<std::uint32_t>(inserted);
    const bool forward = trigger_.direction > 0;
    return trigger_.stream->read(cursor_, e - length, z - length, part)
        .then([this, e, z, first, count, ringAt, part, inserted, forward, zoneStart, zoneEnd,
               loopEnd = loop.end](unsigned char* data, std::uint64_t bytes) {
            const Stream& s = *trigger_.stream;
            const unsigned parts = std::max<unsigned>(s.positions().parts, 1);
            const unsigned channels = s.channels() / parts;
            float* scratch[2] = {owner_.crossfade[0].data(), owner_.crossfade[1].data()};
            const std::uint32_t n = std::min<std::uint32_t>(z - e, std::uint32_t(owner_.crossfade[0].size()));
            s.converter().convert(data, bytes, scratch, 0, n, channels, false);
            const double centre = loopEnd, width = double(zoneEnd - zoneStart);
            for (std::uint32_t j = 0; j < n; ++j) {
                const std::uint32_t x = e + j;
                // A reverse run lies in the ring last frame first: with first 4000 and count 1000,
                // frame 4999 is at ringAt and frame 4000 at ringAt + 999.
                const std::uint32_t pos = forward ? ringAt + (x - first) : ringAt + (first + count - 1 - x);
                // t runs from -1 at the zone's start through 0 at the loop's end towards 1. With
                // an end of 5000 and an xfade of 200, frame 4800 is kept whole, frame 4900 keeps
                // 0.25 and takes 0.75, and frame 5000 comes wholly from the earlier frames.
                const double t = (double(x) - centre) * 2.0 / width;
                const float keep = float(t * t), blend = float(1.0 - t * t);
                for (unsigned c = 0; c < channels; ++c) {
                    float& sample = ring_.channel(part * channels + c)[pos & ring_.mask()];
                    sample = sample * keep + scratch[c][j] * blend;
                }
            }
            return inserted;
        });
}

// Clears frames after the ring's end without moving it, so the next step writes over them. The
// limit is the whole unused part of the ring, padding included, and spares frames the consumer has
// yet to read.
void Streamer::Reader::silence(std::uint32_t frames) {
    const std::uint32_t end = ring_.end.load(std::memory_order_relaxed);
    const std::uint32_t room = ring_.size() - (end - ring_.start.load(std::memory_order_acquire));
    ring_.clear(end, std::min(frames, room), trigger_.stream ? trigger_.stream->channels() : 2);
}

void Streamer::Reader::after(std::uint32_t c) {
    std::uint32_t& p = trigger_.position;
    p = trigger_.direction > 0 ? p + c : p - c;
    ring_.end.store(ring_.end.load(std::memory_order_relaxed) + c, std::memory_order_release);
    record(ring_.end.load(std::memory_order_relaxed), p);
    do_loop();
    const Range& range = trigger_.range;
    const std::uint32_t padding = trigger_.padding;
    // The sum is widened so that a position near the top of 32 bits does not wrap in the test. At
    // position 8900 with padding 200 and a range ending at 9000, 100 frames are cleared.
    if (trigger_.direction > 0 && std::uint64_t(p) + padding > range.end) silence(p + padding - range.end);
    else if (p - range.start < padding) silence(padding - (p - range.start));
    filled();
    // Nothing was left to read, yet filled saw no range bound. Without ending here, refill could
    // repeat empty steps forever.
    if (c == 0 && !ended.load(std::memory_order_relaxed)) {
        ended.store(true, std::memory_order_release);
        owner_.notifications.fetch_add(1, std::memory_order_relaxed);
    }
}

// Acts only when the position is exactly on a bound. At the end a Forward loop jumps to its start
// and the other two turn back; at the start a Backward loop jumps to its end and the other two
// turn forward.
void Streamer::Reader::do_loop() {
    LoopBase& loop = trigger_.loop;
    if (loop.mode != LoopBase::Forward && loop.mode != LoopBase::Backward && loop.mode != LoopBase::Bidirectional) return;
    std::uint32_t& p = trigger_.position;
    std::int32_t& d = trigger_.direction;
    bool acted = false;
    if (d > 0 && p == loop.end) {
        if (loop.mode == LoopBase::Forward) p = loop.start;
        else d = -1;
        acted = true;
    } else if (d <= 0 && p == loop.start) {
        if (loop.mode == LoopBase::Backward) p = loop.end;
        else d = 1;
        acted = true;
    }
    // Each jump or turn counts, and a repeat of 0 loops without limit. With a repeat of 2 on a
    // Forward loop, the second jump switches the loop off, so its body plays a third time and runs
    // on to the range's end.
    if (acted && loop.repeat != 0 && ++repeats_ == loop.repeat) loop.mode = LoopBase::None;
}

// Must follow do_loop: a loop that ends on the range's end has then moved the position away, and
// the stream is not taken as finished.
void Streamer::Reader::filled() {
    const std::uint32_t p = trigger_.position;
    const std::int32_t d = trigger_.direction;
    const Range& range = trigger_.range;
    if (!ended.load(std::memory_order_relaxed) && ((d > 0 && p >= range.end) || (d < 0 && p <= range.start))) {
        ended.store(true, std::memory_order_release);
        owner_.notifications.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const std::uint32_t t = trigger_.buffer->target.load(std::memory_order_acquire);
    // Each new target is counted once, when the ring's end reaches it. A target of 0 equals the
    // initial lastNotified_ and counts nothing.
    if (t != lastNotified_ && ring_.end.load(std::memory_order_relaxed) >= t) {
        lastNotified_ = t;
        owner_.notifications.fetch_add(1, std::memory_order_relaxed);
    }
}

void Streamer::Reader::fail() noexcept {
    if (ended.load(std::memory_order_relaxed)) return;
    // An exception leaving a noexcept method would terminate the program; caught here, the stream
    // is still marked as ended.
    try {
        silence(trigger_.padding);
    } catch (...) {
    }
    ended.store(true, std::memory_order_release);
    owner_.notifications.fetch_add(1, std::memory_order_relaxed);
}

// Turns a ring position into a wave frame by searching back from the newest entry for one at or
// before q, then interpolating towards the entry after it. The slot that record overwrites next is
// left out of the search.
std::uint32_t Streamer::Reader::find(std::uint32_t q) const noexcept {
    const std::uint32_t n = std::uint32_t(history_.size());
    const std::uint32_t newest = (historyIndex_.load(std::memory_order_acquire) + n - 1) % n;
    for (std::uint32_t k = 0; k + 1 < n; ++k) {
        const std::uint32_t i = (newest + n - k) % n;
        const std::uint64_t e0 = history_[i].load(std::memory_order_acquire);
        const std::uint32_t r0 = std::uint32_t(e0 >> 32), w0 = std::uint32_t(e0);
        if (r0 > q) continue;
        // The newest entry has no successor to interpolate towards, so its frame is returned as it
        // is.
        if (k == 0) return w0;
        const std::uint64_t e1 = history_[(i + 1) % n].load(std::memory_order_acquire);
        const std::uint32_t r1 = std::uint32_t(e1 >> 32), w1 = std::uint32_t(e1);
        if (r1 == r0) return w0;
        // The difference is signed because frames fall in reverse play: between ring 1000 at frame
        // 3000 and ring 2000 at frame 2000, position 1250 gives -250 and so frame 2750.
        const double f = double(q - r0) * (double(std::int64_t(w1) - std::int64_t(w0))) / double(r1 - r0);
        return static_cast<std::uint32_t>(std::int64_t(w0) + std::int64_t(std::trunc(f)));
    }
    return 0;
}

} // namespace ZEZuvu::Wave
