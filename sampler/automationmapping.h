#pragma once
// The tables that bind automatable parameters of sounds, slots and send
// effects to host automation parameters and to MIDI controllers. Binding
// and delivery belong to the engine; the model holds and compares them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <tuple>
#include <unordered_map>
#include <variant>

#include "foundation/ref.h"
#include "foundation/uuid.h"
#include "plugin/midi.h"
#include "plugin/parameter.h"

namespace QX {

// One automatable parameter of one owner, named by the owner's identity,
// which copies keep.
struct mapping_key {
    KRLib::UUID owner;
    std::uint32_t param = 0;
    bool operator==(const mapping_key&) const = default;
};

struct mapping_key_hash {
    std::size_t operator()(const mapping_key& k) const noexcept {
        std::size_t h = k.param;
        for (std::uint8_t b : k.owner.bytes()) h = h * 131 + b;
        return h;
    }
};

// Restricts a controller binding to one program slot.
struct SlotFilter {
    KRLib::UUID slot;
    bool operator==(const SlotFilter&) const = default;
};

template <class K, class... Filters>
struct AutomationMapping {
    using Binding = std::tuple<mapping_key, KRLib::Ref<ZEZuvu::Parameter>, Filters...>;

    // The controls and everything bound to them.
    bool operator==(const AutomationMapping& o) const {
        if (byKey != o.byKey || byControl.size() != o.byControl.size()) return false;
        for (const auto& [control, binding] : byControl) {
            const auto [first, last] = o.byControl.equal_range(control);
            bool found = false;
            for (auto it = first; it != last && !found; ++it) found = it->second == binding;
            if (!found) return false;
        }
        return true;
    }

    std::unordered_map<mapping_key, K, mapping_key_hash> byKey;
    std::unordered_multimap<K, Binding> byControl;
};

using ControllerFilter = std::variant<ZEZuvu::Midi::Channel, SlotFilter>;
using HostAutomation = AutomationMapping<int>;
using ControllerAutomation = AutomationMapping<std::uint8_t, ControllerFilter>;

} // namespace QX
