#pragma once
// The host-automation map of an instance: 128 host parameters and the
// automation values that feed the voices' modulation sources. This is the
// frame the engine needs; mapping sound, slot and effect parameters onto the
// indexes and MIDI learn come with the automation targets.
#include "plugin/midi.h"
#include "plugin/parameter.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace QX {

class Automation final : public ZEZuvu::ParameterHandler {
public:
    static constexpr int kHostParameters = 128;

    explicit Automation(int size = kHostParameters);

    int size() const override { return size_; }
    KRLib::Ref<ZEZuvu::Parameter> parameter(int index) const override;
    std::vector<KRLib::Ref<ZEZuvu::Parameter>> parameters() const override;
    bool can_assign(int index) const override { return index >= 0 && index < size_; }
    KRLib::Ref<ZEZuvu::Parameter> assign(int index, KRLib::Ref<ZEZuvu::Parameter> p) override;
    void clear() override;
    double unregisteredParameterValue(int index) const override;
    void unregisteredParameterValue(int index, double normalized) override;

    // The automation value of index i, read by the voices on the render
    // thread; std::out_of_range outside the list.
    float const* value_at(int i) const;
    // Ends MIDI learn.
    void stop() {}
    // An incoming controller event (render thread, under the plug-in lock).
    void controller(ZEZuvu::MidiEvent const&) {}

private:
    int size_;
    std::array<KRLib::Ref<ZEZuvu::Parameter>, kHostParameters> assigned_;
    std::array<float, kHostParameters> values_{};
};

} // namespace QX
