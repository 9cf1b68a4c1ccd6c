#include "sampler/fxbuses.h"

namespace QX {

// Buses render once everything feeding them has; a pass that settles
// nothing means the rest wait on a loop, which the last waiting bus breaks
// by staying silent this block. Waiting is not taken as a loop by itself,
// so a chain of buses feeding one another all renders.
FxBusOrder FxBusOrder::plan(std::array<FxBusSetting, Count> const& settings, int outputs) noexcept {
    FxBusOrder order;
    std::array<bool, Count> done{};
    int left = Count;
    for (int k = 0; k < Count; ++k)
        if (!settings[k].sounds()) done[k] = true, --left;
    while (left > 0) {
        int lastWaiting = -1;
        bool settled = false;
        for (int k = 0; k < Count; ++k) {
            if (done[k]) continue;
            bool fed = false;
            for (int j = 0; j < Count && !fed; ++j)
                fed = j != k && !done[j] && settings[j].output == outputs + k;
            if (fed) {
                lastWaiting = k;
                continue;
            }
            order.buses[std::size_t(order.count++)] = std::int8_t(k);
            done[k] = true, --left, settled = true;
        }
        if (!settled) done[std::size_t(lastWaiting)] = true, --left;
    }
    return order;
}

} // namespace QX
