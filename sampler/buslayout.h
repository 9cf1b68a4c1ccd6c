#pragma once
// The instance's buses (one stereo input, twelve outputs, six effect buses)
// and the texts by which documents, presets and menus name them. Outputs and
// effect buses share one numbering, the destination numbers: outputs first
// (0..11, "Out 1".."Out 12"), then the effect buses (12..17, "FX 1".."FX 6");
// -1 is none.
#include "plugin/audioplugin.h"
#include "sampler/rrsource.h"

#include <array>
#include <string_view>

#include <iosfwd>
#include <string>

namespace QX {

inline constexpr int kInputBuses = 1;
inline constexpr int kOutputBuses = 12;
inline constexpr int kEffectBuses = 6;
inline constexpr int kDestinations = kOutputBuses + kEffectBuses;
inline constexpr int kNoDestination = -1;

// The buses of every instance, made once.
ZEZuvu::AudioPlugin::Busses const& bus_layout();

// A destination number: "--" for none, else the bus name. Numbers outside
// the bus lists raise std::out_of_range.
std::string send_text(int destination);
// "(ch)" and "--" give -1; "Out n", "M n", "S n+m" (older stereo pairs) and
// "FXn" / "FX n". Anything else raises std::invalid_argument with the line.
int parse_send(std::string const& line);

// An effect bus 0..5 as "FX 1".."FX 6".
std::string fx_bus_text(int bus);
int parse_fx_bus(std::string const& line);

// Any bus: 0 the input, 1..12 the outputs, 13..18 the effect buses.
std::string bus_text(int bus);
// KRLib::bad_lexical_cast carrying the line when it names no bus.
int parse_bus(std::string const& line);

// The short names "-", "G", "P", "M" of the round-robin sources.
extern const std::array<std::string_view, 4> short_rr_names;
// A round-robin source by its name or short name, exactly; anything else
// raises std::invalid_argument with the line.
RRSource parse_rr_source(std::string const& line);
std::ostream& operator<<(std::ostream& out, RRSource source);
std::istream& operator>>(std::istream& in, RRSource& source);

// Stream forms of the three kinds, for the text conversions of parameters.
struct send_traits {
    static void write(std::ostream& out, int v);
    static void read(std::istream& in, int& v);
};
struct fx_bus_traits {
    static void write(std::ostream& out, int v);
    static void read(std::istream& in, int& v);
};
struct bus_traits {
    static void write(std::ostream& out, int v);
    static void read(std::istream& in, int& v);
};

} // namespace QX
