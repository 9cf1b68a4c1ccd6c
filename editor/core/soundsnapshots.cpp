/*
 * Saves parts of a sound or program slot before an edit and trades them with the live data on undo
 * and redo. Constructors copy the live state, and pruning drops a snapshot when nothing in it
 * changed. Each later swap trades saved for live, so one call serves both directions. Modulation
 * entries need one more step: their notify moves voices off a curve the entry gave up, which works
 * only after the swap, while the saved entry still holds that curve.
 */
#include "editor/core/soundsnapshots.h"

#include <mutex>

namespace QX::Ui {

namespace {

// The pointers lead into the groups themselves and own nothing, so the groups must outlive any
// snapshot built on them.
std::vector<KeySwitchHolder*> holders_of(const std::vector<GroupRef>& groups) {
    std::vector<KeySwitchHolder*> holders;
    holders.reserve(groups.size());
    for (const GroupRef& g : groups) holders.push_back(&g->keySwitch);
    return holders;
}

using Entry = Modulation::Entry;
using CurveRef = Entry::CurveRef;

// Field by field, so that curve references change owners instead of being
// copied: a user curve keeps its object, which voices may point at.
void exchange(Entry& a, Entry& b) noexcept {
    std::swap(a.source, b.source);
    std::swap(a.via, b.via);
    CurveRef curve(std::move(a.src_curve));
    a.src_curve = std::move(b.src_curve);
    b.src_curve = std::move(curve);
    CurveRef via(std::move(a.via_curve));
    a.via_curve = std::move(b.via_curve);
    b.via_curve = std::move(via);
    std::swap(a.destination, b.destination);
    std::swap(a.amount, b.amount);
    std::swap(a.amount_via, b.amount_via);
    std::swap(a.frozen, b.frozen);
    std::swap(a.enabled, b.enabled);
}

bool sameCurve(const CurveRef& a, const CurveRef& b) { return ZEZuvu::Modulation::Curve::same_curve(a, b); }

} // namespace

ModEntryPairs::ModEntryPairs(std::array<Entry, 16>& matrix) {
    pairs_.reserve(matrix.size());
    for (Entry& e : matrix) pairs_.emplace_back(&e, e);
}

ModEntryPairs::ModEntryPairs(Entry& entry) { pairs_.emplace_back(&entry, entry); }

// One lock covers all pairs, so rendering under it meets the matrix wholly before or wholly after
// the exchange.
void ModEntryPairs::swap(Plugin& plugin) {
    std::lock_guard lock(plugin.processLock);
    for (auto& [live, saved] : pairs_) exchange(*live, saved);
}

void ModEntryPairs::repoint(Plugin& plugin) const {
    using Curve = VoiceMod::Curve;
    for (auto member : {&Entry::src_curve, &Entry::via_curve}) {
        for (const auto& [live, saved] : pairs_) {
            const CurveRef& now = (*live).*member;
            const CurveRef& gone = saved.*member;
            if (sameCurve(now, gone)) continue;
            // Rows without a curve of their entry share the linear one.
            if (!gone) continue;
            // Voices are matched by the curve's address, so this relies on the saved entry still
            // holding the object they point at. An entry that now has no curve sends them to the
            // linear one.
            const Curve* from = gone.get();
            const Curve* to = now ? now.get() : Curve::linear();
            std::lock_guard lock(plugin.processLock);
            for (Voice& voice : plugin.voices) {
                // The rows are the voice's own; a voice is never const.
                auto& rows = const_cast<std::array<Voice::ModData, Voice::Rows>&>(voice.rows());
                for (Voice::ModData& row : rows) {
                    if (row.sourceCurve == from) row.sourceCurve = to;
                    if (row.viaCurve == from) row.viaCurve = to;
                }
            }
        }
    }
}

bool ModEntryPairs::prune() {
    // Editing one row of a 16-row matrix leaves a single pair here, so later swaps touch that row
    // alone.
    std::erase_if(pairs_, [](auto& p) { return *p.first == p.second; });
    if (pairs_.empty()) return true;
    for (auto& [live, saved] : pairs_) {
        if (sameCurve(live->src_curve, saved.src_curve)) saved.src_curve = live->src_curve;
        if (sameCurve(live->via_curve, saved.via_curve)) saved.via_curve = live->via_curve;
    }
    return false;
}

ArpSnapshot::ArpSnapshot(ProgramSlot::Arps& block)
    : block_(&block), patterns_(block.patterns), selected_(block.pattern), on_(block.on) {}

void ArpSnapshot::swap(Plugin& plugin) {
    std::lock_guard lock(plugin.processLock);
    // If pattern 2 was selected and the edit chose 5 and changed it, undo brings back both the
    // number 2 and the old settings of 5, while the snapshot keeps 5 and its new settings for
    // redo.
    std::swap(block_->pattern, selected_);
    std::swap(block_->on, on_);
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
        ZEZuvu::FX::Arpeggiator::Params temporary(block_->patterns[i]);
        block_->patterns[i] = patterns_[i];
        patterns_[i] = temporary;
    }
}

bool ArpSnapshot::same() const {
    return patterns_ == block_->patterns && selected_ == block_->pattern && on_ == block_->on;
}

KeySwitchSnapshot::KeySwitchSnapshot(Editor& editor, const std::vector<GroupRef>& groups)
    : CopyItems(editor, Editor::State::KeySwitch, holders_of(groups)) {}

// The base class reaches each sound through its SoundParamsBase part, so copies, comparisons and
// exchanges leave the rest of the sound alone.
SoundSnapshot::SoundSnapshot(Editor& editor, Editor::State state, const std::vector<SoundParamsRef>& sounds)
    : CopyItems(editor, state, sounds) {}

CopyModEntry::CopyModEntry(Editor& editor, Editor::State state, SoundParams& sound,
                           std::array<Modulation::Entry, 16>& matrix)
    : ModCountParentAction(sound), plugin_(editor.plugin()), state_(state), entries_(matrix) {}

CopyModEntry::CopyModEntry(Editor& editor, Editor::State state, SoundParams& sound, Modulation::Entry& entry)
    : ModCountParentAction(sound), plugin_(editor.plugin()), state_(state), entries_(entry) {}

void CopyModEntry::notify(Editor& editor) const {
    editor.notify(state_, Editor::EditChange);
    entries_.repoint(plugin_);
}

bool CopyModEntry::prune() {
    if (entries_.prune()) return true;
    parent_.touch();
    return false;
}

// The sound's count travels with its entries. With 7 at the snapshot and, say, 8 after prune
// touches it, undo restores 7 and holds 8 for redo.
void CopyModEntry::swap() {
    swapCounter();
    entries_.swap(plugin_);
}

// The action keeps a reference to the slot and a pointer to its arpeggiator block, so the slot
// must outlive it.
CopyArp::CopyArp(Editor& editor, ProgramSlot& slot)
    : ModCountParentAction(slot), plugin_(editor.plugin()), saved_(slot.arps) {}

void CopyArp::notify(Editor& editor) const { editor.notify(Editor::State::Arpeggiator, Editor::EditChange); }

bool CopyArp::prune() {
    if (saved_.same()) return true;
    parent_.touch();
    return false;
}

void CopyArp::swap() {
    swapCounter();
    saved_.swap(plugin_);
}

} // namespace QX::Ui
