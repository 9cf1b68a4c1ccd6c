#pragma once
// Placing dropped waves and wave matrices on the keyboard: side by side
// with a fixed width, stacked as velocity layers, or spread by their roots.
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "plugin/midi.h"
#include "plugin/wave/wavedata.h"

namespace QX {

class Wave;
class WaveMatrix;

struct MapSource {
    // The position of an item of the drop still being loaded, or the item.
    using Item = std::variant<std::uint64_t, const Wave*, const WaveMatrix*>;

    explicit MapSource(const Wave* wave);
    explicit MapSource(const WaveMatrix* matrix);
    explicit MapSource(std::uint64_t loading, ZEZuvu::Midi::Bounds bounds = {}, ZEZuvu::Wave::RootInfo root = {});

    // By root key, then low velocity.
    bool operator<(const MapSource& o) const noexcept;

    Item source;
    ZEZuvu::Midi::Bounds bounds;
    ZEZuvu::Wave::RootInfo root;
    bool transposed = false;
};

using MapSources = std::vector<MapSource>;

// Side by side from the low key of the bounds, `width` keys each (0 counts as 1).
MapSources fixed(const MapSources& sources, const ZEZuvu::Midi::Bounds& bounds, int width);
// Velocity layers over the key range of the bounds that meet without overlapping.
MapSources velocity(const MapSources& sources, const ZEZuvu::Midi::Bounds& bounds);
// Spread over the range by root key; sources sharing a root become velocity
// layers. `octave` moves all roots by whole octaves so that the first lands
// at the low end; `stretch` lets the last range reach the top of the range.
MapSources layout(const MapSources& sources, std::optional<ZEZuvu::Midi::Bounds> range, bool octave, int width,
                  bool stretch);
// Waves dropped where nothing points at a key (the slot column, the
// command line): a wave without a root takes one side by side from
// middle C, `width` keys apart (0 counts as 1), so it plays at its own
// pitch where a player's hands are; then all spread by root with no range,
// the lowest range centred on its root.
MapSources unpointed_layout(const MapSources& sources, int width);

} // namespace QX
