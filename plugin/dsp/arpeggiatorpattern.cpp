/*
 * Converts a track in two passes: the first finds the grid from the closest note starts, the
 * second places the notes on it as steps. Rate and size are fixed before any step is filled. The
 * second pass keeps one note open at a time and writes its length when a later note event closes
 * it.
 */
#include "plugin/dsp/arpeggiatorpattern.h"

#include "plugin/channel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ZEZuvu::FX {

namespace arpeggiatorpattern_detail {

constexpr int MaxSteps = 32;
constexpr int NoteOff = 0x80;
constexpr int NoteOn = 0x90;

bool isNoteOn(MidiEvent const& e) { return e.msg() == NoteOn && e.data2 != 0; }
bool isNoteOff(MidiEvent const& e) { return e.msg() == NoteOff || (e.msg() == NoteOn && e.data2 == 0); }

// The smallest distance between successive distinct note-on times, counting from tick 0; 0 for none.
std::int64_t smallestSpacing(MidiFile::Track const& track) {
    std::int64_t d = 0, previous = 0;
    for (auto const& e : track.events) {
        if (!isNoteOn(e)) continue;
        // Notes of a chord share a time and must not yield a spacing of 0.
        if (e.time != previous) {
            const std::int64_t diff = std::int64_t(e.time) - previous;
            if (diff > 0 && (d == 0 || diff < d)) d = diff;
        }
        previous = e.time;
    }
    return d;
}

} // namespace arpeggiatorpattern_detail

std::optional<Arpeggiator::Params> arpeggiator_pattern(MidiFile const& file, MidiFile::Track const& track) {
    using namespace arpeggiatorpattern_detail;
    const std::int64_t d = smallestSpacing(track);
    if (d == 0) return std::nullopt;
    const double quarters = double(file.division) * 4.0;
    // Steps per whole note: at 96 ticks per quarter, a spacing of 24 gives 384 / 24 = 16.
    const long s = std::lround(quarters / double(d));
    Arpeggiator::Params p;
    // Raises "Invalid beat modifiers" unless 1/s is a plain note length.
    p.rate = Beat(1, unsigned(std::clamp<long>(s, 0, 1 << 16)), BeatTraits::Straight);
    for (auto& step : p.steps) step.on = false;

    const double end = std::max(0.0, double(track.length));
    long n = std::clamp<long>(long(std::ceil(end / double(d))), 1, MaxSteps);
    // Fills the pattern up to a whole note where the 32 columns allow: with s = 16, 5 steps become
    // 16 and 17 become 32.
    if (n < MaxSteps && n % s != 0) n = std::min<long>((n / s + 1) * s, MaxSteps);
    p.size = static_cast<unsigned char>(n);

    Channel notes(Midi::Omni);
    int base = -1;
    long open = -1;
    for (auto const& e : track.events) {
        const double position = double(e.time) * double(s) / quarters;
        const long k = std::lround(position);
        if (k >= n) break;
        const bool on = isNoteOn(e);
        // A note-off counts only while its key is the one marked in notes, so a late one for a
        // replaced key does not cut the newer note.
        if (!on && !(isNoteOff(e) && notes.notes[std::size_t(e.data1 & 0x7F)].velocity != 0)) continue;
        if (open >= 0 && notes.active()) {
            // Measured from the rounded step, in quarters of a step: opened at step 2 and closed
            // at 3.5, the length is 6.
            const double quartersOfStep = std::trunc((position - double(open)) * 4);
            p.steps[std::size_t(open)].length = std::uint8_t(std::clamp(quartersOfStep, 1.0, 128.0));
        }
        notes.killNotes();
        open = -1;
        if (on && k >= 0) {
            const int key = e.data1 & 0x7F;
            notes.noteOn(key, e.data2, 0);
            if (base < 0) base = key;
            const int interval = std::clamp(key - base, -24, 24);
            auto& step = p.steps[std::size_t(k)];
            step.on = true;
            // Division truncates toward zero, so both parts share a sign: 14 semitones down gives
            // octave -1 and semi -2.
            step.octave = std::int8_t(interval / 12);
            step.semi = std::int8_t(interval - 12 * step.octave);
            step.velocity = std::int8_t(e.data2 & 0x7F);
            open = k;
        }
    }
    return p;
}

std::vector<Arpeggiator::Params> arpeggiator_patterns(MidiFile const& file) {
    std::vector<Arpeggiator::Params> patterns;
    for (auto const& track : file.tracks)
        if (auto p = arpeggiator_pattern(file, track)) patterns.push_back(*p);
    return patterns;
}

} // namespace ZEZuvu::FX
