#include "sampler/program.h"

#include <algorithm>
#include <functional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "sampler/model.h"

namespace QX {

Program::Program() = default;
Program::Program(const ZEZuvu::SoundItem& item) : ZEZuvu::SoundItem(item) {}
Program::Program(const KRLib::URL& url) : ZEZuvu::SoundItem(url) {}
Program::Program(const Program& o) = default;

Program::Program(Program&& o) noexcept
    : ZEZuvu::SoundItem(std::move(o)), WaveMapper(o), bounds(o.bounds), quality(o.quality),
      sequenceCounter(o.sequenceCounter), icon(std::move(o.icon)), sounds(std::move(o.sounds)),
      groups(std::move(o.groups)) {}

Program& Program::operator=(Program&& o) noexcept {
    if (this == &o) return *this;
    ZEZuvu::SoundItem::operator=(std::move(o));
    WaveMapper::operator=(o);
    bounds = o.bounds;
    quality = o.quality;
    sequenceCounter = o.sequenceCounter;
    icon = std::move(o.icon);
    sounds = std::move(o.sounds);
    groups = std::move(o.groups);
    return *this;
}

Program::~Program() = default;

bool Program::operator==(const Program& o) const {
    return ZEZuvu::SoundItem::operator==(o) && bounds == o.bounds && groups == o.groups && sounds == o.sounds &&
           quality == o.quality && icon == o.icon;
}

const KRLib::Ref<Program>& Program::none() {
    static const KRLib::Ref<Program>* program = [] {
        auto* p = new KRLib::Ref<Program>(KRLib::make_ref<Program>());
        (*p)->name = "<none>";
        (*p)->reset();
        adopt(p->get());
        return p;
    }();
    return *program;
}

bool Program::modified() const {
    if (!active()) return false;
    if (changedSinceStored(*this)) return true;
    WaveMapper::Current current(this);
    for (const GroupRef& g : groups)
        if (g->modified()) return true;
    for (const SoundParamsRef& s : sounds)
        if (s->modified()) return true;
    return false;
}

void Program::reset() {
    ZEZuvu::SoundItem::reset();
    for (const GroupRef& g : groups) g->reset();
    for (const SoundParamsRef& s : sounds) s->reset();
}

std::size_t Program::usage() const {
    std::size_t bytes = ZEZuvu::SoundItem::usage() + sizeof(Program) + sounds.size() * sizeof(SoundParams);
    for (const GroupRef& g : groups) bytes += g->usage();
    return bytes;
}

// The regions are copied too: a clone whose regions were the original's
// would edit both programs at once.
Program Program::clone() const {
    Program copy(*this);
    std::unordered_map<const SoundParams*, SoundParamsRef> copies;
    for (SoundParamsRef& s : copy.sounds) {
        SoundParamsRef fresh = KRLib::make_ref<SoundParams>(*s);
        copies.emplace(s.get(), fresh);
        s = std::move(fresh);
    }
    for (GroupRef& g : copy.groups) {
        GroupRef fresh = KRLib::make_ref<Group>(g->clone());
        if (auto it = copies.find(fresh->soundParams.get()); it != copies.end()) fresh->soundParams = it->second;
        g = std::move(fresh);
    }
    copy.reset();
    return copy;
}

namespace {

// Settings that equal sets or groups share, mixed into a key: only items
// with the same key are compared in full, so merging stays linear in the
// number of items however many distinct ones there are.
struct SimplifyKey {
    std::size_t value = 0x9e3779b97f4a7c15u;
    template <class T>
    SimplifyKey& add(T v) {
        std::size_t h;
        if constexpr (std::is_floating_point_v<T>) h = std::hash<T>()(v == T(0) ? T(0) : v); // -0 equals 0
        else if constexpr (std::is_enum_v<T>) h = std::hash<std::underlying_type_t<T>>()(std::underlying_type_t<T>(v));
        else h = std::hash<T>()(v);
        value ^= h + 0x9e3779b97f4a7c15u + (value << 6) + (value >> 2);
        return *this;
    }
};

std::size_t soundKey(const SoundParams& s) {
    return SimplifyKey()
        .add(s.volume)
        .add(s.pan)
        .add(s.glide)
        .add(s.glideMode)
        .add(s.velocity)
        .add(s.velocityOffset)
        .add(s.velocityMode)
        .add(s.start)
        .add(s.delay)
        .value;
}

std::size_t groupKey(const GroupParams& g) {
    return SimplifyKey()
        .add(static_cast<const void*>(g.soundParams.get()))
        .add(g.volume)
        .add(g.pan)
        .add(g.coarse)
        .add(g.fine)
        .add(g.scale)
        .add(g.playMode)
        .add(g.polyMode)
        .add(g.notePrio)
        .add(g.chokeGroup)
        .add(g.transposer)
        .add(g.output)
        .add(g.quality)
        .value;
}

// Equal in everything but the name: the later set wears the earlier one's
// name for the comparison (no copy of the set is made).
bool sameSoundApartFromName(SoundParams& later, const SoundParams& earlier) {
    if (&later == &earlier) return true;
    std::string own = std::move(later.name);
    later.name = earlier.name;
    const bool same = later.sameSound(earlier);
    later.name = std::move(own);
    return same;
}

} // namespace

void Program::simplify() {
    // Each set goes to the first earlier set equal to it; the groups follow
    // in one pass, and the list is compacted once.
    std::unordered_map<std::size_t, std::vector<SoundParams*>> soundBuckets;
    std::unordered_map<const SoundParams*, SoundParamsRef> mergedInto;
    std::vector<SoundParamsRef> keptSounds;
    keptSounds.reserve(sounds.size());
    for (const SoundParamsRef& s : sounds) {
        std::vector<SoundParams*>& bucket = soundBuckets[soundKey(*s)];
        const auto earlier = std::find_if(bucket.begin(), bucket.end(),
                                          [&](SoundParams* k) { return sameSoundApartFromName(*s, *k); });
        if (earlier == bucket.end()) {
            bucket.push_back(s.get());
            keptSounds.push_back(s);
        } else if (*earlier != s.get()) {
            mergedInto.emplace(s.get(), SoundParamsRef(*earlier));
        }
    }
    sounds = std::move(keptSounds);
    if (!mergedInto.empty())
        for (const GroupRef& g : groups)
            if (const auto to = mergedInto.find(g->soundParams.get()); to != mergedInto.end()) g->soundParams = to->second;

    // Groups with trigger conditions never merge: the copy a comparison
    // would need owns conditions of its own.
    std::unordered_map<std::size_t, std::vector<Group*>> groupBuckets;
    std::vector<GroupRef> keptGroups;
    keptGroups.reserve(groups.size());
    for (const GroupRef& g : groups) {
        if (!g->keySwitch) {
            std::vector<Group*>& bucket = groupBuckets[groupKey(*g)];
            const auto earlier = std::find_if(bucket.begin(), bucket.end(), [&](Group* k) {
                GroupParams candidate(static_cast<const GroupParams&>(*g));
                candidate.name = k->name;
                candidate.color = k->color;
                // A muted or soloed group keeps its regions to itself.
                return candidate == static_cast<const GroupParams&>(*k) &&
                       static_cast<const Soloable&>(*g) == static_cast<const Soloable&>(*k);
            });
            if (earlier != bucket.end()) {
                if (*earlier == g.get()) continue; // the same group listed twice
                auto& into = (*earlier)->regions;
                into.insert(into.end(), g->regions.begin(), g->regions.end());
                continue;
            }
            bucket.push_back(g.get());
        }
        keptGroups.push_back(g);
    }
    groups = std::move(keptGroups);
}

GroupRef Program::unique(const Group& group) {
    // A listed group already holds its regions; appending a list to itself
    // would also read it while it grows.
    for (const GroupRef& g : groups)
        if (g.get() == &group) return g;
    for (const GroupRef& g : groups) {
        if (static_cast<const GroupBase&>(*g) == group) {
            g->regions.insert(g->regions.end(), group.regions.begin(), group.regions.end());
            return g;
        }
    }
    GroupRef added = KRLib::make_ref<Group>(group);
    groups.push_back(added);
    return added;
}

SoundParamsRef Program::unique(const SoundParams& sound) {
    for (const SoundParamsRef& s : sounds)
        if (s->sameSound(sound)) return s;
    SoundParamsRef added = KRLib::make_ref<SoundParams>(sound);
    sounds.push_back(added);
    return added;
}

} // namespace QX
