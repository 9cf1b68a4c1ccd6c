/*
 * Converts between the recorder's settings and what widgets show: axes to and from text, gains to
 * and from meter positions. Both printing and reading of an axis go through the same name tables,
 * and the threshold and meter models share meter_position(), so a fader and a meter at the same
 * height mean the same gain.
 */
#include "editor/sampling/samplerbindings.h"

#include "plugin/uikit/paramvaluemodels.h"
#include "sampler/quillo.h"

#include <algorithm>
#include <istream>
#include <locale>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace QX {

namespace {

using AxisType = SamplerPreset::MidiAxis::Type;

std::optional<AxisType> axis_type_named(std::string const& text) {
    auto const& t = sampling_tables::axis_type();
    for (std::size_t i = 0; i < t.names.size(); ++i)
        if (t.names[i] == text) return AxisType(t.values[i]);
    return std::nullopt;
}

std::optional<std::uint8_t> controller_named(std::string const& text) {
    auto const& t = ZEZuvu::tables::midi_ctrl();
    for (std::size_t i = 0; i < t.names.size(); ++i)
        if (t.names[i] == text) return std::uint8_t(t.values[i]);
    return std::nullopt;
}

[[noreturn]] void no_match(std::string const& text) { throw std::invalid_argument("Could not match input: " + text); }

} // namespace

bool operator==(SamplerPreset::MidiAxis const& a, SamplerPreset::MidiAxis const& b) {
    return a.type == b.type && (a.type != AxisType::CC || a.ctrl.number == b.ctrl.number);
}

std::ostream& operator<<(std::ostream& out, SamplerPreset::MidiAxis const& axis) {
    auto const& controllers = ZEZuvu::tables::midi_ctrl();
    // A controller number the table does not list prints as the plain type name instead.
    if (axis.type == AxisType::CC && controllers.listed(axis.ctrl.number))
        return out << controllers.name(controllers.position(axis.ctrl.number));
    return out << enum_name(axis.type);
}

std::istream& operator>>(std::istream& in, SamplerPreset::MidiAxis& axis) {
    std::string line;
    if (!std::getline(in, line)) return in;
    // Type names are tried before controller names, so a line that matches both reads as a type.
    if (auto type = axis_type_named(line)) {
        // Built aside and assigned last: a bad controller line after "CC" leaves the axis
        // unchanged.
        SamplerPreset::MidiAxis read{*type, {128}};
        if (*type == AxisType::CC) {
            std::string name;
            if (!std::getline(in, name)) no_match(name);
            auto number = controller_named(name);
            if (!number) no_match(name);
            read.ctrl.number = *number;
        }
        axis = read;
    } else if (auto number = controller_named(line)) {
        axis = SamplerPreset::MidiAxis{AxisType::CC, {*number}};
    } else {
        no_match(line);
    }
    return in;
}

} // namespace QX

namespace QX::Ui::sampler_bindings {

namespace {
using Remap = ZEZuvu::Uix::VURemap<2>;
constexpr float GainScale = 50000.0f; // gain positions per unit
} // namespace

// The remap works on integers, so the gain is scaled first: 1.0 gives 50000 and 2.0 gives 100000,
// which equals MeterRange. The cast drops the fraction.
long long meter_position(float gain) noexcept { return Remap::from((long long)(gain * GainScale)); }

float meter_gain(long long position) noexcept { return float(Remap::to(position)) / GainScale; }

void ThresholdModel::value0(KRUi::Value const& v) {
    if (auto const* p = v.get<SamplerPreset::ThresholdParam>()) {
        *threshold_ = *p;
    } else if (auto const* gain = v.get<float>()) {
        *threshold_ = *gain;
    } else {
        // Read into a copy, so that a failed extraction cannot leave a half-read threshold. The
        // classic locale keeps the decimal point a point whatever the global locale is.
        SamplerPreset::ThresholdParam read = *threshold_;
        std::istringstream text(v.text());
        text.imbue(std::locale::classic());
        text >> read;
        if (!text.fail()) *threshold_ = read;
    }
}

void MeterModel::value0(KRUi::Value const&) { throw std::runtime_error("read-only value"); }
void MeterModel::typeValue0(long long) { throw std::runtime_error("read-only value"); }

long long MeterModel::typeValue() const {
    float level = 0;
    {
        // One lock covers both the armed test and the level, so they belong to the same moment;
        // the conversion waits until it is released.
        std::lock_guard lock(sampler_->lock());
        // Nothing meters the bus while every switch is off.
        if (sampler_->switches() || sampler_->recording()) level = sampler_->level(channel_);
    }
    // 2.0 is about +6 dB, the top of the scale; louder input stays pinned there.
    return meter_position(std::clamp(level, 0.0f, 2.0f));
}

} // namespace QX::Ui::sampler_bindings
