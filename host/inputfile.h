#pragma once
// The files the host reads whole (a MIDI file, an input WAV file, a saved
// state), each within the most a file of its kind can hold: a path that
// names a device (/dev/zero) or a pipe that never ends is refused with its
// name once it passes that, instead of filling the memory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qxhost {

struct InputKind {
    // What the file is, for messages: "MIDI file".
    std::string name;
    // The most bytes a real file of the kind holds, with room to spare.
    std::uint64_t limit;
    // Looks at the file's start (its first 64 KiB, or all of it when it is
    // shorter) and throws when it is plainly no file of the kind, so that an
    // endless input of the wrong kind is refused at once. May be empty.
    std::function<void(std::span<std::uint8_t const> start)> checkStart;
};

// The sizes of the host's inputs.
inline constexpr std::uint64_t MidiFileLimit = std::uint64_t(1) << 30;
// A RIFF file's own size field has 32 bits.
inline constexpr std::uint64_t WavFileLimit = (std::uint64_t(1) << 32) + 8;
// The property-list reader takes no more.
inline constexpr std::uint64_t StateFileLimit = 0x7FFFFFFF;

// Reads the file in pieces, in order: `begin` first, with the file's size
// when the system knows it (0 for a device or a pipe), then `take` for each
// piece. Throws std::runtime_error naming the file when it cannot be
// opened or read, is a folder, or holds more than the kind's limit.
void readInput(std::string const& path, InputKind const& kind, std::function<void(std::uint64_t size)> const& begin,
               std::function<void(std::uint8_t const* bytes, std::size_t count)> const& take);
std::vector<std::uint8_t> readInput(std::string const& path, InputKind const& kind);

} // namespace qxhost
