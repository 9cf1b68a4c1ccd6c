/*
 * Implements a keyboard zone made of outer bounds and an inner fade range. The update methods move
 * one edge at a time and keep it from crossing its opposite edge, while normalizing pulls the
 * whole fade range inside the bounds. level() combines both ranges into a gain for a key and
 * velocity. Copies and moves carry the zone and its mapping but leave reference counts alone.
 */
#include "sampler/region.h"

#include <algorithm>
#include <stdexcept>

#include "sampler/droplayout.h"
#include "sampler/wave.h"
#include "sampler/wavematrix.h"

namespace QX {

namespace region_detail {

// Picks the variant alternative by index, and casts const away because the mapping holds counted
// references to non-const objects. A source that is neither a wave nor a matrix throws.
Mapping::Mapped mappedOf(const MapSource& source) {
    if (auto* w = std::get_if<const Wave*>(&source.source))
        return Mapping::Mapped(std::in_place_index<Mapping::WaveType>, KRLib::Ref<Wave>(const_cast<Wave*>(*w)));
    if (auto* m = std::get_if<const WaveMatrix*>(&source.source))
        return Mapping::Mapped(std::in_place_index<Mapping::MatrixType>,
                               KRLib::Ref<WaveMatrix>(const_cast<WaveMatrix*>(*m)));
    throw std::runtime_error("should not reach");
}

std::int8_t atLeastZero(int v) { return std::int8_t(std::max(v, 0)); }

// Level along one edge pair: full inside [fadeLow, fadeHigh], linear toward
// the bounds, where an edge equal to its bound does not fade.
float edgeLevel(int v, int low, int fadeLow, int fadeHigh, int high) {
    // With low 10 and fadeLow 20, key 15 gives 5 / 10 = 0.5 and key 10 gives 0. The second test
    // also keeps the divisor above zero.
    if (v < fadeLow && fadeLow > low) return float(v - low) / float(fadeLow - low);
    if (v > fadeHigh && high > fadeHigh) return float(high - v) / float(high - fadeHigh);
    return 1.0f;
}

} // namespace region_detail

Region::Region() = default;

// The fade range starts equal to the bounds, so a new region plays at full level throughout.
Region::Region(Mapped mapped, Mode mode, std::optional<ZEZuvu::Wave::RootInfo> root, const ZEZuvu::Midi::Bounds& b,
               std::optional<std::size_t> loop, std::optional<std::size_t> release)
    : Mapping(std::move(mapped), mode, root, loop, release), bounds(b), fade(b) {}

Region::Region(const MapSource& source, Mode mode, std::optional<std::size_t> loop, std::optional<std::size_t> release)
    : Region(region_detail::mappedOf(source), mode, source.root, source.bounds, loop, release) {}

// The copy starts with a fresh reference count, since no reference to the source points at the new
// object.
Region::Region(const Region& o) : Mapping(o), KRLib::RefCounted(), mute(o.mute), bounds(o.bounds), fade(o.fade) {}

// Only the mapping part is moved from, so the remaining fields of the source can still be read
// afterwards.
Region::Region(Region&& o) noexcept
    : Mapping(std::move(o)), KRLib::RefCounted(), mute(o.mute), bounds(o.bounds), fade(o.fade) {}

// The reference count is left out on purpose of the assignment: existing references to this object
// stay valid and still have to be counted.
Region& Region::operator=(const Region& o) {
    Mapping::operator=(o);
    mute = o.mute;
    bounds = o.bounds;
    fade = o.fade;
    return *this;
}

Region& Region::operator=(Region&& o) noexcept {
    Mapping::operator=(std::move(o));
    mute = o.mute;
    bounds = o.bounds;
    fade = o.fade;
    return *this;
}

Region::~Region() = default;

bool Region::operator==(const Region& o) const {
    return Mapping::operator==(o) && mute == o.mute && bounds == o.bounds && fade == o.fade;
}

const KRLib::Ref<Region>& Region::none() {
    // Allocated once and never deleted, so the shared empty region outlives static destruction.
    // active() compares addresses, so a copy of this region counts as active.
    static const KRLib::Ref<Region>* region = new KRLib::Ref<Region>(KRLib::make_ref<Region>());
    return *region;
}

bool Region::modified() const { return Mapping::modified(); }

void Region::normalizeBounds() { fade = fade.bound(bounds); }

void Region::normalize(bool slices) {
    Mapping::normalize(slices);
    normalizeBounds();
}

std::int8_t Region::update_low_key(std::int8_t v) {
    using region_detail::atLeastZero;
    // The fade edge is compared first, while the bound still has its old value; after the bound's
    // update the test could no longer tell whether they sat together. With bounds and fade both 20
    // to 80, a v of 30 moves both low edges to 30, and 90 stops both at 80.
    if (fade.lowKey == bounds.lowKey) fade.lowKey = atLeastZero(std::min(v, fade.highKey));
    return bounds.lowKey = atLeastZero(std::min(v, bounds.highKey));
}

std::int8_t Region::update_high_key(std::int8_t v) {
    using region_detail::atLeastZero;
    // Mirror of the low edge: a v below the low key stops there, so the range keeps at least one
    // key.
    if (fade.highKey == bounds.highKey) fade.highKey = atLeastZero(std::max(v, fade.lowKey));
    return bounds.highKey = atLeastZero(std::max(v, bounds.lowKey));
}

std::int8_t Region::update_low_vel(std::int8_t v) {
    using region_detail::atLeastZero;
    if (fade.lowVel == bounds.lowVel) fade.lowVel = atLeastZero(std::min(v, fade.highVel));
    return bounds.lowVel = atLeastZero(std::min(v, bounds.highVel));
}

std::int8_t Region::update_high_vel(std::int8_t v) {
    using region_detail::atLeastZero;
    if (fade.highVel == bounds.highVel) fade.highVel = atLeastZero(std::max(v, fade.lowVel));
    return bounds.highVel = atLeastZero(std::max(v, bounds.lowVel));
}

std::int8_t Region::update_low_fade_key(std::int8_t v) {
    // The bound is applied first and the opposite fade edge last, so the latter wins. With a low
    // bound of 20 and a high fade edge of 60, 10 is stored as 20 and 70 as 60.
    return fade.lowKey = region_detail::atLeastZero(std::min(std::max(v, bounds.lowKey), fade.highKey));
}

std::int8_t Region::update_high_fade_key(std::int8_t v) {
    return fade.highKey = region_detail::atLeastZero(std::max(std::min(v, bounds.highKey), fade.lowKey));
}

std::int8_t Region::update_low_fade_vel(std::int8_t v) {
    return fade.lowVel = region_detail::atLeastZero(std::min(std::max(v, bounds.lowVel), fade.highVel));
}

std::int8_t Region::update_high_fade_vel(std::int8_t v) {
    return fade.highVel = region_detail::atLeastZero(std::max(std::min(v, bounds.highVel), fade.lowVel));
}

bool Region::contains(int key, int velocity) const noexcept {
    // Both ends are inclusive, so equal low and high bounds still hold one value.
    return key >= bounds.lowKey && key <= bounds.highKey && velocity >= bounds.lowVel && velocity <= bounds.highVel;
}

float Region::level(int key, int velocity) const noexcept {
    using region_detail::edgeLevel;
    // This test must come first: outside the bounds edgeLevel could return a negative level, or
    // full level where an edge has no fade.
    if (!contains(key, velocity)) return 0.0f;
    // The two axes multiply, so a point halfway up both a key fade and a velocity fade gets 0.5 *
    // 0.5 = 0.25.
    return edgeLevel(key, bounds.lowKey, fade.lowKey, fade.highKey, bounds.highKey) *
           edgeLevel(velocity, bounds.lowVel, fade.lowVel, fade.highVel, bounds.highVel);
}

} // namespace QX
