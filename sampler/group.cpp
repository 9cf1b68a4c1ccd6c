/*
 * Implements the copying, comparing and change tracking of a program's groups, together with the
 * name tables for their modes. A plain copy shares its regions with the source, while `clone` also
 * duplicates them, so an edit to a region of a clone leaves the source alone. Change tracking
 * spans both levels: a group counts as modified when it or one of its regions is, and a reset
 * clears both.
 */
#include "sampler/group.h"

#include <array>
#include <stdexcept>
#include <string_view>

#include "sampler/model.h"
#include "sampler/soundparams.h"

namespace QX {

// Values and names pair up by position, and the values are the enum's own numbers, so a new mode
// needs an entry in both arrays. The same holds for the three tables below.
const ZEZuvu::EnumTable& GroupParams::play_mode_table() {
    static const std::array<int, 4> values{0, 1, 2, 3};
    static const std::array<std::string_view, 4> names{"Normal", "Toggle", "Oneshot", "Release"};
    static const ZEZuvu::EnumTable t{values, names};
    return t;
}

const ZEZuvu::EnumTable& GroupParams::poly_mode_table() {
    static const std::array<int, 3> values{0, 1, 2};
    static const std::array<std::string_view, 3> names{"Poly", "Mono", "Legato"};
    static const ZEZuvu::EnumTable t{values, names};
    return t;
}

const ZEZuvu::EnumTable& GroupParams::note_prio_table() {
    static const std::array<int, 3> values{0, 1, 2};
    static const std::array<std::string_view, 3> names{"Last", "Lowest", "Highest"};
    static const ZEZuvu::EnumTable t{values, names};
    return t;
}

const ZEZuvu::EnumTable& GroupParams::transposer_table() {
    static const std::array<int, 4> values{0, 1, 2, 3};
    static const std::array<std::string_view, 4> names{"Resample", "Pitchshift", "Timestretch", "Timeshift"};
    static const ZEZuvu::EnumTable t{values, names};
    return t;
}

// The two older names are missing from the table, so they are matched first. "Legato/P" gives
// Legato with choke group 1, while "Legato" goes through the table and gives choke group 0.
GroupParams::ReadPolyMode GroupParams::parse_poly_mode(const std::string& text) {
    if (text == "Mono/P") return {PolyMode::Mono, 1};
    if (text == "Legato/P") return {PolyMode::Legato, 1};
    return {PolyMode(ZEZuvu::parse_enum(text, poly_mode_table())), 0};
}

GroupParams::GroupParams(std::string n) : name(std::move(n)) {}
GroupParams::GroupParams(KRLib::Ref<SoundParams> sound) : soundParams(std::move(sound)) {}
// Defaulted here rather than in the header, which only forward-declares SoundParams.
GroupParams::GroupParams(const GroupParams&) = default;
GroupParams& GroupParams::operator=(const GroupParams&) = default;
GroupParams::GroupParams(GroupParams&&) noexcept = default;
GroupParams& GroupParams::operator=(GroupParams&&) noexcept = default;
GroupParams::~GroupParams() = default;

// The fields are listed by hand: a new one is ignored by comparisons until it is added here.
bool GroupParams::operator==(const GroupParams& o) const {
    return volume == o.volume && pan == o.pan && fine == o.fine && scale == o.scale && playMode == o.playMode &&
           polyMode == o.polyMode && coarse == o.coarse && notePrio == o.notePrio && chokeGroup == o.chokeGroup &&
           transposer == o.transposer && output == o.output && quality == o.quality && color == o.color &&
           soundParams == o.soundParams && name == o.name;
}

// Compares field by field, for telling whether two separate sets of conditions match; the equality
// of GroupBase looks only at their addresses.
bool KeySwitch::sameValues(const KeySwitch& o) const {
    return source == o.source && rangeLo == o.rangeLo && rangeHi == o.rangeHi && randLo == o.randLo &&
           randHi == o.randHi && bpmLo == o.bpmLo && bpmHi == o.bpmHi && seqLength == o.seqLength &&
           seqPos == o.seqPos && keyLo == o.keyLo && keyHi == o.keyHi && keyDown == o.keyDown && keyUp == o.keyUp &&
           keyLast == o.keyLast && keyPrev == o.keyPrev && keyDefault == o.keyDefault && enabled == o.enabled &&
           roundRobinSource == o.roundRobinSource;
}

// The conditions are duplicated, so a copy of a group that has some does not equal its source.
// Without conditions both pointers are null and the two can be equal.
GroupBase::GroupBase(const GroupBase& o) : GroupParams(o), keySwitch(o.keySwitch) {}

GroupBase& GroupBase::operator=(const GroupBase& o) {
    GroupParams::operator=(o);
    keySwitch = o.keySwitch;
    return *this;
}

Group::Group(std::string n) : GroupBase(std::move(n)) {}
Group::Group(std::string n, const KRLib::UUID& id) : GroupBase(std::move(n)), uuid(id) {}
Group::Group(KRLib::Ref<SoundParams> sound) : GroupBase(std::move(sound)) {}

Group::Group(const Group& o)
    : KRLib::RefCounted(), KRLib::ModCounted(), KRLib::MemUsage(), Soloable(o), GroupBase(o), uuid(o.uuid),
      regions(o.regions) {
    // The copy keeps the modification count but starts with a saved count of 0, whereas a move
    // carries both over.
    setCounts(o.modcount(), 0);
}

// Moving into GroupBase takes only that part of the source, so its uuid and regions are still
// intact for the initializers after it.
Group::Group(Group&& o) noexcept
    : KRLib::RefCounted(), KRLib::ModCounted(), KRLib::MemUsage(), Soloable(o), GroupBase(std::move(o)),
      uuid(o.uuid), regions(std::move(o.regions)) {
    setCounts(o.modcount(), o.savedcount());
    o.setCounts(0, 0);
}

Group& Group::operator=(Group&& o) noexcept {
    if (this == &o) return *this;
    // The counts must be taken over before the source's are cleared.
    setCounts(o.modcount(), o.savedcount());
    o.setCounts(0, 0);
    static_cast<Soloable&>(*this) = o;
    GroupBase::operator=(std::move(o));
    uuid = o.uuid;
    regions = std::move(o.regions);
    return *this;
}

Group::~Group() = default;

// Solo state and the modification counters take no part.
bool Group::operator==(const Group& o) const {
    return GroupBase::operator==(o) && uuid == o.uuid && regions == o.regions;
}

const KRLib::Ref<Group>& Group::none() {
    // The holder is allocated and never deleted, so the shared group stays valid while other
    // static objects are destroyed at exit. `active` compares against its address.
    static const KRLib::Ref<Group>* group = new KRLib::Ref<Group>(KRLib::make_ref<Group>(SoundParams::none()));
    return *group;
}

Group Group::clone() const {
    Group copy(*this);
    // Each reference still points at the source's region until it is replaced here. The sound
    // stays shared.
    for (RegionRef& r : copy.regions) r = KRLib::make_ref<Region>(*r);
    return copy;
}

// A shallow figure: the size of the region objects, without what they refer to.
std::size_t Group::usage() const { return sizeof(Group) + regions.size() * sizeof(Region); }

bool Group::modified() const {
    // Its own counter is the cheap test; the regions are asked only when that shows no change.
    if (KRLib::ModCounted::modified()) return true;
    for (const RegionRef& r : regions)
        if (r->modified()) return true;
    return false;
}

// Has to cover the same objects as `modified`, or the group would still report a change after a
// reset.
void Group::reset() {
    KRLib::ModCounted::reset();
    for (const RegionRef& r : regions) r->reset();
}

void Group::initializeBuffers() {
    for (const RegionRef& r : regions) r->initBuffer();
}

} // namespace QX
