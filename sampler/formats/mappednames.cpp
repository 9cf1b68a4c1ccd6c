#include "sampler/formats/mappednames.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

namespace QX {

namespace mappednames_detail {

std::vector<std::string> makeNames() {
    std::vector<std::string> n = {"Volume", "Pan", "Glide", "Velocity", "VelocityOffset", "Start", "Delay"};
    for (const char* f : {"Filter 1", "Filter 2"})
        for (const char* p : {" Cutoff", " Resonance", " Drive", " Type", " Slope"}) n.push_back(std::string(f) + p);
    for (const char* p : {"AEG Amp", "AEG Attack", "AEG Attack Curve", "AEG Decay 1", "AEG Decay 1 Curve", "AEG Level 1",
                          "AEG Decay 2", "AEG Decay 2 Curve", "AEG Sustain", "AEG Release", "AEG Release Curve"})
        n.push_back(p);
    for (const char* e : {"Env 1", "Env 2"})
        for (const char* p : {" Amp", " Level 0", " Level 1", " Time 1", " Curve 1", " Level 2", " Time 2", " Curve 2",
                              " Level 3", " Time 3", " Curve 3"})
            n.push_back(std::string(e) + p);
    for (const char* l : {"Lfo 1", "Lfo 2"})
        for (const char* p : {" Mode", " Rate", " Beat", " Fade In", " Pos", " Sync", " Type", " Amp"})
            n.push_back(std::string(l) + p);
    for (const char* s : {"Seq 1", "Seq 2", "Seq 3"})
        for (const char* p : {" Mode", " Rate", " Beat", " Fade In", " Pos", " Sync", " Sync Mode", " Step Interpolation",
                              " Amp"})
            n.push_back(std::string(s) + p);
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            for (const char* p : {"Transpose", "Detune", "Volume", "Pan"}) n.push_back(p);
        for (int send = 1; send <= 3; ++send) {
            n.push_back("Send Pre Fader " + std::to_string(send));
            n.push_back("Send Level " + std::to_string(send));
        }
        if (round == 0)
            for (const char* p : {"Insert Param 1", "Insert Param 2"}) n.push_back(p);
    }
    for (const char* p : {"ArpOn", "ArpHold", "ArpPattern", "ArpRate", "ArpSize", "ArpMode", "ArpOctave", "ArpLength",
                          "ArpShuffle", "ArpStrum"})
        n.push_back(p);
    if (n.size() != MappedPin::Count) throw std::logic_error("mapped value names");
    return n;
}

struct Table {
    std::vector<std::string> names = makeNames();
    std::vector<std::string_view> views{names.begin(), names.end()};
    std::vector<int> values = [this] {
        std::vector<int> v(names.size());
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = int(i);
        return v;
    }();
    ZEZuvu::EnumTable table{values, views, "Could not match input: "};
};

const Table& table() {
    static const Table t;
    return t;
}

} // namespace mappednames_detail

const ZEZuvu::EnumTable& mapped_table() { return mappednames_detail::table().table; }

std::string text_mapped(std::uint32_t pin) {
    return mappednames_detail::table().names[std::min(pin, MappedPin::Count - 1)];
}

std::uint32_t read_mapped(std::string_view text) {
    const std::vector<std::string>& names = mappednames_detail::table().names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == text) return std::uint32_t(i);
    throw std::invalid_argument("Could not match input: " + std::string(text));
}

} // namespace QX
