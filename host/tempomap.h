#pragma once
// The tempo of a song through time: a standard MIDI file's set-tempo
// events (of all its tracks) turn its ticks into seconds, and a time of the
// render into the tempo and the beat position a host reports.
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

    // Every set-tempo event of every track of a standard MIDI file, at its
    // tick; a file cut short gives the events before the cut.
    static std::vector<Change> setTempoEvents(std::span<const std::uint8_t> file);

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

} // namespace qxhost
