#pragma once
// FLAC files, decoded completely into memory through libFLAC++'s stream
// decoder.
#include <cstdint>
#include <exception>
#include <memory>

#include <FLAC++/decoder.h>

#include "foundation/ustring.h"
#include "plugin/wave/wavesource.h"

namespace ZEZuvu::Wave {

class Flac final : public File::Parser {
public:
    static constexpr std::uint32_t Type = KRLib::make_fourcc("FLAC");
    std::uint32_t type() const override { return Type; }
    std::shared_ptr<Source> parse(KRLib::IO::Reader& reader, const File::file_source_type& where) override;
};

// Feeds the decoder from a reader; every position it sees is relative to
// the "fLaC" marker.
class FLACReader final : public FLAC::Decoder::Stream {
public:
    // Room is first made for the frames the file could hold compressed to
    // a quarter of their size; beyond that it grows as frames arrive.
    static constexpr std::uint64_t ExpectedRatio = 4;

    explicit FLACReader(KRLib::IO::Reader& reader);
    DataInfo waveDataInfo() const;
    // What stopped decoding from inside a callback: an error the decoder
    // reported or a failure of the input. Callbacks run inside the C
    // library, so exceptions are carried out here instead of thrown there.
    std::exception_ptr failure() const noexcept { return failure_; }
    // The decoded frames: as many as the stream delivered, at most its
    // announced total.
    Data data() const;

protected:
    ::FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], size_t* bytes) override;
    ::FLAC__StreamDecoderSeekStatus seek_callback(FLAC__uint64 offset) override;
    ::FLAC__StreamDecoderTellStatus tell_callback(FLAC__uint64* offset) override;
    ::FLAC__StreamDecoderLengthStatus length_callback(FLAC__uint64* length) override;
    void metadata_callback(const ::FLAC__StreamMetadata* metadata) override;
    ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame* frame,
                                                    const FLAC__int32* const buffer[]) override;
    void error_callback(::FLAC__StreamDecoderErrorStatus status) override;

private:
    // Room for at least `frames` frames, keeping what was written.
    void reserve(std::uint64_t frames);

    KRLib::IO::Reader& reader_;
    Data data_{0, 1};
    std::int64_t base_;
    std::uint32_t written_ = 0;
    std::uint32_t frames_ = 0; // announced
    bool streamInfo_ = false;
    unsigned channels_ = 0;
    unsigned bits_ = 0;
    std::uint32_t rate_ = 0;
    std::exception_ptr failure_;
};

} // namespace ZEZuvu::Wave
