#include "plugin/wave/aiff.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "foundation/chunk.h"
#include "foundation/log.h"
#include "plugin/wave/converter.h"
#include "plugin/wave/dwvw.h"

namespace ZEZuvu::Wave {

using KRLib::make_fourcc;
using KRLib::IO::BE;
using KRLib::IO::Reader;
using KRLib::IO::Seek;

namespace {

// Samples of 1 to 31 bits stored left-justified in whole bytes.
template <unsigned N>
struct JustifiedPCMLoader {
    static constexpr unsigned bytes = N;
    unsigned shift = 0;
    float scale = 1.0f;
    float load(const unsigned char* p) const noexcept {
        return float(Sample::detail::loadInt<BE, N>(p) >> shift) * scale;
    }
};

template <unsigned N>
std::unique_ptr<Sample::Converter> justified(unsigned bits) {
    JustifiedPCMLoader<N> loader;
    loader.shift = 8 * N - bits;
    loader.scale = static_cast<float>(std::ldexp(1.0, -static_cast<int>(bits - 1)));
    return std::make_unique<Sample::ConverterImpl<JustifiedPCMLoader<N>>>(loader);
}

template <class Loader>
std::unique_ptr<Sample::Converter> converter() {
    return std::make_unique<Sample::ConverterImpl<Loader>>();
}

std::uint16_t be16(const unsigned char* p) { return std::uint16_t(p[0] << 8 | p[1]); }
std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

struct Instrument {
    std::int8_t baseNote = 0, detune = 0, lowNote = 0, highNote = 0, lowVelocity = 0, highVelocity = 0;
    struct LoopRef { std::uint16_t mode = 0, begin = 0, end = 0; } sustain, release;
};

Instrument readInstrument(const unsigned char* b) {
    Instrument i;
    i.baseNote = static_cast<std::int8_t>(b[0]);
    i.detune = static_cast<std::int8_t>(b[1]);
    i.lowNote = static_cast<std::int8_t>(b[2]);
    i.highNote = static_cast<std::int8_t>(b[3]);
    i.lowVelocity = static_cast<std::int8_t>(b[4]);
    i.highVelocity = static_cast<std::int8_t>(b[5]);
    // 6-7: gain, not used
    i.sustain = {be16(b + 8), be16(b + 10), be16(b + 12)};
    i.release = {be16(b + 14), be16(b + 16), be16(b + 18)};
    return i;
}

// What the chunk scan collected.
struct Scan {
    bool aifc = false;
    std::optional<std::vector<unsigned char>> common;
    std::optional<std::uint32_t> version;
    std::optional<Instrument> instrument;
    std::vector<Aiff::Marker> markers;
    bool sound = false;
    std::uint32_t ssndOffset = 0;
    std::int64_t dataPosition = 0;
    std::uint64_t dataBytes = 0;
};

// A file cut off in its sound data (a copy or a recording that stopped)
// keeps the frames before the cut, as the common readers read it; the
// chunks that would follow are gone.
bool cutSound(Reader& reader, Scan& s) {
    const std::int64_t at = reader.position();
    const auto id = reader.read<std::uint32_t, BE>();
    const auto size = reader.read<std::uint32_t, BE>();
    if (id == make_fourcc("SSND") && std::int64_t(size) > reader.avail() && reader.avail() >= 8) {
        s.ssndOffset = reader.read<std::uint32_t, BE>();
        reader.read<std::uint32_t, BE>(); // block size, not used
        s.dataPosition = reader.position();
        s.dataBytes = static_cast<std::uint64_t>(std::max<std::int64_t>(reader.avail(), 0));
        s.sound = true;
        return true;
    }
    reader.seek(at, Seek::Set);
    return false;
}

void scanChunks(Reader& reader, Scan& s) {
    const std::uint32_t required = s.aifc ? 24 : 18;
    // A damaged chunk ends the scan; what was collected until then is used.
    try {
        while (reader.avail() >= 8) {
            if (cutSound(reader, s)) return;
            KRLib::IO::FourCCChunkMark<BE> mark(reader, 2);
            switch (mark.id()) {
            case make_fourcc("COMM"): {
                if (mark.size() < required) throw std::runtime_error("Invalid common chunk");
                std::vector<unsigned char> c(std::min<std::uint32_t>(mark.size(), 24), 0);
                reader.readx(c.data(), c.size());
                c.resize(24, 0);
                s.common = std::move(c);
                break;
            }
            case make_fourcc("FVER"):
                s.version = reader.read<std::uint32_t, BE>();
                break;
            case make_fourcc("INST"): {
                unsigned char b[20];
                reader.readx(b, sizeof b);
                s.instrument = readInstrument(b);
                break;
            }
            case make_fourcc("MARK"): {
                // Markers are read as far as the chunk goes: a count larger
                // than it holds, or a last name without its pad byte, must
                // not take the next chunk's bytes.
                const std::uint16_t count = reader.read<std::uint16_t, BE>();
                for (unsigned i = 0; i < count && reader.position() + 8 <= mark.end(); ++i) {
                    unsigned char b[8];
                    reader.readx(b, sizeof b);
                    Aiff::Marker m{be16(b), be32(b + 2), b[6], b[7]};
                    if (m.nameLength != 0) reader.seek(m.nameLength - 1, Seek::Cur);
                    if (reader.position() & 1) reader.seek(1, Seek::Cur);
                    s.markers.push_back(m);
                }
                if (reader.position() > mark.end()) reader.seek(mark.end(), Seek::Set);
                break;
            }
            case make_fourcc("SSND"): {
                s.ssndOffset = reader.read<std::uint32_t, BE>();
                reader.read<std::uint32_t, BE>(); // block size, not used
                s.dataPosition = reader.position();
                s.dataBytes = static_cast<std::uint64_t>(std::max<std::int64_t>(mark.end() - s.dataPosition, 0));
                s.sound = true;
                break;
            }
            default:
                break;
            }
            mark.skip();
        }
    } catch (...) {
    }
}

// A marker sits between frames: its position counts the frames before it,
// so a loop holds the frames from its begin marker up to, not including,
// its end marker, which is the loop's exclusive end as such. Play mode 0
// is no loop; a loop whose markers are missing, or that holds no frame,
// is none either.
std::optional<Loop> instrumentLoop(const Instrument::LoopRef& ref, const std::vector<Aiff::Marker>& markers,
                                   std::size_t index, std::uint32_t frames) {
    auto position = [&](std::uint16_t id) -> std::optional<std::uint32_t> {
        for (const auto& m : markers)
            if (m.id == id) return m.position;
        return std::nullopt;
    };
    if (ref.mode != 1 && ref.mode != 2) return std::nullopt;
    const auto begin = position(ref.begin), end = position(ref.end);
    if (!begin || !end || *begin >= *end) return std::nullopt;
    // Markers may point anywhere; the loop is kept inside the sample data,
    // and is none when nothing of it is there.
    const std::uint32_t last = std::min(*end, frames);
    if (*begin >= last) return std::nullopt;
    const LoopBase::Mode mode = ref.mode == 1 ? LoopBase::Forward : LoopBase::Bidirectional;
    return Loop(std::to_string(index + 1), std::min(*begin, last), last, mode);
}

std::uint32_t toRate(double r) {
    if (!(r >= 0)) return 0;
    if (r >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(r);
}

bool isOneOf(std::uint32_t code, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (code == be32(reinterpret_cast<const unsigned char*>(n))) return true;
    return false;
}

} // namespace

double Aiff::IEEE80::convertFromIeeeExtended(const unsigned char* bytes) noexcept {
    const bool negative = (bytes[0] & 0x80) != 0;
    const int exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
    const std::uint32_t high = be32(bytes + 2);
    const std::uint32_t low = be32(bytes + 6);
    double f;
    if (exponent == 0 && high == 0 && low == 0)
        f = 0;
    else if (exponent == 0x7FFF)
        f = HUGE_VAL;
    else
        f = std::ldexp(double(high), exponent - 16383 - 31) + std::ldexp(double(low), exponent - 16383 - 63);
    return negative ? -f : f;
}

std::shared_ptr<Source> Aiff::parse(Reader& reader, const File::file_source_type& where) {
    if (reader.avail() < 12) return {};
    unsigned char header[12];
    reader.readx(header, sizeof header);
    if (be32(header) != make_fourcc("FORM")) return {};
    const std::uint32_t form = be32(header + 8);
    if (form != Type && form != TypeC) return {};

    Scan s;
    s.aifc = form == TypeC;
    scanChunks(reader, s);

    if (s.aifc && s.version && *s.version != AifcVersion1)
        throw std::runtime_error("Invalid AIFC format version " + std::to_string(*s.version));
    if (!s.common || !s.sound) throw std::runtime_error("No sound data");

    const unsigned char* c = s.common->data();
    const std::uint16_t channels = be16(c);
    std::uint32_t frames = be32(c + 2);
    const std::uint16_t sampleSize = be16(c + 6);
    // The channel count is kept in a byte: a larger one must not pass as
    // its low byte, which would read one channel out of many.
    if (channels > 255) throw std::runtime_error("Unsupported channel count");
    const std::uint32_t encoding = s.aifc ? be32(c + 18) : make_fourcc("NONE");

    enum class Enc { None, Float32, Float64, ULaw, ALaw, Dwvw } enc;
    if (encoding == make_fourcc("NONE"))
        enc = Enc::None;
    else if (isOneOf(encoding, {"FL32", "fl32"}))
        enc = Enc::Float32;
    else if (isOneOf(encoding, {"FL64", "fl64"}))
        enc = Enc::Float64;
    else if (isOneOf(encoding, {"ULAW", "ulaw"}))
        enc = Enc::ULaw;
    else if (isOneOf(encoding, {"ALAW", "alaw"}))
        enc = Enc::ALaw;
    else if (encoding == make_fourcc("DWVW"))
        enc = Enc::Dwvw;
    else
        throw std::runtime_error("Unsupported compression " + std::to_string(encoding));

    const std::uint64_t storedBytes = enc == Enc::None      ? (sampleSize + 7u) / 8u
                                      : enc == Enc::Float32 ? 4
                                      : enc == Enc::Float64 ? 8
                                      : enc == Enc::Dwvw    ? 0
                                                            : 1;
    // A file cut off in its sound, or shortened without its header, keeps
    // the frames its sound holds: the bytes after them are not sound.
    if (storedBytes != 0 && channels != 0 && s.ssndOffset <= s.dataBytes) {
        const std::uint64_t frameBytes = storedBytes * channels;
        const std::uint64_t there = (s.dataBytes - s.ssndOffset) / frameBytes;
        if (there < frames) {
            static KRLib::Logger log("Aiff");
            log.warn("{} is short: its data end after {} of {} frames", where.text(), there, frames);
            frames = static_cast<std::uint32_t>(there);
        }
    }

    DataInfo info;
    info.start = 0;
    info.end = frames;
    info.rate = toRate(IEEE80::convertFromIeeeExtended(c + 8));
    info.frames = frames;
    info.bits = sampleSize;
    info.type = form;
    info.channels = static_cast<std::uint8_t>(channels);
    // Floats stay floats when written again: as integers, samples beyond
    // full scale would be clipped.
    info.format = enc == Enc::Float32 || enc == Enc::Float64 ? AudioFormat::Float
                  : sampleSize <= 8                           ? AudioFormat::Pcm8
                                                              : AudioFormat::Pcm;

    if (s.instrument) {
        const Instrument& i = *s.instrument;
        info.root = std::max<std::int8_t>(i.baseNote, -1);
        info.fine = std::clamp<std::int8_t>(i.detune, -50, 50);
        Bounds b;
        b.lowKey = std::max<std::int8_t>(i.lowNote, 0);
        b.lowVel = std::max<std::int8_t>(i.lowVelocity, 0);
        b.highKey = std::max<std::int8_t>(i.highNote, 0);
        b.highVel = std::max<std::int8_t>(i.highVelocity, 0);
        b.normalize();
        if (!(b.lowKey == 0 && b.lowVel == 0 && b.highKey == 0 && b.highVel == 0)) info.bounds = b;
        for (const Instrument::LoopRef* ref : {&i.sustain, &i.release})
            if (auto loop = instrumentLoop(*ref, s.markers, info.loops.size(), frames))
                info.loops.push_back(std::move(*loop));
    }

    // The data must hold every frame it declares; padding after them is
    // allowed. DWVW is checked while it decodes.
    if (s.ssndOffset > s.dataBytes) throw std::out_of_range("Wave data length mismatch");
    const std::uint64_t available = s.dataBytes - s.ssndOffset;
    if (std::uint64_t(frames) * channels * storedBytes > available) throw std::out_of_range("Wave data length mismatch");

    const std::int64_t sampleStart = s.dataPosition + s.ssndOffset;

    if (enc == Enc::Dwvw) {
        if (sampleSize < 1 || sampleSize > 32) throw std::invalid_argument("whut?");
        if (channels < 1 || channels > 2) throw std::runtime_error("Unsupported channel count");
        // Every value takes at least one bit.
        if (std::uint64_t(frames) * channels > available * 8) throw std::out_of_range("Wave data length mismatch");
        Data data(frames, info.channels);
        reader.seek(sampleStart);
        for (unsigned ch = 0; ch < info.channels; ++ch) {
            Sample::DWVW decoder(reader, sampleSize);
            float* out = data.channel(ch);
            for (std::uint32_t i = 0; i < frames; ++i) out[i] = decoder.next();
            if (reader.position() & 1) reader.seek(1, Seek::Cur);
        }
        return std::make_shared<RamSource>(std::move(info), std::move(data));
    }

    std::unique_ptr<Sample::Converter> conv;
    switch (enc) {
    case Enc::None:
        if (sampleSize == 8)
            conv = converter<Sample::TPCMLoader<BE, 1>>();
        else if (sampleSize == 16)
            conv = converter<Sample::TPCMLoader<BE, 2>>();
        else if (sampleSize == 24)
            conv = converter<Sample::TPCMLoader<BE, 3>>();
        else if (sampleSize == 32)
            conv = converter<Sample::TPCMLoader<BE, 4>>();
        else if (sampleSize % 8 == 0 || sampleSize > 32)
            throw std::invalid_argument("whut?");
        else if (sampleSize < 8)
            conv = justified<1>(sampleSize);
        else if (sampleSize < 16)
            conv = justified<2>(sampleSize);
        else if (sampleSize < 24)
            conv = justified<3>(sampleSize);
        else
            conv = justified<4>(sampleSize);
        break;
    case Enc::Float32: conv = converter<Sample::TFloatLoader<BE, float>>(); break;
    case Enc::Float64: conv = converter<Sample::TFloatLoader<BE, double>>(); break;
    case Enc::ULaw: conv = converter<Sample::ULaw>(); break;
    case Enc::ALaw: conv = converter<Sample::ALaw>(); break;
    case Enc::Dwvw: break;
    }
    Positions positions;
    positions.offsets[0] = static_cast<std::uint64_t>(sampleStart);
    positions.parts = 1;
    return make_wave_data_source(info, *conv, reader, where, positions);
}

} // namespace ZEZuvu::Wave
