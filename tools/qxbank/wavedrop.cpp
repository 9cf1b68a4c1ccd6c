/*
 * Turns a list of waves into one program, with a single sound, a single group and a region for
 * each placed wave, then gives that program a slot in the bank's current performance. Roots are
 * filled in first because the layout works from them. The program is added to the bank before any
 * slot refers to it.
 */
#include "tools/qxbank/wavedrop.h"

#include <algorithm>

#include "editor/mapping/maplayout.h"

namespace QXBank {

QX::ProgramSlotRef dropWaves(QX::Bank& bank, const std::vector<KRLib::Ref<QX::Wave>>& waves, const std::string& name,
                             const DropSettings& settings) {
    // Read before the new program joins the bank, while the last program is still one that was
    // there earlier.
    const QX::ProgramRef played = bank.programs.empty() ? QX::ProgramRef() : bank.programs.back();
    QX::MapSources sources;
    for (const KRLib::Ref<QX::Wave>& wave : waves) {
        QX::MapSource source(wave.get());
        if (source.root.root < 0) source.root.root = std::int8_t(QX::Ui::name_root(wave->name, settings.octaveOffset));
        sources.push_back(source);
    }
    const QX::MapSources placed = QX::unpointed_layout(sources, settings.fixedKeyRange);

    auto program = KRLib::make_ref<QX::Program>();
    program->name = name;
    auto sound = KRLib::make_ref<QX::SoundParams>(std::string());
    auto group = KRLib::make_ref<QX::Group>(sound);
    for (const QX::MapSource& s : placed) group->regions.push_back(KRLib::make_ref<QX::Region>(s, QX::Mapping::Mode::Auto));
    program->sounds.push_back(sound);
    program->groups.push_back(group);
    for (const KRLib::Ref<QX::Wave>& wave : waves) wave->mapped_to(*program);
    bank.add(program);

    // A current performance that is not active is replaced too, not extended.
    if (!bank.current || !bank.current->active()) {
        auto performance = KRLib::make_ref<QX::Performance>();
        performance->name = name;
        // A program given alone plays on the first channel, as a state of
        // programs alone does; the waves come after it.
        if (played) performance->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(0), played, 0));
        bank.add(performance);
        bank.current = performance;
    }
    const auto& slots = bank.current->slots;
    // After the last slot's own channel; an Omni slot has none.
    auto last = std::find_if(slots.rbegin(), slots.rend(),
                             [](const QX::ProgramSlotRef& s) { return s->channel != ZEZuvu::Midi::Omni; });
    // Channels count from 0 and wrap: after a last slot on 15 the new one gets 0, and with no slot
    // on a channel of its own it also gets 0.
    const int channel = last == slots.rend() ? 0 : (int((*last)->channel) + 1) % 16;
    auto slot = KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(channel), program, 0);
    bank.current->slots.push_back(slot);
    return slot;
}

} // namespace QXBank
