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

#include "editor/core/undoactions.h"
#include "sampler/model.h"

namespace QX {

// Key-switch holders are equal when they hold the same object; key
// switches have no equality of their own.
inline bool operator==(const KRLib::copy_ptr<KeySwitch>& a, const KRLib::copy_ptr<KeySwitch>& b) noexcept {
    return a.get() == b.get();
}

} // namespace QX

namespace QX::Ui {

using KeySwitchHolder = KRLib::copy_ptr<KeySwitch>;

// The key-switch holders of groups. Key switches have no equality: a pair
// stays unless both holders are empty, and an exchange moves the objects
// rather than copying them.
class KeySwitchSnapshot : public CopyItems<KeySwitchHolder, KeySwitchHolder*> {
public:
    KeySwitchSnapshot(Editor& editor, const std::vector<GroupRef>& groups);
};

// The parameter blocks of sounds: everything but their modulation matrix,
// their further curve and their identity.
class SoundSnapshot : public CopyItems<SoundParamsBase, SoundParamsRef> {
public:
    // For `Sound`, or `KeySwitch` when trigger edits record the sounds too.
    SoundSnapshot(Editor& editor, Editor::State state, const std::vector<SoundParamsRef>& sounds);
};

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
// switch and the patterns. All eight are kept: an edit that chooses another
// pattern and changes it must give both back on undo.
class ArpSnapshot {
public:
    explicit ArpSnapshot(ProgramSlot::Arps& block);
    void swap(Plugin& plugin);
    // True when nothing changed.
    bool same() const;

private:
    ProgramSlot::Arps* block_;
    std::array<ZEZuvu::FX::Arpeggiator::Params, ProgramSlot::Arps::Patterns> patterns_;
    std::uint8_t selected_;
    bool on_;
};

// The modulation matrix of a sound, whole (`ModMatrix`) or one entry of it
// (`ModEntry`).
class CopyModEntry : public ModCountParentAction<SoundParams> {
public:
    CopyModEntry(Editor& editor, Editor::State state, SoundParams& sound, std::array<Modulation::Entry, 16>& matrix);
    CopyModEntry(Editor& editor, Editor::State state, SoundParams& sound, Modulation::Entry& entry);

    std::string name() const override { return "Modulation parameters"; }
    void notify(Editor& editor) const override;
    bool prune() override;
    void swap() override;

    const ModEntryPairs& entries() const noexcept { return entries_; }

private:
    Plugin& plugin_;
    Editor::State state_;
    ModEntryPairs entries_;
};

// The arpeggiator of a program slot.
class CopyArp : public ModCountParentAction<ProgramSlot> {
public:
    CopyArp(Editor& editor, ProgramSlot& slot);

    std::string name() const override { return "Arpeggiator settings"; }
    void notify(Editor& editor) const override;
    bool prune() override;
    void swap() override;

private:
    Plugin& plugin_;
    ArpSnapshot saved_;
};

} // namespace QX::Ui
