#pragma once
// The value models through which the sampling editor shows and edits its
// recorder: the settings (mode, sequence axes and times, post-processing,
// layout limits, name pattern, bus, channels, threshold), the live switches,
// the trigger channel, controller and key, and the input meters. Every
// model reads and writes the recorder it was made over on each access, so
// the widgets never hold a value of their own; the polling wrappers decide
// when a widget hears of a change (editor events for the settings, the
// instance's poll source for what the audio side changes). Main thread only.
#include "editor/core/editor.h"
#include "plugin/enumnames.h"
#include "plugin/param.h"
#include "plugin/uikit/polledmodel.h"
#include "sampler/plugin.h"
#include "sampler/recorder.h"
#include "ui/valuemodel.h"

#include <iosfwd>
#include <memory>

namespace QX {

// Axes are equal by type, and for controller axes by controller too.
bool operator==(SamplerPreset::MidiAxis const& a, SamplerPreset::MidiAxis const& b);
// A controller axis prints as its controller's name, any other as its type.
std::ostream& operator<<(std::ostream& out, SamplerPreset::MidiAxis const& axis);
// One line: a type name ("Key", "Vel", "CC", "None"; "CC" takes the
// controller's name from a second line), or a controller's name alone for a
// controller axis, so that every printed axis reads back. Anything else sets
// the fail bit and leaves the axis as it was.
std::istream& operator>>(std::istream& in, SamplerPreset::MidiAxis& axis);

} // namespace QX

namespace QX::Ui::sampler_bindings {

using Axis = SamplerPreset::MidiAxis;
using ChannelParam = ZEZuvu::EnumParam<&ZEZuvu::tables::midi_channel>;
using FlagParam = ZEZuvu::Param<bool, ZEZuvu::bool_traits>;
// The key axis' interval as the slider shows it: a stored 0 reads as 1.
using KeyStep = ZEZuvu::Param<unsigned, ZEZuvu::plain_type, ZEZuvu::simple_bounds<unsigned, 1, 24, 1>>;

// The meter and fader scale of a gain: 0 at -60 dB, 100000 at +6 dB.
inline constexpr long long MeterRange = 100000;
long long meter_position(float gain) noexcept;
float meter_gain(long long position) noexcept;

// The threshold as the fader and its text field share it: the meter scale
// as its integer view, the gain (with its decibel text) as its value.
class ThresholdModel : public KRUi::NumberModel {
public:
    explicit ThresholdModel(SamplerPreset::ThresholdParam& threshold) : threshold_(&threshold) {}
    using KRUi::NumberModel::typeValue;
    KRUi::Value value() const override { return KRUi::Value(*threshold_); }
    KRUi::Value defaultValue() const override { return KRUi::Value(SamplerPreset::ThresholdParam()); }
    // A gain, a number of the gain's own scale, or its decibel text; text
    // that does not read changes nothing.
    void value0(KRUi::Value const& v) override;
    long long minValue() const override { return 0; }
    long long maxValue() const override { return MeterRange; }
    long long defaultTypeValue() const override { return meter_position(1.0f); }
    long long typeValue() const override { return meter_position(threshold_->value()); }
    void typeValue0(long long position) override { *threshold_ = meter_gain(position); }

private:
    SamplerPreset::ThresholdParam* threshold_;
};

// The level of one recorded channel on the meter scale, silence while the
// recorder is disarmed; it cannot be written.
class MeterModel : public KRUi::NumberModel {
public:
    MeterModel(QX::Sampler& sampler, int channel) : sampler_(&sampler), channel_(channel) {}
    using KRUi::NumberModel::typeValue;
    void value0(KRUi::Value const&) override;
    long long minValue() const override { return 0; }
    long long maxValue() const override { return MeterRange; }
    long long defaultTypeValue() const override { return 0; }
    // Under the instance's lock: the render thread writes the levels.
    long long typeValue() const override;
    void typeValue0(long long) override;

private:
    QX::Sampler* sampler_;
    int channel_;
};

// A polled model whose own writes also become the value it last read, so
// that the render thread changing a switch back right after a click (the
// threshold trigger firing) is still seen as a change at the next poll.
template <class M, class S>
class TrackingModel : public ZEZuvu::PollingValueModel<M, S> {
public:
    using ZEZuvu::PollingValueModel<M, S>::PollingValueModel;
    void value0(KRUi::Value const& v) override {
        M::value0(v);
        this->poll();
    }
    void typeValue0(long long n) override {
        M::typeValue0(n);
        this->poll();
    }
};

// A model made from the arguments, re-read on every editor event (the
// settings: edits, presets and notify), or when the instance's poll source
// moved (what the render thread changes: run flags, levels).
template <class M, class... Args>
auto on_edits(Editor& editor, Args&&... args) {
    return std::make_shared<ZEZuvu::PollingValueModel<M, Editor::Events>>(editor.events(), std::forward<Args>(args)...);
}
template <class M, class... Args>
auto on_renders(Editor& editor, Args&&... args) {
    return std::make_shared<TrackingModel<M, ZEZuvu::PollSource>>(editor.plugin().poller(), std::forward<Args>(args)...);
}

} // namespace QX::Ui::sampler_bindings
