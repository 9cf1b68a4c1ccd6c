#pragma once
// WAV files: the parser (format, data, fact, smpl, inst, cue, labels and
// acid chunks) and the sink that writes waves with the same chunks. A
// sampler chunk with the codes "KRX "/"QUIL" is our own: it carries loop
// modes beyond the standard three and the loop cross-fade length.
#include <cstdint>
#include <memory>
#include <optional>

#include "foundation/chunk.h"
#include "foundation/ustring.h"
#include "plugin/wave/wavesource.h"

namespace ZEZuvu::Wave {

class Wav final : public File::Parser {
public:
    struct SampleLoop {
        std::uint32_t id = 0, type = 0, start = 0, end = 0, fraction = 0, count = 0;
    };
    struct CuePoint {
        std::uint32_t id = 0, position = 0, chunk = 0, chunkStart = 0, blockStart = 0, offset = 0;
    };

    static constexpr std::uint32_t Type = KRLib::make_fourcc("WAVE");
    static constexpr std::uint32_t Manufacturer = KRLib::make_fourcc("KRX ");
    static constexpr std::uint32_t Product = KRLib::make_fourcc("QUIL");
    static constexpr float MaxTempo = 300.0f;

    std::uint32_t type() const override { return Type; }
    std::shared_ptr<Source> parse(KRLib::IO::Reader& reader, const File::file_source_type& where) override;
    std::unique_ptr<Sink> sink(KRLib::IO::EWriter<KRLib::IO::LE>& writer) override;
};

class WavSink final : public Sink {
public:
    explicit WavSink(KRLib::IO::EWriter<KRLib::IO::LE> writer) : writer_(writer) {}
    ~WavSink() override;
    using Sink::put;
    void begin(const DataInfo& info) override;
    void put(const DataView& view, unsigned offset, unsigned frames) override;
    void close() override;

private:
    KRLib::IO::EWriter<KRLib::IO::LE> writer_;
    std::optional<DataInfo> info_;
    std::unique_ptr<KRLib::IO::FourCCChunkWriter> riff_;
    std::unique_ptr<KRLib::IO::FourCCChunkWriter> data_;
};

} // namespace ZEZuvu::Wave
