#pragma once
// The tables that bind automatable parameters of sounds, slots and send
// effects to host automation parameters and to MIDI controllers. A binding
// names its target by the owner's identity and the target's number (what
// the documents store); beside it the table keeps the parameter object
// that reads and writes the live field, which the automation map drives.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <variant>

#include "foundation/ref.h"
#include "foundation/uuid.h"
#include "plugin/midi.h"
#include "plugin/parameter.h"
#include "sampler/program.h"

namespace QX {

// One automatable parameter of one owner: a sound-parameter set with a
// target 0 to 100, a program slot with a target 101 to 120, or a send
// effect with the position of one of its unit's parameters. Copies of an
// owner keep its identity, so a key survives copies and documents.
struct mapping_key {
    KRLib::UUID owner;
    std::uint32_t param = 0;
    bool operator==(const mapping_key&) const = default;
};

struct mapping_key_hash {
    std::size_t operator()(const mapping_key& k) const noexcept {
        std::size_t h = 0;
        for (std::uint8_t b : k.owner.bytes()) h = h * 131 + b;
        const std::uint64_t v = k.param;
        return std::size_t(h + 0x9e3779b9u + (v << 6) + (v >> 2));
    }
};

// The slot of a controller binding that holds for every slot.
inline const KRLib::UUID NoSlot{std::array<std::uint8_t, 16>{}};

// Restricts a controller binding to one program slot and, when `program`
// is set, to the time that slot plays that program. The slot NoSlot (all
// zero) stands for every slot.
struct SlotFilter {
    SlotFilter() = default;
    explicit SlotFilter(const KRLib::UUID& s, KRLib::Ref<Program> p = {}) : slot(s), program(std::move(p)) {}

    KRLib::UUID slot = NoSlot;
    // Compared by identity; the filter keeps it so a document can still
    // name it after the slot has moved on to another program.
    KRLib::Ref<Program> program;
    bool operator==(const SlotFilter&) const = default;
};

template <class K, class... Filters>
struct AutomationMapping {
    using Source = K;
    using Binding = std::tuple<mapping_key, KRLib::Ref<ZEZuvu::Parameter>, Filters...>;

    // Binds a key to a source, moving it from the source it had; a null
    // parameter removes it. Returns the source the key had before.
    std::optional<K> map(const mapping_key& key, K source, KRLib::Ref<ZEZuvu::Parameter> parameter,
                         Filters... filters) {
        std::optional<K> before;
        if (auto it = byKey.find(key); it != byKey.end()) {
            before = it->second;
            unlink(key, it->second);
        }
        if (parameter) {
            byKey[key] = source;
            byControl.emplace(source, Binding(key, std::move(parameter), std::move(filters)...));
        } else {
            byKey.erase(key);
        }
        return before;
    }

    void erase(const mapping_key& key) {
        if (auto it = byKey.find(key); it != byKey.end()) {
            unlink(key, it->second);
            byKey.erase(it);
        }
    }

    bool empty() const noexcept { return byKey.empty(); }

    // The same keys on the same sources with the same filters. The
    // parameter objects follow from the keys and take no part: a table read
    // from a document equals the one that was written.
    bool operator==(const AutomationMapping& o) const {
        if (byKey != o.byKey || byControl.size() != o.byControl.size()) return false;
        for (const auto& [control, binding] : byControl) {
            const auto [first, last] = o.byControl.equal_range(control);
            bool found = false;
            for (auto it = first; it != last && !found; ++it) found = sameBinding(it->second, binding);
            if (!found) return false;
        }
        return true;
    }

    std::unordered_map<mapping_key, K, mapping_key_hash> byKey;
    std::unordered_multimap<K, Binding> byControl;

private:
    void unlink(const mapping_key& key, const K& source) {
        auto [first, last] = byControl.equal_range(source);
        for (auto r = first; r != last; ++r)
            if (std::get<0>(r->second) == key) {
                byControl.erase(r);
                return;
            }
    }
    static bool sameBinding(const Binding& a, const Binding& b) {
        return std::get<0>(a) == std::get<0>(b) && filtersOf(a) == filtersOf(b);
    }
    static auto filtersOf(const Binding& b) {
        return std::apply([](const mapping_key&, const auto&, const auto&... f) { return std::tie(f...); }, b);
    }
};

using ControllerFilter = std::variant<ZEZuvu::Midi::Channel, SlotFilter>;
using HostAutomation = AutomationMapping<int>;
using ControllerAutomation = AutomationMapping<std::uint8_t, ControllerFilter>;

} // namespace QX
