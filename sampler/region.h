#pragma once
// A mapping placed on the keyboard: a key and velocity range with an inner
// range at full level, and a mute switch. Groups list their regions.
#include <cstdint>
#include <optional>

#include "foundation/ref.h"
#include "plugin/midi.h"
#include "sampler/mapping.h"

namespace QX {

struct MapSource;

class Region : public Mapping, public KRLib::RefCounted {
public:
    Region();
    Region(Mapped mapped, Mode mode, std::optional<ZEZuvu::Wave::RootInfo> root, const ZEZuvu::Midi::Bounds& bounds,
           std::optional<std::size_t> loop = {}, std::optional<std::size_t> release = {});
    // From a dropped item; an item still being loaded is refused.
    Region(const MapSource& source, Mode mode, std::optional<std::size_t> loop = {},
           std::optional<std::size_t> release = {});
    Region(const Region& o);
    Region(Region&& o) noexcept;
    Region& operator=(const Region& o);
    Region& operator=(Region&& o) noexcept;
    ~Region() override;

    bool operator==(const Region& o) const;
    void destroy() override { delete this; }

    static const KRLib::Ref<Region>& none();
    bool active() const noexcept { return this != none().get(); }

    bool modified() const override;
    // Brings the fade range inside the bounds.
    void normalizeBounds();
    void normalize(bool slices);

    // Each returns the value stored. A fade edge that sits on its bound
    // moves with the bound; one set inside stays.
    std::int8_t update_low_key(std::int8_t v);
    std::int8_t update_high_key(std::int8_t v);
    std::int8_t update_low_vel(std::int8_t v);
    std::int8_t update_high_vel(std::int8_t v);
    std::int8_t update_low_fade_key(std::int8_t v);
    std::int8_t update_high_fade_key(std::int8_t v);
    std::int8_t update_low_fade_vel(std::int8_t v);
    std::int8_t update_high_fade_vel(std::int8_t v);

    // The level of a key and velocity within the range: 1 inside the fade
    // range, falling linearly toward the bounds, 0 outside.
    float level(int key, int velocity) const noexcept;
    bool contains(int key, int velocity) const noexcept;

    bool mute = false;
    ZEZuvu::Midi::Bounds bounds;
    ZEZuvu::Midi::Bounds fade;
};

using RegionRef = KRLib::Ref<Region>;

} // namespace QX
