#pragma once
// The small MIDI vocabulary shared by the host side, the instrument and the
// text forms of parameters: channels, messages, keys, notes, key/velocity
// ranges and the event record queued for rendering.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace ZEZuvu {
namespace Midi {

// 0 to 15 for MIDI channels 1 to 16; 16 is "Omni".
using Channel = std::uint8_t;
inline constexpr Channel Omni = 16;

// Status high nibble.
enum class Msg : std::uint8_t {
    NoteOff = 0x80,
    NoteOn = 0x90,
    Aftertouch = 0xA0,
    Controller = 0xB0,
    ProgramChange = 0xC0,
    Pressure = 0xD0,
    PitchBend = 0xE0,
};

struct Data {
    std::uint8_t status = 0;
    std::int8_t data1 = 0;
    std::int8_t data2 = 0;

    constexpr Data() = default;
    constexpr Data(Msg msg, Channel channel, int d1, int d2 = 0)
        : status(std::uint8_t(std::uint8_t(msg) | (channel & 0x0F))),
          data1(std::int8_t(d1 & 0x7F)), data2(std::int8_t(d2 & 0x7F)) {}

    constexpr std::uint8_t msg() const { return status & 0xF0; }
    constexpr Channel channel() const { return status & 0x0F; }
};

constexpr int clamp_value(int v) { return v < 0 ? 0 : v > 127 ? 127 : v; }

class Key {
public:
    constexpr Key() = default;
    constexpr explicit Key(std::int8_t key) : key_(key) {}
    constexpr Key(std::int8_t note, int octave) : key_(std::int8_t(clamp_value(note + 12 * octave))) {}
    // Parses a note name with octave ("C#4", "Db4") or a key number; -1 when neither.
    Key(std::string_view text, int octaveOffset);

    constexpr operator std::int8_t() const { return key_; }
    constexpr std::int8_t value() const { return key_; }
    std::string str(int octaveOffset = 0) const;

private:
    std::int8_t key_ = -1;
};

std::ostream& operator<<(std::ostream& out, Key key);

struct Note {
    std::int8_t key = 0;
    std::int8_t velocity = 0;
    bool operator==(Note const&) const = default;
};

// Inclusive key and velocity range; a negative lowKey marks an empty range.
struct Bounds {
    std::int8_t lowKey = 0;
    std::int8_t lowVel = 0;
    std::int8_t highKey = 127;
    std::int8_t highVel = 127;

    bool operator==(Bounds const&) const = default;
    bool operator<(Bounds const& o) const;

    void normalize();
    Bounds bound(Bounds const& other) const;
    Bounds unite(Bounds const& other) const;
    // Moves the range by as much of (dKey, dVel) as keeps it inside 0..127;
    // returns the applied amounts, dKey in the low byte and dVel in the next.
    std::uint16_t offset(int dKey, int dVel);
};

std::ostream& operator<<(std::ostream& out, Bounds const& b);

} // namespace Midi

struct MidiEvent : Midi::Data {
    std::int32_t time = 0; // frame offset in the next block (host) or tick (file)
    std::uint8_t tag = 0;

    constexpr MidiEvent() = default;
    constexpr MidiEvent(Midi::Data data, std::int32_t t, std::uint8_t tg = 0) : Midi::Data(data), time(t), tag(tg) {}
};

} // namespace ZEZuvu
