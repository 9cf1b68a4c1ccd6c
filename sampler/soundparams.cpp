/*
 * Builds, copies, moves and compares a sound's settings. SoundParams adds the modulation entries
 * and the identity to what SoundParamsBase handles, and calls the base first. Copies and
 * assignments go member by member, with the change counters under rules of their own; a setting
 * added to SoundParamsBase must also be added to the copy constructor, both assignments and
 * operator==, or it is silently left out there.
 */
#include "sampler/soundparams.h"

#include <utility>

namespace QX {

namespace soundparams_detail {

// Two empty references hold the same null pointer and are equal; an empty one differs from a set
// one; two separate curves are equal when their contents are.
bool sameCurve(const ZEZuvu::Modulation::Curve::VelCurveRef& a, const ZEZuvu::Modulation::Curve::VelCurveRef& b) {
    if (a.get() == b.get()) return true;
    return a && b && *a == *b;
}

} // namespace soundparams_detail

// A new set may take the place of one freed: voices that loaded the old one
// must not take its settings for the new one's.
SoundParamsBase::SoundParamsBase(std::string n) : name(std::move(n)) {
    env.fill(ZEZuvu::Modulation::Env::modulation_envelope());
    ZEZuvu::SettingsEpoch::bump();
}

SoundParamsBase::SoundParamsBase(const SoundParamsBase& o)
    : KRLib::RefCounted(), KRLib::ModCounted(), SoundModulators(o), SendBase(o), name(o.name), volume(o.volume),
      pan(o.pan), glide(o.glide), glideMode(o.glideMode), velocity(o.velocity), velocityOffset(o.velocityOffset),
      velocityMode(o.velocityMode), velocityCurve(o.velocityCurve), start(o.start), delay(o.delay), aeg(o.aeg),
      filter1(o.filter1), filter2(o.filter2), insert(o.insert) {
    setCounts(o.modcount(), 0);
    ZEZuvu::SettingsEpoch::bump();
}

SoundParamsBase& SoundParamsBase::operator=(const SoundParamsBase& o) {
    if (this == &o) return *this;
    static_cast<SoundModulators&>(*this) = o;
    static_cast<SendBase&>(*this) = o;
    name = o.name;
    volume = o.volume;
    pan = o.pan;
    glide = o.glide;
    glideMode = o.glideMode;
    velocity = o.velocity;
    velocityOffset = o.velocityOffset;
    velocityMode = o.velocityMode;
    velocityCurve = o.velocityCurve;
    start = o.start;
    delay = o.delay;
    aeg = o.aeg;
    filter1 = o.filter1;
    filter2 = o.filter2;
    insert = o.insert;
    // Only the change count comes from the source; the saved mark stays this object's own. With
    // counts (5, 3) here and (9, 9) there, the result is (9, 3).
    setCounts(o.modcount(), savedcount());
    return *this;
}

// Only the name, velocity curve and insert are moved; the other settings are copied. Unlike the
// copy assignment it takes the saved mark along, and it leaves the source's counts at zero, so
// without the early return a self-assignment would wipe its own counts.
SoundParamsBase& SoundParamsBase::operator=(SoundParamsBase&& o) noexcept {
    if (this == &o) return *this;
    const std::uint32_t counter = o.modcount(), saved = o.savedcount();
    static_cast<SoundModulators&>(*this) = o;
    static_cast<SendBase&>(*this) = o;
    name = std::move(o.name);
    volume = o.volume;
    pan = o.pan;
    glide = o.glide;
    glideMode = o.glideMode;
    velocity = o.velocity;
    velocityOffset = o.velocityOffset;
    velocityMode = o.velocityMode;
    velocityCurve = std::move(o.velocityCurve);
    start = o.start;
    delay = o.delay;
    aeg = o.aeg;
    filter1 = o.filter1;
    filter2 = o.filter2;
    insert = std::move(o.insert);
    setCounts(counter, saved);
    o.setCounts(0, 0);
    return *this;
}

SoundParamsBase::~SoundParamsBase() = default;

bool SoundParamsBase::modified() const { return KRLib::ModCounted::modified() || insert.modified(); }

void SoundParamsBase::reset() {
    KRLib::ModCounted::reset();
    insert.reset();
}

bool SoundParamsBase::operator==(const SoundParamsBase& o) const {
    return volume == o.volume && pan == o.pan && glide == o.glide && glideMode == o.glideMode &&
           velocity == o.velocity && velocityOffset == o.velocityOffset &&
           soundparams_detail::sameCurve(velocityCurve, o.velocityCurve) && velocityMode == o.velocityMode &&
           start == o.start && delay == o.delay && aeg == o.aeg && env == o.env && lfo == o.lfo && seq == o.seq &&
           filter1 == o.filter1 && filter2 == o.filter2 && insert == o.insert && SendBase::operator==(o) && name == o.name;
}

SoundParams::SoundParams(std::string n) : SoundParamsBase(std::move(n)) {}

SoundParams::SoundParams(std::string n, const KRLib::UUID& id) : SoundParamsBase(std::move(n)), uuid(id) {}

SoundParams::SoundParams(const SoundParams& o) : SoundParamsBase(o), entries(o.entries), uuid(o.uuid) {}

SoundParams& SoundParams::operator=(SoundParams&& o) noexcept {
    if (this == &o) return *this;
    SoundParamsBase::operator=(std::move(o));
    // The base call moved only the base part: the entries and identity are still whole in the
    // source, which keeps both.
    entries = o.entries;
    uuid = o.uuid;
    return *this;
}

// The modulation entries are part of the sound: sets that differ only there
// sound different and must not be merged.
bool SoundParams::sameSound(const SoundParams& o) const { return SoundParamsBase::operator==(o) && sameEntries(o); }

// Allocated once and never deleted, so it stays valid while other statics are destroyed at exit.
// active() compares addresses, so a copy of this sound counts as active.
const KRLib::Ref<SoundParams>& SoundParams::none() {
    static const KRLib::Ref<SoundParams>* sound = new KRLib::Ref<SoundParams>(KRLib::make_ref<SoundParams>("<none>"));
    return *sound;
}

} // namespace QX
