#pragma once
// Enumerated values in documents are written by name. Reading compares the
// whole text with each name, letter case and blanks included, and takes no
// numbers; a few enumerations have readers of their own that also take
// older names and short forms.
#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/beat.h"
#include "plugin/dsp/curve.h"
#include "plugin/enumnames.h"
#include "plugin/wave/wavedata.h"
#include "sampler/modsource.h"
#include "sampler/rrsource.h"
#include "sampler/soloable.h"
#include "sampler/soundenums.h"

namespace QX {

// The name of a listed value; std::out_of_range for any other value.
std::string text_enum(const ZEZuvu::EnumTable& table, int value);
// The value whose name is the text; std::invalid_argument
// "Could not match input: " and the text otherwise.
int read_enum(const ZEZuvu::EnumTable& table, std::string_view text);

template <class E>
std::string text_enum(const ZEZuvu::EnumTable& table, E value) {
    return text_enum(table, int(value));
}
template <class E>
E read_enum_as(const ZEZuvu::EnumTable& table, std::string_view text) {
    return E(read_enum(table, text));
}

const ZEZuvu::EnumTable& loop_mode_table();

// The quality names, then the interpolation names older documents wrote.
Quality read_quality(std::string_view text);
// Also the short names "-", "G", "P", "M".
RRSource read_rr_source(std::string_view text);
// "false", "true", "by-solo"; read as one word in any case, or "0".."2".
std::string text_muted(Soloable::Muted muted);
Soloable::Muted read_muted(std::string_view text);
// A MIDI controller by name or by number 0..127.
int read_ctrl(std::string_view text);

// "External Controller n" and "Midi CC n" stand for the external and MIDI
// controller sources; the rest by name.
std::string text_source(Modulation::Source source);
Modulation::Source read_source(std::string_view text);

// Also the short names of older documents, "Exp1" to "Log3".
ZEZuvu::Modulation::Curve::Shape read_curve_shape(std::string_view text);
std::string text_curve_shape(ZEZuvu::Modulation::Curve::Shape shape);

std::string text_beat(const ZEZuvu::Beat& beat);
ZEZuvu::Beat read_beat(std::string_view text);

} // namespace QX
