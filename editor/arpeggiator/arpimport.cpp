/*
 * Turns the tracks of a dropped MIDI file into arpeggiator patterns and stores them in the slot.
 * The drop enters at import, which checks it again with supports, reads the file and hands the
 * tracks in turn to arp_pattern. There spacing finds the length of one step in ticks, and a single
 * pass lays the notes on that grid, holding at most one note at a time. A finished pattern reaches
 * the slot through set_current_pattern, which writes it under processLock.
 */
#include "editor/arpeggiator/arpimport.h"

#include "editor/core/editing.h"
#include "editor/transfer/globaltransferhandler.h"
#include "foundation/stream.h"
#include "foundation/url.h"
#include "sampler/plugin.h"
#include "sampler/quillo.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <mutex>

namespace QX::Ui {

namespace arpimport_detail {

using Params = ZEZuvu::FX::Arpeggiator::Params;
using ZEZuvu::MidiEvent;

constexpr int MaxSteps = int(Params::columns);
constexpr int MaxInterval = 24;

bool note_on(MidiEvent const& e) { return e.msg() == 0x90 && e.data2 > 0; }
// By MIDI convention a note-on with velocity 0 is a release.
bool note_off(MidiEvent const& e) { return e.msg() == 0x80 || (e.msg() == 0x90 && e.data2 == 0); }

// The smallest distance between successive distinct note starts, the
// first counted from tick 0; 0 when no note starts after tick 0.
std::int64_t spacing(ZEZuvu::MidiFile::Track const& track) {
    // Starts at 0, 240, 240 and 360 give the distances 240 and 120, so the result is 120: a note
    // at tick 0 and the second note of a chord equal previous and are skipped.
    std::int64_t previous = 0, smallest = 0;
    for (MidiEvent const& e : track.events) {
        if (!note_on(e) || e.time == previous) continue;
        std::int64_t const d = std::int64_t(e.time) - previous;
        if (d > 0 && (smallest == 0 || d < smallest)) smallest = d;
        previous = e.time;
    }
    return smallest;
}

} // namespace arpimport_detail

using namespace arpimport_detail;

std::optional<Params> arp_pattern(ZEZuvu::MidiFile::Track const& track, std::uint32_t division) {
    std::int64_t const d = spacing(track);
    if (d <= 0) return std::nullopt;
    // With 480 ticks to a quarter note and starts 240 apart, whole is 1920 and e is 8, a rate of
    // 1/8.
    double const whole = double(division) * 4;
    // Steps per whole note.
    long long const e = std::llround(whole / double(d));
    // A new slot's pattern (loop 0, no shuffle, "Up", full length, one
    // octave, full strum) at the rhythm's rate, every step off.
    Params p;
    p.rate = ZEZuvu::Beat(1, unsigned(std::clamp<long long>(e, 0, 0xFFFF)), ZEZuvu::BeatTraits::Straight);
    for (auto& s : p.steps) s = ZEZuvu::FX::Arpeggiator::Step{false, 0, 0, 4, 100};

    // Every step the track reaches into counts, the last begun one too.
    std::int64_t const end = std::max<std::int64_t>(track.length, 0);
    std::int64_t const steps = end / d + (end % d != 0 ? 1 : 0);
    int size = int(std::clamp<std::int64_t>(steps, 1, MaxSteps));
    // Fills the pattern up to a whole note, or to MaxSteps: at e = 8, five steps become eight.
    if (steps < MaxSteps)
        while (size % e != 0 && size < MaxSteps) ++size;
    p.size = static_cast<unsigned char>(size);

    // Monophonic: every counted event ends what was held.
    std::bitset<128> held;
    int reference = -1, open = -1;
    for (MidiEvent const& ev : track.events) {
        double const m = double(ev.time) * double(e) / whole;
        long long const u = std::llround(m);
        // Relies on events in time order. A note still held here gets no length written.
        if (u >= size) break;
        int const key = ev.data1 & 0x7F;
        bool const on = note_on(ev);
        if (!on && !(note_off(ev) && held.test(std::size_t(key)))) continue;
        if (held.any() && open >= 0) {
            // Lengths count quarters of a step: a note on step 2 that ends at m = 3.6 gets
            // trunc(6.4) = 6.
            double const quarters = std::trunc((m - double(open)) * 4);
            p.steps[std::size_t(open)].length = std::uint8_t(std::clamp(quarters, 1.0, 128.0));
        }
        held.reset();
        open = -1;
        if (!on) continue;
        held.set(std::size_t(key));
        if (reference < 0) reference = key;
        int const interval = std::clamp(key - reference, -MaxInterval, MaxInterval);
        auto& step = p.steps[std::size_t(std::max<long long>(u, 0))];
        step.on = true;
        // Both operations truncate toward zero, so 14 semitones down is octave -1, semi -2.
        step.octave = std::int8_t(interval / 12);
        step.semi = std::int8_t(interval % 12);
        step.velocity = std::int8_t(ev.data2 & 0x7F);
        open = int(std::max<long long>(u, 0));
    }
    return p;
}

Params& current_pattern(ProgramSlot& slot) {
    auto& arps = slot.arps;
    return arps.patterns[std::min<std::size_t>(arps.pattern, arps.patterns.size() - 1)];
}

void set_current_pattern(SlotEditor& slot, Params const& pattern) {
    Editing edit(slot, Editor::State::Arpeggiator);
    // Declared after edit, so the lock is released before the edit ends.
    std::lock_guard lock(slot.plugin().processLock);
    current_pattern(*slot.slot()) = pattern;
}

bool ArpTransferHandler::midi_path(std::string_view path) {
    // Five characters leave at least one before the extension.
    if (path.find_first_of("\n\r") != std::string_view::npos || path.size() < 5) return false;
    std::string_view const end = path.substr(path.size() - 4);
    return end == ".mid" || end == ".MID";
}

KRUi::Transfer ArpTransferHandler::supports(KRUi::TransferSupport& d) const {
    if (!d.transferable) return KRUi::Transfer::None;
    auto const urls = transfer_urls(*d.transferable);
    if (!urls || urls->size() != 1 || !midi_path(urls->front().path())) return KRUi::Transfer::None;
    return KRUi::Transfer::Copy;
}

KRUi::Transfer ArpTransferHandler::import(KRUi::TransferSupport& d) const {
    // The dereferences below rely on this check for a transferable with exactly one URL.
    if (supports(d) == KRUi::Transfer::None) return KRUi::Transfer::None;
    try {
        auto const urls = transfer_urls(*d.transferable);
        std::unique_ptr<KRLib::IO::InStream> in = urls->front().input();
        // Parsed in full before the first pattern is written, so a file that fails here changes
        // nothing.
        ZEZuvu::MidiFile const file(*in);
        for (auto const& track : file.tracks)
            if (auto pattern = arp_pattern(track, file.division)) set_current_pattern(slot_, *pattern);
        return KRUi::Transfer::Copy;
    } catch (...) {
        // The drop ends here; the user hears why.
        try {
            slot_.qx().onException();
        } catch (...) {
        }
        return KRUi::Transfer::None;
    }
}

} // namespace QX::Ui
