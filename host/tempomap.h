#pragma once
// The tempo of a song through time: a standard MIDI file's set-tempo
// events (of all its tracks) turn its ticks into seconds, and a time of the
// render into the tempo and the beat position a host reports; and the file
// itself, read for what a song plays.
#include <cstdint>
#include <span>
#include <vector>

namespace qxhost {

class TempoMap {
public:
    struct Change {
        std::int64_t tick;
        double bpm;
    };

    // One tempo throughout.
    explicit TempoMap(double bpm = 120);
    // The changes in any order; of changes at one tick the last given
    // holds. Before the first change the song runs at `initial`.
    TempoMap(std::vector<Change> changes, unsigned ticksPerQuarter, double initial = 120);

    double seconds(std::int64_t tick) const;
    // Quarter notes from the start of the song at a time, and the tempo then.
    double beat(double seconds) const;
    double tempo(double seconds) const;

private:
    struct Segment {
        std::int64_t tick;
        double seconds, bpm;
    };
    Segment const& at(double seconds) const;
    std::vector<Segment> segments_;
    double division_ = 480;
};

// A standard MIDI file as a song plays it: the channel events and the
// set-tempo events of all its tracks at their ticks, and its ticks per
// quarter note. Chunks of other kinds are passed over, as the format asks
// of a reader, and so are system exclusive events, whether whole, in
// packets or as escapes (F7), by their lengths; a track ends at its
// end-of-track event. A file that is damaged or cut short, or timed in
// SMPTE frames, throws std::runtime_error saying what is wrong with it.
struct MidiSong {
    struct Event {
        std::int64_t tick;
        std::uint8_t status, data1, data2;
    };
    unsigned ticksPerQuarter = 480;
    std::vector<TempoMap::Change> tempi;
    std::vector<Event> events; // track after track, each in its order
};
MidiSong readMidiSong(std::span<const std::uint8_t> file);

} // namespace qxhost
