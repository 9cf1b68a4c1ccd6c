// States written before version 3.0: the same chunk framing, but file
// information and names as zero-terminated strings inside the payloads,
// documents stored as 8-bit or UTF-16 text, waves embedded as whole RIFF
// files, and SoundFont samples named through the last imported font.
#include <stdexcept>
#include <variant>

#include "foundation/filename.h"
#include "foundation/log.h"
#include "plugin/wave/wav.h"
#include "sampler/formats/chunk.h"
#include "sampler/formats/loader.h"
#include "sampler/formats/parser.h"
#include "sampler/formats/resolvedurl.h"
#include "sampler/formats/sfvfs.h"
#include "sampler/model.h"

namespace QX {

namespace legacy_detail {

using Mark = KRLib::IO::FourCCChunkMark<KRLib::IO::LE>;

// Versions from 0.9.8 on store the tempo and 64 more bytes in a wave header.
constexpr std::uint32_t tempo_version = 908;
constexpr std::uint32_t max_loop_mode = 5;
constexpr std::uint16_t byte_order_mark = 0xFEFF, swapped_order_mark = 0xFFFE, open_angle = 0x003C;

struct FileInfo {
    std::uint64_t time = 0, size = 0;
    std::string path;
};

std::string wide_path(KRLib::IO::Reader& reader) { return KRLib::IO::read_nullterm<std::uint16_t>(reader); }
std::string narrow_string(KRLib::IO::Reader& reader) { return KRLib::IO::read_nullterm<char>(reader); }

FileInfo file_info(KRLib::IO::Reader& reader) {
    FileInfo f;
    f.time = reader.read<std::uint64_t, KRLib::IO::LE>();
    f.size = reader.read<std::uint64_t, KRLib::IO::LE>();
    f.path = wide_path(reader);
    return f;
}

KRLib::URL file_url(const std::string& path) {
    return path.empty() ? KRLib::URL() : KRLib::URL(KRLib::FS::Filename(path));
}

// The item of a file info: its URL and the name taken from it; the stored
// time and size of these states are not compared with the files.
ZEZuvu::SoundItem file_item(const std::string& path) {
    ZEZuvu::SoundItem item(file_url(path));
    item.info.reset();
    return item;
}

// The document text of a "bank", "mtrx", "perf" or "prgm" payload, without
// whatever follows its last '>'; nothing when the payload holds none.
std::optional<std::vector<unsigned char>> document_bytes(KRLib::IO::Reader& reader, const Mark& mark) {
    std::vector<unsigned char> bytes(std::size_t(mark.left()));
    reader.readx(bytes.data(), bytes.size());
    if (bytes.empty()) return std::nullopt;
    const std::uint16_t w = bytes.size() >= 2 ? std::uint16_t(bytes[0] | bytes[1] << 8) : 0;
    if (w == byte_order_mark || w == open_angle || w == swapped_order_mark) {
        // Units as stored; a big-endian text (its mark read as FFFE) keeps
        // its byte order and ends in the swapped '>'.
        const std::uint16_t close = w == swapped_order_mark ? 0x3E00 : 0x003E;
        std::size_t units = bytes.size() / 2;
        while (units > 0 && std::uint16_t(bytes[2 * units - 2] | bytes[2 * units - 1] << 8) != close) --units;
        std::vector<unsigned char> out;
        if (w == open_angle) out = {0xFF, 0xFE};
        out.insert(out.end(), bytes.begin(), bytes.begin() + std::ptrdiff_t(2 * units));
        return out;
    }
    if (bytes[0] == '<' || bytes[0] == 0xEF) {
        std::size_t n = bytes.size();
        while (n > 0 && bytes[n - 1] != '>') --n;
        bytes.resize(n);
        return bytes;
    }
    return std::nullopt;
}

// The "winf" header of a SoundFont sample reference. Read to check it; the
// wave the reference loads keeps the header of its own file.
void skip_wave_header(KRLib::IO::Reader& reader, const Mark& mark, std::uint32_t version) {
    reader.read<std::int8_t>();                      // root key
    reader.read<std::uint32_t, KRLib::IO::LE>();     // header value
    reader.read<std::uint32_t, KRLib::IO::LE>();     // start marker
    reader.read<std::uint32_t, KRLib::IO::LE>();     // end marker
    reader.read<std::uint64_t, KRLib::IO::LE>();     // two values not used
    if (version >= tempo_version) reader.read<std::uint32_t, KRLib::IO::LE>(); // tempo
    reader.read<std::int8_t>();                      // fine tune
    reader.read<std::uint8_t>();
    if (version >= tempo_version) {
        unsigned char ignored[64];
        reader.readx(ignored, sizeof ignored);
    }
    const std::uint32_t count = reader.read<std::uint32_t, KRLib::IO::LE>();
    // Each loop takes at least 13 bytes: a count beyond the chunk is damage.
    if (std::uint64_t(count) * 13 > std::uint64_t(mark.left())) throw std::runtime_error("Malformed wave info");
    for (std::uint32_t i = 0; i < count; ++i) {
        reader.read<std::uint32_t, KRLib::IO::LE>();
        reader.read<std::uint32_t, KRLib::IO::LE>();
        const std::uint32_t mode = reader.read<std::uint32_t, KRLib::IO::LE>();
        if (mode > max_loop_mode) throw std::out_of_range("Invalid loop mode " + std::to_string(mode));
        narrow_string(reader);
    }
}

KRLib::URL soundfont_sample_url(const KRLib::URL& font, KRLib::fourcc id, std::uint32_t index, const std::string& name) {
    KRLib::URL::Parts parts;
    // The URL encodes the value of a parameter itself.
    const std::string params = "name=" + name, fragment = std::to_string(index);
    parts[KRLib::URL::Part::Scheme] = SFVFSItem::sf2_scheme;
    parts[KRLib::URL::Part::Path] = font.path();
    parts[KRLib::URL::Part::Query] = SFVFSItem::sf2_samples_query;
    if (id == StateChunk::bwav) parts[KRLib::URL::Part::Params] = params;
    else parts[KRLib::URL::Part::Fragment] = fragment;
    return KRLib::URL(parts);
}

// Older documents name waves by their position in the state's list, one
// entry per "wave" and "wref" chunk. A load may hand back a wave the bank
// lists already (a SoundFont's sample is one wave for all who use it): the
// chunk then gets an entry of its own, or every later position would name
// the wave after the one it meant.
template <class Reference>
LoadResult load_entry(Loader& loader, const Reference& reference) {
    auto& waves = loader.bank().waves;
    const std::size_t before = waves.size();
    LoadResult result = loader.load(Bank::Item::Wave, reference);
    const auto* wave = std::get_if<KRLib::Ref<Wave>>(&result);
    if (!wave || !*wave || !(*wave)->active() || waves.size() != before) return result;
    auto own = KRLib::make_ref<Wave>(**wave);
    waves.push_back(own);
    return own;
}

} // namespace legacy_detail

using namespace legacy_detail;

void StateChunk::load_legacy(KRLib::IO::Reader& reader, Loader& loader, Parser& parser, std::uint32_t version) {
    std::optional<KRLib::URL> importFile;
    while (reader.avail() > 0) {
        Mark mark(reader, 2);
        const KRLib::fourcc id = mark.id();
        if (id == bank || id == mtrx || id == perf || id == prgm) {
            const FileInfo f = file_info(reader);
            if (const auto text = document_bytes(reader, mark)) {
                KRLib::IO::ByteInStream in(text->data(), text->size());
                load_xml(id, file_item(f.path), in, parser, loader);
            }
        } else if (id == bimp) {
            reader.read<std::uint32_t, KRLib::IO::LE>();
            const ResolvedURL found(std::nullopt, wide_path(reader), loader.paths(), loader.finder());
            importFile = static_cast<const KRLib::URL&>(found);
        } else if (id == wave) {
            importFile.reset();
            Mark info(reader, 2);
            if (info.id() != wfip) throw std::runtime_error("Malformed 'wave' chunk");
            const FileInfo f = file_info(reader);
            info.skip();
            const KRLib::URL u = file_url(f.path);
            Mark audio(reader, 2);
            if (audio.id() == riff) {
                // The sub-chunk is the WAV file, its own header included.
                std::vector<unsigned char> bytes(std::size_t(Mark::HeaderSize + audio.size()));
                reader.seek(audio.start());
                reader.readx(bytes.data(), bytes.size());
                KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
                KRLib::IO::Reader r(in);
                auto made = KRLib::make_ref<Wave>(u, ZEZuvu::Wave::File(r), loader.waveContext());
                // Its only copy is the state's: the next save stores the audio again.
                made->setEmbedded();
                loader.bank().waves.push_back(made);
            } else if (audio.id() == path) {
                const LoadResult result = load_entry(loader, wide_path(reader));
                const KRLib::Ref<Wave>& w = std::get<KRLib::Ref<Wave>>(result);
                // A placeholder stays the one shared none wave.
                if (w->active()) static_cast<ZEZuvu::SoundItem&>(*w) = file_item(f.path);
            } else {
                throw std::runtime_error("Bad RIFF chunk");
            }
            audio.skip();
        } else if (id == wref) {
            Mark info(reader, 2);
            if (info.id() != winf) throw std::runtime_error("Malformed wave info");
            skip_wave_header(reader, info, version);
            info.skip();
            Mark target(reader, 2);
            if (target.id() == bwav || target.id() == bwvx) {
                const std::uint32_t index = target.id() == bwvx ? reader.read<std::uint32_t, KRLib::IO::LE>() : 0;
                const std::string sample = narrow_string(reader);
                if (!importFile) throw std::runtime_error("No sound font import bank");
                const LoadResult result =
                    load_entry(loader, soundfont_sample_url(*importFile, target.id(), index, sample));
                (void)std::get<KRLib::Ref<Wave>>(result);
            } else if (target.id() == path) {
                load_entry(loader, wide_path(reader));
            } else {
                throw std::runtime_error("Malformed 'wref' data chunk");
            }
            target.skip();
        } else if (id == icon) {
            Mark picture(reader, 2);
            const std::string file = wide_path(reader);
            read_icon(picture, loader, file_url(file), 1);
            picture.skip();
        } else if (id == qxid) {
            takeInstanceId(narrow_string(reader));
        } else if (id == chck) {
            std::uint64_t ignored = 0;
            reader.readx(&ignored, sizeof ignored);
        }
        mark.skip();
    }
}

} // namespace QX
