#pragma once
// The value types of recorded sound: sample frames with their guard frames,
// frame ranges, loops and slices, the descriptive header of a wave and the
// facts of its stored data. Plain values without locks; copying a Data
// shares its sample block.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin/midi.h"

namespace ZEZuvu::Wave {

// Number of zero frames before the first and after the last frame of every
// channel, so interpolators and analysis windows may run past either end.
constexpr std::uint32_t GuardFrames = 64;

// The float frames of all channels of a wave in one shared block:
// 64 zeros, channel 0, 64 zeros, channel 1, 64 zeros, ...
class Data {
public:
    struct deleter {
        void operator()(float* block) const noexcept;
    };

    Data(); // the shared empty block: 0 frames, 2 channels
    // A new block; guard areas and frames are zero.
    Data(std::uint32_t frames, std::uint8_t channels);
    // A new block whose frames the caller writes every one of: only the
    // guard areas are zero (a large wave is not cleared to be overwritten).
    struct Unfilled {};
    Data(std::uint32_t frames, std::uint8_t channels, Unfilled);
    // Adopts a block of the layout above and writes its guard areas.
    Data(float* block, std::uint32_t frames, std::uint8_t channels);
    // A copy of the frames [offset, offset + frames) of source, shortened at
    // its end; an offset beyond the end throws std::out_of_range.
    Data(const Data& source, std::uint32_t offset, std::uint32_t frames);
    Data(const Data&) = default;
    Data(Data&&) noexcept;
    Data& operator=(const Data&) = default;
    Data& operator=(Data&&) noexcept;

    std::uint32_t frames = 0;
    std::uint32_t stride = GuardFrames;
    std::uint8_t channels = 2;

    float* channel(unsigned c) const noexcept { return block_.get() + GuardFrames + c * stride; }
    float* block() const noexcept { return block_.get(); }
    // Floats in a block of this shape.
    static std::size_t blockSize(std::uint32_t frames, std::uint8_t channels) noexcept {
        return std::size_t(channels) * (std::size_t(frames) + GuardFrames) + GuardFrames;
    }

private:
    void clearGuards() noexcept;
    std::shared_ptr<float> block_;
};

// What sinks receive: at most two channels.
struct DataView {
    const float* data[2] = {nullptr, nullptr};
    std::uint32_t frames = 0;
    std::uint8_t channels = 0;

    DataView() = default;
    explicit DataView(const Data& d, std::uint8_t channels);
    explicit DataView(const Data& d) : DataView(d, d.channels) {}
};

// Frames [start, end).
struct Range {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    Range() = default;
    Range(std::uint32_t s, std::uint32_t e) : start(s), end(e) {}
    std::uint32_t length() const noexcept { return end - start; }
    bool operator==(const Range&) const = default;
};

// The key and velocity range of a sampler instrument chunk (inclusive).
using Bounds = Midi::Bounds;

struct LoopBase {
    enum Mode : std::int32_t {
        None = 0, Forward = 1, Backward = 2, Bidirectional = 3, Slice = 4, PinnedSlice = 5
    };
    static constexpr int ModeCount = 6;
    // Display names in value order.
    static const char* const ModeNames[ModeCount];
    // Accepts only the six modes; throws std::out_of_range otherwise.
    static Mode checkMode(std::int64_t value);

    std::uint32_t start = 0;
    std::uint32_t end = 0; // exclusive
    Mode mode = None;
    std::uint32_t xfade = 0;
    std::uint32_t repeat = 0;

    LoopBase() = default;
    LoopBase(std::uint32_t s, std::uint32_t e, std::int64_t m) : start(s), end(e), mode(checkMode(m)) {}
    bool slice() const noexcept { return mode == Slice || mode == PinnedSlice; }
    bool operator==(const LoopBase& o) const noexcept {
        return start == o.start && end == o.end && mode == o.mode && xfade == o.xfade && repeat == o.repeat;
    }
};

struct Loop : LoopBase {
    std::string name;
    Loop() = default;
    Loop(std::uint32_t s, std::uint32_t e, std::int64_t m) : LoopBase(s, e, m) {}
    Loop(std::string n, std::uint32_t s, std::uint32_t e, std::int64_t m) : LoopBase(s, e, m), name(std::move(n)) {}
    bool operator==(const Loop& o) const noexcept { return LoopBase::operator==(o) && name == o.name; }
};

struct RootInfo {
    std::int8_t root = -1;
    std::int8_t fine = 0;
    // Moves whole semitones of the fine tune into the root key.
    void normalize() noexcept;
};

struct InfoBase {
    std::int8_t root = -1;  // MIDI note, -1 none
    std::int8_t fine = 0;   // cents, -50..50
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t rate = 0xFFFFFFFFu;
    float tempo = 0;        // beats per minute, 0 none
    bool operator==(const InfoBase& o) const noexcept {
        return root == o.root && fine == o.fine && start == o.start && end == o.end && rate == o.rate &&
               tempo == o.tempo;
    }
};

struct Info : InfoBase {
    std::vector<Loop> loops;

    Info() = default;
    Info(std::int8_t root, std::int8_t fine, std::uint32_t rate, std::uint32_t start, std::uint32_t end);

    bool operator==(const Info& o) const noexcept { return InfoBase::operator==(o) && loops == o.loops; }
    bool operator!=(const Info& o) const noexcept { return !(*this == o); }
    // Loop i, or the shared "<none>" loop past the end. The const form in
    // line: playback asks for its loops every block.
    Loop& loop(std::size_t i);
    const Loop& loop(std::size_t i) const { return i < loops.size() ? loops[i] : none(); }
    int loop_index(const Loop& l) const noexcept;
    bool hasSlices() const noexcept;

private:
    static const Loop& none();
};

enum class AudioFormat : std::uint8_t { Unspecified = 0, Pcm8 = 1, Pcm = 2, Float = 3 };
AudioFormat checkFormat(std::int64_t value);

struct DataInfo : Info {
    std::uint32_t frames = 0;
    std::uint32_t bits = 0;
    std::uint32_t type = 0;
    std::uint8_t channels = 0;
    AudioFormat format = AudioFormat::Unspecified;
    std::optional<Bounds> bounds;

    // min(count, frames - offset); an offset beyond frames throws.
    std::uint32_t validate(std::uint32_t offset, std::uint32_t count) const;
    DataInfo extract(std::uint32_t offset, std::uint32_t frames) const;
    DataInfo extract(Range r) const;
    DataInfo cut(Range r) const;
    // The indices of the loops that extract(r) and cut(r) keep, in the order
    // of the new list, for the users of a loop to follow it there. A loop
    // left without a frame goes: no file keeps one, so a list that named it
    // would not be the list read back. A bad range for a cut throws.
    std::vector<std::size_t> keptByExtract(Range r) const;
    std::vector<std::size_t> keptByCut(Range r) const;
    // Keeps markers and loops inside the frames and drops loops left empty;
    // files store them as they please.
    void clampToFrames();
};

} // namespace ZEZuvu::Wave
