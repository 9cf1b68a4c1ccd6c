#pragma once
// Undo snapshots of a slot's sound side: the trigger conditions of groups,
// the parameter blocks of sounds, the modulation matrix of a sound (whole
// or one entry) and the arpeggiator of a slot. Restoring a modulation
// curve moves the sounding voices that apply the curve the entry gave up
// over to the one it holds now. Main thread only.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "editor/itempairs.h"
#include "sampler/model.h"

namespace QX::Ui {

// A group's key-switch holder. Key switches have no equality: a pair stays
// unless both holders are empty.
struct KeySwitchKind : NoCheck {
    using Handle = KRLib::copy_ptr<KeySwitch>*;
    using Item = KRLib::copy_ptr<KeySwitch>;
    static Item& live(const Handle& holder) { return *holder; }
    static Item copy(const Item& live) { return live; }
    static void exchange(Item& live, Item& saved) { live.swap(saved); }
    static bool same(const Item& saved, const Item& live) { return saved.get() == live.get(); }
    static void touch(Item&) {}
};

// The parameter block of a sound: everything but its modulation matrix,
// its further curve and its identity.
struct SoundKind : NoCheck {
    using Handle = KRLib::Ref<SoundParams>;
    using Item = SoundParamsBase;
    static Item& live(const Handle& sound) { return *sound; }
    static Item copy(const Item& live) { return live; }
    static void exchange(Item& live, Item& saved) { copy_exchange(live, saved); }
    static bool same(const Item& saved, const Item& live) { return saved == live; }
    static void touch(Item& live) { live.touch(); }
};

std::vector<KRLib::copy_ptr<KeySwitch>*> key_switches_of(const std::vector<GroupRef>& groups);

// The entries of a modulation snapshot, each a live row with its saved
// copy. Exchanges move the curve objects rather than copy them, so a curve
// that voices apply stays alive in the snapshot until they are moved off it.
class ModEntryPairs {
public:
    using Entry = Modulation::Entry;

    ModEntryPairs() = default;
    // All 16 rows of a matrix, in row order.
    explicit ModEntryPairs(std::array<Entry, 16>& matrix);
    // One row.
    explicit ModEntryPairs(Entry& entry);

    void swap(Plugin& plugin);
    // After the edit and after every undo and redo: voices that apply a
    // curve the entry gave up apply the one it holds now.
    void repoint(Plugin& plugin) const;
    // True when no entry changed; kept pairs share equal curves again.
    bool prune();

    std::size_t size() const noexcept { return pairs_.size(); }

private:
    std::vector<std::pair<Entry*, Entry>> pairs_;
};

// The arpeggiator settings of a slot: the selected pattern number, the on
// switch and the pattern at the selected number.
class ArpSnapshot {
public:
    explicit ArpSnapshot(ProgramSlot::Arps& block);
    void swap(Plugin& plugin);
    // True when nothing changed.
    bool same() const;

private:
    ProgramSlot::Arps* block_;
    ZEZuvu::FX::Arpeggiator::Params pattern_;
    std::uint8_t selected_;
    bool on_;
};

} // namespace QX::Ui
