#include "plugin/midi.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <ostream>
#include <tuple>

namespace ZEZuvu::Midi {

namespace {

constexpr std::array<std::string_view, 12> sharpNames{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

bool isNoteChar(char c) { return (c >= 'a' && c <= 'g') || (c >= 'A' && c <= 'G') || c == '#'; }

// The semitone of a name of one or two note characters, in either case,
// spelled with a sharp (C#) or a flat (Db) as sharpNames and its flat
// counterparts do; -1 for any other (E#, Cb, CC, #). Documents name their
// keys by the thousand, so the name is worked out rather than compared
// with all 24 spellings.
int noteOfName(std::string_view name) {
    static constexpr int letters[7] = {9, 11, 0, 2, 4, 5, 7}; // a to g
    const char first = char(name[0] | 0x20);
    if (first < 'a' || first > 'g') return -1;
    const int n = letters[first - 'a'];
    if (name.size() == 1) return n;
    const char second = char(name[1] == '#' ? '#' : name[1] | 0x20);
    if (second == '#') return n == 4 || n == 11 ? -1 : n + 1; // no E# or B#
    if (second == 'b') return n == 0 || n == 5 ? -1 : n - 1;  // no Cb or Fb
    return -1;
}

// A decimal integer with optional sign at the front of `text`.
bool scanInt(std::string_view text, long long& out) {
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p != text.data();
}

} // namespace

Key::Key(std::string_view text, int octaveOffset) {
    std::size_t i = 0;
    while (i < text.size() && i < 2 && isNoteChar(text[i])) ++i;
    long long octave = 0;
    if (i > 0 && scanInt(text.substr(i), octave)) {
        if (const int n = noteOfName(text.substr(0, i)); n >= 0) {
            long long k = n + 12 * (std::clamp<long long>(octave, -100, 100) + 1 - octaveOffset);
            key_ = std::int8_t(std::clamp<long long>(k, 0, 127));
            return;
        }
    }
    long long number = 0;
    if (scanInt(text, number)) {
        key_ = std::int8_t(std::clamp<long long>(number, 0, 127));
        return;
    }
    key_ = -1;
}

std::string Key::str(int octaveOffset) const {
    int k = key_ < 0 ? 0 : key_;
    return std::string(sharpNames[k % 12]) + std::to_string(k / 12 - 1 + octaveOffset);
}

std::ostream& operator<<(std::ostream& out, Key key) { return out << key.str(0); }

bool Bounds::operator<(Bounds const& o) const {
    return std::tie(lowKey, lowVel, highKey, highVel) < std::tie(o.lowKey, o.lowVel, o.highKey, o.highVel);
}

void Bounds::normalize() {
    if (highKey < lowKey) std::swap(lowKey, highKey);
    if (highVel < lowVel) std::swap(lowVel, highVel);
}

namespace {
std::int8_t nonNegative(int v) { return std::int8_t(v < 0 ? 0 : v); }
} // namespace

Bounds Bounds::bound(Bounds const& o) const {
    return {nonNegative(std::max(lowKey, o.lowKey)), nonNegative(std::max(lowVel, o.lowVel)),
            nonNegative(std::min(highKey, o.highKey)), nonNegative(std::min(highVel, o.highVel))};
}

Bounds Bounds::unite(Bounds const& o) const {
    return {nonNegative(std::min(lowKey, o.lowKey)), nonNegative(std::min(lowVel, o.lowVel)),
            nonNegative(std::max(highKey, o.highKey)), nonNegative(std::max(highVel, o.highVel))};
}

std::uint16_t Bounds::offset(int dKey, int dVel) {
    dKey = std::clamp(dKey, -int(lowKey), 127 - int(highKey));
    dVel = std::clamp(dVel, -int(lowVel), 127 - int(highVel));
    lowKey = std::int8_t(lowKey + dKey);
    highKey = std::int8_t(highKey + dKey);
    lowVel = std::int8_t(lowVel + dVel);
    highVel = std::int8_t(highVel + dVel);
    return std::uint16_t((std::uint8_t(dKey) & 0xFF) | ((std::uint8_t(dVel) & 0xFF) << 8));
}

std::ostream& operator<<(std::ostream& out, Bounds const& b) {
    return out << "{{" << Key(b.lowKey) << ":" << int(b.lowVel) << "}, {" << Key(b.highKey) << ":" << int(b.highVel)
               << "}}";
}

} // namespace ZEZuvu::Midi
