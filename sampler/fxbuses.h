#pragma once
// The send effects' buses as the engine renders them after the voices: each
// bus that another feeds waits for it, and a loop of buses feeding each
// other is broken by leaving one of them unrendered for the block.
#include "plugin/dsp/processor.h"

#include <array>
#include <cstdint>

namespace QX {

struct FxBusSetting {
    bool empty = true; // an effect of type "<none>"
    bool bypass = false;
    bool mute = false;
    int output = -1; // a destination number, -1 none

    bool sounds() const noexcept { return !empty && !mute && output >= 0; }
};

struct FxBusOrder {
    static constexpr int Count = 6;

    // Buses to render in this order, Count at most.
    std::array<std::int8_t, Count> buses{};
    int count = 0;

    // `outputs` is the number of output buses, the destination number of
    // effect bus k being outputs + k.
    static FxBusOrder plan(std::array<FxBusSetting, Count> const& settings, int outputs) noexcept;
};

using FxProcessors = std::array<ZEZuvu::FX::ProcessorPtr, FxBusOrder::Count>;

} // namespace QX
