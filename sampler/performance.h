#pragma once
// A multitimbral setup: program slots in order, the send-effect slots and
// the tables that bind sound parameters to host automation and MIDI
// controllers.
#include <array>
#include <vector>

#include "foundation/ref.h"
#include "foundation/uuid.h"
#include "plugin/sounditem.h"
#include "sampler/automationmapping.h"
#include "sampler/effect.h"
#include "sampler/programslot.h"
#include "sampler/sharedplaceholder.h"

namespace QX {

class Performance : public ZEZuvu::SoundItem, public SharedPlaceholder<Performance, ZEZuvu::SoundItem> {
public:
    // none() is counted by no one (see sharedplaceholder.h).
    using SharedPlaceholder<Performance, ZEZuvu::SoundItem>::_use;
    using SharedPlaceholder<Performance, ZEZuvu::SoundItem>::_drop;

    Performance();
    explicit Performance(const ZEZuvu::SoundItem& item);
    // Shares the slots; the effects are copies with their own units.
    Performance(const Performance& o);
    Performance(Performance&& o) noexcept;
    Performance& operator=(Performance&& o) noexcept;
    ~Performance() override;

    static constexpr std::size_t EffectCount = 6;

    // Same slot objects, equal effects and equal bindings in both tables.
    bool operator==(const Performance& o) const;

    static const KRLib::Ref<Performance>& none();
    bool active() const noexcept { return this != none().get(); }

    bool modified() const override;
    void reset() override;
    std::size_t usage() const override;
    // A copy with copies of the slots (same identities and programs), not
    // modified.
    Performance clone() const;

    // std::invalid_argument carrying the UUID's text when none has it.
    const SoundParamsRef& findSound(const KRLib::UUID& uuid) const;
    const ProgramSlotRef& findSlot(const KRLib::UUID& uuid) const;

    std::vector<ProgramSlotRef> slots;
    std::array<Effect, EffectCount> effects;
    HostAutomation automation;
    ControllerAutomation controllers;
};

using PerformanceRef = KRLib::Ref<Performance>;

} // namespace QX
