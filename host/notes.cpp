#include "host/notes.h"

#include "plugin/midifile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qxhost {

namespace {

double number(std::string const& text, std::string const& what) {
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        throw std::runtime_error("Bad " + what + " in note list: '" + text + "'");
    return v;
}

std::uint64_t frameAt(double seconds, double rate) {
    if (seconds < 0 || seconds > 86400) throw std::runtime_error("Note time out of range");
    return std::uint64_t(std::llround(seconds * rate));
}

void sortByFrame(std::vector<TimedEvent>& events) {
    std::stable_sort(events.begin(), events.end(),
                     [](TimedEvent const& a, TimedEvent const& b) { return a.frame < b.frame; });
}

} // namespace

std::vector<TimedEvent> parseNotes(std::string const& list, double rate) {
    std::vector<TimedEvent> events;
    std::size_t pos = 0;
    while (pos <= list.size() && !list.empty()) {
        std::size_t comma = list.find(',', pos);
        std::string item = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        std::vector<std::string> parts;
        std::size_t p = 0;
        for (std::size_t c; (c = item.find(':', p)) != std::string::npos; p = c + 1) parts.push_back(item.substr(p, c - p));
        parts.push_back(item.substr(p));
        if (parts.size() != 4) throw std::runtime_error("A note is KEY:VEL:START:LEN, not '" + item + "'");
        const double key = number(parts[0], "key"), vel = number(parts[1], "velocity");
        if (key < 0 || key > 127 || vel < 1 || vel > 127) throw std::runtime_error("Key or velocity out of range: " + item);
        const double start = number(parts[2], "start"), length = number(parts[3], "length");
        if (length < 0) throw std::runtime_error("Negative note length: " + item);
        events.push_back({frameAt(start, rate), 0x90, std::uint8_t(key), std::uint8_t(vel)});
        events.push_back({frameAt(start + length, rate), 0x80, std::uint8_t(key), 0});
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    sortByFrame(events);
    return events;
}

std::vector<TimedEvent> readMidiFile(std::string const& path, double rate) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open " + path);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ZEZuvu::MidiFile file(bytes);
    const double secondsPerTick = 60.0 / (file.tempo > 0 ? file.tempo : 120) / (file.division ? file.division : 960);
    std::vector<TimedEvent> events;
    for (auto const& track : file.tracks)
        for (auto const& e : track.events)
            events.push_back({frameAt(e.time * secondsPerTick, rate), e.status, std::uint8_t(e.data1 & 0x7F),
                              std::uint8_t(e.data2 & 0x7F)});
    sortByFrame(events);
    return events;
}

} // namespace qxhost
