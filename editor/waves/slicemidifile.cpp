/*
 * Writes the slices of a wave as a Standard MIDI file with a single track. The constructor does
 * all the work in one pass: it writes the header, collects a note-on and note-off per slice from
 * the group's regions, sorts them by frame and converts frames to ticks at the wave's tempo. The
 * track length is known only at the end, so it is first written as zero and then patched by
 * seeking back. The selection takes over finished files and offers their paths.
 */
#include "editor/waves/slicemidifile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "editor/core/dragfolder.h"
#include "editor/waves/slicer.h"
#include "foundation/stream.h"
#include "plugin/wave/analysis.h"
#include "sampler/settings.h"

namespace QX::Ui {

namespace {

// The frame is absolute within the wave; it becomes a delta only when written. Velocity is absent
// because all events share one.
struct NoteEvent {
    std::uint32_t frame;
    std::uint8_t status;
    std::uint8_t key;
};

// Seven bits per byte, highest group first, with the top bit set on all but the last byte. The
// loop collects the groups lowest first and writes them backwards: 960 gives 0x40, 0x07 and is
// written as 0x87 0x40. Zero still writes one byte.
void writeVarLen(KRLib::IO::EWriter<KRLib::IO::BE>& out, std::uint32_t value) {
    // Four groups of seven bits hold no more than this.
    value = std::min<std::uint32_t>(value, 0x0FFFFFFF);
    std::uint8_t bytes[4];
    int n = 0;
    do {
        bytes[n++] = std::uint8_t(value & 0x7F);
        value >>= 7;
    } while (value && n < 4);
    while (n-- > 0) out.write(std::uint8_t(bytes[n] | (n ? 0x80 : 0)));
}

// "Keys_C4 slices.mid" for a wave "Keys_C4.wav": the name a person who
// finds the file in another program reads.
std::string file_name(std::string const& waveName) {
    // A name such as ".wav" has no extension for std::filesystem and is kept whole.
    std::filesystem::path const name(waveName);
    return (name.has_extension() && name.has_stem() ? name.stem().string() : waveName) + " slices";
}

} // namespace

SliceMidiFile::SliceMidiFile(Editor& editor, const KRLib::Ref<Wave>& wave, const GroupRef& group,
                             ZEZuvu::Midi::Channel channel)
    : file_(editor.dragFolder().create(file_name(wave->name), ".mid")) {
    const KRLib::FS::Filename name(file_.name());
    KRLib::IO::FileOutStream stream(name);
    KRLib::IO::EWriter<KRLib::IO::BE> out(stream);
    out.write(KRLib::make_fourcc("MThd")).write(std::uint32_t(6));
    // Format 1, one track, then the ticks per quarter note.
    out.write(std::uint16_t(1)).write(std::uint16_t(1)).write(std::uint16_t(Division));
    out.write(KRLib::make_fourcc("MTrk")).write(std::uint32_t(0));

    GroupRef g = group;
    if (!g) {
        // This group is only a holder for the layout and is not added to the bank.
        g = KRLib::make_ref<Group>(std::string());
        g->regions = Slicer::layout(wave, wave->info().loops, std::nullopt, editor.settings().fixedKeyRange.value());
    }
    const ZEZuvu::Wave::DataInfo& info = wave->info();
    double tempo = info.tempo;
    // A stored tempo of 0 counts as unknown and is measured over the whole wave, not just between
    // the markers. If that finds nothing, 120 is used below.
    if (tempo == 0) {
        const ZEZuvu::Wave::Analysis analysis(*wave, info, ZEZuvu::Wave::Range(0, info.frames));
        const std::vector<float> found = analysis.detect_tempo(ZEZuvu::Wave::Analysis::OnsetParams());
        if (!found.empty()) tempo = found.front();
    }
    // The status byte has four bits for the channel, so anything above 15 falls back to channel 0.
    const std::uint8_t c = channel < 16 ? channel : 0;

    std::vector<NoteEvent> events;
    int lo = 127, hi = 0;
    for (const RegionRef& r : g->regions) {
        if (r->type() != Mapping::WaveType || r->wave().get() != wave.get()) continue;
        const ZEZuvu::Wave::Loop& l = info.loop(r->loop());
        // A slice of no frames plays nothing; its note-off would sort
        // before its note-on and leave the key held.
        if (!l.slice() || l.end <= l.start) continue;
        const std::uint8_t key = std::uint8_t(r->bounds.lowKey);
        events.push_back({l.start, std::uint8_t(0x90 | c), key});
        events.push_back({l.end, std::uint8_t(0x80 | c), key});
        lo = std::min<int>(lo, r->bounds.highVel);
        hi = std::max<int>(hi, r->bounds.highVel);
    }
    // A note that ends where the next begins is let go first.
    std::stable_sort(events.begin(), events.end(), [](const NoteEvent& a, const NoteEvent& b) {
        if (a.frame != b.frame) return a.frame < b.frame;
        // Note-off (0x80) sorts below note-on (0x90) at the same frame.
        return (a.status & 0xF0) < (b.status & 0xF0);
    });
    if (!events.empty()) {
        // A velocity of 0 would turn every note-on into a note-off.
        const std::uint8_t velocity = std::uint8_t(std::clamp(2 * (lo + hi) / 3, 1, 127));
        const double bpm = tempo > 0 ? tempo : 120.0;
        // At 120 bpm and 44100 Hz, frame 22050 is half a second and lands on tick 960.
        const double ticksPerFrame = Division * bpm / (double(info.rate) * 60.0);
        // Each tick comes from the absolute position, so rounding never
        // accumulates along the track.
        std::uint64_t previous = 0;
        for (const NoteEvent& ev : events) {
            // The small addition keeps a product that falls just short of a whole tick, such as
            // 959.9999999999, from being floored to 959.
            const std::uint64_t tick = std::uint64_t(std::floor(double(ev.frame) * ticksPerFrame + 1e-9));
            writeVarLen(out, std::uint32_t(tick - previous));
            previous = tick;
            out.write(ev.status).write(ev.key).write(velocity);
        }
    }
    // Delta 0 and the end-of-track event, which a track needs even when it has no notes.
    out.write(std::uint8_t(0)).write(std::uint8_t(0xFF)).write(std::uint8_t(0x2F)).write(std::uint8_t(0));
    const std::int64_t length = out.position();
    stream.seek(18, KRLib::IO::Seek::Set);
    // The length sits at byte 18, after the 14-byte header chunk and the track's tag, and excludes
    // the 22 bytes up to its own end. A track without notes ends at 26 and gets length 4.
    out.write(std::uint32_t(length - 22));
    stream.flush();
}

std::vector<std::string> SliceMidiSelection::paths(const std::vector<SliceMidiFile>& files) {
    std::vector<std::string> result;
    for (const SliceMidiFile& f : files) result.push_back(f.path());
    return result;
}

// The base class is initialised before the member, so the paths are read before the files are
// moved away.
SliceMidiSelection::SliceMidiSelection(std::vector<SliceMidiFile> files)
    : SimpleSelection(KRUi::DataFlavour::file_list(), paths(files)), files_(std::move(files)) {}

} // namespace QX::Ui
