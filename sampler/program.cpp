#include "sampler/program.h"

#include <algorithm>
#include <unordered_map>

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
        return p;
    }();
    return *program;
}

bool Program::modified() const {
    if (!active()) return false;
    if (ZEZuvu::SoundItem::modified()) return true;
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

void Program::simplify() {
    for (std::size_t a = 0; a < sounds.size(); ++a) {
        for (std::size_t b = a + 1; b < sounds.size();) {
            SoundParams candidate(*sounds[b]);
            candidate.name = sounds[a]->name;
            if (candidate.sameSound(*sounds[a])) {
                const SoundParamsRef from = sounds[b];
                for (const GroupRef& g : groups)
                    if (g->soundParams == from) g->soundParams = sounds[a];
                sounds.erase(sounds.begin() + std::ptrdiff_t(b));
            } else {
                ++b;
            }
        }
    }
    for (std::size_t a = 0; a < groups.size(); ++a) {
        for (std::size_t b = a + 1; b < groups.size();) {
            GroupBase candidate(*groups[b]);
            candidate.name = groups[a]->name;
            candidate.color = groups[a]->color;
            // The copy owns its own conditions, so it is compared without
            // them: groups with trigger conditions never merge.
            const bool mergeable = !groups[a]->keySwitch && !groups[b]->keySwitch &&
                                   static_cast<const GroupParams&>(candidate) == *groups[a];
            if (mergeable) {
                auto& into = groups[a]->regions;
                into.insert(into.end(), groups[b]->regions.begin(), groups[b]->regions.end());
                groups.erase(groups.begin() + std::ptrdiff_t(b));
            } else {
                ++b;
            }
        }
    }
}

GroupRef Program::unique(const Group& group) {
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
