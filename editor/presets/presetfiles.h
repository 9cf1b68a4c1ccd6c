#pragma once
// What a preset file holds for each kind of preset: the keys of section
// "Global" (and "Parameters" for effect units), the text form of every
// value, and the defaults of keys a file leaves out. A file is taken whole
// or not at all: a text that does not read throws and leaves the value
// untouched.
#include "foundation/ini.h"
#include "plugin/dsp/arpeggiator.h"
#include "plugin/dsp/curve.h"
#include "plugin/dsp/unit.h"
#include "sampler/automapper.h"
#include "sampler/modentry.h"
#include "sampler/sampling.h"

#include <array>
#include <string>

namespace ZEZuvu {

namespace preset_sections {
inline const std::string GLOBAL = "Global";
inline const std::string PARAM = "Parameters";
inline const std::string PRESET = "Preset";
} // namespace preset_sections

using ModulationPreset = std::array<QX::Modulation::Entry, 16>;
using ModCurvePreset = Modulation::Curve::ModMapping;
using VelCurvePreset = Modulation::Curve::VelMapping;

// The value a reader starts from: what a newly constructed value holds
// (curves: a User curve of zeros, one point per step, smoothed).
template <class T>
T fresh_preset_value() {
    return T{};
}
template <>
inline ModCurvePreset fresh_preset_value<ModCurvePreset>() {
    return ModCurvePreset(Modulation::Curve::User);
}
template <>
inline VelCurvePreset fresh_preset_value<VelCurvePreset>() {
    return VelCurvePreset(Modulation::Curve::User);
}

// Puts a value's keys into a table, and reads them back into a value.
void assign(KRLib::IniFile& ini, ModulationPreset const& value);
void assign(ModulationPreset& value, KRLib::IniFile const& ini);
void assign(KRLib::IniFile& ini, QX::AutoMapperOptions const& value);
void assign(QX::AutoMapperOptions& value, KRLib::IniFile const& ini);
void assign(KRLib::IniFile& ini, ModCurvePreset const& value);
void assign(ModCurvePreset& value, KRLib::IniFile const& ini);
void assign(KRLib::IniFile& ini, VelCurvePreset const& value);
void assign(VelCurvePreset& value, KRLib::IniFile const& ini);
void assign(KRLib::IniFile& ini, FX::Arpeggiator::Params const& value);
void assign(FX::Arpeggiator::Params& value, KRLib::IniFile const& ini);
void assign(KRLib::IniFile& ini, QX::SamplerPreset const& value);
void assign(QX::SamplerPreset& value, KRLib::IniFile const& ini);
// Effect unit presets are only read.
void assign(FX::Unit::Preset& value, KRLib::IniFile const& ini);

// The value text forms shared by the kinds.
namespace preset_text {
// "true", "1", "false" or "0", exactly; KRLib::bad_lexical_cast otherwise.
bool flag(std::string const& text);
// "true" or "false", else the number 0 or 1.
bool toggle(std::string const& text);
// An integer whose base follows its prefix; trailing text is ignored.
long long integer(std::string const& text);
// "50%", "50 %" and "50" are 0.5; a text with "." or "," is the number itself.
float percent(std::string const& text);
std::string percent(float value);
} // namespace preset_text

} // namespace ZEZuvu
