/*
 * Copies, moves, compares and searches a setup whose slots are shared references but whose effects
 * are stored inline. That split shapes the code: a plain copy still plays the source's slots, and
 * each copy or move must point bindings at the effects in their new place. Change tracking, reset
 * and memory use combine the base item's answer with those of the parts.
 */
#include "sampler/performance.h"

#include <sstream>
#include <stdexcept>

#include "sampler/automationtargets.h"
#include "sampler/model.h"

namespace QX {

namespace performance_detail {

// Being noreturn, it lets the finders, which return references, end without a value.
[[noreturn]] void notFound(const KRLib::UUID& uuid) { throw std::invalid_argument(uuid.str()); }

} // namespace performance_detail

Performance::Performance() = default;
Performance::Performance(const ZEZuvu::SoundItem& item) : ZEZuvu::SoundItem(item) {}
// The copy's effects are its own, so are the parameters bound to them.
Performance::Performance(const Performance& o)
    : ZEZuvu::SoundItem(o), slots(o.slots), effects(o.effects), automation(o.automation), controllers(o.controllers) {
    rebind(*this);
}

Performance::Performance(Performance&& o) noexcept
    : ZEZuvu::SoundItem(std::move(o)), slots(std::move(o.slots)), effects(std::move(o.effects)),
      automation(std::move(o.automation)),
      controllers(std::move(o.controllers)) {
    // Runs last, once the bindings are here: the effects array is inline, so a move changes its
    // addresses.
    retarget_effects(*this, o);
}

Performance& Performance::operator=(Performance&& o) noexcept {
    if (this == &o) return *this;
    ZEZuvu::SoundItem::operator=(std::move(o));
    slots = std::move(o.slots);
    effects = std::move(o.effects);
    automation = std::move(o.automation);
    controllers = std::move(o.controllers);
    retarget_effects(*this, o);
    return *this;
}

Performance::~Performance() = default;

// Slots compare by identity, so a clone with any slot is unequal to its source.
bool Performance::operator==(const Performance& o) const {
    return ZEZuvu::SoundItem::operator==(o) && slots == o.slots && effects == o.effects && automation == o.automation &&
           controllers == o.controllers;
}

const KRLib::Ref<Performance>& Performance::none() {
    // Never deleted, so it outlasts static destruction. Nothing in the initializer may call
    // active(), which would re-enter it.
    static const KRLib::Ref<Performance>* performance = [] {
        auto* p = new KRLib::Ref<Performance>(KRLib::make_ref<Performance>());
        (*p)->name = "<none>";
        (*p)->reset();
        adopt(p->get());
        return p;
    }();
    return *performance;
}

bool Performance::modified() const {
    if (!active()) return false;
    if (changedSinceStored(*this)) return true;
    for (const ProgramSlotRef& s : slots)
        if (s->modified()) return true;
    for (const Effect& e : effects)
        if (e.modified()) return true;
    return false;
}

void Performance::reset() {
    ZEZuvu::SoundItem::reset();
    // Plain copies share these slots, so they see this reset too.
    for (const ProgramSlotRef& s : slots) s->reset();
    for (Effect& e : effects) e.reset();
}

std::size_t Performance::usage() const {
    std::size_t bytes = ZEZuvu::SoundItem::usage() + sizeof(Performance);
    for (const ProgramSlotRef& s : slots) bytes += s->usage();
    return bytes;
}

Performance Performance::clone() const {
    Performance copy(*this);
    // Must precede reset(), which would otherwise reset the source's slots. The constructor's
    // rebind saw only the shared ones, hence the second.
    for (ProgramSlotRef& s : copy.slots) s = KRLib::make_ref<ProgramSlot>(*s);
    rebind(copy);
    copy.reset();
    return copy;
}

// The first match in slot order wins; the reference points into the program's own list.
const SoundParamsRef& Performance::findSound(const KRLib::UUID& uuid) const {
    for (const ProgramSlotRef& s : slots)
        for (const SoundParamsRef& sound : s->program->sounds)
            if (sound->uuid == uuid) return sound;
    performance_detail::notFound(uuid);
}

const ProgramSlotRef& Performance::findSlot(const KRLib::UUID& uuid) const {
    for (const ProgramSlotRef& s : slots)
        if (s->uuid == uuid) return s;
    performance_detail::notFound(uuid);
}

} // namespace QX
