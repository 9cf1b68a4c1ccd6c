/*
 * Ties each modulation destination to its name, unit and bounds, and decides when a matrix row is
 * evaluated. Two tables indexed by the number of the Dest carry the names and the amount types, so
 * both must keep the order of the enum. Text becomes an amount by way of the destination's unit
 * reader and then a clamp, and writing an amount clamps it again before the unit writer sees it.
 * The tests at the end sort each active row into exactly one of three passes: trigger, sample or
 * block.
 */
#include "sampler/modentry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <stdexcept>

#include "foundation/ustring.h"
#include "plugin/dsp/lfo.h"
#include "plugin/param.h"

namespace QX::Modulation {

namespace modentry_detail {

// The position is the Dest value. A new destination goes in at its own number here and in Amounts,
// and DestCount grows with it; a name missing from the list would compile and leave an empty
// string at the end.
constexpr std::array<std::string_view, DestCount> DestNames{
    "--",            "AEG Attack",     "AEG Time",      "AEG Amp",       "ENV1 Time",     "ENV1 Amp",
    "ENV2 Time",     "ENV2 Amp",       "LFO1 Rate",     "LFO1 Amp",      "LFO2 Rate",     "LFO2 Amp",
    "SEQ1 Rate",     "SEQ1 Amp",       "SEQ2 Rate",     "SEQ2 Amp",      "SEQ3 Rate",     "SEQ3 Amp",
    "Filter 1 Freq", "Filter 1 Res",   "Filter 1 Drive", "Filter 2 Freq", "Filter 2 Res",  "Filter 2 Drive",
    "Pitch",         "Pitch (raw)",    "Volume",        "Pan",           "Loop Start",    "Loop End",
    "Loop Direction", "Insert Par 1",  "Insert Par 2",  "Send Level 1",  "Send Level 2",  "Send Level 3",
    "Start",         "Delay",          "Glide"};

using A = AmountType;
// The infinite bounds let a number through the clamp unchanged, so an amount without a destination
// keeps its value.
constexpr A Unbounded{A::Plain, -HUGE_VAL, HUGE_VAL, false, 1};
constexpr A TimeOctaves{A::Plain, -8, 8, false, 4};
constexpr A Gain{A::RelativeDb, -1, 1, false, 1};
constexpr A Bipolar{A::Level, -2, 2, false, 1};
constexpr A Unipolar{A::Level, -1, 1, false, 1};
constexpr A Rate{A::Frequency, -500, 500, false, 1};
constexpr A Cutoff{A::Frequency, -19980, 20000, true, 1};
// The factor turns cents into octaves: 1200 cents times 1/1200 is 1.
constexpr A Pitch{A::Cents, -4800, 4800, true, 1.0 / 1200};
constexpr A Time{A::Time, -100000, 100000, false, 1};
constexpr A InsertParam{A::Integer, -32768, 32767, true, 1};

// Parallel to DestNames, one type per Dest value: entry 18, Filter1Freq, is Cutoff and entry 26,
// Volume, is Gain. A shifted entry would read and limit amounts in the wrong unit.
constexpr std::array<A, DestCount> Amounts{
    Unbounded, TimeOctaves, TimeOctaves, Gain, TimeOctaves, Bipolar, TimeOctaves, Bipolar,
    Rate, Bipolar, Rate, Bipolar, Rate, Bipolar, Rate, Bipolar, Rate, Bipolar,
    Cutoff, Unipolar, Bipolar, Cutoff, Unipolar, Bipolar,
    Pitch, Pitch, Gain, Bipolar, Time, Time, Unipolar, InsertParam, InsertParam,
    Unipolar, Unipolar, Unipolar, Time, Time, Time};

// The bounds of the integral types are whole numbers, so cutting the fraction after the clamp
// cannot leave the range. The cut goes toward zero: -3.7 becomes -3.
double clampTo(const A& t, double v) {
    v = std::clamp(v, t.min, t.max);
    return t.integral ? std::trunc(v) : v;
}

// Reads a number in the unit; false when the text holds none.
bool readIn(const A& t, const std::string& text, double& out) {
    KRLib::TextReader reader(text, KRLib::TextReader::Decimal);
    std::istream& in = reader.stream();
    switch (t.unit) {
    // The unit readers take different number types, hence a local of the fitting type in most
    // cases, widened to double afterwards.
    case A::RelativeDb: {
        float v = 0;
        ZEZuvu::Modulation::relative_db::read(in, v);
        out = v;
        break;
    }
    case A::Level: {
        float v = 0;
        ZEZuvu::level_type::read(in, v);
        out = v;
        break;
    }
    case A::Frequency: ZEZuvu::freq_type::read(in, out); break;
    case A::Cents: {
        int v = 0;
        ZEZuvu::pitch_cent_type::read(in, v);
        out = v;
        break;
    }
    case A::Time: {
        float v = 0;
        ZEZuvu::time_traits::read(in, v);
        out = v;
        break;
    }
    case A::Plain:
    case A::Integer: in >> out; break;
    }
    // Reaching the end of the text is no failure: a number that fills the text sets just the end
    // flag, which fail() ignores.
    return !in.fail() && !in.bad();
}

} // namespace modentry_detail

// The values are simply 0 to 38, so a row's position and its Dest number agree. Both arrays have
// static lifetime and last as long as the table does.
const ZEZuvu::EnumTable& dest_table() {
    static const auto values = [] {
        std::array<int, DestCount> a{};
        for (int i = 0; i < DestCount; ++i) a[std::size_t(i)] = i;
        return a;
    }();
    static const ZEZuvu::EnumTable t{values, modentry_detail::DestNames};
    return t;
}

// A number cast to Dest that lies past the table raises std::out_of_range through at().
std::string_view dest_name(Dest d) { return modentry_detail::DestNames.at(std::size_t(d)); }

Dest parse_dest(const std::string& text) {
    struct Older {
        std::string_view name;
        Dest dest;
    };
    // None of these older names is also a current one, so trying them first hides no destination.
    // The match is exact, including case.
    for (const Older o : {Older{"Filter Freq", Dest::Filter1Freq}, Older{"Filter Res", Dest::Filter1Res},
                          Older{"Filter Drive", Dest::Filter1Drive}, Older{"Amp", Dest::AEGAmp},
                          Older{"Wave Start", Dest::Start}})
        if (text == o.name) return o.dest;
    for (std::size_t i = 0; i < modentry_detail::DestNames.size(); ++i)
        if (modentry_detail::DestNames[i] == text) return Dest(i);
    throw std::invalid_argument(text);
}

const AmountType& amount_type(Dest d) { return modentry_detail::Amounts.at(std::size_t(d)); }

// Amounts outside the bounds are limited, never wrapped, also the wide
// integer amounts of the insert parameters.
ModulationValue::ModulationValue(Dest d, const std::string& text) : dest(d), value(0) {
    // An unknown destination has no unit to read in: the value stays 0 and the text is not looked
    // at, where amount_type would throw.
    if (int(d) >= DestCount) return;
    const AmountType& t = amount_type(d);
    double v = 0;
    bool read = false;
    try {
        read = modentry_detail::readIn(t, text, v);
    } catch (const std::invalid_argument&) {
        // Some unit readers say why; the caller learns only which text failed.
    }
    // A reader that threw and one that left the stream failed both arrive here with read still
    // false, so callers have one exception type to handle for bad text.
    if (!read) throw KRLib::bad_lexical_cast(text);
    // For an insert parameter, 40000 is stored as 32767.
    value = float(modentry_detail::clampTo(t, v));
}

std::ostream& operator<<(std::ostream& out, const ModulationValue& m) {
    using A = AmountType;
    if (int(m.dest) >= DestCount) return out;
    const A& t = amount_type(m.dest);
    // The value may have come in through the float constructor or been assigned directly, neither
    // of which limits it. A Pan amount of 3 is therefore written as 2.
    const double v = modentry_detail::clampTo(t, m.value);
    switch (t.unit) {
    case A::Plain: ZEZuvu::plain_type::write(out, float(v)); break;
    case A::RelativeDb: ZEZuvu::Modulation::relative_db::write(out, float(v)); break;
    case A::Level: ZEZuvu::level_type::write(out, float(v)); break;
    case A::Frequency: ZEZuvu::freq_type::write(out, v); break;
    case A::Cents: ZEZuvu::pitch_cent_type::write(out, int(v)); break;
    case A::Time: ZEZuvu::time_traits::write(out, float(v)); break;
    case A::Integer: out << int(v); break;
    }
    return out;
}

// A new row starts with linear curves rather than null ones, which is also what off() compares
// against.
Entry::Entry() : src_curve(Curve::linear()), via_curve(Curve::linear()) {}

namespace modentry_detail {
// Identical pointers, two nulls included, are equal at once. A null never equals a curve, and two
// separate curves are compared by content.
bool sameCurve(const Entry::CurveRef& a, const Entry::CurveRef& b) {
    if (a.get() == b.get()) return true;
    return a && b && *a == *b;
}
} // namespace modentry_detail

// Covers all the fields of a row. One added to Entry belongs here too, or off() would report a row
// that sets it as unused.
bool Entry::operator==(const Entry& o) const {
    return source == o.source && via == o.via && destination == o.destination && amount == o.amount &&
           amount_via == o.amount_via && enabled == o.enabled && frozen == o.frozen &&
           modentry_detail::sameCurve(src_curve, o.src_curve) && modentry_detail::sameCurve(via_curve, o.via_curve);
}

// Stricter than not being active: a row that is merely disabled, or has a source but no
// destination yet, differs from the blank one and counts as in use.
bool Entry::off() const {
    static const Entry blank;
    return *this == blank;
}

// An amount of 0 can still modulate when a via source moves the depth toward a nonzero amount_via.
bool Entry::active() const noexcept {
    return enabled && source != Source::None && destination != Dest::None &&
           (amount != 0 || (via != Source::None && amount_via != 0));
}

// Start, Delay and Glide lie above SendLevel3 in the enum and are settled at the trigger whatever
// drives them, as are frozen rows. Otherwise source and via must both be fixed by the note: Vel
// alone qualifies, Vel with LFO1 as via does not.
bool Entry::on_trigger() const noexcept {
    if (!active()) return false;
    return frozen || int(destination) > int(Dest::SendLevel3) ||
           (is_note_value(source) && (via == Source::None || is_note_value(via)));
}

// One modulator, as source or as via, is enough to need a value per sample. Frozen rows and the
// trigger destinations are excluded because on_trigger has claimed them.
bool Entry::on_sample() const noexcept {
    return active() && !frozen && int(destination) <= int(Dest::SendLevel3) && (is_modulator(source) || is_modulator(via));
}

// Numbers above 14 are the sources after the note values, from Pitchbend on. Key with ModWheel as
// via runs here; Key with Vel as via has neither above 14 and stays with on_trigger.
bool Entry::on_block() const noexcept {
    return active() && !frozen && int(destination) <= int(Dest::SendLevel3) && !is_modulator(source) &&
           !is_modulator(via) && (int(source) > 14 || int(via) > 14);
}

} // namespace QX::Modulation
