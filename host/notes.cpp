/*
 * Turns a note list or a standard MIDI file into events at sample frames, in the order a render
 * sends them. Both readers take seconds to frames through one rounding and range check, then sort
 * by frame. Text that is no note raises a usage error quoting the item, while an unusable file
 * raises a runtime error naming its path.
 */
#include "host/notes.h"

#include "host/inputfile.h"
#include "tools/cli/options.h"
#include "tools/cli/output.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace qxhost {

namespace {

// Rounds to the nearest frame: 0.5 s at 44100 Hz is frame 22050.
std::uint64_t frameAt(double seconds, double rate) {
    if (seconds < 0 || seconds > 86400) throw std::runtime_error("Note time out of range");
    return std::uint64_t(std::llround(seconds * rate));
}

// Stable, as equal frames are common: a note of length 0 keeps its on before its off, and in
// "60:100:0:1,60:100:1:1" the first note's off stays ahead of the second's on.
void sortByFrame(std::vector<TimedEvent>& events) {
    std::stable_sort(events.begin(), events.end(),
                     [](TimedEvent const& a, TimedEvent const& b) { return a.frame < b.frame; });
}

} // namespace

std::vector<TimedEvent> parseNotes(std::string const& list, double rate) {
    std::vector<TimedEvent> events;
    std::size_t pos = 0;
    // An empty list gives no events. After a trailing comma `pos` equals the size, so one more,
    // empty item is read and refused.
    while (pos <= list.size() && !list.empty()) {
        std::size_t comma = list.find(',', pos);
        std::string item = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        std::vector<std::string> parts;
        std::size_t p = 0;
        for (std::size_t c; (c = item.find(':', p)) != std::string::npos; p = c + 1) parts.push_back(item.substr(p, c - p));
        parts.push_back(item.substr(p));
        if (parts.size() != 4) throw QXCli::UsageError("A note is KEY:VEL:START:LEN, not '" + item + "'");
        const auto key = QXCli::whole("--notes key", parts[0], 0, 127);
        const auto vel = QXCli::whole("--notes velocity", parts[1], 1, 127);
        const double start = QXCli::number("--notes start", parts[2], 0, 86400);
        const double length = QXCli::number("--notes length", parts[3], 0, 86400);
        // Each time may pass its own limit and the sum still fail, as 86000 plus 1000 does.
        if (start + length > 86400)
            throw QXCli::UsageError("Bad value for --notes: '" + item + "' (a note ends by 86400 s)");
        events.push_back({frameAt(start, rate), 0x90, std::uint8_t(key), std::uint8_t(vel)});
        events.push_back({frameAt(start + length, rate), 0x80, std::uint8_t(key), 0});
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    sortByFrame(events);
    return events;
}

Song readMidiFile(std::string const& path, double rate) {
    const auto bad = [&](std::string const& why) {
        return std::runtime_error("Not a usable MIDI file: " + path + " (" + why + ")");
    };
    const InputKind kind{"MIDI file", MidiFileLimit, [&](std::span<std::uint8_t const> start) {
                             if (start.size() >= 4 && std::memcmp(start.data(), "MThd", 4) != 0)
                                 throw bad("no MIDI file header");
                         }};
    const std::vector<std::uint8_t> bytes = readInput(path, kind);
    MidiSong file;
    try {
        file = readMidiSong(bytes);
    } catch (std::runtime_error const& e) {
        throw bad(e.what());
    }
    // Only the tempi are moved out; the events are still read below.
    Song song{{}, TempoMap(std::move(file.tempi), file.ticksPerQuarter)};
    song.events.reserve(file.events.size());
    for (MidiSong::Event const& e : file.events) {
        const double seconds = song.tempo.seconds(e.tick);
        // Negated so that a NaN is refused too.
        if (!(seconds <= 86400)) throw bad("an event lies more than a day into the song");
        song.events.push_back({frameAt(seconds, rate), e.status, e.data1, e.data2});
    }
    sortByFrame(song.events);
    return song;
}

} // namespace qxhost
