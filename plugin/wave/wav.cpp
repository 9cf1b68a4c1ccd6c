#include "plugin/wave/wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/chunk.h"
#include "foundation/log.h"

namespace ZEZuvu::Wave {

using KRLib::make_fourcc;
using KRLib::IO::BE;
using KRLib::IO::FourCCChunkMark;
using KRLib::IO::FourCCChunkWriter;
using KRLib::IO::LE;

namespace {

constexpr std::uint16_t TagPcm = 1, TagFloat = 3, TagALaw = 6, TagULaw = 7, TagExtensible = 0xFFFE;
constexpr std::size_t FullFormatSize = 40;
// Our list type, as the four bytes of the file.
constexpr std::uint32_t AssociatedData = make_fourcc("adtl");
// The byte order our earlier writers used for it; read for their files.
constexpr std::uint32_t AssociatedDataReversed = make_fourcc("ltda");
const char* const StartLabel = "qx:start";
const char* const EndLabel = "qx:end";

struct Format {
    std::uint16_t tag = 0, channels = 0, bits = 0, extension = 0, valid = 0, code = 0;
    std::uint32_t rate = 0;
};

template <class T>
T le(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return KRLib::IO::convert_order<LE>(v);
}

std::int8_t signedRoot(int value) {
    const auto r = static_cast<std::int8_t>(value & 0xFF);
    return r < -1 ? std::int8_t(-1) : r;
}

struct Collected {
    std::optional<Format> format;
    std::optional<std::int64_t> dataPosition;
    std::uint32_t dataSize = 0;
    // The size the data chunk claims, when the file ends before it does.
    std::optional<std::uint32_t> claimedDataSize;
    std::optional<std::uint32_t> factFrames;
    bool smplUsed = false, instUsed = false, ownChunk = false;
    RootInfo root;
    std::vector<Wav::SampleLoop> loops;
    std::vector<Wav::CuePoint> cues;
    std::map<std::uint32_t, std::string> labels;
    std::optional<Bounds> bounds;
    bool acid = false;
    std::uint32_t acidFlags = 0;
    std::int16_t acidRoot = 0;
    float acidTempo = 0;
};

void readFormat(KRLib::IO::Reader& r, std::uint32_t size, Collected& c) {
    unsigned char b[FullFormatSize] = {};
    r.readx(b, std::min<std::uint32_t>(size, FullFormatSize));
    Format f;
    f.tag = le<std::uint16_t>(b);
    f.channels = le<std::uint16_t>(b + 2);
    f.rate = le<std::uint32_t>(b + 4);
    f.bits = le<std::uint16_t>(b + 14);
    f.extension = le<std::uint16_t>(b + 16);
    f.valid = le<std::uint16_t>(b + 18);
    f.code = le<std::uint16_t>(b + 24);
    if (f.tag == TagExtensible && size < FullFormatSize) throw std::runtime_error("Invalid format chunk");
    c.format = f;
}

// Our own chunk stores the root and its fine tune together as unity note
// and fraction: a full 0..99 cents above the unity note, whole semitones
// moving back into the root. The writer truncates the fraction, so the
// cents are rounded back: truncated twice, every save took a cent off most
// fine tunes. A wave without a root key is written with unity note -1, or
// -2 below a negative fine tune, which no root can take back.
RootInfo ownRoot(std::uint32_t unity, std::uint32_t fraction) {
    RootInfo r;
    const int cents = static_cast<int>(std::lround(double(fraction) * 100.0 / 4294967295.0));
    const auto written = static_cast<std::int8_t>(unity & 0xFF);
    if (written == -1 || written == -2) {
        r.root = -1;
        r.fine = static_cast<std::int8_t>(std::clamp(written == -2 ? cents - 100 : cents, -50, 50));
        return r;
    }
    r.root = signedRoot(int(unity));
    r.fine = static_cast<std::int8_t>(cents);
    r.normalize();
    return r;
}

// Other samplers store the pitch the sound was recorded at: the fraction
// of a semitone above the unity note. A wave's fine tune is the correction
// that plays it in tune (it raises the played pitch), so a recording that
// is sharp gets a negative fine tune; beyond half a semitone it is nearer
// the next key, which becomes the root, tuned up.
RootInfo foreignRoot(std::uint32_t unity, std::uint32_t fraction) {
    RootInfo r;
    r.root = signedRoot(int(unity));
    const int cents = static_cast<int>(std::lround(double(fraction) * 100.0 / 4294967296.0));
    if (cents > 50 && r.root >= 0 && r.root < 127) {
        r.root = static_cast<std::int8_t>(r.root + 1);
        r.fine = static_cast<std::int8_t>(100 - cents);
    } else {
        r.fine = static_cast<std::int8_t>(-std::min(cents, 50));
    }
    return r;
}

// Records of `bytes` bytes that a chunk of `size` bytes holds after its
// header of `header` bytes: a count beyond them would take the next
// chunk's bytes for records.
std::int64_t held(std::uint32_t size, std::uint32_t header, std::uint32_t bytes) {
    return size > header ? (size - header) / bytes : 0;
}

void readSampler(KRLib::IO::Reader& r, std::uint32_t size, Collected& c) {
    const auto manufacturer = r.read<std::uint32_t, BE>();
    const auto product = r.read<std::uint32_t, BE>();
    r.read<std::uint32_t>(); // sample period
    const auto unity = r.read<std::uint32_t>();
    const auto fraction = r.read<std::uint32_t>();
    r.read<std::uint32_t>();
    r.read<std::uint32_t>();
    const auto count = r.read<std::int32_t>();
    r.read<std::uint32_t>();
    const bool own = manufacturer == Wav::Manufacturer && product == Wav::Product;
    if (c.smplUsed && !own) return;
    c.smplUsed = true;
    c.ownChunk = own;
    c.root = own ? ownRoot(unity, fraction) : foreignRoot(unity, fraction);
    const std::int64_t records = std::min<std::int64_t>(count, held(size, 36, 24));
    for (std::int64_t i = 0; i < records; ++i) {
        Wav::SampleLoop l;
        l.id = r.read<std::uint32_t>();
        l.type = r.read<std::uint32_t>();
        l.start = r.read<std::uint32_t>();
        l.end = r.read<std::uint32_t>();
        l.fraction = r.read<std::uint32_t>();
        l.count = r.read<std::uint32_t>();
        c.loops.push_back(l);
    }
}

void readInstrument(KRLib::IO::Reader& r, Collected& c) {
    std::int8_t b[7];
    r.readx(b, 7);
    c.instUsed = true;
    c.root.root = b[0] < -1 ? std::int8_t(-1) : b[0];
    c.root.fine = std::clamp<std::int8_t>(b[1], -50, 50);
    auto pos = [](std::int8_t v) { return v < 0 ? std::int8_t(0) : v; };
    Bounds range{pos(b[3]), pos(b[5]), pos(b[4]), pos(b[6])};
    range.normalize();
    if (range == Bounds{0, 0, 0, 0}) c.bounds.reset();
    else c.bounds = range;
}

void readLabels(KRLib::IO::Reader& r, const FourCCChunkMark<LE>& list, Collected& c) {
    const auto type = r.read<std::uint32_t, BE>();
    if ((type != AssociatedData && type != AssociatedDataReversed) || list.size() <= 4) return;
    while (r.position() < list.end()) {
        FourCCChunkMark<LE> sub(r, 2);
        if (sub.id() == make_fourcc("labl")) {
            const auto id = r.read<std::uint32_t>();
            std::string text = KRLib::IO::read_nullterm<char>(r);
            c.labels.emplace(id, std::move(text));
        }
        sub.skip();
    }
    // A list whose size leaves out its last sub-chunk's pad byte has that
    // byte as its own pad: the list ends where it says.
    if (r.position() > list.end()) r.seek(list.end(), KRLib::IO::Seek::Set);
}

// A file cut off in its data (a copy or a recording that stopped) keeps
// the frames before the cut, as the common readers read it; the chunks
// that would follow are gone.
bool cutData(KRLib::IO::Reader& r, Collected& c) {
    const std::int64_t at = r.position();
    const auto id = r.read<std::uint32_t, BE>();
    const auto size = r.read<std::uint32_t, LE>();
    if (id == make_fourcc("data") && std::int64_t(size) > r.avail()) {
        c.dataPosition = r.position();
        c.dataSize = std::uint32_t(r.avail());
        c.claimedDataSize = size;
        return true;
    }
    r.seek(at, KRLib::IO::Seek::Set);
    return false;
}

void scan(KRLib::IO::Reader& r, Collected& c) {
    while (r.avail() >= 8) {
        if (cutData(r, c)) return;
        FourCCChunkMark<LE> mark(r, 2);
        const auto id = mark.id();
        if (id == make_fourcc("fmt ")) {
            readFormat(r, mark.size(), c);
        } else if (id == make_fourcc("data")) {
            c.dataPosition = r.position();
            c.dataSize = mark.size();
        } else if (id == make_fourcc("fact")) {
            c.factFrames = r.read<std::uint32_t>();
        } else if (id == make_fourcc("smpl")) {
            readSampler(r, mark.size(), c);
        } else if (id == make_fourcc("inst")) {
            readInstrument(r, c);
        } else if (id == make_fourcc("cue ")) {
            const auto count = std::min<std::int64_t>(r.read<std::uint32_t>(), held(mark.size(), 4, 24));
            for (std::int64_t i = 0; i < count; ++i) {
                Wav::CuePoint p;
                p.id = r.read<std::uint32_t>();
                p.position = r.read<std::uint32_t>();
                p.chunk = r.read<std::uint32_t>();
                p.chunkStart = r.read<std::uint32_t>();
                p.blockStart = r.read<std::uint32_t>();
                p.offset = r.read<std::uint32_t>();
                c.cues.push_back(p);
            }
        } else if (id == make_fourcc("LIST")) {
            readLabels(r, mark, c);
        } else if (id == make_fourcc("acid")) {
            c.acidFlags = r.read<std::uint32_t>();
            c.acidRoot = r.read<std::int16_t>();
            r.read<std::uint16_t>();
            r.read<std::uint32_t>();
            r.read<std::uint32_t>();
            r.read<std::uint16_t>();
            r.read<std::uint16_t>();
            c.acidTempo = r.read<float>();
            c.acid = true;
        }
        mark.skip();
    }
}

LoopBase::Mode loopMode(std::uint32_t type, bool own) {
    switch (type) {
    case 0: return LoopBase::Forward;
    case 1: return LoopBase::Bidirectional;
    case 2: return LoopBase::Backward;
    default:
        if (own && type >= 32 && type <= 37) return LoopBase::checkMode(type - 32);
        return LoopBase::None;
    }
}

std::uint32_t loopType(LoopBase::Mode mode) {
    switch (mode) {
    case LoopBase::Forward: return 0;
    case LoopBase::Bidirectional: return 1;
    case LoopBase::Backward: return 2;
    default: return std::uint32_t(mode) + 32;
    }
}

template <class Loader>
std::shared_ptr<Source> finish(const DataInfo& info, KRLib::IO::Reader& r, const File::file_source_type& where,
                               const Positions& positions) {
    return make_wave_data_source(info, Sample::ConverterImpl<Loader>(), r, where, positions);
}

} // namespace

std::shared_ptr<Source> Wav::parse(KRLib::IO::Reader& r, const File::file_source_type& where) {
    if (r.avail() < 12) return nullptr;
    unsigned char header[12];
    r.readx(header, 12);
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return nullptr;

    Collected c;
    try {
        scan(r, c);
    } catch (...) {
        // A damaged chunk ends the scan; what was read so far stands.
    }
    if (!c.format || !c.dataPosition) throw std::runtime_error("Invalid wav");
    Format f = *c.format;
    if (f.channels == 0 || f.rate == 0) throw std::runtime_error("Invalid wav");
    // The channel count is kept in a byte: a larger one must not pass as
    // its low byte, which would read one channel out of many.
    if (f.channels > 255) throw std::runtime_error("Unsupported channel count");

    const unsigned bytes = f.bits == 0 ? 1u : (unsigned(f.bits) - 1) / 8 + 1;
    const std::uint64_t frameBytes = std::uint64_t(f.channels) * bytes;
    // The sample count chunk counts compressed frames; PCM counts itself, in
    // the extensible layout as well, where a stale count would cut the wave.
    const bool pcm = f.tag == TagPcm || (f.tag == TagExtensible && f.extension != 0 && f.code == TagPcm);
    std::uint64_t frames64 = (c.factFrames && !pcm) ? *c.factFrames : c.dataSize / frameBytes;
    // A count beyond the data (a file shortened without its header) keeps
    // the frames the data holds: the bytes after them are not samples.
    frames64 = std::min(frames64, c.dataSize / frameBytes);
    if (frameBytes * frames64 > c.dataSize) throw std::out_of_range("Wave data length mismatch");
    const auto frames = static_cast<std::uint32_t>(frames64);
    if (c.claimedDataSize) {
        static KRLib::Logger log("Wav");
        log.warn("{} is short: its data end after {} of {} frames", where.text(), frames,
                 *c.claimedDataSize / frameBytes);
    }

    DataInfo info;
    static_cast<InfoBase&>(info).root = c.root.root;
    info.fine = c.root.fine;
    info.end = frames;
    info.rate = f.rate;
    info.frames = frames;
    info.bits = 8 * bytes;
    info.type = Type;
    info.channels = static_cast<std::uint8_t>(f.channels & 0xFF);
    info.format = AudioFormat::Pcm;
    info.bounds = c.bounds;

    for (const SampleLoop& l : c.loops) {
        Loop loop;
        loop.mode = loopMode(l.type, c.ownChunk);
        auto label = c.labels.find(l.id);
        loop.name = label != c.labels.end() ? label->second : std::to_string(info.loops.size() + 1);
        loop.start = l.start;
        loop.end = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint32_t(l.end + 1), frames));
        loop.repeat = l.count;
        loop.xfade = c.ownChunk ? l.fraction : 0;
        info.loops.push_back(std::move(loop));
    }
    for (const CuePoint& p : c.cues) {
        auto label = c.labels.find(p.id);
        if (label == c.labels.end()) continue;
        if (label->second == StartLabel) info.start = p.offset;
        else if (label->second == EndLabel) info.end = p.offset;
    }
    if (c.acid) {
        info.tempo = std::isnan(c.acidTempo) ? MaxTempo : std::clamp(c.acidTempo, 0.0f, MaxTempo);
        if ((c.acidFlags & 2) && !c.smplUsed && !c.instUsed) info.root = signedRoot(c.acidRoot);
    }
    info.clampToFrames();

    std::uint16_t tag = f.tag;
    if (tag == TagExtensible) {
        if (f.extension == 0) throw std::runtime_error("Invalid format chunk");
        tag = f.code;
        if (f.valid != 0) info.bits = f.valid;
    }
    Positions positions;
    positions.offsets[0] = static_cast<std::uint64_t>(*c.dataPosition);
    using namespace Sample;
    switch (tag) {
    case TagPcm:
        switch (bytes) {
        case 1: info.format = AudioFormat::Pcm8; return finish<TPCMLoader<LE, 1>>(info, r, where, positions);
        case 2: return finish<TPCMLoader<LE, 2>>(info, r, where, positions);
        case 3: return finish<TPCMLoader<LE, 3>>(info, r, where, positions);
        case 4: return finish<TPCMLoader<LE, 4>>(info, r, where, positions);
        default: throw std::invalid_argument("whut?");
        }
    case TagFloat:
        info.format = AudioFormat::Float;
        if (bytes == 4) return finish<TFloatLoader<LE, float>>(info, r, where, positions);
        // The frames were counted at the stored width: doubles of another
        // width would be read past the data.
        if (bytes == 8) return finish<TFloatLoader<LE, double>>(info, r, where, positions);
        throw std::runtime_error("Unsupported format");
    // Companded bytes expand to 16-bit values, which is how such a wave is
    // written again: as 8-bit PCM its quiet samples would be lost.
    case TagALaw: info.bits = 16; return finish<ALaw>(info, r, where, positions);
    case TagULaw: info.bits = 16; return finish<ULaw>(info, r, where, positions);
    default: throw std::runtime_error("Unsupported format");
    }
}

std::unique_ptr<Sink> Wav::sink(KRLib::IO::EWriter<LE>& writer) {
    return std::make_unique<WavSink>(writer);
}

namespace {

// Bits of one stored sample: the container, and the valid bits inside it.
struct Layout {
    std::uint16_t tag = TagPcm;
    unsigned container = 16;
    unsigned valid = 16;
};

Layout layoutOf(const DataInfo& d) {
    Layout l;
    switch (d.format) {
    // Decoded data (FLAC, Ogg Vorbis and their edits) has no stored form of
    // its own: its floats are kept as they are, whatever their range.
    case AudioFormat::Unspecified:
    case AudioFormat::Float: l.tag = TagFloat; l.container = l.valid = 32; return l;
    case AudioFormat::Pcm8: l.container = l.valid = 8; return l;
    case AudioFormat::Pcm: {
        const unsigned bits = std::clamp(d.bits, 1u, 32u);
        l.container = (bits + 7) / 8 * 8;
        l.valid = bits;
        if (l.container > 16 || l.valid != l.container) l.tag = TagExtensible;
        return l;
    }
    default: throw std::runtime_error("Bad format");
    }
}

long nearest(float v) {
    return v > 0 ? static_cast<long>(v + 0.5f) : static_cast<long>(v - 0.5f);
}

} // namespace

WavSink::~WavSink() = default;

void WavSink::begin(const DataInfo& d) {
    if (info_) return;
    auto riff = std::make_unique<FourCCChunkWriter>(writer_, make_fourcc("RIFF"));
    const Layout layout = layoutOf(d);
    riff_ = std::move(riff);
    info_ = d;
    writer_.write<BE>(make_fourcc("WAVE"));

    const unsigned channels = d.channels;
    {
        FourCCChunkWriter fmt(writer_, make_fourcc("fmt "));
        writer_.write(std::uint16_t(layout.tag));
        writer_.write(std::uint16_t(channels));
        writer_.write(std::uint32_t(d.rate));
        writer_.write(std::uint32_t(std::uint64_t(d.rate) * channels * layout.container / 8));
        writer_.write(std::uint16_t(layout.container * channels / 8));
        writer_.write(std::uint16_t(layout.container));
        if (layout.tag == TagFloat) {
            writer_.write(std::uint16_t(0));
        } else if (layout.tag == TagExtensible) {
            static const unsigned char pcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
            writer_.write(std::uint16_t(22));
            writer_.write(std::uint16_t(layout.valid));
            writer_.write(std::uint32_t(0));
            writer_.write(pcm, sizeof pcm);
        }
        fmt.close();
    }
    {
        FourCCChunkWriter smpl(writer_, make_fourcc("smpl"));
        writer_.write<BE>(Wav::Manufacturer);
        writer_.write<BE>(Wav::Product);
        writer_.write(std::uint32_t(d.rate ? 1000000000u / d.rate : 0));
        writer_.write(std::int32_t(d.root - (d.fine < 0 ? 1 : 0)));
        const int cents = d.fine < 0 ? d.fine + 100 : d.fine;
        writer_.write(static_cast<std::uint32_t>(std::trunc(cents / 100.0 * 4294967295.0)));
        writer_.write(std::uint32_t(0));
        writer_.write(std::uint32_t(0));
        writer_.write(std::uint32_t(d.loops.size()));
        writer_.write(std::uint32_t(0));
        for (std::size_t i = 0; i < d.loops.size(); ++i) {
            const Loop& l = d.loops[i];
            writer_.write(std::uint32_t(2 + i));
            writer_.write(loopType(l.mode));
            writer_.write(l.start);
            const std::int64_t last = std::int64_t(l.end) - 1;
            writer_.write(static_cast<std::uint32_t>(std::max<std::int64_t>(l.start, last)));
            writer_.write(l.xfade);
            // The play count: a loop's repeats, which a count of 0 written
            // for every loop lost at each save (0 loops for as long as the note).
            writer_.write(l.repeat);
        }
        smpl.close();
    }
    if (d.root != -1 || d.bounds) {
        FourCCChunkWriter inst(writer_, make_fourcc("inst"));
        const Bounds b = d.bounds ? *d.bounds : Bounds{0, 0, 127, 127};
        const std::int8_t bytes[7] = {d.root, d.fine, 0, b.lowKey, b.highKey, b.lowVel, b.highVel};
        writer_.write(bytes, sizeof bytes);
        inst.close();
    }
    const bool startMarked = d.start != 0;
    const bool endMarked = d.end != 0xFFFFFFFFu && d.end != d.frames;
    if (startMarked || endMarked || !d.loops.empty()) {
        {
            FourCCChunkWriter cue(writer_, make_fourcc("cue "));
            writer_.write(std::uint32_t(2));
            for (std::uint32_t id = 0; id < 2; ++id) {
                writer_.write(id);
                for (int k = 0; k < 4; ++k) writer_.write(std::uint32_t(0));
                writer_.write(id == 0 ? d.start : d.end);
            }
            cue.close();
        }
        FourCCChunkWriter list(writer_, make_fourcc("LIST"));
        writer_.write<BE>(AssociatedData);
        auto label = [&](std::uint32_t id, const std::string& text) {
            FourCCChunkWriter labl(writer_, make_fourcc("labl"));
            writer_.write(id);
            writer_.write(text.data(), text.size());
            writer_.write(char(0));
            labl.close();
        };
        if (startMarked) label(0, StartLabel);
        if (endMarked) label(1, EndLabel);
        for (std::size_t i = 0; i < d.loops.size(); ++i) label(std::uint32_t(2 + i), d.loops[i].name);
        list.close();
    }
    if (d.tempo != 0) {
        FourCCChunkWriter acid(writer_, make_fourcc("acid"));
        writer_.write(std::uint32_t(6));
        writer_.write(std::int16_t(d.root));
        writer_.write(std::uint16_t(0x8000));
        writer_.write(std::uint32_t(0));
        const double beats = d.rate ? double(d.end - std::min(d.start, d.end)) / d.rate * d.tempo / 60.0 : 0.0;
        // A tempo that gives no count (negative, no number, beyond any
        // count) is written as the nearest count there is.
        writer_.write(static_cast<std::uint32_t>(beats >= 4294967295.0 ? 4294967295.0 : beats > 0 ? beats : 0.0));
        writer_.write(std::uint16_t(4));
        writer_.write(std::uint16_t(4));
        writer_.write(d.tempo);
        acid.close();
    }
}

void WavSink::put(const DataView& view, unsigned offset, unsigned frames) {
    if (!info_) throw std::runtime_error("Closed wav sink");
    if (view.channels != info_->channels) throw std::invalid_argument("Data channel mismatch");
    if (std::uint64_t(offset) + frames > view.frames) throw std::out_of_range("Invalid offset/len");
    if (!data_) data_ = std::make_unique<FourCCChunkWriter>(writer_, make_fourcc("data"));

    const Layout layout = layoutOf(*info_);
    const unsigned bytes = layout.container / 8;
    unsigned char block[4096];
    std::size_t used = 0;
    auto emit = [&](std::uint32_t v, unsigned n) {
        if (used + n > sizeof block) {
            writer_.write(block, used);
            used = 0;
        }
        for (unsigned k = 0; k < n; ++k) block[used++] = static_cast<unsigned char>(v >> (8 * k));
    };
    // The readers divide by 2^(b-1); scaling by the same power (and clipping
    // the one value above the top) makes every integer sample read from a
    // file come back unchanged when written again, however often a project
    // is saved and reopened.
    const float scale = float(1ull << (layout.container - 1));
    const long low = -static_cast<long>(1ull << (layout.container - 1));
    const long high = -low - 1;
    for (unsigned i = offset; i < offset + frames; ++i) {
        for (unsigned c = 0; c < view.channels; ++c) {
            const float x = view.data[c][i];
            if (layout.tag == TagFloat) {
                std::uint32_t v;
                std::memcpy(&v, &x, 4);
                emit(v, 4);
            } else {
                // Clamped in floating point first, so +1.0 at 32 bits stays in
                // range; what is no number has no integer, and is silence.
                const float y = std::isnan(x) ? 0.0f : std::clamp(x * scale, float(low), float(high));
                const long v = std::clamp(nearest(y), low, high);
                // 8-bit WAV samples are stored unsigned.
                emit(static_cast<std::uint32_t>(bytes == 1 ? v + 128 : v), bytes);
            }
        }
    }
    if (used) writer_.write(block, used);
}

void WavSink::close() {
    if (info_ && !data_) data_ = std::make_unique<FourCCChunkWriter>(writer_, make_fourcc("data"));
    if (data_) data_->close();
    if (riff_) riff_->close();
    data_.reset();
    riff_.reset();
    info_.reset();
    writer_.stream().flush();
}

} // namespace ZEZuvu::Wave
