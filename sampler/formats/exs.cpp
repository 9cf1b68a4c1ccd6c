/*
 * Turns the bytes of an EXS instrument into a Program. The file is first cut into chunks, which
 * importEXS then walks several times by kind: samples become waves, the first parameter chunk
 * fills a template, groups are copies of that template with their own offsets, and zones become
 * regions that join a wave with a group. The order matters, since groups build on the finished
 * template and zones look up waves and groups by id. Volume and pan are gathered in the regions,
 * after which groups and sounds are set back to neutral.
 */
#include "sampler/formats/exs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/filename.h"
#include "foundation/log.h"
#include "foundation/wholefile.h"
#include "plugin/beat.h"
#include "plugin/sounditem.h"
#include "sampler/formats/sfzpath.h"
#include "sampler/model.h"

namespace QX {

namespace exs_detail {

namespace Biquad = ZEZuvu::Filters::Biquad;
namespace Mod = QX::Modulation;

KRLib::Logger& exsLog() {
    static KRLib::Logger logger("EXS");
    return logger;
}

// The header is the 20 bytes before the name plus the 64 of the name, so a body starts right after
// the name field.
constexpr std::size_t HeaderSize = 84;
// Covers the furthest offsets read from a body: the parameter values end at byte 303, and a
// sample's folder text from byte 80 can run to 256 characters.
constexpr std::size_t MaxBody = 336;
constexpr std::size_t NameOffset = 20, NameSize = 64;
constexpr std::size_t MaxFileSize = std::size_t(64) << 20;
constexpr std::uint32_t ParameterCount = 100;

enum Kind : int { InstrumentKind = 0, ZoneKind = 1, GroupKind = 2, SampleKind = 3, ParameterKind = 4 };

// One chunk: its header fields and at most MaxBody bytes of its body. Reads
// past the kept bytes give 0, so a short body never reads beyond itself.
struct Chunk {
    // Byte order of this chunk. It is taken from each header anew, so the number readers below
    // follow the chunk and not the machine.
    bool little = true;
    int kind = 0;
    // Kept in full even when body is cut to MaxBody, so that comparing it with a minimum tells
    // whether the file states a field at all.
    std::uint32_t size = 0; // the body's declared size
    std::uint32_t id = 0;
    std::string name;
    std::vector<std::uint8_t> body;

    std::uint8_t u8(std::size_t at) const { return at < body.size() ? body[at] : 0; }
    std::int8_t s8(std::size_t at) const { return std::int8_t(u8(at)); }
    // Puts the number together byte by byte, so at needs no alignment. The bytes 01 02 00 00 give
    // 513 when little is set.
    std::uint32_t u32(std::size_t at) const {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::uint32_t b = u8(at + i);
            v |= little ? b << (8 * i) : b << (8 * (3 - i));
        }
        return v;
    }
    std::int32_t s32(std::size_t at) const { return std::int32_t(u32(at)); }
    std::int16_t s16(std::size_t at) const {
        const std::uint16_t a = u8(at), b = u8(at + 1);
        return std::int16_t(little ? (a | (b << 8)) : ((a << 8) | b));
    }
    float f32(std::size_t at) const {
        const std::uint32_t bits = u32(at);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        // Infinities and NaN become 0, so they cannot spread through the gain computed from this
        // value.
        return std::isfinite(f) ? f : 0.0f;
    }
    // A zero-terminated text within the kept body and `count` bytes.
    std::string text(std::size_t at, std::size_t count) const {
        std::string s;
        for (std::size_t i = at; i < at + count && i < body.size() && body[i] != 0; ++i) s += char(body[i]);
        return s;
    }
};

// A name may fill all of its bytes without a terminating zero, so count bounds the scan.
std::string fieldText(const std::uint8_t* p, std::size_t count) {
    std::size_t n = 0;
    while (n < count && p[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Reads the chunks of the whole file, each within the file's bytes.
std::vector<Chunk> readChunks(std::string_view bytes) {
    std::vector<Chunk> chunks;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < HeaderSize) throw std::runtime_error("eof");
        const auto* h = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
        Chunk c;
        c.little = h[0] == 1;
        // The low half of this byte is the chunk kind, the high half its flags.
        c.kind = h[3] & 0x0F;
        const std::uint8_t flags = h[3] & 0xF0;
        auto u32 = [&](std::size_t o) {
            return c.little ? std::uint32_t(h[o] | (h[o + 1] << 8) | (h[o + 2] << 16) | (std::uint32_t(h[o + 3]) << 24))
                            : std::uint32_t((std::uint32_t(h[o]) << 24) | (h[o + 1] << 16) | (h[o + 2] << 8) | h[o + 3]);
        };
        // The flag bits are cleared from the second lowest byte of the size. With flags 0x40 the
        // mask removes 0x4000, so a stored 0x4150 becomes 0x0150, which is 336.
        c.size = u32(4) & ~(std::uint32_t(flags) << 8);
        c.id = u32(8);
        const char* sig = flags == 0x80 ? "JBOS" : "TBOS";
        char expected[4];
        // The signature is stored in the chunk's byte order: "TBOS" in a little-endian chunk
        // stands as "SOBT" in a big-endian one.
        for (int i = 0; i < 4; ++i) expected[i] = c.little ? sig[i] : sig[3 - i];
        // The first chunk must be the instrument itself, which also turns away most files of
        // another format early.
        if (chunks.empty() && c.kind != InstrumentKind) throw std::runtime_error("Invalid file tag");
        if (h[1] != 1 || std::memcmp(h + 16, expected, 4) != 0) throw std::runtime_error("Invalid chunk");
        c.name = fieldText(h + NameOffset, NameSize);
        at += HeaderSize;
        // Compared with what is left rather than by adding to at, so a huge size cannot wrap
        // around. It also ensures that the copy below stays within bytes.
        if (c.size > bytes.size() - at) throw std::runtime_error("eof");
        const std::size_t kept = std::min<std::size_t>(c.size, MaxBody);
        c.body.assign(h + HeaderSize, h + HeaderSize + kept);
        // Skips the whole declared body, including what was not kept; the next header follows
        // directly.
        at += c.size;
        chunks.push_back(std::move(c));
    }
    if (chunks.empty()) throw std::runtime_error("Invalid file tag");
    return chunks;
}

// Both failures become runtime_error with a message of the importer: a length_error reads like a
// wrong file type, a system_error names the path.
std::string readFile(const std::string& path) {
    try {
        return KRLib::IO::readWholeFile(path, MaxFileSize);
    } catch (const std::length_error&) {
        throw std::runtime_error("Invalid file tag");
    } catch (const std::system_error&) {
        throw std::runtime_error("Cannot open file : " + path);
    }
}

// The settings that hold for the whole instrument. Groups start as copies of group and sound, so
// later changes to a group do not reach back here. entries counts the modulation entries in use
// and is the index of the next free one.
struct Template {
    GroupRef group = KRLib::make_ref<Group>(std::string());
    SoundParamsRef sound = KRLib::make_ref<SoundParams>(std::string());
    std::size_t entries = 0;
};

// A fourth-power curve: 127 gives 10000 and 64 about 645. The even power makes a negative value
// count like its positive counterpart.
float secondsCurve(int v) { return float(std::clamp(std::pow(v / 127.0, 4) * 10000, 0.0, 100000.0)); }

constexpr int FirstFreeRate = 34; // rate values below it are note lengths

struct NoteLength {
    unsigned numerator, denominator;
    ZEZuvu::BeatTraits::Type type;
};

// The tempo-synced length of a rate value 0..33. Lengths the beat table
// does not hold become the nearest one it does, so every value plays.
const std::array<ZEZuvu::Beat, FirstFreeRate>& tempoLengths() {
    static const auto table = [] {
        using T = ZEZuvu::BeatTraits;
        constexpr auto S = T::Straight, D = T::Triplet; // the files' modifier 2
        // The index is the rate value: 0 is a 1/128 triplet, 12 a quarter note, 18 a whole note.
        const NoteLength lengths[FirstFreeRate] = {
            {1, 128, D}, {1, 64, S}, {1, 64, D}, {1, 32, S}, {1, 32, D}, {3, 64, S}, {1, 16, S}, {1, 12, S}, {3, 32, S},
            {1, 8, S},   {1, 6, S},  {3, 16, S}, {1, 4, S},  {1, 3, S},  {3, 8, S},  {1, 2, S},  {2, 3, S},  {3, 4, S},
            {1, 1, S},   {4, 3, S},  {3, 2, S},  {2, 1, S},  {3, 1, S},  {4, 1, S},  {5, 1, S},  {6, 1, S},  {8, 1, S},
            {10, 1, S},  {12, 1, S}, {16, 1, S}, {20, 1, S}, {24, 1, S}, {28, 1, S}, {32, 1, S},
        };
        std::array<ZEZuvu::Beat, FirstFreeRate> out{};
        for (std::size_t i = 0; i < out.size(); ++i) {
            const NoteLength& n = lengths[i];
            try {
                out[i] = ZEZuvu::Beat(n.numerator, n.denominator, n.type);
                continue;
            } catch (const std::invalid_argument&) {
            }
            // Cycles per second at one beat per minute. A quarter note gives 4 / 240 = 1/60, hence
            // 2 Hz at 120 beats per minute. A triplet is shorter and so faster by 3/2, a dotted
            // note slower by 2/3.
            double factor = double(n.denominator) / (double(n.numerator) * 240.0);
            if (n.type == T::Dotted) factor *= 2.0 / 3.0;
            if (n.type == T::Triplet) factor *= 3.0 / 2.0;
            double best = std::numeric_limits<double>::infinity();
            for (std::size_t k = 0; k < ZEZuvu::BeatAscending::size; ++k) {
                const auto& e = T::table()[ZEZuvu::BeatAscending::at(k)];
                // The logarithm compares ratios, so a length twice as fast is as far away as one
                // half as fast. On a tie the earlier entry stays.
                const double d = std::abs(std::log(double(e.factor) / factor));
                if (d < best) {
                    best = d;
                    out[i] = ZEZuvu::Beat(e.length);
                }
            }
        }
        return out;
    }();
    return table;
}

// Rates from 34 are free-running, below they follow the tempo; values
// below 0 leave the rate as it is.
void lfoRate(ZEZuvu::Modulation::LFO::ParamsBase& lfo, int v) {
    namespace Lfo = ZEZuvu::Modulation::LFO;
    if (v >= FirstFreeRate) {
        lfo.mode.value(Lfo::Normal);
        // Rises with the square root from 0 at value 34 to 35 at value 127, as 127 - 34 = 93.
        lfo.rate = float(std::clamp(std::sqrt((v - FirstFreeRate) / 93.0) * 35, 0.0, 500.0));
    } else if (v >= 0) {
        lfo.mode.value(Lfo::Tempo);
        lfo.beat = tempoLengths()[std::size_t(v)];
    }
}

Mod::Source slotSource(int v) {
    switch (v) {
    case -14: return Mod::Source::ENV1;
    case -13: return Mod::Source::ENV2;
    case -12: return Mod::Source::SEQ1;
    case -11: return Mod::Source::LFO1;
    case -10: return Mod::Source::LFO2;
    case -8: return Mod::Source::VelR;
    case -7: return Mod::Source::Aftertouch;
    case -5: return Mod::Source::Pitchbend;
    case -4: return Mod::Source::Key;
    case -3: return Mod::Source::Vel;
    case -1: return Mod::Source::None;
    // Other values count as controller numbers. The mask gives 0 to 255 even for a negative v, and
    // the minimum keeps the result within the known sources.
    default: return Mod::Source(std::min(int(Mod::Source::MidiCC0) + (v & 255), Mod::SourceCount - 1));
    }
}

Mod::Dest slotDest(int v) {
    switch (v) {
    case 5: return Mod::Dest::Glide;
    case 6: return Mod::Dest::PitchRaw;
    case 7: return Mod::Dest::Filter1Drive;
    case 8: return Mod::Dest::Filter1Freq;
    case 9: return Mod::Dest::Filter1Res;
    case 11: return Mod::Dest::Pan;
    case 12: return Mod::Dest::Volume;
    case 16: return Mod::Dest::SEQ1Rate;
    case 17: return Mod::Dest::LFO1Rate;
    case 18: return Mod::Dest::LFO2Rate;
    case 24: return Mod::Dest::AEGAttack;
    default: return Mod::Dest::None;
    }
}

// The file's amount in thousandths, brought to the range of its destination. Pitch uses a cube,
// which keeps the sign: 500 gives 0.125 * 1200 = 150. Glide uses a fourth power, which would lose
// the sign, hence copysign. The other destinations clamp to 0 to 1000 first, and 500 is the middle
// of their range.
float slotAmount(Mod::Dest d, int value) {
    const double x = value / 1000.0;
    if (d == Mod::Dest::PitchRaw) return float(x * x * x * 1200);
    if (d == Mod::Dest::Glide) return float(std::copysign(x * x * x * x * 5000, x));
    const double b = std::clamp(x, 0.0, 1.0);
    auto scale = [&](double lo, double hi) { return float(lo + b * (hi - lo)); };
    switch (d) {
    case Mod::Dest::AEGAttack: return scale(-8, 8);
    case Mod::Dest::Filter1Drive:
    case Mod::Dest::Pan: return scale(-2, 2);
    case Mod::Dest::Filter1Res:
    case Mod::Dest::Volume: return scale(-1, 1);
    case Mod::Dest::SEQ1Rate:
    case Mod::Dest::LFO1Rate:
    case Mod::Dest::LFO2Rate: return scale(-500, 500);
    case Mod::Dest::Filter1Freq:
        return b >= 1 ? 20000.0f : float(std::clamp(std::trunc(b * 39980) - 19980, -19980.0, 20000.0));
    default: return 0.0f;
    }
}

// Ten slots, six ids apart: 173, 179 and so on to 227. The slot's own id holds the destination and
// the next four the source, the via source and the two amounts.
bool isSlot(int id) { return id >= 173 && id <= 227 && (id - 173) % 6 == 0; }

void applyParameters(const Chunk& p, Template& t) {
    // The layout below depends on this count: ids from byte 4, one byte each, then the values from
    // byte 4 + 100 = 104, two bytes each.
    if (p.u32(0) != ParameterCount) throw std::runtime_error("Unexpected parameter count");
    SoundParams& s = *t.sound;
    bool filterOn = false;
    // A modulation slot reads the values of the ids after its own.
    std::array<int, 256> byId{};
    // Filled before the main loop, so a slot finds its companions wherever they stand in the
    // chunk. An id not listed reads as 0, and a repeated id keeps its last value.
    for (std::size_t i = 0; i < ParameterCount; ++i) byId[p.u8(4 + i)] = p.s16(104 + 2 * i);
    for (std::size_t i = 0; i < ParameterCount; ++i) {
        const int id = p.u8(4 + i);
        const int v = p.s16(104 + 2 * i);
        if (isSlot(id)) {
            Mod::Entry e;
            e.destination = slotDest(v);
            e.source = slotSource(byId[std::size_t(id + 1)]);
            e.via = slotSource(byId[std::size_t(id + 2)]);
            e.amount = slotAmount(e.destination, byId[std::size_t(id + 3)]);
            e.amount_via = slotAmount(e.destination, byId[std::size_t(id + 4)]);
            // Slots and the pitch bend range of id 4 share the same entries; once these are full,
            // further ones are dropped.
            if (e.active() && t.entries < s.entries.size()) s.entries[t.entries++] = e;
            continue;
        }
        switch (id) {
        case 4:
            if (t.entries < s.entries.size()) {
                auto& e = s.entries[t.entries++];
                e.source = Mod::Source::Pitchbend;
                e.destination = Mod::Dest::PitchRaw;
                e.amount = float(std::abs(v) * 100);
            }
            break;
        // Decibels to gain: 0 gives 1, -6 about 0.5, and anything above 2 is cut to 2.
        case 7: s.volume = float(std::clamp(std::pow(10.0, v / 20.0), 0.0, 2.0)); break;
        case 10:
            if (v >= 0 && v <= 2) t.group->polyMode = GroupParams::PolyMode(v);
            break;
        case 14: t.group->coarse = std::int8_t(std::clamp(v, -127, 127)); break;
        case 15: t.group->fine = std::int8_t(std::clamp(v, -50, 50)); break;
        case 20: s.glide = float(std::clamp(std::pow(v / 127.0, 3) * 5000, 0.0, 100000.0)); break;
        case 29: s.filter1.resonance = float(std::clamp(v / 1000.0, 0.0, 1.0)); break;
        // A cubic curve that favours low frequencies: 1000 gives 20000 and 500 gives 2500.
        case 30: s.filter1.cutoff = std::int32_t(std::clamp(std::trunc(std::pow(v / 1000.0, 3) * 20000), 20.0, 20000.0)); break;
        case 44:
            // Remembered for id 243, which refines the filter only if this id came before it and
            // switched the filter on. Setting the type here would overwrite a type chosen there.
            filterOn = v != 0;
            s.filter1.type.value(filterOn ? Biquad::LowPass : Biquad::Off);
            break;
        case 61: lfoRate(s.seq[0], v); break;
        case 62: {
            auto& seq = s.seq[0];
            namespace Lfo = ZEZuvu::Modulation::LFO;
            switch (v) {
            case 0: seq.type(Lfo::Triangle); break;
            case 1: seq.type(Lfo::Sawtooth); break;
            case 2:
                seq.type(Lfo::Sawtooth);
                seq.pos = 0.5f;
                break;
            case 3: seq.type(Lfo::Square); break;
            case 4:
                seq.type(Lfo::Square);
                seq.pos = 0.5f;
                break;
            default: seq.type(ZEZuvu::Modulation::Seq::RandomFill); break;
            }
            break;
        }
        case 63: lfoRate(s.lfo[0], v); break;
        case 167: lfoRate(s.lfo[1], v); break;
        case 75: s.filter1.drive = float(std::clamp(v / 1000.0, -1.0, 1.0)); break;
        case 77:
            s.env[0].times[0] = secondsCurve(v);
            s.env[0].levels[1] = 1.0f;
            break;
        case 78: s.env[0].times[1] = secondsCurve(v); break;
        case 79: s.env[0].levels[2] = float(std::clamp(v / 127.0, -1.0, 1.0)); break;
        case 80: s.env[0].times[2] = secondsCurve(v); break;
        case 81: s.aeg.levels[3] = float(std::clamp(v / 127.0, 0.0, 1.0)); break;
        case 83: s.aeg.times[0] = secondsCurve(v); break;
        case 84: s.aeg.times[2] = secondsCurve(v); break;
        case 85: s.aeg.times[3] = secondsCurve(v); break;
        case 243:
            if (!filterOn) break;
            if (v <= 2) s.filter1.poles.value(Biquad::Poles12dB);
            else if (v == 3) s.filter1.poles.value(Biquad::Poles6dB);
            else if (v == 4) {
                s.filter1.type.value(Biquad::BandPass);
                s.filter1.poles.value(Biquad::Poles12dB);
            } else if (v == 5) s.filter1.type.value(Biquad::HighPass);
            else s.filter1.poles.value(Biquad::Poles6dB);
            break;
        default: break;
        }
    }
}

// The sample's file by its name, in its stated folder's last component or
// directly in the instrument's folders, then wherever the loader's search
// paths and missing-file finder know it to be: stated absolute folders are
// of another machine and are not followed.
KRLib::Ref<Wave> loadSample(const Chunk& c, const std::vector<std::string>& roots, SFZSources& sources) {
    // The count is larger than what can remain, so the text ends at its zero or at the end of the
    // kept body.
    std::string folder = c.text(80, MaxBody);
    std::replace(folder.begin(), folder.end(), ':', '/');
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    const std::string last(KRLib::FS::file(folder));
    // A stated folder "Disk:Audio:Drums" with the name "kick.wav" gives "Drums/kick.wav".
    const std::string reference = last.empty() ? c.name : last + "/" + c.name;
    std::optional<std::string> file;
    if (!last.empty()) file = resolveInstrumentFile(reference, roots);
    if (!file) file = resolveInstrumentFile(c.name, roots);
    if (!file && sources.findMissing && safeInstrumentReference(reference)) file = sources.findMissing(reference);
    if (!file) {
        exsLog().warn("Sample {} is not found inside the instrument's folders", c.name);
        // A sample that is not found does not end the import: the empty wave keeps its id, so
        // zones that use it still become regions. A file that is found but yields no wave throws
        // below.
        return Wave::none();
    }
    KRLib::Ref<Wave> w = sources.loadWave ? sources.loadWave(*file) : Wave::none();
    if (!w) throw std::runtime_error("Could not load wave");
    return w;
}

// Gains below one millionth become -90 dB at once, which keeps zero away from the logarithm.
float toDb(float gain) { return gain < 0.000001f ? -90.0f : std::max(-90.0f, 20 * std::log10(gain)); }

} // namespace exs_detail

KRLib::Ref<Program> importEXS(const std::string& file, SFZSources& sources) {
    return importEXS(file, exs_detail::readFile(file), sources);
}

KRLib::Ref<Program> importEXS(const std::string& file, std::string_view bytes, SFZSources& sources) {
    using namespace exs_detail;
    const std::vector<Chunk> chunks = readChunks(bytes);
    const KRLib::FS::Filename fname(file);
    // The instrument's own folder comes before the search paths. A bare file name has no folder
    // part, so "." stands in for it.
    std::vector<std::string> roots{std::string(fname.dir().empty() ? "." : fname.dir())};
    roots.insert(roots.end(), sources.searchPaths.begin(), sources.searchPaths.end());

    ZEZuvu::SoundItem item{KRLib::URL(), std::string(fname.name())};
    auto program = KRLib::make_ref<Program>(item);
    Template t;
    t.sound->lfo[0].type.value(ZEZuvu::Modulation::LFO::Sinus);
    t.sound->lfo[1].type.value(ZEZuvu::Modulation::LFO::Sinus);
    t.sound->seq[0].size(2); // 16 steps
    t.sound->seq[0].type(ZEZuvu::Modulation::LFO::Triangle);
    t.sound->seq[0].interpolation.value(ZEZuvu::Modulation::Seq::Smooth);

    std::map<std::uint32_t, KRLib::Ref<Wave>> waves;
    for (const Chunk& c : chunks) {
        if (c.kind != SampleKind) continue;
        KRLib::Ref<Wave> w = loadSample(c, roots, sources);
        std::uint32_t key = c.id;
        // Zones refer to samples by id. A second sample with an id already used goes under the
        // number of waves so far, and is left out when that is taken as well.
        if (waves.count(key)) key = std::uint32_t(waves.size());
        if (waves.count(key)) continue;
        waves.emplace(key, std::move(w));
    }
    for (const Chunk& c : chunks)
        if (c.kind == ParameterKind) {
            applyParameters(c, t);
            // Only the first parameter chunk counts.
            break;
        }

    std::map<std::uint32_t, GroupRef> groups;
    // Key and velocity limits per group id, kept apart from the groups because they go into the
    // regions.
    std::map<std::uint32_t, ZEZuvu::Midi::Bounds> bounds;
    const float templateDb = toDb(t.sound->volume);
    for (const Chunk& c : chunks) {
        if (c.kind != GroupKind) continue;
        auto g = KRLib::make_ref<Group>(*t.group);
        g->name = c.name;
        SoundParams s(*t.sound);
        // Group offsets are percentages of the template's value: -50 halves a cutoff of 1000 to
        // 500.
        s.filter1.cutoff = std::int32_t(std::clamp(std::trunc((1 + c.s8(41) / 100.0) * s.filter1.cutoff.value()), 20.0, 20000.0));
        s.filter1.resonance = float(std::clamp((1 + c.s8(43) / 100.0) * s.filter1.resonance.value(), 0.0, 1.0));
        // Adds in double, so a large 32-bit offset cannot overflow before the clamp.
        auto offset = [&](auto& time, std::size_t at) { time = float(std::clamp(double(time.value()) + c.s32(at), 0.0, 100000.0)); };
        offset(s.aeg.times[0], 56);
        offset(s.aeg.times[2], 60);
        offset(s.aeg.times[3], 68);
        s.aeg.levels[3] = float(std::clamp((1 + c.s32(64) / 100.0) * s.aeg.levels[3].value(), 0.0, 1.0));
        s.pan = float(std::clamp(c.s8(1) / 100.0, -1.0, 1.0));
        // The group's decibels add to the template's, so the two gains multiply.
        s.volume = float(std::clamp(std::pow(10.0, (c.s8(0) + templateDb) / 20.0), 0.0, 2.0));
        auto& b = bounds.try_emplace(c.id).first->second;
        // The low end is set first and the high end is then raised to at least that, so the range
        // is never reversed. With highVel still at 127, a stated 100 to 50 becomes 100 to 100.
        b.lowVel = std::int8_t(std::max(0, std::min<int>(c.s8(5), b.highVel)));
        b.highVel = std::int8_t(std::max<int>({0, c.s8(6), b.lowVel}));
        // Shorter group chunks state no key range. Their missing bytes would read as 0 and narrow
        // the group to key 0.
        if (c.size >= 100) {
            if (c.u8(73)) g->playMode = GroupParams::PlayMode::Release;
            b.lowKey = std::int8_t(std::max(0, std::min<int>(c.s8(88), b.highKey)));
            b.highKey = std::int8_t(std::max<int>({0, c.s8(89), b.lowKey}));
        }
        g->soundParams = program->unique(s);
        // The first group of an id stays; zones find that one.
        groups.try_emplace(c.id, g);
    }

    for (const Chunk& c : chunks) {
        if (c.kind != ZoneKind) continue;
        const auto w = waves.find(c.u32(92));
        // A zone whose sample id is unknown gives no region.
        if (w == waves.end()) continue;
        const auto stored = groups.find(c.u32(88));
        // A copy, because the zone's own flags and tuning change it below while the stored group
        // must serve further zones unchanged. A zone with an unknown group id starts from the
        // template.
        Group g(stored != groups.end() ? *stored->second : *t.group);
        const auto b = bounds.find(c.u32(88));
        auto r = KRLib::make_ref<Region>(Mapping::Mapped(w->second), Mapping::Mode::Auto, std::nullopt,
                                         b != bounds.end() ? b->second : ZEZuvu::Midi::Bounds{});
        r->update_low_key(std::int8_t(std::clamp<int>(c.s8(6), 0, 127)));
        r->update_high_key(std::int8_t(std::clamp<int>(c.s8(7), 0, 127)));
        // Without this bit the zone's velocity bytes are not read, and the range given to the
        // constructor remains.
        if (c.u8(0) & 0x08) {
            r->update_low_vel(std::int8_t(std::clamp<int>(c.s8(9), 0, 127)));
            r->update_high_vel(std::int8_t(std::clamp<int>(c.s8(10), 0, 127)));
        }
        // Replaces the coarse tuning that came from the template. -128 fits the byte but not the
        // range of -127 to 127 used for it, so it is raised.
        g.coarse = std::int8_t(std::max<int>(c.s8(80), -127));
        r->root(int(c.s8(1)));
        r->fine(int(c.s8(2)));
        if (c.u8(33) && w->second->active()) {
            // The loops belong to the wave, which several zones may share. An existing loop with
            // the same start and end is reused, so the list does not grow with each zone.
            auto& loops = w->second->info().loops;
            const std::uint32_t start = c.u32(20), end = c.u32(24);
            std::size_t index = loops.size();
            for (std::size_t i = 0; i < loops.size(); ++i)
                if (loops[i].mode != ZEZuvu::Wave::LoopBase::None && loops[i].start == start && loops[i].end == end) index = i;
            // The old size is the index of the loop just added, so index is valid on both paths.
            if (index == loops.size()) loops.emplace_back(start, end, ZEZuvu::Wave::LoopBase::Forward);
            r->loop(index);
            r->release(index);
        }
        // Applied after the group's settings, so it replaces a release mode taken over from the
        // group.
        if (c.u8(0) & 0x01) g.playMode = GroupParams::PlayMode::Oneshot;
        if (c.u8(0) & 0x02) g.scale = 0;
        // Happens when the zone's group id was unknown: the template group has no sound of its
        // own, and the next lines read its volume and pan.
        if (!g.soundParams) g.soundParams = program->unique(*t.sound);
        r->attenuation = std::clamp(g.soundParams->volume, 0.0f, Mapping::MaxAttenuation);
        r->pan = std::clamp(g.soundParams->pan, -1.0f, 1.0f);
        if (c.size >= 132)
            r->attenuation = float(std::clamp(r->attenuation * std::pow(10.0, c.f32(124) / 20.0), 0.0, double(Mapping::MaxAttenuation)));
        program->unique(g)->regions.push_back(r);
    }

    // The regions now carry volume and pan, so both would count twice if they also stayed here.
    // This has to wait until the last zone is done, because zones read them from the sounds.
    for (const GroupRef& g : program->groups) {
        g->volume = 1.0f;
        g->pan = 0.0f;
    }
    for (const SoundParamsRef& s : program->sounds) {
        s->volume = 1.0f;
        s->pan = 0.0f;
    }
    // Runs last, so that it sees the neutral values.
    program->simplify();
    return program;
}

} // namespace QX
