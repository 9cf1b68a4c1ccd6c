/*
 * Builds a Program from the bytes of an Akai program file. The bytes are split into chunks, which
 * are handled strictly in file order: the program's own chunks fill a template group and sound in
 * Import, each keygroup copies these and refines them with its sub-chunks, and each named zone
 * copies the keygroup's state into a group and sound of its own that join the program. A chunk
 * therefore affects only what follows it. A chunk that is cut short ends the import with an
 * exception, while a sample that can't be found only leaves its zone without a wave.
 */
#include "sampler/formats/akai.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/filename.h"
#include "foundation/log.h"
#include "foundation/wholefile.h"
#include "plugin/sounditem.h"
#include "sampler/formats/sfzpath.h"
#include "sampler/model.h"

namespace QX {

namespace akai_detail {

namespace Biquad = ZEZuvu::Filters::Biquad;
namespace Mod = QX::Modulation;
namespace Lfo = ZEZuvu::Modulation::LFO;
using Src = Mod::Source;
using Dst = Mod::Dest;

KRLib::Logger& akpLog() {
    static KRLib::Logger logger("AKP");
    return logger;
}

constexpr std::size_t MaxFileSize = std::size_t(16) << 20;

// Bytes each chunk's handler reads from the start of its data.
constexpr std::size_t LfoBytes = 12, ModsBytes = 38, OutBytes = 8, TuneBytes = 22;
constexpr std::size_t KlocBytes = 16, EnvBytes = 18, FiltBytes = 10, ZoneBytes = 46;

constexpr std::size_t SlotCount = 17;
constexpr int MaxChokeGroup = 8;
// A program's loudness (0..100) and a zone's level (-100..100) are read as
// percentages of full level.
constexpr double LoudnessFull = 100.0, ZoneLevelFull = 100.0;

// The source a modulation slot's code names.
constexpr std::array<Src, 15> src2src{
    Src::None, Src::ModWheel, Src::Pitchbend, Src::Aftertouch, Mod::ext_ctrl(1), Src::Vel, Src::Key, Src::LFO1,
    Src::LFO2, Src::AEG, Src::ENV1, Src::ENV2, Src::ModWheel, Src::Pitchbend, Mod::ext_ctrl(1),
};
// The destination of each modulation slot.
constexpr std::array<Dst, 18> dst2dst{
    Dst::AEGAmp, Dst::AEGAmp, Dst::Pan, Dst::Pan, Dst::LFO1Rate, Dst::None, Dst::LFO1Amp, Dst::LFO2Rate, Dst::None,
    Dst::LFO2Amp, Dst::Pitch, Dst::Pitch, Dst::Volume, Dst::Filter1Freq, Dst::Filter1Freq, Dst::Filter1Freq,
    Dst::None, Dst::None,
};
struct LfoShape {
    Lfo::Type type;
    float amplitude;
    float phase;
};
// Indexed by the LFO's wave code. The amplitude multiplies the depth, so a negative one turns the
// wave upside down: code 4 with a depth byte of 50 gives an amp of -0.5. The phase becomes the
// start position.
constexpr std::array<LfoShape, 9> qx2lfo{{
    {Lfo::Sinus, 1.0f, 0.0f},
    {Lfo::Triangle, 1.0f, 0.0f},
    {Lfo::Square, 1.0f, 0.0f},
    {Lfo::Square, 1.0f, 0.5f},
    {Lfo::Square, -1.0f, 0.5f},
    {Lfo::Sawtooth, 1.0f, 0.0f},
    {Lfo::Sawtooth, 1.0f, 0.5f},
    {Lfo::Sawtooth, -1.0f, 0.5f},
    {Lfo::Sinus, 1.0f, 0.0f},
}};

// Codes past the table count as no source, and slots without a source make no entry.
Src source(std::uint8_t code) { return code < src2src.size() ? src2src[code] : Src::None; }

// One chunk's data; reads beyond it fail as a short file does.
struct Span {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;

    // The readers below don't check their position, so each handler calls this with the number of
    // bytes it relies on before its first read.
    void need(std::size_t n) const {
        if (size < n) throw std::runtime_error("eof");
    }
    std::uint8_t u8(std::size_t at) const { return data[at]; }
    std::int8_t s8(std::size_t at) const { return std::int8_t(data[at]); }
    std::uint16_t u16(std::size_t at) const { return std::uint16_t(data[at] | (data[at + 1] << 8)); }
};

struct Chunk {
    char id[4];
    Span body;
    bool is(const char* name) const {
        // Three-letter ids end in a blank in the files; a NUL is taken too.
        const bool three = name[3] == '\0';
        return std::memcmp(id, name, 3) == 0 && (three ? (id[3] == '\0' || id[3] == ' ') : id[3] == name[3]);
    }
};

// The chunks of a span, in order, each within the span.
std::vector<Chunk> chunks(Span s) {
    // The chunks point into the data of s and own nothing, so the file's bytes must outlive them.
    std::vector<Chunk> out;
    std::size_t at = 0;
    while (at < s.size) {
        if (s.size - at < 8) throw std::runtime_error("eof");
        Chunk c;
        std::memcpy(c.id, s.data + at, 4);
        const std::uint32_t size = std::uint32_t(s.data[at + 4]) | (std::uint32_t(s.data[at + 5]) << 8) |
                                   (std::uint32_t(s.data[at + 6]) << 16) | (std::uint32_t(s.data[at + 7]) << 24);
        at += 8;
        // Compared with what is left rather than by adding to at, so that a huge size can't wrap
        // around and pass.
        if (size > s.size - at) throw std::runtime_error("eof");
        c.body = Span{s.data + at, size};
        at += size;
        // The pad byte of an odd size may be missing at the very end.
        if ((size & 1) && at < s.size) ++at;
        out.push_back(c);
    }
    return out;
}

// Envelope times: 0 gives 0.01 ms, 100 gives 5000 ms.
float akTime(std::uint8_t v) {
    // A byte of 50 gives 10^0.85, about 7 ms. Bytes above 100 follow the same curve until the
    // clamp at 100000 holds them, from 123 on.
    constexpr double logmax = 3.69897, logmin = -2;
    return float(std::clamp(std::pow(10.0, (logmax - logmin) * (v / 100.0) + logmin), 0.0, 100000.0));
}

// Maps -100..100 onto 0..1 with 0 in the middle: 50 gives 0.75, and bytes beyond 100 either way
// stay at the ends.
double unit(std::int8_t b) { return std::clamp(b / 200.0 + 0.5, 0.0, 1.0); }
double scale(double lo, double hi, double x) { return lo + (hi - lo) * x; }

// The Hz offset of a cutoff modulation at x in 0..1.
float hzScale(double x) {
    // A byte of 50 arrives as 0.75 and gives 29985 - 19980 = 10005 Hz. The middle gives 10 Hz, not
    // 0, so callers skip a zero byte instead of converting it.
    x = std::clamp(x, 0.0, 1.0);
    if (x >= 1.0) return 20000.0f;
    return float(std::trunc(39980 * x) - 19980);
}

// The amount of an entry made from a signed amount byte, by destination.
float amount(Dst d, std::int8_t b) {
    // The byte is a percentage of the destination's own span. 50 gives 0.5 for Volume, 4 for the
    // envelope times, 250 for the LFO rates and 2400 for Pitch; destinations without a case use
    // -2..2, where it gives 1.
    const double x = unit(b);
    switch (d) {
    case Dst::AEGAttack:
    case Dst::AEGTime:
    case Dst::ENV1Time:
    case Dst::ENV2Time: return float(scale(-8, 8, x));
    case Dst::AEGAmp:
    case Dst::Filter1Res:
    case Dst::Filter2Res:
    case Dst::Volume:
    case Dst::LoopDirection:
    case Dst::SendLevel1:
    case Dst::SendLevel2:
    case Dst::SendLevel3: return float(scale(-1, 1, x));
    case Dst::LFO1Rate:
    case Dst::LFO2Rate:
    case Dst::SEQ1Rate:
    case Dst::SEQ2Rate:
    case Dst::SEQ3Rate: return float(scale(-500, 500, x));
    case Dst::Filter1Freq:
    case Dst::Filter2Freq: return hzScale(x);
    case Dst::Pitch:
    case Dst::PitchRaw: return float(std::clamp(std::trunc(9600 * x) - 4800, -4800.0, 4800.0));
    case Dst::LoopStart:
    case Dst::LoopEnd:
    case Dst::Start:
    case Dst::Delay:
    case Dst::Glide: return float(scale(-100000, 100000, x));
    case Dst::InsertPar1:
    case Dst::InsertPar2: return float(std::trunc(65535 * x) - 32768);
    default: return float(scale(-2, 2, x));
    }
}

// Takes the first free entry; a full matrix drops the entry.
void addEntry(SoundParams& s, Src src, Dst dst, float value) {
    // A source of None marks a free entry. Entries are taken in the order the chunks arrive, so in
    // a full matrix it is the later ones that are lost.
    for (Mod::Entry& e : s.entries) {
        if (e.source != Src::None) continue;
        e.source = src;
        e.destination = dst;
        e.amount = value;
        return;
    }
}

std::int8_t addTune(int a, int b) { return std::int8_t(std::clamp(a + b, -127, 127)); }

// Carries the state of one import from chunk to chunk. group and sound are the templates for the
// keygroups. out, lfo and mods keep raw bytes because the amount of a modulation slot stands in
// another chunk than its source; assignments turns true once the sources have been read.
struct Import {
    Import(SFZSources& s, std::vector<std::string> r, ProgramRef p)
        : sources(s), roots(std::move(r)), program(std::move(p)) {}

    SFZSources& sources;
    std::vector<std::string> roots;
    ProgramRef program;
    GroupRef group = KRLib::make_ref<Group>(std::string());
    SoundParamsRef sound = KRLib::make_ref<SoundParams>(std::string());
    std::array<std::uint8_t, OutBytes> out{};
    std::array<std::array<std::uint8_t, LfoBytes>, 2> lfo{};
    std::array<std::uint8_t, ModsBytes> mods{};
    bool assignments = false;
    int lfoCount = 0;

    // The source codes sit on every second byte from 5 on. Slot 16, the highest that slotEntry
    // lets through, reads byte 37, the last one kept.
    Src slotSource(std::size_t slot) const { return source(mods[5 + 2 * slot]); }

    // An entry for a slot whose amount byte is not 0 and whose source and
    // destination are both given.
    void slotEntry(SoundParams& s, std::size_t slot, std::uint8_t amountByte) const {
        if (amountByte == 0 || slot >= SlotCount) return;
        const Dst d = dst2dst[slot];
        const Src src = slotSource(slot);
        if (d == Dst::None || src == Src::None) return;
        addEntry(s, src, d, amount(d, std::int8_t(amountByte)));
    }
};

void tune(Import& im, const Chunk& c) {
    const Span& b = c.body;
    b.need(TuneBytes);
    im.group->coarse = std::int8_t(std::max<int>(b.s8(1), -127));
    im.group->fine = std::int8_t(std::clamp<int>(b.s8(2), -50, 50));
    // Two bend bytes share one entry, and the larger decides: 2 and 12 give an amount of 1200.
    const int bend = std::max(b.u8(15), b.u8(16));
    if (bend != 0) addEntry(*im.sound, Src::Pitchbend, Dst::PitchRaw, float(bend * 100));
    if (b.s8(18) != 0) addEntry(*im.sound, Src::Aftertouch, Dst::PitchRaw, float(b.s8(18) * 100));
}

void out(Import& im, const Chunk& c) {
    c.body.need(OutBytes);
    // Kept because bytes 2..6 are the amounts of slots 0..4, which mods() can use only once it
    // knows their sources.
    std::copy_n(c.body.data, OutBytes, im.out.begin());
    // The program's loudness is a level, 100 being full level.
    im.sound->volume = float(std::clamp(c.body.u8(1) / LoudnessFull, 0.0, 1.0));
}

void lfo(Import& im, const Chunk& c) {
    const Span& b = c.body;
    b.need(LfoBytes);
    // The sound has two LFOs to fill here; further chunks are checked for length and then ignored.
    if (im.lfoCount >= 2) return;
    const int n = im.lfoCount++;
    std::copy_n(b.data, LfoBytes, im.lfo[std::size_t(n)].begin());
    auto& l = im.sound->lfo[std::size_t(n)];
    const std::uint8_t wave = b.u8(1);
    const LfoShape shape = wave < qx2lfo.size() ? qx2lfo[wave] : qx2lfo[0];
    l.type.value(shape.type);
    l.pos = shape.phase;
    l.rate = float(std::min(b.u8(2) / 100.0, 500.0));
    l.fadeIn = float(std::min(b.u8(3) / 100.0, 100000.0));
    l.amp = float(std::clamp(b.u8(4) * shape.amplitude / 100.0, -1.0, 1.0));
    // The second test wins: a nonzero byte 5 gives Voice whatever byte 6 holds. If byte 5 is 0 and
    // byte 6 is not, the sync keeps the value it had.
    if (b.u8(6) == 0) l.sync = Sync::None;
    if (b.u8(5) != 0) l.sync = Sync::Voice;
    if (n == 0) {
        if (b.u8(7) != 0) addEntry(*im.sound, Src::ModWheel, Dst::LFO1Amp, amount(Dst::LFO1Amp, b.s8(7)));
        if (b.u8(8) != 0) addEntry(*im.sound, Src::Aftertouch, Dst::LFO1Amp, amount(Dst::LFO1Amp, b.s8(8)));
    }
}

void mods(Import& im, const Chunk& c) {
    c.body.need(ModsBytes);
    std::copy_n(c.body.data, ModsBytes, im.mods.begin());
    im.assignments = true;
    // Bytes 9..11 of the first LFO chunk serve slots 5..7 and those of the second serve 8..10, so
    // slot 9 reads byte 10 of the second. An LFO chunk that has not come yet left zeros here,
    // which make no entry.
    for (std::size_t slot = 5; slot <= 10; ++slot) {
        const auto& bytes = im.lfo[slot <= 7 ? 0 : 1];
        im.slotEntry(*im.sound, slot, bytes[9 + (slot - 5) % 3]);
    }
    for (std::size_t slot = 0; slot <= 4; ++slot) im.slotEntry(*im.sound, slot, im.out[2 + slot]);
}

// The working copy of one keygroup, refined by its sub-chunks and copied by its zones. It never
// joins the program itself, so a keygroup without a zone adds nothing.
struct Keygroup {
    GroupRef group;
    SoundParamsRef sound;
    RegionRef region = KRLib::make_ref<Region>();
    int envelopes = 0;
};

void kloc(Import& im, Keygroup& k, const Span& b) {
    b.need(KlocBytes);
    k.region->update_low_key(std::int8_t(std::clamp<int>(b.s8(4), 0, 127)));
    k.region->update_high_key(std::int8_t(std::clamp<int>(b.s8(5), 0, 127)));
    k.group->coarse = addTune(k.group->coarse, b.s8(6));
    k.group->fine = std::int8_t(std::clamp(k.group->fine + b.s8(7), -50, 50));
    k.group->chokeGroup = std::uint8_t(std::min<int>(b.u8(14), MaxChokeGroup));
    // Without a mods chunk before it no slot has a source, so the amounts below would mean
    // nothing.
    if (!im.assignments) return;
    SoundParams& s = *k.sound;
    if (b.u8(10) != 0 && im.slotSource(11) != Src::None) addEntry(s, im.slotSource(11), Dst::Pitch, float(b.s8(10)));
    // A volume amount is a level: the byte is a percentage of full depth.
    if (b.u8(11) != 0 && im.slotSource(12) != Src::None)
        addEntry(s, im.slotSource(12), Dst::Volume, amount(Dst::Volume, b.s8(11)));
    if (b.u8(12) != 0 && im.slotSource(13) != Src::None)
        addEntry(s, im.slotSource(13), Dst::Filter1Freq, hzScale(unit(b.s8(12))));
}

void env(Keygroup& k, const Span& b) {
    b.need(EnvBytes);
    SoundParams& s = *k.sound;
    // The envelopes are told apart by order alone: the first shapes the amplitude, the next two
    // fill env[0] and env[1], and later ones are ignored.
    const int n = k.envelopes++;
    auto level = [&](std::size_t at) { return float(std::min(b.u8(at) / 100.0, 1.0)); };
    if (n == 0) {
        s.aeg.times[0] = akTime(b.u8(1));
        s.aeg.times[1] = akTime(b.u8(2));
        s.aeg.levels[1] = level(6);
        s.aeg.times[2] = akTime(b.u8(3));
        s.aeg.levels[3] = level(7);
        s.aeg.times[3] = akTime(b.u8(4));
        auto time = [&](Src src, Dst d, std::size_t at) {
            if (b.u8(at) != 0) addEntry(s, src, d, amount(d, b.s8(at)));
        };
        time(Src::Vel, Dst::AEGAttack, 10);
        time(Src::Key, Dst::AEGTime, 12);
        time(Src::Vel, Dst::AEGTime, 14);
        time(Src::Aftertouch, Dst::AEGTime, 15);
    } else if (n <= 2) {
        auto& e = s.env[std::size_t(n - 1)];
        e.times[0] = akTime(b.u8(1));
        e.times[1] = akTime(b.u8(2));
        e.times[2] = akTime(b.u8(4));
        for (std::size_t i = 0; i < 4; ++i) e.levels[i] = level(5);
        // Only the second envelope of the keygroup moves the cutoff, with byte 9 as its depth.
        if (n == 1 && b.u8(9) != 0) addEntry(s, Src::ENV1, Dst::Filter1Freq, hzScale(unit(b.s8(9))));
    }
}

void filt(Import& im, Keygroup& k, const Span& b) {
    b.need(FiltBytes);
    SoundParams& s = *k.sound;
    auto& f = s.filter1;
    // The byte is a percentage of 20000 Hz: 50 gives 10000, and 0 is lifted to 20.
    f.cutoff = std::int32_t(std::clamp(std::trunc(b.u8(2) / 100.0 * 20000), 20.0, 20000.0));
    f.resonance = float(std::min(b.u8(3) / 100.0, 1.0));
    auto set = [&](Biquad::Type t, Biquad::Poles p) {
        f.type.value(t);
        f.poles.value(p);
    };
    // The order of the tests matters, since the wide ones rely on earlier ones having taken their
    // modes: "<= 8" is left with 6..8 and "<= 21" with 17..21. Modes above 25 leave the filter as
    // the template had it.
    const int mode = b.u8(1);
    if (mode == 0 || mode == 2) set(Biquad::LowPass, Biquad::Poles12dB);
    else if (mode == 1) set(Biquad::LowPass, Biquad::Poles24dB);
    else if (mode == 3 || mode == 5) set(Biquad::BandPass, Biquad::Poles12dB);
    else if (mode == 4) set(Biquad::BandPass, Biquad::Poles24dB);
    else if (mode <= 8) set(Biquad::HighPass, Biquad::Poles12dB);
    else if (mode == 9 || (mode >= 12 && mode <= 16)) set(Biquad::Notch, Biquad::Poles12dB);
    else if (mode == 10) set(Biquad::LowShelf, Biquad::Poles12dB);
    else if (mode == 11) set(Biquad::HighShelf, Biquad::Poles12dB);
    else if (mode <= 21) set(Biquad::Peak, Biquad::Poles12dB);
    else if (mode <= 25) {
        // Modes 22..25 are played by the insert effect, so the cutoff and resonance bytes become
        // its two parameters and the filter's type is not touched.
        s.insert = Insert::Type::Phaser;
        s.insert.param1().normalized(std::min(b.u8(2) / 100.0, 1.0));
        s.insert.param2().normalized(std::min(b.u8(3) / 100.0, 1.0));
    }
    // A filter that is off gets no cutoff modulation, which saves entries in the limited matrix.
    if (f.type.value() == Biquad::Off) return;
    // Key tracking is a signed amount like the others: scaled by the cutoff
    // in Hz, every byte but 0 would saturate at the ends of the Hz scale.
    if (b.s8(4) != 0) addEntry(s, Src::Key, Dst::Filter1Freq, hzScale(unit(b.s8(4))));
    if (!im.assignments) return;
    for (std::size_t slot = 14; slot <= 16; ++slot) im.slotEntry(s, slot, b.u8(5 + slot - 14));
}

// The zone's sample by its name, in the program's folder and the search
// folders, then wherever the loader's search paths, the program's parent
// folders and the missing-file finder know it to be, as the other
// importers' samples are found.
KRLib::Ref<Wave> loadSample(Import& im, const std::string& name) {
    const std::string reference = name + ".wav";
    auto file = resolveInstrumentFile(reference, im.roots);
    // The finder is optional, and it is asked only about names that safeInstrumentReference
    // accepts.
    if (!file && im.sources.findMissing && safeInstrumentReference(reference)) file = im.sources.findMissing(reference);
    if (!file) {
        akpLog().warn("Sample {} is not found inside the program's folders", reference);
        return Wave::none();
    }
    KRLib::Ref<Wave> w = im.sources.loadWave ? im.sources.loadWave(*file) : Wave::none();
    return w ? w : Wave::none();
}

void zone(Import& im, const Keygroup& k, const Span& b) {
    b.need(ZoneBytes);
    const std::size_t length = b.u8(1);
    // A zone with an empty name length is unused and adds neither group nor sound.
    if (length == 0) return;
    std::string name;
    for (std::size_t i = 2; i < b.size && b.u8(i) != 0; ++i) name += char(b.u8(i));
    // The name ends at the first NUL or at the length byte, whichever comes first: "Kick01" with
    // length 4 becomes "Kick".
    if (name.size() > length) name.resize(length);

    // Fresh copies for each zone, because the changes below must not reach the keygroup's next
    // zone.
    auto group = KRLib::make_ref<Group>(*k.group);
    auto sound = KRLib::make_ref<SoundParams>(*k.sound);
    auto region = KRLib::make_ref<Region>(*k.region);
    const KRLib::Ref<Wave> wave = name.empty() ? Wave::none() : loadSample(im, name);
    // Without a playable wave the mapping below is skipped, but the group still joins the program
    // with its name and key range, so the zone stays visible.
    if (wave && wave->active()) {
        region->wave(wave);
        region->update_low_vel(std::int8_t(std::clamp<int>(b.s8(34), 0, 127)));
        region->update_high_vel(std::int8_t(std::clamp<int>(b.s8(35), 0, 127)));
        // The keygroup's tuning plays through its group; the zone's own
        // moves the mapping: up by its cents, up by its semitones (a lower
        // root).
        region->fine(std::clamp(region->fine() + b.s8(36), -50, 50));
        // Two semitones up turn root 60 into 58. The floor is -1, the value for no root.
        region->root(std::max(region->root() - b.s8(37), -1));
        // A level byte of 0 gives a factor of 1, -50 gives 0.5 and 100 gives 2.
        region->attenuation = float(std::clamp((b.s8(42) + ZoneLevelFull) / ZoneLevelFull, 0.0, 2.0));
        // The zone shifts the keygroup's cutoff by a percentage of 20000 Hz: from 10000, a byte of
        // -25 leads to 5000.
        sound->filter1.cutoff = std::int32_t(
            std::clamp(sound->filter1.cutoff.value() + b.s8(38) / 100.0 * 20000, 20.0, 20000.0));
        sound->pan = float(std::clamp(b.s8(39) / 50.0, -1.0, 1.0));
        sound->velocity = float(std::min(b.u16(44) / 9999.0, 1.0));
        if (b.u8(43) == 0) group->scale = 0;
        // Mode 0 changes nothing. Mode 2 sets only the release to 0 and mode 3 only the loop, each
        // with npos in the other; from 4 on both are 0.
        const std::uint8_t mode = b.u8(40);
        if (mode == 1) {
            group->playMode = GroupParams::PlayMode::Oneshot;
        } else if (mode == 2) {
            region->release(0);
            region->loop(Mapping::npos);
        } else if (mode == 3) {
            region->loop(0);
            region->release(Mapping::npos);
        } else if (mode >= 4) {
            region->loop(0);
            region->release(0);
        }
        // Codes 1..4 give outputs 0..3, and 9..16 and 17..24 both give 4..11, so 9 and 17 meet on
        // output 4. Other codes keep the output the group already has.
        const int output = b.u8(41);
        if (output >= 1 && output <= 4) group->output = output - 1;
        else if (output >= 9 && output <= 16) group->output = output - 5;
        else if (output >= 17 && output <= 24) group->output = output - 13;
    }
    group->name = name;
    sound->name = name;
    group->regions = {region};
    // The copied group came from one that uses the keygroup's sound; without this line the zone's
    // own filter, pan and velocity would have no effect on it.
    group->soundParams = sound;
    im.program->sounds.push_back(sound);
    im.program->groups.push_back(group);
}

void keygroup(Import& im, const Chunk& c) {
    Keygroup k;
    k.group = KRLib::make_ref<Group>(*im.group);
    k.sound = KRLib::make_ref<SoundParams>(*im.sound);
    k.group->soundParams = k.sound;
    // A zone copies the keygroup as it stands at that moment, so kloc, env and filt count only for
    // the zones after them.
    for (const Chunk& sub : chunks(c.body)) {
        if (sub.is("kloc")) kloc(im, k, sub.body);
        else if (sub.is("env")) env(k, sub.body);
        else if (sub.is("filt")) filt(im, k, sub.body);
        else if (sub.is("zone")) zone(im, k, sub.body);
    }
}

std::string readFile(const std::string& path) {
    try {
        return KRLib::IO::readWholeFile(path, MaxFileSize);
    } catch (const std::length_error&) {
        throw std::invalid_argument("Not a valid Akai program file");
    } catch (const std::system_error&) {
        throw std::runtime_error("Cannot open file : " + path);
    }
}

} // namespace akai_detail

KRLib::Ref<Program> importAKP(const std::string& file, SFZSources& sources) {
    return importAKP(file, akai_detail::readFile(file), sources);
}

KRLib::Ref<Program> importAKP(const std::string& file, std::string_view bytes, SFZSources& sources) {
    using akai_detail::Chunk;
    using akai_detail::Span;
    const Span all{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    all.need(4);
    // Checked before the full header length, so four or more bytes of some other format are
    // reported as not RIFF rather than as a short file.
    if (std::memcmp(all.data, "RIFF", 4) != 0) throw std::invalid_argument("Not a valid RIFF file");
    all.need(12);
    if (std::memcmp(all.data + 8, "APRG", 4) != 0) throw std::invalid_argument("Not a valid Akai program file");

    const KRLib::FS::Filename name(file);
    std::vector<std::string> roots{std::string(name.dir().empty() ? "." : name.dir())};
    roots.insert(roots.end(), sources.searchPaths.begin(), sources.searchPaths.end());
    akai_detail::Import im(sources, std::move(roots),
                           KRLib::make_ref<Program>(ZEZuvu::SoundItem{KRLib::URL(), std::string(name.name())}));

    // The chunks start after the 12 header bytes and run to the end of the data; the size stored
    // in the header is not consulted. Unknown ids are passed over. mods needs the out and lfo
    // chunks before it, and a keygroup takes over only what was read by then.
    for (const Chunk& c : akai_detail::chunks(Span{all.data + 12, all.size - 12})) {
        if (c.is("tune")) akai_detail::tune(im, c);
        else if (c.is("out")) akai_detail::out(im, c);
        else if (c.is("lfo")) akai_detail::lfo(im, c);
        else if (c.is("mods")) akai_detail::mods(im, c);
        else if (c.is("kgrp")) akai_detail::keygroup(im, c);
    }
    im.program->simplify();
    return im.program;
}

} // namespace QX
