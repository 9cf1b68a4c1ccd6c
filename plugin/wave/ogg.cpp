/*
 * Decodes a Vorbis stream into plain float frames in a temporary file and wraps that file as a
 * source. Bytes go from the reader into Sync_state, which cuts them into pages; Stream_state joins
 * pages into packets; libvorbis turns packets first into headers, then into samples. The library
 * states sit in owning classes, so an exception at any step releases them. Setup order matters:
 * the stream needs the first page's serial number, and the synthesis needs finished headers.
 */
#include "plugin/wave/ogg.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>
#include <string>
#include <vector>

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include "foundation/asyncio.h"
#include "plugin/wave/converter.h"

namespace ZEZuvu::Wave {

// The state owns memory that ogg_sync_clear frees, so a copy would free it twice; Stream_state
// forbids copies for the same reason.
class OggParser::Ogg::Sync_state {
public:
    Sync_state() { ogg_sync_init(&state_); }
    ~Sync_state() { ogg_sync_clear(&state_); }
    Sync_state(const Sync_state&) = delete;
    Sync_state& operator=(const Sync_state&) = delete;

    // True when at least one byte was read.
    bool read(KRLib::IO::Reader& reader, long n) {
        char* buffer = ogg_sync_buffer(&state_, n);
        if (!buffer) throw std::bad_alloc();
        const std::uint64_t got = reader.stream().read(buffer, static_cast<std::uint64_t>(n));
        ogg_sync_wrote(&state_, static_cast<long>(got));
        return got > 0;
    }
    // False asks for more input through read(). The page points into this state's buffer, so it
    // must go to pagein before the next read. Bytes libogg has to skip to find a page count as
    // corruption and throw.
    bool pageout(ogg_page& page) {
        const int r = ogg_sync_pageout(&state_, &page);
        if (r < 0) throw std::runtime_error("bad ogg stream");
        return r == 1;
    }

private:
    ogg_sync_state state_;
};

class OggParser::Ogg::Stream_state {
public:
    explicit Stream_state(int serial) {
        if (ogg_stream_init(&state_, serial) != 0) throw std::bad_alloc();
    }
    ~Stream_state() { ogg_stream_clear(&state_); }
    Stream_state(const Stream_state&) = delete;
    Stream_state& operator=(const Stream_state&) = delete;

    // libogg refuses a page whose serial number differs from the stream's, so a second logical
    // stream interleaved with the first ends in this exception.
    void pagein(ogg_page& page) {
        if (ogg_stream_pagein(&state_, &page) != 0) throw std::runtime_error("stream pagein failed");
    }
    bool packetout(ogg_packet& packet) {
        const int r = ogg_stream_packetout(&state_, &packet);
        if (r < 0) throw std::runtime_error("stream packetout failed");
        return r == 1;
    }

private:
    ogg_stream_state state_;
};

namespace {

struct VorbisHeaders {
    vorbis_info info;
    vorbis_comment comment;
    VorbisHeaders() {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~VorbisHeaders() {
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
};

// The dsp state keeps a pointer to info, so the headers must outlive this object; parse() declares
// them first, which destroys them last.
struct VorbisSynthesis {
    vorbis_dsp_state dsp;
    vorbis_block block;
    explicit VorbisSynthesis(vorbis_info& info) {
        if (vorbis_synthesis_init(&dsp, &info) != 0) throw std::runtime_error("Corrupt secondary header");
        vorbis_block_init(&dsp, &block);
    }
    ~VorbisSynthesis() {
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
    }
};

// The decoded file goes beside the Ogg file when that folder takes it, and
// into the temporary folder otherwise (read-only sample folders). A
// relative name has no folder to go beside: only its last part goes into
// the temporary folder, whose subfolders of that name need not exist.
KRLib::FS::TempFile makeTempFile(const File::file_source_type& where) {
    const std::string suffix = "_qx_oggdecode";
    const std::string name = where.text();
    const std::string inTemporaryFolder = std::string(KRLib::FS::file(name)) + suffix;
    if (KRLib::FS::isRelative(name)) return KRLib::FS::TempFile(inTemporaryFolder);
    try {
        return KRLib::FS::TempFile(name + suffix);
    } catch (const std::system_error&) {
        return KRLib::FS::TempFile(inTemporaryFolder);
    }
}

} // namespace

// The temporary file holds bare samples without a header, hence one part at offset 0. The
// parameter info has been moved from by now, so the stream source gets the base's info_.
OggWaveDataSource::OggWaveDataSource(DataInfo info, KRLib::FS::TempFile file)
    : Source(std::move(info)), file_(std::move(file)) {
    Positions positions;
    positions.offsets[0] = 0;
    positions.parts = 1;
    auto reader = std::make_shared<KRLib::Async::IO::FileReader>(file_.file());
    source_ = std::make_unique<StreamSource>(
        info_, std::move(reader),
        std::make_unique<Sample::ConverterImpl<Sample::TFloatLoader<KRLib::IO::SameEndian, float>>>(), positions);
}

OggWaveDataSource::~OggWaveDataSource() = default;

std::shared_ptr<Source> OggParser::parse(KRLib::IO::Reader& reader, const File::file_source_type& where) {
    {
        // The marker's scope ends before the page search begins, which needs the stream from its
        // very first byte. An empty result lets the lookup try the next parser; an exception
        // further down ends the lookup.
        KRLib::IO::Reader::marker back(reader);
        unsigned char magic[4];
        if (reader.stream().read(magic, 4) < 4 || std::memcmp(magic, "OggS", 4) != 0) return {};
    }

    Ogg::Sync_state sync;
    ogg_page page;
    ogg_packet packet;
    sync.read(reader, ReadSize);
    if (!sync.pageout(page)) throw std::runtime_error("way to short ogg");

    Ogg::Stream_state stream(ogg_page_serialno(&page));
    VorbisHeaders headers;
    stream.pagein(page);
    if (!stream.packetout(packet) || vorbis_synthesis_headerin(&headers.info, &headers.comment, &packet) < 0)
        throw std::runtime_error("Ogg bitstream does not contain Vorbis audio data");

    // i counts the comment and setup headers. They may share a page or span several, so bytes are
    // read only when no complete page is left. The inner loop stops at i == 2 and leaves later
    // packets of that page to the loop below.
    for (int i = 0; i < 2;) {
        if (sync.pageout(page)) {
            stream.pagein(page);
            while (i < 2 && stream.packetout(packet)) {
                if (vorbis_synthesis_headerin(&headers.info, &headers.comment, &packet) < 0)
                    throw std::runtime_error("Corrupt secondary header");
                ++i;
            }
        } else if (!sync.read(reader, ReadSize)) {
            throw std::runtime_error("End of file before finding all Vorbis headers");
        }
    }
    // Audio packets that share the last header's page come before the
    // stream's first granule position: the stream starts on the next page,
    // where libvorbisfile and the tools built on it start too.
    while (stream.packetout(packet)) {
    }
    sync.read(reader, ReadSize);

    const int channels = headers.info.channels;
    if (channels < 1 || channels > 255) throw std::runtime_error("Ogg bitstream does not contain Vorbis audio data");
    // Voices and the streamer play one or two channels, whatever the format.
    if (channels > 2) throw std::runtime_error("Unsupported channel count");
    VorbisSynthesis synthesis(headers.info);

    KRLib::FS::TempFile temp = makeTempFile(where);
    std::uint64_t frames = 0;
    {
        KRLib::IO::FileOutStream out(temp.file());
        std::vector<float> interleaved;
        for (bool ended = false; !ended;) {
            if (!sync.pageout(page)) {
                if (!sync.read(reader, ReadSize)) break;
                continue;
            }
            stream.pagein(page);
            while (stream.packetout(packet)) {
                if (vorbis_synthesis(&synthesis.block, &packet) == 0) {
                    vorbis_synthesis_blockin(&synthesis.dsp, &synthesis.block);
                    float** pcm;
                    for (int n; (n = vorbis_synthesis_pcmout(&synthesis.dsp, &pcm)) > 0;) {
                        // pcm holds one array per channel, the file holds frame after frame: in
                        // stereo, channel 1 of frame 3 lands at 3 * 2 + 1 = 7.
                        interleaved.resize(std::size_t(n) * channels);
                        for (int f = 0; f < n; ++f)
                            for (int c = 0; c < channels; ++c)
                                interleaved[std::size_t(f) * channels + c] = pcm[c][f];
                        out.write(interleaved.data(), interleaved.size() * sizeof(float));
                        // Marks the n frames as consumed; without it pcmout would return them
                        // again and the loop would not end.
                        vorbis_synthesis_read(&synthesis.dsp, n);
                        frames += static_cast<std::uint64_t>(n);
                    }
                }
            }
            // The flag on the stream's last page ends decoding, so a stream chained behind it is
            // not read. A file cut off earlier leaves through the break above and keeps what was
            // decoded.
            ended = ogg_page_eos(&page) != 0;
        }
        out.flush();
    }
    if (frames > 0xFFFFFFFFu) throw std::out_of_range("Wave data length mismatch");

    DataInfo info;
    info.start = 0;
    info.end = static_cast<std::uint32_t>(frames);
    info.rate = static_cast<std::uint32_t>(headers.info.rate);
    info.frames = static_cast<std::uint32_t>(frames);
    info.bits = 32;
    info.type = Type;
    info.channels = static_cast<std::uint8_t>(channels);
    info.format = AudioFormat::Unspecified;
    return std::make_shared<OggWaveDataSource>(std::move(info), std::move(temp));
}

} // namespace ZEZuvu::Wave
