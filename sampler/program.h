#pragma once
// One instrument: its groups and the sound-parameter sets they play
// through, with its key and velocity bounds, quality and icon.
#include <cstdint>
#include <vector>

#include "foundation/ref.h"
#include "plugin/midi.h"
#include "plugin/sounditem.h"
#include "sampler/group.h"
#include "sampler/icon.h"
#include "sampler/sharedplaceholder.h"
#include "sampler/soundenums.h"
#include "sampler/soundparams.h"
#include "sampler/wavemapper.h"

namespace QX {

class Program : public ZEZuvu::SoundItem, public WaveMapper, public SharedPlaceholder<Program, ZEZuvu::SoundItem> {
public:
    // none() is counted by no one (see sharedplaceholder.h).
    using SharedPlaceholder<Program, ZEZuvu::SoundItem>::_use;
    using SharedPlaceholder<Program, ZEZuvu::SoundItem>::_drop;

    Program();
    explicit Program(const ZEZuvu::SoundItem& item);
    explicit Program(const KRLib::URL& url);
    // Shares icon, sets and groups with the original.
    Program(const Program& o);
    Program(Program&& o) noexcept;
    Program& operator=(Program&& o) noexcept;
    ~Program() override;

    bool operator==(const Program& o) const;

    static const KRLib::Ref<Program>& none();
    bool active() const noexcept { return this != none().get(); }

    bool modified() const override;
    void reset() override;
    std::size_t usage() const override;

    // A deep copy for duplicating: own sets, groups and regions (the waves
    // and matrices stay shared), nothing modified.
    Program clone() const;
    // Merges sets equal in everything but their names, then groups equal in
    // everything but name and colour.
    void simplify();
    // The first group with the same settings takes the given group's
    // regions; without one a copy of it is added.
    GroupRef unique(const Group& group);
    // The first set with the same sound, modulation included; without one
    // a copy of it is added.
    SoundParamsRef unique(const SoundParams& sound);

    ZEZuvu::Midi::Bounds bounds;
    Quality quality = Quality::Default;
    std::uint8_t sequenceCounter = 0; // run-time state, never stored
    IconRef icon;
    std::vector<SoundParamsRef> sounds;
    std::vector<GroupRef> groups;
};

using ProgramRef = KRLib::Ref<Program>;

} // namespace QX
