#pragma once
// The modulation matrix of a sound: its 39 destinations with the unit and
// bounds of an amount aimed at each, and one row of the matrix, which
// routes a source through a curve to a destination with a depth that a via
// source moves toward a second depth.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "plugin/dsp/curve.h"
#include "plugin/enumnames.h"
#include "sampler/modsource.h"

namespace QX::Modulation {

enum class Dest : std::uint8_t {
    None = 0,
    AEGAttack = 1, AEGTime = 2, AEGAmp = 3,
    ENV1Time = 4, ENV1Amp = 5, ENV2Time = 6, ENV2Amp = 7,
    LFO1Rate = 8, LFO1Amp = 9, LFO2Rate = 10, LFO2Amp = 11,
    SEQ1Rate = 12, SEQ1Amp = 13, SEQ2Rate = 14, SEQ2Amp = 15, SEQ3Rate = 16, SEQ3Amp = 17,
    Filter1Freq = 18, Filter1Res = 19, Filter1Drive = 20,
    Filter2Freq = 21, Filter2Res = 22, Filter2Drive = 23,
    Pitch = 24, PitchRaw = 25, Volume = 26, Pan = 27,
    LoopStart = 28, LoopEnd = 29, LoopDirection = 30,
    InsertPar1 = 31, InsertPar2 = 32,
    SendLevel1 = 33, SendLevel2 = 34, SendLevel3 = 35,
    Start = 36, Delay = 37, Glide = 38,
};
inline constexpr int DestCount = 39;

const ZEZuvu::EnumTable& dest_table();
std::string_view dest_name(Dest d);
// The current names, and the older "Filter Freq", "Filter Res",
// "Filter Drive", "Amp" and "Wave Start"; std::invalid_argument otherwise.
Dest parse_dest(const std::string& text);

// How an amount aimed at a destination is written and bounded.
struct AmountType {
    enum Unit { Plain, RelativeDb, Level, Frequency, Cents, Time, Integer };
    Unit unit;
    double min, max;
    bool integral;
    // The input's factor N/D by which the engine scales the amounts.
    double factor;
};
const AmountType& amount_type(Dest d);

// An amount of a destination, held as float and read and written in the
// destination's unit, limited to its bounds.
struct ModulationValue {
    ModulationValue(Dest d, float v) : dest(d), value(v) {}
    // KRLib::bad_lexical_cast carrying the text when it is no amount.
    ModulationValue(Dest d, const std::string& text);
    Dest dest;
    float value;
};
std::ostream& operator<<(std::ostream& out, const ModulationValue& v);

class Entry {
public:
    using Curve = ZEZuvu::Modulation::Curve::ModMapping;
    using CurveRef = ZEZuvu::Modulation::Curve::ModCurveRef;

    Entry();
    Entry(const Entry& o) = default;
    Entry& operator=(const Entry& o) = default;

    bool operator==(const Entry& o) const;
    // Equal to a new entry: not in use.
    bool off() const;
    bool active() const noexcept;
    // Which pass of the engine evaluates an active entry.
    bool on_trigger() const noexcept;
    bool on_sample() const noexcept;
    bool on_block() const noexcept;

    Source source = Source::None;
    Source via = Source::None;
    CurveRef src_curve;
    CurveRef via_curve;
    Dest destination = Dest::None;
    float amount = 0.0f;
    float amount_via = 0.0f; // the depth reached when the via value is 1
    bool frozen = false;     // taken once when the sample is triggered
    bool enabled = true;
};

} // namespace QX::Modulation
