/*
 * Turns a wave header and the position of its sample bytes into a source, and moves frames from
 * sources through block functions into sinks. make_wave_data_source picks a RamSource, which
 * converts everything at once, or a StreamSource, which holds a file reader and converts on each
 * load or process. Both hand out frames through process as block, offset and count, which
 * Sink::put and SinkTransform pass on. A sink gets begin, then its frames in order, then close;
 * Sink::put leaves close to its caller, SinkTransform makes all three calls.
 */
#include "plugin/wave/wavesource.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/asyncio.h"
#include "plugin/wave/wavestream.h"

namespace ZEZuvu::Wave {

namespace {

// Pointers to frame 0 of each channel from first upwards, past the guard frames. For the first of
// two parts this also returns the second channel; the converter is told perPart and so how many
// belong to the part.
std::vector<float*> channelPointers(const Data& d, unsigned first = 0) {
    std::vector<float*> p;
    for (unsigned c = first; c < d.channels; ++c) p.push_back(d.channel(c));
    return p;
}

// The rings and views carry two channels; more would be read wrongly
// further on, so such files are refused where every format makes its source.
void checkChannels(const DataInfo& info, const Positions& positions) {
    // Refusing 0 channels, and below a mono wave in two parts, keeps channels / parts at 1 or
    // more; frameBytesPerPart would otherwise be 0, and load and readBlock divide by it.
    if (info.channels < 1 || info.channels > 2) throw std::runtime_error("Unsupported channel count");
    if (positions.parts == 2 && info.channels != 2) throw std::runtime_error("Unsupported channel count");
}

// The cursor this thread's blocking reads of sample data go through: made
// (and zero-filled) once, then reused by every block of every wave the
// thread loads, so that a SoundFont's thousand samples clear and fault in
// one buffer instead of one each.
KRLib::Async::IO::Cursor& loadCursor() {
    // A later read on the same thread reuses this buffer, so readBlock converts the bytes of one
    // part before it reads the next.
    thread_local KRLib::Async::IO::Cursor cursor(StreamSource::LoadBytes);
    return cursor;
}

} // namespace

// The default for sources that are not streamable; ask streamable() before calling this.
std::shared_ptr<Stream> Source::stream() const {
    throw std::logic_error("Not a steamable object");
}

// The block must have the frames and channels that info states: process checks its range against
// info_, load against data_.
RamSource::RamSource(DataInfo info, Data data) : Source(std::move(info)), data_(std::move(data)) {}

RamSource::RamSource(DataInfo info, const Sample::Converter& converter, KRLib::IO::Reader& reader,
                     const Positions& positions)
    : Source(std::move(info)), data_(info_.frames, info_.channels) {
    // A part count of 0 is treated as 1. A stereo wave in two parts has perPart 1, so part 0 fills
    // channel 0 and part 1 fills channel 1.
    const unsigned parts = std::max<unsigned>(positions.parts, 1);
    const unsigned perPart = info_.channels / parts;
    for (unsigned i = 0; i < parts; ++i) {
        reader.seek(static_cast<std::int64_t>(positions.offsets[i]));
        auto ptrs = channelPointers(data_, i * perPart);
        converter.convert(reader, ptrs.data(), 0, info_.frames, perPart);
    }
}

// The whole wave is the source's own block, shared: a wave held in memory
// that plays from memory is held once.
Data RamSource::load(unsigned offset, unsigned frames) const {
    // Any count that reaches the end shares the block, so a caller that writes into the result
    // changes this source too. Other ranges are copies.
    if (offset == 0 && frames >= data_.frames) return data_;
    return Data(data_, offset, frames);
}

// Hands out the source's own block in a single call without copying, even when the range is empty;
// the callback must not modify the samples.
void RamSource::process(const ProcessCallback& callback, unsigned offset, unsigned frames, unsigned) const {
    const unsigned n = info_.validate(offset, frames);
    callback(data_, offset, n);
}

void File::NoSource::process(const ProcessCallback&, unsigned, unsigned, unsigned) const {
    throw std::out_of_range("Invalid offset");
}

// The stream is built from the members, not the parameters, which are moved from by then. This
// relies on stream_ being declared after reader_, converter_ and positions_, since members are
// initialised in declaration order.
StreamSource::StreamSource(DataInfo info, std::shared_ptr<KRLib::Async::IO::FileReader> reader,
                           std::unique_ptr<Sample::Converter> converter, const Positions& positions)
    : Source(std::move(info)), reader_(std::move(reader)), converter_(std::move(converter)), positions_(positions),
      stream_(std::make_shared<Stream>(reader_, positions_, info_.channels, *converter_)) {}

StreamSource::~StreamSource() = default;

std::shared_ptr<Stream> StreamSource::stream() const { return stream_; }

// The block must have room for at + n frames in each channel.
void StreamSource::readBlock(Data& into, unsigned at, unsigned first, unsigned n) const {
    const unsigned parts = std::max<unsigned>(positions_.parts, 1);
    const unsigned perPart = info_.channels / parts;
    const std::uint64_t frameBytes = frameBytesPerPart();
    for (unsigned k = 0; k < parts; ++k) {
        const auto [data, count] = reader_->sread(
            loadCursor(), static_cast<std::int64_t>(positions_.offsets[k] + std::uint64_t(first) * frameBytes), frameBytes * n);
        auto ptrs = channelPointers(into, k * perPart);
        converter_->convert(data, count, ptrs.data(), at, n, perPart, false);
        // A file shorter than its header says plays silence where it ends.
        const unsigned got = unsigned(std::min<std::uint64_t>(count / frameBytes, n));
        // The target block may be Unfilled, so the missing tail has to be written here. With 4
        // bytes a frame, n = 100 and 202 bytes read, got is 50 and frames 50 to 99 become zero;
        // the half frame is dropped.
        for (unsigned c = 0; c < perPart; ++c) std::fill(ptrs[c] + at + got, ptrs[c] + at + n, 0.0f);
    }
}

// A 16-bit stereo wave takes 4 bytes in one interleaved part, but 2 in each of two parts.
std::uint64_t StreamSource::frameBytesPerPart() const {
    const unsigned parts = std::max<unsigned>(positions_.parts, 1);
    return std::uint64_t(info_.channels / parts) * converter_->bytesPerSample();
}

// The range in few large reads, converted straight into a block that is
// not cleared first: a SoundFont's thousand samples load in a read each.
Data StreamSource::load(unsigned offset, unsigned frames) const {
    const unsigned n = info_.validate(offset, frames);
    // At 4 bytes a frame this is 262144 / 4 = 65536 frames a read.
    const auto perRead = unsigned(LoadBytes / frameBytesPerPart());
    Data d(n, info_.channels, Data::Unfilled{});
    for (unsigned done = 0; done < n;) {
        const unsigned b = std::min(n - done, perRead);
        readBlock(d, done, offset + done, b);
        done += b;
    }
    return d;
}

// Delivers blocks of at most BlockFrames: 20000 frames arrive as 8192, 8192 and 3616. One scratch
// block serves all calls, so a callback that keeps samples must copy them; copying the Data only
// shares the block. An empty range makes no call.
void StreamSource::process(const ProcessCallback& callback, unsigned offset, unsigned frames, unsigned) const {
    const unsigned n = info_.validate(offset, frames);
    const unsigned b = std::min(n, BlockFrames);
    Data scratch;
    for (unsigned done = 0; done < n;) {
        const unsigned m = std::min(n - done, b);
        // The scratch starts as the shared empty block, which must not be written; as m is at
        // least 1, it is replaced before the first read. A shorter last block reuses the larger
        // one, so only count tells how many frames are valid.
        if (scratch.frames < m || scratch.channels != info_.channels) scratch = Data(m, info_.channels, Data::Unfilled{});
        readBlock(scratch, 0, offset + done, m);
        callback(scratch, 0, m);
        done += m;
    }
}

// where_ holds bare pointers, so the Filename or URL must outlive this object. Only a URL with the
// file scheme yields a name.
std::optional<KRLib::FS::Filename> File::file_source_type::file() const {
    if (auto n = std::get_if<const KRLib::FS::Filename*>(&where_)) return **n;
    if (auto u = std::get_if<const KRLib::URL*>(&where_)) {
        if ((*u)->scheme() == "file") return KRLib::FS::Filename(**u);
    }
    return std::nullopt;
}

KRLib::URL File::file_source_type::url() const {
    if (auto n = std::get_if<const KRLib::FS::Filename*>(&where_)) return KRLib::URL(**n);
    if (auto u = std::get_if<const KRLib::URL*>(&where_)) return **u;
    return KRLib::URL();
}

// A refusal by the callback looks the same as having no file, and so leads make_wave_data_source
// to a RamSource.
std::optional<KRLib::FS::Filename> File::file_source_type::operator()(const DataInfo& info) const {
    if (accept_ && !accept_(info)) return std::nullopt;
    return file();
}

std::string File::file_source_type::text() const {
    if (auto n = std::get_if<const KRLib::FS::Filename*>(&where_)) return (*n)->path();
    if (auto u = std::get_if<const KRLib::URL*>(&where_)) {
        if (auto f = file()) return f->path();
        return (*u)->str();
    }
    return "{}";
}

// NoSource keeps source_ non-null, so info() works on a default File.
File::File() : source_(std::make_shared<NoSource>()) {}

File::File(const KRLib::FS::Filename& name, std::optional<file_source_type> where) {
    // The stream and reader end with this constructor, so a source made here cannot go on using
    // them; one that stays on disk opens the file again by name.
    KRLib::IO::FileInStream in(name);
    KRLib::IO::Reader reader(in);
    source_ = Parser::source(reader, where ? *where : file_source_type(&name));
}

File::File(const KRLib::URL& url, std::optional<file_source_type> where) {
    KRLib::IO::Reader reader(url.input());
    source_ = Parser::source(reader, where ? *where : file_source_type(&url));
}

File::File(KRLib::IO::Reader& reader, std::optional<file_source_type> where) {
    // Without where there is no file name to reopen, so plain sample data are read into memory.
    source_ = Parser::source(reader, where ? *where : file_source_type());
}

// Formats that cannot be written keep this default; callers must test for null.
std::unique_ptr<Sink> File::Parser::sink(KRLib::IO::EWriter<KRLib::IO::LE>&) {
    return nullptr;
}

std::shared_ptr<Source> make_wave_data_source(const DataInfo& info, const Sample::Converter& converter,
                                              KRLib::IO::Reader& reader, const File::file_source_type& where,
                                              const Positions& positions) {
    checkChannels(info, positions);
    // The streaming branch leaves the reader unused and opens the file by name; the offsets in
    // positions must therefore count from the start of the file.
    if (auto name = where(info))
        return make_wave_data_source(info, converter, std::make_shared<KRLib::Async::IO::FileReader>(*name), positions);
    return std::make_shared<RamSource>(info, converter, reader, positions);
}

std::shared_ptr<Source> make_wave_data_source(const DataInfo& info, const Sample::Converter& converter,
                                              std::shared_ptr<KRLib::Async::IO::FileReader> reader,
                                              const Positions& positions) {
    checkChannels(info, positions);
    // The converter belongs to the caller, while the source lives on, hence the clone.
    return std::make_shared<StreamSource>(info, std::move(reader), converter.clone(), positions);
}

// The count of 0xFFFFFFFF means up to the end, as process shortens it to the frames available.
void Sink::put(const Source& source) {
    begin(source.info());
    source.process(
        [this](const Data& d, unsigned offset, unsigned count) {
            put(DataView(d), offset, count);
            return true;
        },
        0, 0xFFFFFFFFu);
}

void MemorySink::put(const DataView& view, unsigned offset, unsigned frames) {
    // Comparing with the difference avoids the overflow that offset + frames could have. The next
    // check does the same for the room left in the block, which never grows.
    if (offset > view.frames || frames > view.frames - offset) throw std::out_of_range("Invalid offset/len");
    if (frames > data_.frames - std::min(position_, data_.frames)) throw std::out_of_range("Invalid offset/len");
    // Channels the view does not have keep what the block already held.
    const unsigned n = std::min<unsigned>(view.channels, data_.channels);
    for (unsigned c = 0; c < n; ++c)
        std::copy(view.data[c] + offset, view.data[c] + offset + frames, data_.channel(c) + position_);
    position_ += frames;
}

std::shared_ptr<Source> Transform::transform(const DataInfo& info, const BlockFunction& block, unsigned offset,
                                             unsigned frames) {
    // The sum is taken in 64 bits and capped, so an offset of 1000 with a count of 0xFFFFFFFF ends
    // at 0xFFFFFFFF instead of wrapping to 999.
    const std::uint64_t e = std::min<std::uint64_t>(std::uint64_t(offset) + frames, 0xFFFFFFFFu);
    return transform(info, block, std::vector<Range>{Range(offset, static_cast<std::uint32_t>(e))});
}

std::shared_ptr<Source> Transform::transform(const BlockFunction& block, unsigned offset, unsigned frames) {
    return transform(info_.extract(offset, frames), block, offset, frames);
}

// The base is initialised before the member, so source is still valid when its info is read.
TransformImpl::TransformImpl(std::shared_ptr<Source> source) : Transform(source->info()), source_(std::move(source)) {}

std::shared_ptr<Source> TransformImpl::transform(const DataInfo& info, const BlockFunction& block,
                                                 const std::vector<Range>& ranges) {
    // MemorySink has a fixed size, so the frames are counted first. With 1000 source frames, [900,
    // 1200) adds 100 and a reversed range such as [50, 20) adds 0.
    std::uint64_t total = 0;
    for (const Range& r : ranges) {
        const std::uint32_t s = std::min(r.start, info_.frames), e = std::min(std::max(r.end, r.start), info_.frames);
        total += e - s;
    }
    // Leaves room for the guard frames, so that frames plus GuardFrames still fits in 32 bits.
    if (total > 0xFFFFFFFFull - GuardFrames) throw std::length_error("Too many frames");
    MemorySink memory(Data(static_cast<std::uint32_t>(total), info.channels));
    // info reaches the new source unchanged, so its frames must already equal the total of the
    // ranges.
    SinkTransform(source_, memory).transform(info, block, ranges);
    return std::make_shared<RamSource>(memory.info(), memory.data());
}

std::shared_ptr<Source> SinkTransform::transform(const DataInfo& info, const BlockFunction& block,
                                                 const std::vector<Range>& ranges) {
    Data scratch;
    const unsigned sourceChannels = source_->info().channels;
    // Wide enough for input and output, so a block function can turn mono into stereo in place.
    // Only source channels are refilled for each chunk; added channels must be written by the
    // function every time.
    if (block) scratch = Data(ScratchFrames, static_cast<std::uint8_t>(std::max<unsigned>(sourceChannels, info.channels)));
    sink_.begin(info);
    for (const Range& r : ranges) {
        // A start past the end becomes the end itself, which yields no frames, where a larger
        // offset would throw. The test below keeps the unsigned length from wrapping for reversed
        // ranges.
        const unsigned s = std::min(r.start, source_->info().frames);
        const unsigned len = r.end > s ? r.end - s : 0;
        source_->process(
            [&](const Data& data, unsigned offset, unsigned count) {
                if (!block) {
                    sink_.put(DataView(data, info.channels), offset, count);
                    return true;
                }
                while (count > 0) {
                    const unsigned m = std::min(ScratchFrames, count);
                    // The block function works on a copy because data may be the source's own
                    // block.
                    for (unsigned c = 0; c < sourceChannels && c < data.channels; ++c)
                        std::copy(data.channel(c) + offset, data.channel(c) + offset + m, scratch.channel(c));
                    block(scratch, 0, m);
                    DataView view(scratch, info.channels);
                    // The scratch holds old samples after frame m; the smaller count lets the
                    // sink's range check exclude them.
                    view.frames = m;
                    sink_.put(view, 0, m);
                    offset += m;
                    count -= m;
                }
                return true;
            },
            s, len);
    }
    sink_.close();
    return nullptr;
}

} // namespace ZEZuvu::Wave
