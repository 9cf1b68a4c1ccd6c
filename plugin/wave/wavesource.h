#pragma once
// Wave sources (frames from memory or from the file on demand), the file
// parsers that make them, sinks that receive wave data, and transforms that
// run a block function over a source into a sink.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "foundation/autoregistry.h"
#include "foundation/filename.h"
#include "foundation/stream.h"
#include "foundation/url.h"
#include "plugin/wave/converter.h"
#include "plugin/wave/wavedata.h"

namespace KRLib::Async::IO {
class FileReader;
}

namespace ZEZuvu::Wave {

class Stream;
class Sink;

// Where the sample bytes lie: one interleaved part, or two parts of
// channels / 2 interleaved channels each.
struct Positions {
    std::array<std::uint64_t, 2> offsets{0, 0};
    std::uint8_t parts = 1;
};

// Frames delivered by process: (data, offset in data, count); the result
// is advisory.
using ProcessCallback = std::function<bool(const Data&, unsigned, unsigned)>;

class Source {
public:
    explicit Source(DataInfo info) : info_(std::move(info)) {}
    virtual ~Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    const DataInfo& info() const noexcept { return info_; }

    virtual bool streamable() const { return false; }
    virtual std::shared_ptr<Stream> stream() const;
    virtual Data load(unsigned offset, unsigned frames) const = 0;
    Data load(Range r) const { return load(r.start, r.end - r.start); }
    virtual void process(const ProcessCallback& callback, unsigned offset, unsigned frames, unsigned = 0) const = 0;

protected:
    DataInfo info_;
};

class RamSource final : public Source {
public:
    RamSource(DataInfo info, Data data);
    // Reads and converts every frame now.
    RamSource(DataInfo info, const Sample::Converter& converter, KRLib::IO::Reader& reader, const Positions& positions);
    const Data& data() const noexcept { return data_; }
    Data load(unsigned offset, unsigned frames) const override;
    void process(const ProcessCallback& callback, unsigned offset, unsigned frames, unsigned = 0) const override;

private:
    Data data_;
};

// Reads the file on demand; holds no samples.
class StreamSource final : public Source {
public:
    static constexpr unsigned BlockFrames = 8192;
    // The most bytes of the file one read brings into memory at once: 128 Ki
    // frames of a 16-bit mono wave, few reads for a long wave and a buffer
    // that stays in the cache while it is converted.
    static constexpr std::size_t LoadBytes = std::size_t(256) << 10;
    StreamSource(DataInfo info, std::shared_ptr<KRLib::Async::IO::FileReader> reader,
                 std::unique_ptr<Sample::Converter> converter, const Positions& positions);
    ~StreamSource() override;
    bool streamable() const override { return true; }
    // The one stream of the source, shared by every note that streams it
    // (it reads without state of its own), so that starting a note on the
    // render thread allocates nothing.
    std::shared_ptr<Stream> stream() const override;
    Data load(unsigned offset, unsigned frames) const override;
    void process(const ProcessCallback& callback, unsigned offset, unsigned frames, unsigned = 0) const override;

private:
    // Converts frames [first, first + n) of every part into `into` at `at`.
    void readBlock(Data& into, unsigned at, unsigned first, unsigned n) const;
    // The bytes one frame of one part takes in the file.
    std::uint64_t frameBytesPerPart() const;

    std::shared_ptr<KRLib::Async::IO::FileReader> reader_;
    std::unique_ptr<Sample::Converter> converter_;
    Positions positions_;
    std::shared_ptr<Stream> stream_;
};

class File {
public:
    class Parser;

    // Where data come from, and whether the result may stay on disk.
    class file_source_type {
    public:
        using Accept = std::function<bool(const DataInfo&)>;
        file_source_type() = default;
        file_source_type(const KRLib::FS::Filename* name, Accept accept = {}) : where_(name), accept_(std::move(accept)) {}
        file_source_type(const KRLib::URL* url, Accept accept = {}) : where_(url), accept_(std::move(accept)) {}

        std::optional<KRLib::FS::Filename> file() const;
        KRLib::URL url() const;
        bool empty() const noexcept { return std::holds_alternative<std::monostate>(where_); }
        // file() when the accept callback is empty or agrees.
        std::optional<KRLib::FS::Filename> operator()(const DataInfo& info) const;
        std::string text() const;

    private:
        std::variant<std::monostate, const KRLib::FS::Filename*, const KRLib::URL*> where_;
        Accept accept_;
    };

    class NoSource final : public Source {
    public:
        NoSource() : Source(DataInfo()) { info_.channels = 0; }
        Data load(unsigned, unsigned) const override { return Data(); }
        void process(const ProcessCallback&, unsigned, unsigned, unsigned = 0) const override;
    };

    File();
    explicit File(std::shared_ptr<Source> source) : source_(std::move(source)) {}
    explicit File(const KRLib::FS::Filename& name, std::optional<file_source_type> where = std::nullopt);
    explicit File(const KRLib::URL& url, std::optional<file_source_type> where = std::nullopt);
    explicit File(KRLib::IO::Reader& reader, std::optional<file_source_type> where = std::nullopt);

    const std::shared_ptr<Source>& source() const noexcept { return source_; }
    const DataInfo& info() const noexcept { return source_->info(); }
    bool operator==(const File& o) const noexcept { return source_ == o.source_; }

private:
    std::shared_ptr<Source> source_;
};

class File::Parser : public KRLib::AutoRegistered<File::Parser> {
public:
    virtual ~Parser() = default;
    virtual std::uint32_t type() const = 0;
    // Empty when the data are not of this format; throws for a broken file
    // of this format.
    virtual std::shared_ptr<Source> parse(KRLib::IO::Reader& reader, const file_source_type& where) = 0;
    virtual std::unique_ptr<Sink> sink(KRLib::IO::EWriter<KRLib::IO::LE>& writer);
    virtual bool is_stream_format() const { return false; }

    // Asks the registered parsers in order; std::invalid_argument
    // "Could not parse source: " plus the source's text when none accepts.
    static std::shared_ptr<Source> source(KRLib::IO::Reader& reader, const file_source_type& where);

    static Parser* wav;
};

class Sink {
public:
    virtual ~Sink() = default;
    // begin, then every frame of the source; the caller closes.
    virtual void put(const Source& source);
    virtual void begin(const DataInfo& info) = 0;
    virtual void put(const DataView& view, unsigned offset, unsigned frames) = 0;
    virtual void close() = 0;
};

// Collects wave data in memory.
class MemorySink final : public Sink {
public:
    explicit MemorySink(Data data) : data_(std::move(data)) {}
    using Sink::put;
    void begin(const DataInfo& info) override { info_ = info; }
    void put(const DataView& view, unsigned offset, unsigned frames) override;
    void close() override {}
    const DataInfo& info() const noexcept { return info_; }
    const Data& data() const noexcept { return data_; }

private:
    DataInfo info_;
    Data data_;
    std::uint32_t position_ = 0;
};

using BlockFunction = std::function<bool(Data&, unsigned, unsigned)>;

class Transform : public Source {
public:
    using Source::Source;
    virtual std::shared_ptr<Source> transform(const DataInfo& info, const BlockFunction& block,
                                              const std::vector<Range>& ranges) = 0;
    std::shared_ptr<Source> transform(const DataInfo& info, const BlockFunction& block, unsigned offset, unsigned frames);
    std::shared_ptr<Source> transform(const BlockFunction& block, unsigned offset, unsigned frames);
};

class TransformImpl : public Transform {
public:
    explicit TransformImpl(std::shared_ptr<Source> source);
    bool streamable() const override { return source_->streamable(); }
    std::shared_ptr<Stream> stream() const override { return source_->stream(); }
    Data load(unsigned offset, unsigned frames) const override { return source_->load(offset, frames); }
    void process(const ProcessCallback& cb, unsigned offset, unsigned frames, unsigned x = 0) const override {
        source_->process(cb, offset, frames, x);
    }
    using Transform::transform;
    // Into memory: a new RamSource of the result.
    std::shared_ptr<Source> transform(const DataInfo& info, const BlockFunction& block,
                                      const std::vector<Range>& ranges) override;

protected:
    std::shared_ptr<Source> source_;
};

class SinkTransform final : public TransformImpl {
public:
    static constexpr unsigned ScratchFrames = 1024;
    SinkTransform(std::shared_ptr<Source> source, Sink& sink) : TransformImpl(std::move(source)), sink_(sink) {}
    using Transform::transform;
    // Streams the result into the sink and closes it; returns empty.
    std::shared_ptr<Source> transform(const DataInfo& info, const BlockFunction& block,
                                      const std::vector<Range>& ranges) override;

private:
    Sink& sink_;
};

// The end of every parser of plain sample data: a StreamSource when the
// source names a file that may stay on disk, else a RamSource read now.
std::shared_ptr<Source> make_wave_data_source(const DataInfo& info, const Sample::Converter& converter,
                                              KRLib::IO::Reader& reader, const File::file_source_type& where,
                                              const Positions& positions);
// A StreamSource over a file open already: the many waves of one file (the
// samples of a SoundFont) share one reader, and so one open of the file.
std::shared_ptr<Source> make_wave_data_source(const DataInfo& info, const Sample::Converter& converter,
                                              std::shared_ptr<KRLib::Async::IO::FileReader> reader,
                                              const Positions& positions);

} // namespace ZEZuvu::Wave
