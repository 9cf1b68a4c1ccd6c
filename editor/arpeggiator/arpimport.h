#pragma once
// Arpeggiator patterns from standard MIDI files: a file dropped on the
// arpeggiator panel becomes the slot's current pattern, track by track
// (the last track with notes wins, each track one undo step). A track's
// rhythm gives the rate (its smallest distance between note starts), its
// length the size, its notes the steps that are on, with octave and
// semitone relative to the track's first note. Main thread only.
#include "editor/core/sloteditor.h"
#include "plugin/dsp/arpeggiator.h"
#include "plugin/midifile.h"
#include "ui/transferhandler.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace QX::Ui {

// The pattern a track plays; none for a track without a note that starts
// after tick 0. A rhythm no straight 1/n length matches fails with
// "Invalid beat modifiers".
std::optional<ZEZuvu::FX::Arpeggiator::Params> arp_pattern(ZEZuvu::MidiFile::Track const& track,
                                                           std::uint32_t division);

// The slot's current pattern.
ZEZuvu::FX::Arpeggiator::Params& current_pattern(ProgramSlot& slot);

// Writes the pattern into the slot's current one as one edit.
void set_current_pattern(SlotEditor& slot, ZEZuvu::FX::Arpeggiator::Params const& pattern);

class ArpTransferHandler final : public KRUi::TransferHandler {
public:
    explicit ArpTransferHandler(SlotEditor& slot) : slot_(slot) {}

    // A path of ".+\.(?:mid|MID)" as a whole.
    static bool midi_path(std::string_view path);

    // Copy for exactly one URL of a MIDI file, else none.
    KRUi::Transfer supports(KRUi::TransferSupport& d) const override;
    // A file that does not read, or a rhythm without a length, ends the
    // drop with its error, reported to the user; the tracks read before
    // it stay.
    KRUi::Transfer import(KRUi::TransferSupport& d) const override;

private:
    SlotEditor& slot_;
};

} // namespace QX::Ui
