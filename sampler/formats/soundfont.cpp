/*
 * Reads SoundFont 2 files: it checks the RIFF structure, lists the samples and presets, and on
 * request builds waves and programs from them. The constructor runs three steps in a fixed order:
 * chunk positions and record lists first, then the sample list with its map from header numbers,
 * then the sorted presets. The sample data stays in the file until a wave is loaded, while the
 * preset data is memory-mapped and the record lists point into that mapping. Loading a preset
 * walks its zones and, for each instrument they name, the instrument's zones; the generators of
 * both are merged and translated into a sound, a group and a region. Waves are cached by context
 * and load, under a lock, so programs of one load share them.
 */
#include "sampler/formats/soundfont.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "foundation/asyncio.h"
#include "foundation/file.h"
#include "foundation/log.h"
#include "foundation/stream.h"
#include "foundation/ustring.h"
#include "foundation/uuid.h"
#include "plugin/wave/converter.h"
#include "plugin/wave/wavesource.h"
#include "sampler/formats/sfvfs.h"
#include "sampler/formats/uniquenames.h"
#include "sampler/model.h"

namespace QX {

namespace soundfont_detail {

constexpr std::uint32_t SampleFormat = KRLib::make_fourcc("SF2W");
// Width of the name field in the records. It also bounds the search for a stereo partner by name,
// since a stored name is cut at this length.
constexpr std::size_t NameBytes = 20;
// Generator numbers run from 0 to 60. The tables below have this size, and GenMap::set drops
// higher numbers that a file may contain.
constexpr int Generators = 61;
// The time of a volume envelope stage that a zone does not give: the
// format's default of -12000 timecents.
constexpr float DefaultStageMs = 1000.0f / 1024.0f;
// The fall in level that a volume envelope decay time is given for.
constexpr double DecayRangeDb = 100.0;

// Flag bits of a sample header's type field. They may be combined, so buildSamples masks the field
// before it compares it with a single kind.
enum SampleType : std::uint16_t { Mono = 1, Right = 2, Left = 4, Linked = 8, Compressed = 0x10, Rom = 0x8000 };

KRLib::Logger& soundFontLog() {
    static KRLib::Logger logger("SoundFont");
    return logger;
}

// Little-endian, put together byte by byte, so neither the host's byte order nor the alignment of
// the record matters: the bytes 34 12 give 0x1234.
std::uint16_t u16(const unsigned char* p) noexcept { return std::uint16_t(p[0] | (p[1] << 8)); }
std::int16_t s16(const unsigned char* p) noexcept { return std::int16_t(u16(p)); }
// Each byte is widened before its shift; otherwise a top byte of 0x80 or more would be shifted
// into the sign bit of an int.
std::uint32_t u32(const unsigned char* p) noexcept {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// The four characters have no terminating NUL, so the length is given explicitly.
std::string id_text(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p), 4); }

[[noreturn]] void truncated(const std::string& id) {
    throw std::runtime_error("Truncated Soundfont: the '" + id + "' chunk runs past the end of the file");
}

// Up to the first NUL of a 20-byte field, without trailing blanks; bytes
// above 0x7F are taken as Latin-1.
std::string name_copy(const unsigned char* p) {
    // The length is tested before the byte, because a name that fills all 20 bytes has no NUL to
    // stop at.
    std::size_t n = 0;
    while (n < NameBytes && p[n] != 0) ++n;
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t' || p[n - 1] == '\r' || p[n - 1] == '\n')) --n;
    // The bytes are unsigned, so each one becomes the code point of the same number: 0xE9 becomes
    // U+00E9 and is not sign-extended.
    std::u32string wide(p, p + n);
    const KRLib::tstring<char> utf8(wide.begin(), wide.end());
    return std::string(utf8.begin(), utf8.end());
}

// A list of fixed-size records inside the mapped preset data; the last one
// is the terminal record.
struct SFArray {
    // Points into Impl::map and is valid only as long as that mapping lives.
    const unsigned char* data = nullptr;
    // Counts the terminal record too.
    std::size_t count = 0;
    std::size_t record = 0;

    // The terminal record may be read: the end of the last preset's, instrument's or zone's range
    // is stored there.
    const unsigned char* operator[](std::size_t i) const {
        if (i >= count) throw std::out_of_range("Index out of range");
        return data + i * record;
    }
    // Records before the terminal one.
    std::size_t records() const noexcept { return count ? count - 1 : 0; }
    // A range of records before the terminal one; an empty range is a zone
    // list without zones.
    void validate(std::size_t first, std::size_t last) const {
        // The end is exclusive, so it may equal the terminal record's index: with a count of 5,
        // the range 0 to 4 passes and 0 to 5 throws. The test for zero comes first because count -
        // 1 would wrap around.
        if (count == 0 || last > count - 1 || first > last) throw std::out_of_range("Index out of range");
    }
};

// Generator amounts of one zone, by generator number.
struct GenMap {
    // The raw 16 bits as the file has them. Depending on the generator they are read as a signed
    // number, an unsigned number or two separate bytes.
    std::array<std::uint16_t, Generators> amount{};
    // Tells a generator that was given as zero from one that was not given at all.
    std::bitset<Generators> has;

    // A later value replaces an earlier one. This is how a zone that starts as a copy of the
    // global zone overrides it.
    void set(std::uint16_t gen, std::uint16_t value) {
        if (gen >= Generators) return;
        amount[gen] = value;
        has.set(gen);
    }
    bool contains(int gen) const { return gen >= 0 && gen < Generators && has.test(std::size_t(gen)); }
    // The number is not checked, and a generator that was never set reads as zero, so callers ask
    // contains first where that matters.
    std::int16_t value(int gen) const { return std::int16_t(amount[std::size_t(gen)]); }
};

// Conversion kinds per generator: 1 absolute cents, 2 plain, 4 tenths,
// 5 thousandths, 6 timecents; others are not converted.
constexpr std::array<std::uint8_t, Generators> gentypes = [] {
    std::array<std::uint8_t, Generators> t{};
    // Generators in none of the lists below keep kind 8. The function translated throws for kinds
    // 0, 3, 7 and 8, so it may be called only for the kinds it converts.
    for (auto& k : t) k = 8;
    for (int g : {0, 1, 2, 3}) t[g] = 0;
    for (int g : {4, 12, 45, 50}) t[g] = 3;
    for (int g : {5, 6, 7, 10, 11}) t[g] = 2;
    for (int g : {8, 22, 24}) t[g] = 1;
    for (int g : {9, 13, 37, 48}) t[g] = 4;
    t[29] = 5;
    for (int g : {21, 23, 25, 26, 27, 28, 30, 31, 32, 33, 34, 35, 36, 38, 39, 40}) t[g] = 6;
    for (int g : {43, 44, 46, 47, 51, 52, 58}) t[g] = 7;
    return t;
}();

// The range a merged amount is clamped to. The default spans all 16-bit values and so means no
// limit.
struct GenBounds {
    std::int16_t lo = -32768, hi = 32767;
    bool any() const noexcept { return lo == -32768 && hi == 32767; }
};

// These limits are applied in add_generator only: an amount that comes from an instrument zone
// alone does not pass through this table.
constexpr std::array<GenBounds, Generators> genbounds = [] {
    std::array<GenBounds, Generators> b{};
    auto set = [&b](std::initializer_list<int> gens, std::int16_t lo, std::int16_t hi) {
        for (int g : gens) b[std::size_t(g)] = GenBounds{lo, hi};
    };
    set({5, 6, 7, 10, 11}, -12000, 12000);
    set({8}, 5000, 13500);
    set({9}, 0, 960);
    set({13}, -960, 960);
    set({15, 16}, 0, 1000);
    set({17}, -500, 500);
    set({21, 23, 25, 27, 33, 35}, -12000, 5000);
    set({22, 24}, -16000, 4500);
    set({26, 28, 30, 34, 36, 38}, -12000, 8000);
    set({29}, 0, 1000);
    set({31, 32, 39, 40}, -1200, 1200);
    set({37, 48}, 0, 1440);
    set({51}, -120, 120);
    set({52}, -99, 99);
    set({56}, 0, 1200);
    set({58}, 0, 127);
    return b;
}();

// Generators that have no effect in a preset zone. Among them are the sample (53), the loop mode
// (54) and the root key (58), which belong to the instrument's own zones.
bool preset_forbidden(int gen) {
    switch (gen) {
    case 0: case 1: case 2: case 3: case 4: case 12: case 45: case 46: case 47: case 50: case 53: case 54: case 57:
    case 58:
        return true;
    default:
        return false;
    }
}

// The value a preset's amount is added to when the instrument zone does not give the generator.
// For envelope times this is -12000 timecents, about 1 ms, and for the filter cutoff 13500 cents,
// about 19.9 kHz.
std::int16_t instrument_default(int gen) {
    switch (gen) {
    case 21: case 23: case 25: case 26: case 27: case 28: case 30: case 33: case 34: case 35: case 36: case 38:
        return -12000;
    case 8: return 13500;
    case 56: return 100;
    default: return 0;
    }
}

double translated(int gen, std::int16_t v) {
    switch (gentypes[std::size_t(gen)]) {
    case 1: return 8.176 * std::exp2(v / 1200.0);
    case 2: return v;
    case 4: return v / 10.0;
    case 5: return v / 1000.0;
    case 6: return 1000.0 * std::exp2(v / 1200.0);
    default: throw std::runtime_error("Should not reach");
    }
}

// Adds a preset's amount to an instrument's. The sum is held in 32 bits because two amounts in
// cents can reach -65536 before they are clamped.
std::int16_t add_generator(int gen, std::int16_t a, std::int16_t b) {
    std::int32_t sum;
    const std::uint8_t kind = gentypes[std::size_t(gen)];
    if (kind == 1 || kind == 6) {
        // Multiplying the two ratios adds their cents, so the result is a + b up to float
        // rounding, and the cast then cuts towards zero.
        const float r = 1200.0f * std::log2(std::exp2(float(a) / 1200.0f) * std::exp2(float(b) / 1200.0f));
        sum = std::int32_t(r);
    } else {
        sum = std::int16_t(std::uint16_t(std::uint16_t(a) + std::uint16_t(b)));
    }
    const GenBounds& bounds = genbounds[std::size_t(gen)];
    // For example, attenuations (48) of 1000 and 800 add up to 1800 and are cut to 1440, which is
    // 144 dB.
    if (!bounds.any()) sum = std::clamp<std::int32_t>(sum, bounds.lo, bounds.hi);
    return std::int16_t(std::clamp<std::int32_t>(sum, -32768, 32767));
}

// The letter that names a channel at the end of a name: "PianoL", "Piano(r)".
std::optional<std::size_t> channel_letter(const std::string& name) {
    // Returns the letter's position, not the letter, so that the caller can replace it in place:
    // "Piano(r)" gives 6. A name that is only ")" has nothing before the bracket and gives none.
    if (name.empty()) return std::nullopt;
    std::size_t at = name.size() - 1;
    if (name[at] == ')') {
        if (at == 0) return std::nullopt;
        --at;
    }
    const char c = name[at];
    if (c == 'l' || c == 'r' || c == 'L' || c == 'R') return at;
    return std::nullopt;
}

bool is_channel_letter(char c) { return c == 'l' || c == 'r' || c == 'L' || c == 'R'; }

} // namespace soundfont_detail

using namespace soundfont_detail;

// The starting values of a sound translated from a zone: the file's
// modulation envelope is ENV1, its modulation LFO LFO1, its vibrato LFO LFO2.
class SFSound : public SoundParams {
public:
    explicit SFSound(std::string name) : SoundParams(std::move(name)) {
        using Modulation::Dest;
        using Modulation::Source;
        // The order of the rows is a contract: translate writes the amounts by index. Rows 2 and 3
        // take the modulation envelope's filter and pitch depth, rows 4 to 6 the modulation LFO's
        // filter, pitch and volume depth, and row 7 the vibrato depth. A row added in front would
        // shift them all.
        const struct {
            Source source;
            Dest dest;
            float amount;
        } rows[] = {
            {Source::Pitchbend, Dest::Pitch, 200.f}, {Source::ModWheel, Dest::LFO2Amp, 1.f},
            {Source::ENV1, Dest::Filter1Freq, 0.f},  {Source::ENV1, Dest::Pitch, 0.f},
            {Source::LFO1, Dest::Filter1Freq, 0.f},  {Source::LFO1, Dest::Pitch, 0.f},
            {Source::LFO1, Dest::Volume, 0.f},       {Source::LFO2, Dest::Pitch, 0.f},
        };
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            entries[i].source = rows[i].source;
            entries[i].destination = rows[i].dest;
            entries[i].amount = rows[i].amount;
        }
        // The modulation envelope rises to full level and stays there unless generator 29 lowers
        // levels[2], its sustain level. The depths come from the entries above, not from the
        // amplitude.
        env[0].amplitude = 1.0f;
        env[0].levels[1] = 1.0f;
        env[0].levels[2] = 1.0f;
        for (auto& t : env[0].times) t = 0.0f;
        for (auto& t : aeg.times) t = DefaultStageMs;
        lfo[0].amp = 1.0f;
        // The vibrato LFO is silent until the modulation wheel raises it through entry 1, or until
        // generator 6 sets its amplitude to 1.
        lfo[1].amp = 0.0f;
    }
};

// The parsed file and its caches. After the constructor only the wave cache and the shared reader
// change, and each has its own lock; the record lists, samples, presets and headerMap stay as they
// were built.
class SoundFont::Impl {
public:
    explicit Impl(SoundFont& owner);

    void parseFile();
    void buildSamples();
    void buildPresets();

    const unsigned char* header(std::uint16_t i) const { return shdr[i]; }
    Header headerAt(std::size_t i) const;
    KRLib::Ref<Wave> loadSample(const Sample& sample, WaveContext& context, ProcessCallbacks& callbacks);
    KRLib::Ref<Program> loadPreset(const Preset& preset, WaveContext& context, ProcessCallbacks& callbacks);
    // The names a program's sounds and groups hold while its zones are read.
    struct ProgramNames {
        UniqueNames sounds, groups;
    };
    void instrument(Program& program, ProgramNames& names, const GenMap& presetZone, std::uint16_t index,
                    WaveContext& context, ProcessCallbacks& callbacks);
    void translate(const GenMap& zone, Group& group, SFSound& sound, Region& region, std::uint16_t sampleHeader,
                   WaveContext& context, ProcessCallbacks& callbacks);

    SoundFont& owner;
    KRLib::FS::Filename path;
    std::uint64_t fileSize = 0;
    // Covers the 'pdta' data only. The nine record lists below point into it, so it has to live as
    // long as they are used.
    std::unique_ptr<KRLib::IO::MemoryMap> map;
    std::uint64_t pdtaPos = 0, pdtaLen = 0;
    // Byte position and length of the 16-bit sample data in the file itself, not in the mapping.
    std::uint64_t smplPos = 0, smplLen = 0;
    // The modulator lists pmod and imod must be present in the file, but their records are not
    // read.
    SFArray phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
    // Sorted by bank and number, so a position here is not the record number; Preset::index keeps
    // that one.
    std::vector<Preset> presets;
    std::vector<Sample> samples;
    // From a sample header's number to a position in samples. Pairing points the left and the
    // right header at one stereo sample, and a header that was left out keeps invalid_sf_index.
    std::vector<std::uint16_t> headerMap;
    // One reader serves every instance while any item of the file lives (a
    // browser's, say), and a wave hands its buffers back to the context that
    // loaded it, which frees them once its own voices are done: each context
    // has waves of its own in each load, by sample header, shared by the
    // programs of that load.
    struct ContextWaves {
        // Compared by address only; the context is not reached through this pointer.
        const WaveContext* context;
        std::uint64_t load;
        // One slot for each sample header, null until that sample is loaded. A stereo sample uses
        // the slot of its left header.
        std::vector<KRLib::Ref<Wave>> waves;
    };
    std::vector<ContextWaves> waves;
    // Loads on other threads (the file browser's listings) add and drop
    // their waves while this thread looks up its own.
    std::mutex wavesLock;
    // The file's one reader for every sample, opened at the first load;
    // loads on two threads may both be first.
    std::shared_ptr<KRLib::Async::IO::FileReader> samplesReader;
    std::mutex samplesReaderLock;
    std::shared_ptr<KRLib::Async::IO::FileReader> reader() {
        std::lock_guard<std::mutex> hold(samplesReaderLock);
        if (!samplesReader) samplesReader = std::make_shared<KRLib::Async::IO::FileReader>(path);
        return samplesReader;
    }
    // The context's wave of a sample, made null when it has none yet.
    KRLib::Ref<Wave>& cachedWave(const Sample& sample, const WaveContext& context);
    // The starting sound of every zone, made once and copied for each.
    const SFSound prototype{std::string()};
};

namespace {

// A "file" URL names the font directly; for other URLs sf2_file gives the font they belong to.
KRLib::FS::Filename soundfont_file_of(const KRLib::URL& url) {
    if (url.scheme() == "file") return KRLib::FS::Filename(url);
    return sf2_file(url);
}

} // namespace

// The owner is still under construction here, but its SoundItem base, built from the URL, is
// complete before impl_ is created.
SoundFont::Impl::Impl(SoundFont& o) : owner(o), path(soundfont_file_of(o.url)) {}

// Works in two passes: the first reads the top-level lists from the file and notes where the
// sample and preset data lie, the second maps the preset data and finds the nine record lists in
// it. Sizes are added in 64 bits, so a chunk size near 4 GiB cannot wrap past the end checks.
void SoundFont::Impl::parseFile() {
    KRLib::IO::FileInStream in(path);
    KRLib::IO::Reader reader(in);
    fileSize = KRLib::FS::FileInfo(path.path()).size;
    unsigned char head[12];
    if (fileSize < sizeof head || in.read(head, sizeof head) != sizeof head) throw std::runtime_error("Not a RIFF file");
    if (id_text(head) != "RIFF") throw std::runtime_error("Not a RIFF file");
    if (id_text(head + 8) != "sfbk") throw std::runtime_error("Not a Soundfont file");
    // The RIFF size does not count its own eight header bytes. Data after this end is ignored.
    const std::uint64_t riffEnd = 8 + std::uint64_t(u32(head + 4));
    if (riffEnd > fileSize) truncated("RIFF");
    std::uint64_t pos = 12;
    bool pdta = false;
    while (pos + 8 <= riffEnd) {
        unsigned char chunk[12];
        reader.seek(std::int64_t(pos));
        reader.readx(chunk, 8);
        const std::string id = id_text(chunk);
        const std::uint64_t size = u32(chunk + 4);
        if (id != "LIST") throw std::runtime_error("Invalid format (missing 'LIST')");
        if (pos + 8 + size > riffEnd) truncated(id);
        // The list's type takes four bytes, which must lie within the chunk before they are read.
        if (size < 4) throw std::runtime_error("Invalid format (missing 'LIST')");
        reader.readx(chunk + 8, 4);
        const std::string type = id_text(chunk + 8);
        if (type == "pdta") {
            // The data starts after the 8-byte chunk header and the 4-byte list type, and the size
            // counts the type: a list at 12 with a size of 1000 gives position 24 and length 996.
            pdtaPos = pos + 12;
            pdtaLen = size - 4;
            pdta = true;
        } else if (type == "sdta") {
            if (size < 12) throw std::runtime_error("Bad sample list");
            unsigned char sub[8];
            reader.readx(sub, 8);
            // The sample data has to be the first chunk of its list; what follows it there is not
            // read.
            if (id_text(sub) != "smpl") throw std::runtime_error("Bad sample list");
            if (12 + std::uint64_t(u32(sub + 4)) > size - 4 + 8) truncated("smpl");
            // Skips the list's header (8), its type (4) and the header of 'smpl' (8).
            smplPos = pos + 20;
            smplLen = u32(sub + 4);
        } else if (type == "INFO") {
            // Only the version is looked at: version 3 files hold compressed
            // samples, which are not 16-bit PCM.
            std::uint64_t p = pos + 12;
            const std::uint64_t end = pos + 8 + size;
            while (p + 8 <= end) {
                unsigned char sub[12];
                reader.seek(std::int64_t(p));
                reader.readx(sub, 8);
                const std::uint64_t n = u32(sub + 4);
                if (p + 8 + n > end) truncated(id_text(sub));
                if (id_text(sub) == "ifil" && n >= 4) {
                    reader.readx(sub + 8, 4);
                    if (u16(sub + 8) >= 3)
                        throw std::runtime_error("SoundFont 3 files (compressed samples) are not supported");
                }
                // Chunks start at even offsets, and the padding byte is not counted in the size: a
                // size of 5 moves on by 14.
                p += 8 + n + (n & 1);
            }
        }
        pos += 8 + size + (size & 1);
    }
    // An empty 'smpl' chunk is accepted, because smplPos is then set; only a file without the
    // sample list or without the preset list is refused here.
    if ((smplPos == 0 && smplLen == 0) || !pdta) throw std::runtime_error("Invalid soundfont (missing chunks)");
    if (pdtaLen == 0) throw std::runtime_error("Invalid Soundfont (missing chunks)");
    map = std::make_unique<KRLib::IO::MemoryMap>(KRLib::FS::File(path), pdtaPos, pdtaLen);
    const unsigned char* base = map->data();
    struct View {
        const char* id;
        SFArray* array;
        std::size_t record;
    } views[] = {{"phdr", &phdr, 38}, {"pbag", &pbag, 4}, {"pmod", &pmod, 10}, {"pgen", &pgen, 4}, {"inst", &inst, 22},
                 {"ibag", &ibag, 4},  {"imod", &imod, 10}, {"igen", &igen, 4}, {"shdr", &shdr, 46}};
    std::bitset<9> seen;
    std::uint64_t p = 0;
    while (p + 8 <= pdtaLen) {
        const std::string id = id_text(base + p);
        const std::uint64_t n = u32(base + p + 4);
        if (p + 8 + n > pdtaLen) truncated(id);
        for (std::size_t v = 0; v < std::size(views); ++v) {
            if (id != views[v].id) continue;
            views[v].array->data = base + p + 8;
            views[v].array->record = views[v].record;
            // Bytes after the last whole record are ignored: 100 bytes of 46-byte records count as
            // 2. If a list occurs twice, the later one replaces the earlier.
            views[v].array->count = std::size_t(n / views[v].record);
            seen.set(v);
        }
        p += 8 + n + (n & 1);
    }
    if (!seen.all()) throw std::runtime_error("Invalid Soundfont (missing chunks)");
    // Has a slot for the terminal header as well. All slots start invalid, and buildSamples relies
    // on that to see which headers are not yet paired.
    headerMap.assign(shdr.count, invalid_sf_index);
}

SoundFont::Header SoundFont::Impl::headerAt(std::size_t i) const {
    const unsigned char* r = shdr[i];
    Header h;
    h.name = name_copy(r);
    // The sample data is 16-bit, so two bytes make a frame.
    const std::uint32_t frames = std::uint32_t(smplLen / 2);
    // Points are kept inside the sample data, whatever the file says.
    h.end = std::min(u32(r + 24), frames);
    // Each point is limited by the ones settled before it, so the order of these lines matters and
    // the clamps never get a lower limit above the upper one. With 1000 frames, a start of 900, an
    // end of 1200 and a loop from 950 to 1300 become 900, 1000 and 950 to 1000.
    h.start = std::min(u32(r + 20), h.end);
    h.loopStart = std::clamp(u32(r + 28), h.start, h.end);
    h.loopEnd = std::clamp(u32(r + 32), h.loopStart, h.end);
    h.rate = u32(r + 36);
    h.pitch = r[40];
    // The correction is a signed number of cents: the byte 0xFB means -5.
    h.correction = std::int8_t(r[41]);
    h.link = u16(r + 42);
    h.type = u16(r + 44);
    return h;
}

// Makes one entry for a mono header and one for a left and right pair, and fills headerMap on the
// way. A partner is sought first through the header's link and then by name; a half that finds
// none becomes a mono sample.
void SoundFont::Impl::buildSamples() {
    const std::size_t count = shdr.records();
    // All headers are read before the first is sorted in, since a link may point forwards or
    // backwards.
    std::vector<Header> headers;
    headers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        headers.push_back(headerAt(i));
        if (headers.back().type & Compressed)
            throw std::runtime_error("SoundFont 3 files (compressed samples) are not supported");
    }
    auto appendMono = [this](const Header& h, std::uint16_t i) {
        // The size is in bytes, two for each frame; the second index stays invalid because there
        // is no right channel.
        samples.push_back(Sample{h.name, 1, (h.end - h.start) * 2, {i, invalid_sf_index}});
    };
    for (std::size_t i = 0; i < count; ++i) {
        const Header& h = headers[i];
        const std::uint16_t self = std::uint16_t(i);
        const std::size_t before = samples.size();
        // Such a header keeps its invalid slot in headerMap, and a partner without a rate is not
        // accepted below either.
        if (h.rate == 0) {
            soundFontLog().warn("Sample {} has no sample rate; it is left out", h.name);
            continue;
        }
        // Bits outside the mask do not matter, but a linked or ROM sample keeps its extra bit,
        // matches none of the kinds below and is left out.
        const std::uint16_t kind = h.type & (Mono | Right | Left | Linked | Rom);
        if (kind == Mono) {
            appendMono(h, self);
        } else if ((kind == Right || kind == Left) && headerMap[i] == invalid_sf_index) {
            const bool right = kind == Right;
            const std::uint16_t partnerType = right ? Left : Right;
            const char other = right ? 'L' : 'R';
            std::optional<std::size_t> partner;
            // The link counts only if it leads to a header of exactly the opposite side; that
            // header need not link back.
            if (h.link < count && headers[h.link].type == partnerType && headers[h.link].rate != 0) partner = h.link;
            if (!partner) {
                if (std::optional<std::size_t> at = channel_letter(h.name)) {
                    std::string changed = h.name;
                    const char c = changed[*at];
                    const bool lower = c == 'l' || c == 'r';
                    // The replacement keeps the letter's case: "PianoR" looks for "PianoL", and
                    // "Piano(r)" for "Piano(l)".
                    changed[*at] = lower ? char(other - 'A' + 'a') : other;
                    // Equal names mean that the header already ends in the other side's letter, so
                    // there is no counterpart to look for.
                    if (changed != h.name) {
                        for (std::size_t j = i + 1; j < count; ++j) {
                            if (headers[j].type != partnerType || headers[j].rate == 0) continue;
                            const std::size_t n = std::min<std::size_t>(changed.size(), NameBytes);
                            // Only the start of the name is compared, so "PianoL" also finds
                            // "PianoL 2". The first match wins.
                            if (headers[j].name.compare(0, n, changed, 0, n) == 0) {
                                partner = j;
                                break;
                            }
                        }
                    }
                }
            }
            if (!partner) {
                appendMono(h, self);
            } else {
                // The left channel comes first whichever half is met first; loading and caching go
                // by index[0].
                const std::uint16_t L = right ? std::uint16_t(*partner) : self;
                const std::uint16_t R = right ? self : std::uint16_t(*partner);
                const Header& p = headers[*partner];
                const std::uint16_t mapped = headerMap[*partner];
                if (mapped != invalid_sf_index && samples[mapped].index[0] == L && samples[mapped].index[1] == R) {
                    headerMap[i] = mapped;
                    continue;
                }
                // A stereo wave needs channels of equal length. Otherwise this half stays mono,
                // and the other is dealt with at its own turn.
                if (h.end - h.start != p.end - p.start) {
                    appendMono(h, self);
                } else {
                    std::string stereo = h.name;
                    for (std::size_t k = 0; k < stereo.size(); ++k) {
                        // Looks for the first place where the two names differ and changes it only
                        // if a channel letter stands there: "PianoL" and "PianoR" become "PianoS".
                        // Two equal names are kept as they are.
                        if (k < p.name.size() && stereo[k] == p.name[k]) continue;
                        if (is_channel_letter(stereo[k])) stereo[k] = 'S';
                        break;
                    }
                    samples.push_back(Sample{stereo, 2, (h.end - h.start) * 4, {L, R}});
                    // Marks the partner as taken, so its own turn does not make a second sample.
                    headerMap[*partner] = std::uint16_t(samples.size() - 1);
                }
            }
        }
        // Covers the mono and the stereo case alike, and leaves the slot invalid if this header
        // added nothing.
        if (headerMap[i] == invalid_sf_index && samples.size() > before)
            headerMap[i] = std::uint16_t(samples.size() - 1);
    }
}

void SoundFont::Impl::buildPresets() {
    for (std::size_t i = 0; i < phdr.records(); ++i) {
        const unsigned char* r = phdr[i];
        // The record number is stored before the sort, because loadPreset needs the record and its
        // successor in file order.
        presets.push_back(Preset{name_copy(r), std::uint16_t(i), u16(r + 22), u16(r + 20)});
    }
    // Stable, so presets with the same bank and number keep the file's order.
    std::stable_sort(presets.begin(), presets.end(), [](const Preset& a, const Preset& b) {
        return a.bank != b.bank ? a.bank < b.bank : a.number < b.number;
    });
}

// The returned reference stays valid until forget drops this load. The lock protects the list of
// entries, not what the caller then does with the slot.
KRLib::Ref<Wave>& SoundFont::Impl::cachedWave(const Sample& sample, const WaveContext& context) {
    const std::uint64_t load = SFVFSItem::Cache::load();
    // The entry's own list stays where it is while other loads come and go:
    // the reference outlives the lock.
    std::lock_guard<std::mutex> hold(wavesLock);
    auto it = std::find_if(waves.begin(), waves.end(),
                           [&](const ContextWaves& c) { return c.context == &context && c.load == load; });
    if (it == waves.end())
        it = waves.insert(waves.end(), ContextWaves{&context, load, std::vector<KRLib::Ref<Wave>>(shdr.count)});
    return it->waves.at(sample.index[0]);
}

// Returns the cached wave, or describes the sample, opens a source for its data and caches the
// result. The slot is filled only once the wave is complete, so after a failure it is still null
// and the next call tries again.
KRLib::Ref<Wave> SoundFont::Impl::loadSample(const Sample& sample, WaveContext& context, ProcessCallbacks& callbacks) {
    if (const KRLib::Ref<Wave>& wave = cachedWave(sample, context)) return wave;
    const KRLib::URL url = owner.sampleURL(sample.index[0]);
    ProcessScope scope(callbacks, owner.url, url);
    try {
        const Header first = headerAt(sample.index[0]);
        const std::uint32_t frames = first.end - first.start;
        ZEZuvu::Wave::DataInfo info;
        info.format = ZEZuvu::Wave::AudioFormat::Pcm;
        info.bits = 16;
        info.channels = sample.channels;
        info.rate = first.rate;
        info.frames = frames;
        info.start = 0;
        info.end = frames;
        // Pitches above 127 are not keys and are stored as -1.
        info.root = first.pitch <= 127 ? std::int8_t(first.pitch) : std::int8_t(-1);
        info.fine = std::int8_t(std::clamp<int>(first.correction, -50, 50));
        info.type = SampleFormat;
        std::vector<Header> channels{first};
        if (sample.channels == 2) channels.push_back(headerAt(sample.index[1]));
        for (const Header& h : channels) {
            // Loop points become relative to the channel's own start. headerAt keeps them at or
            // after it, so the subtractions cannot wrap.
            const std::uint32_t s = h.loopStart - h.start, e = h.loopEnd - h.start;
            // Loops of a few frames are how compact fonts hold a single cycle.
            if (e <= s || e > frames) continue;
            const ZEZuvu::Wave::Loop loop(std::to_string(info.loops.size() + 1), s, e, ZEZuvu::Wave::LoopBase::Forward);
            // A right channel with the same loop as the left adds nothing; one with a different
            // loop becomes the second loop, which translate can choose for generator 54.
            if (!info.loops.empty() && info.loops.front().start == s && info.loops.front().end == e) continue;
            info.loops.push_back(loop);
        }
        ZEZuvu::Wave::Positions positions;
        positions.parts = sample.channels;
        // Byte offsets in the file: a channel that starts at frame 1000 lies 2000 bytes after
        // smplPos. The 64-bit factor keeps the product from overflowing for large fonts.
        for (std::size_t c = 0; c < channels.size(); ++c) positions.offsets[c] = smplPos + 2ull * channels[c].start;
        // The frame count is the first channel's, so a shorter second channel would be read past
        // its end. A longer one is cut to that count.
        if (channels.size() == 2 && channels[1].end - channels[1].start < frames)
            throw std::runtime_error("the channels differ in length");
        using Where = ZEZuvu::Wave::File::file_source_type;
        // Lets the context choose between streaming and loading whole. It refers to path and
        // context, and is used only within this call.
        const Where where(&path, [&context](const ZEZuvu::Wave::DataInfo& i) { return context.shouldLoadStreaming(i); });
        const ZEZuvu::Sample::ConverterImpl<ZEZuvu::Sample::TPCMLoader<KRLib::IO::LE, 2>> converter;
        std::shared_ptr<ZEZuvu::Wave::Source> source;
        // Every sample reads the font through its one reader: those that
        // stay on disk as they play, the others whole now, in a read or two
        // straight into their block, without an open of the file each.
        source = ZEZuvu::Wave::make_wave_data_source(info, converter, reader(), positions);
        if (!where(info)) source = std::make_shared<ZEZuvu::Wave::RamSource>(info, source->load(0, info.frames));
        auto wave = KRLib::make_ref<Wave>(url, info, ZEZuvu::Wave::File(source), context);
        wave->name = sample.name;
        cachedWave(sample, context) = wave;
        return wave;
    } catch (...) {
        // The original exception stays nested inside, so the cause is kept along with the sample's
        // name.
        std::throw_with_nested(std::runtime_error("Could not load wave data for " + sample.name));
    }
}

// Walks the preset's zones in file order. A zone without an instrument becomes the global zone,
// whose generators the zones after it start from.
KRLib::Ref<Program> SoundFont::Impl::loadPreset(const Preset& preset, WaveContext& context,
                                                ProcessCallbacks& callbacks) {
    const KRLib::URL url = owner.presetURL(preset.index);
    ProcessScope scope(callbacks, owner.url, url);
    auto program = KRLib::make_ref<Program>(ZEZuvu::SoundItem(url, preset.name));
    // The zones end where the next record's begin. For the last preset that next record is the
    // terminal one.
    const std::size_t firstBag = u16(phdr[preset.index] + 24), lastBag = u16(phdr[preset.index + 1u] + 24);
    pbag.validate(firstBag, lastBag);
    ProgramNames names;
    // Names the program already holds are registered, so the sounds and groups added below get
    // different ones.
    for (const SoundParamsRef& s : program->sounds) names.sounds.add(s->name);
    for (const GroupRef& g : program->groups) names.groups.add(g->name);
    GenMap global;
    for (std::size_t b = firstBag; b < lastBag; ++b) {
        const std::size_t firstGen = u16(pbag[b]), lastGen = u16(pbag[b + 1]);
        pgen.validate(firstGen, lastGen);
        GenMap zone = global;
        bool hasInstrument = false;
        for (std::size_t g = firstGen; g < lastGen; ++g) {
            const std::uint16_t gen = u16(pgen[g]), amount = u16(pgen[g] + 2);
            if (preset_forbidden(gen)) continue;
            zone.set(gen, amount);
            // The instrument is built as soon as its generator is met, with what the zone holds so
            // far; generators after it in the same zone do not reach it.
            if (gen == 41) {
                hasInstrument = true;
                instrument(*program, names, zone, amount, context, callbacks);
            }
        }
        if (!hasInstrument) global = zone;
    }
    program->simplify();
    return program;
}

// Adds a region for each of the instrument's zones that names a sample and overlaps the preset
// zone's keys and velocities. Zones whose sounds come out alike share one sound, and where the
// group settings match too, one group.
void SoundFont::Impl::instrument(Program& program, ProgramNames& names, const GenMap& presetZone, std::uint16_t index,
                                 WaveContext& context, ProcessCallbacks& callbacks) {
    const unsigned char* record = inst[index];
    const std::string name = name_copy(record);
    const std::size_t firstBag = u16(record + 20), lastBag = u16(inst[std::size_t(index) + 1] + 20);
    ibag.validate(firstBag, lastBag);
    // The low byte is the lower limit and the high byte the upper: 0x3C24 means 36 to 60. A range
    // that the preset does not give covers 0 to 127.
    auto range = [&presetZone](int gen) {
        int lo = 0, hi = 127;
        if (presetZone.contains(gen)) {
            const std::uint16_t a = presetZone.amount[std::size_t(gen)];
            lo = a & 0xFF;
            hi = a >> 8;
            if (lo > 127) lo = 0;
            if (hi > 127) hi = 0;
        }
        return std::pair<int, int>(lo, hi);
    };
    const auto [keyLo, keyHi] = range(43);
    const auto [velLo, velHi] = range(44);
    GenMap global;
    for (std::size_t b = firstBag; b < lastBag; ++b) {
        const std::size_t firstGen = u16(ibag[b]), lastGen = u16(ibag[b + 1]);
        igen.validate(firstGen, lastGen);
        GenMap zone = global;
        for (std::size_t g = firstGen; g < lastGen; ++g) zone.set(u16(igen[g]), u16(igen[g] + 2));
        // Without a sample the zone only supplies defaults: it replaces the global zone, having
        // started as a copy of it.
        if (!zone.contains(53)) {
            global = zone;
            continue;
        }
        const std::uint16_t sampleHeader = zone.amount[53];
        bool stereo = false;
        // The header number comes from the file and may be out of range or belong to a sample that
        // was left out; the zone is then still translated, without a wave.
        if (sampleHeader < headerMap.size() && headerMap[sampleHeader] < samples.size()) {
            const Sample& s = samples[headerMap[sampleHeader]];
            if (s.channels == 2) {
                // The zone of the left half loads the stereo wave with both channels, so a region
                // for the right half would sound it twice.
                if (sampleHeader == s.index[1]) continue;
                stereo = true;
            }
        }
        for (int gen = 0; gen < Generators; ++gen) {
            // Key and velocity ranges are not added but intersected further down, and 41 only
            // names the instrument.
            if (!presetZone.contains(gen) || gen == 43 || gen == 44 || gen == 41 || preset_forbidden(gen)) continue;
            // If the preset gives 1200 for the attack (34) and the instrument nothing, the sum is
            // about -10800 timecents, or 2 ms.
            const std::int16_t own = zone.contains(gen) ? zone.value(gen) : instrument_default(gen);
            zone.set(std::uint16_t(gen), std::uint16_t(add_generator(gen, own, presetZone.value(gen))));
        }
        auto group = KRLib::make_ref<Group>(name);
        SFSound sound(prototype);
        sound.name = name;
        sound.uuid = KRLib::UUID();
        auto region = KRLib::make_ref<Region>();
        translate(zone, *group, sound, *region, sampleHeader, context, callbacks);
        // Drops the pan of the left half's zone, which would push both channels of the stereo wave
        // to one side.
        if (stereo) region->pan = 0.0f;
        const ZEZuvu::Midi::Bounds& bounds = region->bounds;
        // Ranges that do not meet make no region. This has to come before the limits are narrowed:
        // a preset range of 36 to 60 turns a region of 0 to 48 into 36 to 48, but would turn one
        // of 61 to 127 inside out.
        if (keyHi < bounds.lowKey || keyLo > bounds.highKey || velHi < bounds.lowVel || velLo > bounds.highVel) continue;
        if (bounds.lowKey < keyLo) region->update_low_key(std::int8_t(keyLo));
        if (bounds.highKey > keyHi) region->update_high_key(std::int8_t(keyHi));
        if (bounds.lowVel < velLo) region->update_low_vel(std::int8_t(velLo));
        if (bounds.highVel > velHi) region->update_high_vel(std::int8_t(velHi));
        region->normalize(false);

        SoundParamsRef set;
        for (const SoundParamsRef& existing : program.sounds) {
            // An existing sound may carry a name that was altered to be unique, so the names are
            // made equal for the comparison and the own one is put back right after.
            const std::string own = sound.name;
            sound.name = existing->name;
            const bool same = existing->sameSound(sound);
            sound.name = own;
            if (same) {
                set = existing;
                break;
            }
        }
        if (set) {
            group->soundParams = set;
            for (const GroupRef& g : program.groups) {
                // Compares only the GroupBase part of the two groups. On a match the region moves
                // there, and the reset tells the code after the loop that no new group is needed.
                if (static_cast<const GroupBase&>(*g) == static_cast<const GroupBase&>(*group)) {
                    g->regions.push_back(region);
                    group.reset();
                    break;
                }
            }
            if (!group) continue;
        } else {
            sound.name = names.sounds.take(sound.name);
            // Copies only the SoundParams part; SFSound merely supplies starting values and is not
            // kept.
            set = KRLib::make_ref<SoundParams>(static_cast<const SoundParams&>(sound));
            program.sounds.push_back(set);
            group->soundParams = set;
        }
        group->name = names.groups.take(group->name);
        group->regions.push_back(region);
        program.groups.push_back(group);
    }
}

// Writes a merged zone into the group, the sound and the region, each of which holds its defaults
// already, so generators that the zone lacks change nothing.
void SoundFont::Impl::translate(const GenMap& zone, Group& group, SFSound& sound, Region& region,
                                std::uint16_t sampleHeader, WaveContext& context, ProcessCallbacks& callbacks) {
    // Limits times to between 0 and 100 seconds.
    auto ms = [](double v) { return float(std::clamp(v, 0.0, 100000.0)); };
    // Goes by generator number, not by the file's order, and the cases depend on it: 10 and 11
    // need the cutoff that 8 sets, and 54 needs the wave that 53 loads.
    for (int gen = 0; gen < Generators; ++gen) {
        if (!zone.contains(gen)) continue;
        const std::int16_t raw = zone.value(gen);
        const std::uint16_t bytes = zone.amount[std::size_t(gen)];
        switch (gen) {
        case 5: sound.entries[5].amount = float(translated(gen, raw)); break;
        case 6:
            // The zone's own vibrato sounds without the wheel, which adds to it.
            sound.entries[7].amount = float(translated(gen, raw));
            sound.lfo[1].amp = 1.0f;
            break;
        case 7: sound.entries[3].amount = float(translated(gen, raw)); break;
        case 8:
            // The low-pass filter is set only when the zone gives a cutoff; the later generators
            // 9, 10 and 11 leave the filter type alone.
            sound.filter1.cutoff = std::int32_t(std::clamp(translated(gen, raw), 20.0, 20000.0));
            sound.filter1.type.value(ZEZuvu::Filters::Biquad::LowPass);
            sound.filter1.poles.value(ZEZuvu::Filters::Biquad::Poles12dB);
            break;
        case 9:
            // The amount is in tenths of a decibel and is scaled so that 9.542425 dB and above
            // give full resonance: 47 means 4.7 dB and gives about 0.49.
            sound.filter1.resonance = float(std::clamp(std::clamp(translated(gen, raw), 0.0, 9.542425) / 9.542425, 0.0, 1.0));
            break;
        case 10:
        case 11: {
            const double cutoff = sound.filter1.cutoff.value();
            // The depth is stored as a difference in hertz from the cutoff, not in cents: at 1000
            // Hz, 1200 cents give +1000 and -1200 cents give -500.
            sound.entries[gen == 10 ? 4 : 2].amount = float(cutoff * std::exp2(translated(gen, raw) / 1200.0) - cutoff);
            break;
        }
        // An amount of 60 is a swing of 6 dB either way and gives about 0.6: the gain then runs
        // from 0.4 to 1.6, which are 12 dB apart.
        case 13:
            // The volume lane swings the gain by 1 +- amount: this amount
            // gives the level the file's swing of +-dB from peak to trough.
            sound.entries[6].amount = float(std::tanh(translated(gen, raw) * std::log(10.0) / 20.0));
            break;
        case 17: region.pan = float(std::clamp<int>(raw, -500, 500)) / 500.0f; break;
        case 21: sound.lfo[0].fadeIn = ms(translated(gen, raw)); break;
        case 22: sound.lfo[0].rate = float(std::clamp(translated(gen, raw), 0.0, 500.0)); break;
        case 23: sound.lfo[1].fadeIn = ms(translated(gen, raw)); break;
        case 24: sound.lfo[1].rate = float(std::clamp(translated(gen, raw), 0.0, 500.0)); break;
        case 26: sound.env[0].times[0] = ms(translated(gen, raw)); break;
        case 28: sound.env[0].times[1] = ms(translated(gen, raw)); break;
        // The amount is the drop from full level in thousandths: 250 gives a sustain level of
        // 0.75.
        case 29: sound.env[0].levels[2] = float(std::clamp(1.0 - translated(gen, raw), 0.0, 1.0)); break;
        case 30: sound.env[0].times[2] = ms(translated(gen, raw)); break;
        case 34: sound.aeg.times[0] = ms(translated(gen, raw)); break;
        // The hold time takes the first decay stage and the decay time the second, which ends at
        // the sustain level in levels[3].
        case 35: sound.aeg.times[1] = ms(translated(gen, raw)); break;
        case 36: sound.aeg.times[2] = ms(translated(gen, raw)); break;
        // The sustain is given as attenuation in tenths of a decibel: 60 means 6 dB down, a level
        // of about 0.5.
        case 37: sound.aeg.levels[3] = float(std::clamp(std::pow(10.0, -translated(gen, raw) / 20.0), 0.0, 1.0)); break;
        case 38: sound.aeg.times[3] = ms(translated(gen, raw)); break;
        case 43:
            region.update_low_key(std::int8_t(bytes & 0xFF));
            region.update_high_key(std::int8_t(bytes >> 8));
            break;
        case 44:
            region.update_low_vel(std::int8_t(bytes & 0xFF));
            region.update_high_vel(std::int8_t(bytes >> 8));
            break;
        case 48:
            // An amount of 200 means 20 dB down, a gain of 0.1. Negative amounts raise the level,
            // up to a factor of 64.
            region.attenuation = float(std::clamp(std::pow(10.0, -translated(gen, raw) / 20.0), 0.0, 64.0));
            break;
        case 51: group.coarse = std::int8_t(std::clamp<int>(std::int8_t(bytes & 0xFF), -127, 127)); break;
        case 52: group.fine = std::int8_t(std::clamp<int>(raw, -50, 50)); break;
        case 53:
            if (sampleHeader < headerMap.size() && headerMap[sampleHeader] < samples.size()) {
                region.wave(loadSample(samples[headerMap[sampleHeader]], context, callbacks));
            }
            break;
        case 54: {
            std::size_t loop = 0;
            // The second loop belongs to a right channel whose loop differs from the left's, so it
            // is taken only for a right header whose wave has one.
            if (sampleHeader < shdr.records() && (u16(shdr[sampleHeader] + 44) & Right) && region.wave() &&
                region.wave()->info().loops.size() > 1)
                loop = 1;
            // Only the two low bits count. With 1 the loop goes on through the release, with 3 it
            // ends when the release begins, and with 0 or 2 the sample plays without a loop.
            switch (bytes & 3) {
            case 1:
                region.loop(loop);
                region.release(loop);
                break;
            case 3:
                region.loop(loop);
                region.release(Mapping::npos);
                break;
            default:
                region.loop(Mapping::npos);
                region.release(Mapping::npos);
                break;
            }
            break;
        }
        case 56: group.scale = int(std::min<unsigned>(bytes, 1200)); break;
        case 58: region.root(std::clamp<int>(raw, 0, 127)); break;
        default: break;
        }
    }
    // Decay times are given for a fall of the whole range; the stages here
    // end at the sustain level, so they take the part of it that fall asks.
    const double sustainDb = zone.contains(37) ? std::clamp(translated(37, zone.value(37)), 0.0, 144.0) : 0.0;
    // A decay of 2000 ms with a sustain 25 dB down takes 500 ms. Without generator 37 the fall is
    // 0 dB and the stage takes no time; beyond 100 dB the full time is used.
    sound.aeg.times[2] = ms(sound.aeg.times[2].value() * std::min(sustainDb, DecayRangeDb) / DecayRangeDb);
    // The same for the modulation envelope, in proportion to its linear fall: 1000 ms down to a
    // level of 0.75 take 250 ms.
    sound.env[0].times[1] = ms(sound.env[0].times[1].value() * (1.0 - sound.env[0].levels[2].value()));
}

SoundFont::SoundFont(const KRLib::URL& url) : ZEZuvu::SoundItem(url), impl_(std::make_unique<Impl>(*this)) {
    // The order is fixed: buildSamples needs the record lists and the headerMap that parseFile
    // sets up. An exception from any step leaves no object behind.
    impl_->parseFile();
    impl_->buildSamples();
    impl_->buildPresets();
}

// Defined here, where Impl is a complete type, as the unique_ptr needs for deleting it.
SoundFont::~SoundFont() = default;

const std::vector<SoundFont::Preset>& SoundFont::presets() const { return impl_->presets; }

// Takes a position in the sorted list, not a record number of the file; presetPosition turns the
// latter into the former.
const SoundFont::Preset& SoundFont::preset(std::uint16_t i) const {
    if (i >= impl_->presets.size()) throw std::out_of_range("Index out of range");
    return impl_->presets[i];
}

const std::vector<SoundFont::Sample>& SoundFont::samples() const { return impl_->samples; }

// Takes a header number of the file. Either half of a pair may lead to the stereo sample, and a
// header that was left out throws like one out of range.
const SoundFont::Sample& SoundFont::sample(std::uint16_t header) const {
    if (header >= impl_->headerMap.size() || impl_->headerMap[header] >= impl_->samples.size())
        throw std::out_of_range("Index out of range");
    return impl_->samples[impl_->headerMap[header]];
}

// Lists the file's headers as they are, including those that buildSamples left out, but not the
// terminal one.
std::vector<SoundFont::Header> SoundFont::headers() const {
    std::vector<Header> out;
    for (std::size_t i = 0; i < impl_->shdr.records(); ++i) out.push_back(impl_->headerAt(i));
    return out;
}

std::vector<SoundFont::Instrument> SoundFont::instruments() const {
    std::vector<Instrument> out;
    for (std::size_t i = 0; i < impl_->inst.records(); ++i)
        out.push_back(Instrument{name_copy(impl_->inst[i]), u16(impl_->inst[i] + 20)});
    return out;
}

KRLib::Ref<Program> SoundFont::load(const Preset& preset, WaveContext& context, ProcessCallbacks& callbacks) {
    return impl_->loadPreset(preset, context, callbacks);
}

KRLib::Ref<Wave> SoundFont::load(const Sample& sample, WaveContext& context, ProcessCallbacks& callbacks) {
    return impl_->loadSample(sample, context, callbacks);
}

// Drops the cache's own references; programs that still hold the waves keep them alive. References
// obtained from cachedWave for this load end here.
void SoundFont::forget(std::uint64_t load) {
    std::lock_guard<std::mutex> hold(impl_->wavesLock);
    std::erase_if(impl_->waves, [&](const Impl::ContextWaves& c) { return c.load == load; });
}

Bank SoundFont::loadAll(WaveContext& context, ProcessCallbacks& callbacks) {
    Bank bank;
    // Samples go first, so that the presets find their waves in the cache as long as the load
    // number stays the same, and so that samples no preset uses are in the bank too.
    for (const Sample& s : impl_->samples) bank.add(load(s, context, callbacks));
    for (const Preset& p : impl_->presets) bank.add(load(p, context, callbacks));
    // A font without presets gives a bank of waves only, with no performance and no current item.
    if (!bank.programs.empty()) {
        auto performance = KRLib::make_ref<Performance>(static_cast<const ZEZuvu::SoundItem&>(*this));
        performance->slots.push_back(KRLib::make_ref<ProgramSlot>(ZEZuvu::Midi::Channel(0), bank.programs.front(), 0));
        bank.add(performance);
        bank.current = performance;
    }
    return bank;
}

namespace {

// Keeps the file's other URL parts and replaces the scheme, the query, which tells samples from
// presets, and the fragment, which holds the record number in decimal.
KRLib::URL soundfont_item_url(const KRLib::URL& file, std::string_view query, std::uint16_t index) {
    KRLib::URL::Parts parts = file.parts();
    const std::string fragment = std::to_string(index);
    parts[KRLib::URL::Part::Scheme] = SFVFSItem::sf2_scheme;
    parts[KRLib::URL::Part::Query] = query;
    parts[KRLib::URL::Part::Fragment] = fragment;
    return KRLib::URL(parts);
}

} // namespace

// loadSample passes the first channel's header, so a stereo wave is named after its left half.
KRLib::URL SoundFont::sampleURL(std::uint16_t header) const {
    return soundfont_item_url(url, SFVFSItem::sf2_samples_query, header);
}

// Takes the record number in the file, so the URL does not depend on how the presets are sorted.
KRLib::URL SoundFont::presetURL(std::uint16_t header) const {
    return soundfont_item_url(url, SFVFSItem::sf2_presets_query, header);
}

// Searches for the record number, because sorting has moved the presets: the file's first record
// may stand last here if its bank is the highest.
std::uint16_t SoundFont::presetPosition(std::uint16_t header) const {
    for (std::size_t i = 0; i < impl_->presets.size(); ++i)
        if (impl_->presets[i].index == header) return std::uint16_t(i);
    throw std::out_of_range("Index out of range");
}

} // namespace QX
