#pragma once
// The modulation sources: what drives a modulation entry, a group's trigger
// range or a wave-matrix axis. 293 values, 0 to 292.
#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/enumnames.h"

namespace QX::Modulation {

enum class Source : std::uint16_t {
    None = 0,
    AEG = 1, ENV1 = 2, ENV2 = 3, LFO1 = 4, LFO2 = 5, SEQ1 = 6, SEQ2 = 7, SEQ3 = 8,
    Key = 9, KeyR = 10, KeyP = 11, Vel = 12, VelR = 13, VelP = 14,
    Pitchbend = 15, ModWheel = 16, ChannelPressure = 17, Aftertouch = 18,
    Random = 19,
    BpmR = 20,
    ExtCtrl1 = 21,   // ... ExtCtrl1 + 15
    MidiCC0 = 37,    // ... MidiCC0 + 127
    Param0 = 165,    // ... Param0 + 127
};

inline constexpr int SourceCount = 293;
inline constexpr int ExtCtrlCount = 16;
inline constexpr int MidiCCCount = 128;
inline constexpr int ParamCount = 128;

constexpr Source ext_ctrl(int n) { return Source(int(Source::ExtCtrl1) + n - 1); } // n = 1..16
constexpr Source midi_cc(int c) { return Source(int(Source::MidiCC0) + c); }       // c = 0..127
constexpr Source param(int k) { return Source(int(Source::Param0) + k); }          // k = 0..127
constexpr bool is_modulator(Source s) { return int(s) >= 1 && int(s) <= 8; }
constexpr bool is_note_value(Source s) { return int(s) >= 9 && int(s) <= 14; }

const ZEZuvu::EnumTable& source_table();
std::string_view source_name(Source s);
// Display names, "External Controller n" and "Midi CC n"; std::invalid_argument otherwise.
Source parse_source(const std::string& text);
// Raises std::out_of_range for a value outside 0..292.
Source checked_source(int value);

// The name documents and presets store.
struct SourceXmlName {
    Source source;
};
inline constexpr std::string_view ext_ctrl_xml_prefix = "External Controller ";
std::ostream& operator<<(std::ostream& out, SourceXmlName name);
std::string xml_name(Source s);

} // namespace QX::Modulation
