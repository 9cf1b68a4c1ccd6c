#include "plugin/wave/flac.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ZEZuvu::Wave {

FLACReader::FLACReader(KRLib::IO::Reader& reader) : reader_(reader), base_(reader.position()) {
    // A failed initialisation shows up as a failed decode.
    init();
}

::FLAC__StreamDecoderReadStatus FLACReader::read_callback(FLAC__byte buffer[], size_t* bytes) {
    if (failure_) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    std::uint64_t n = 0;
    try {
        n = reader_.stream().read(buffer, *bytes);
    } catch (...) {
        failure_ = std::current_exception();
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    *bytes = static_cast<size_t>(n);
    return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

::FLAC__StreamDecoderSeekStatus FLACReader::seek_callback(FLAC__uint64 offset) {
    try {
        reader_.seek(base_ + static_cast<std::int64_t>(offset));
        return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    } catch (...) {
        return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }
}

::FLAC__StreamDecoderTellStatus FLACReader::tell_callback(FLAC__uint64* offset) {
    *offset = static_cast<FLAC__uint64>(reader_.position() - base_);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

::FLAC__StreamDecoderLengthStatus FLACReader::length_callback(FLAC__uint64* length) {
    try {
        *length = static_cast<FLAC__uint64>(reader_.position() + reader_.avail() - base_);
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    } catch (...) {
        return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
    }
}

void FLACReader::metadata_callback(const ::FLAC__StreamMetadata* metadata) {
    // Only the first stream information counts; a later one must not
    // change the shape of what was already set up.
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || streamInfo_) return;
    streamInfo_ = true;
    const auto& info = metadata->data.stream_info;
    channels_ = info.channels;
    bits_ = info.bits_per_sample;
    rate_ = info.sample_rate;
    // Voices and the streamer play one or two channels: refuse more here,
    // as the other readers do, before anything is decoded.
    if (channels_ > 2) {
        failure_ = std::make_exception_ptr(std::runtime_error("Unsupported channel count"));
        return;
    }
    // A total of 0 is a stream that does not know its length (an encoder
    // writing to a pipe cannot go back to fill it in): it may hold as many
    // frames as a wave can. A count beyond that cannot be held; such a
    // stream aborts at the frame that passes the limit.
    constexpr std::uint32_t MostFrames = 0xFFFFFFFFu - GuardFrames;
    frames_ = info.total_samples == 0 || info.total_samples > MostFrames ? MostFrames
                                                                         : static_cast<std::uint32_t>(info.total_samples);
    // The announced total is only a claim: room grows with the frames that
    // really arrive, starting from what the file's size can hold at a
    // generous compression ratio.
    std::uint64_t bytes = 0;
    try {
        bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(reader_.position() + reader_.avail() - base_, 0));
    } catch (...) {
    }
    const std::uint64_t frameBytes = std::max<std::uint64_t>(std::uint64_t(channels_) * ((bits_ + 7) / 8), 1);
    try {
        reserve(std::min<std::uint64_t>(frames_, bytes / frameBytes * ExpectedRatio));
    } catch (...) {
        failure_ = std::current_exception();
    }
}

void FLACReader::reserve(std::uint64_t frames) {
    frames = std::min<std::uint64_t>(frames, frames_);
    if (frames <= data_.frames && data_.channels == channels_) return;
    Data grown(static_cast<std::uint32_t>(frames), static_cast<std::uint8_t>(channels_));
    if (data_.channels == channels_)
        for (unsigned c = 0; c < channels_; ++c)
            std::memcpy(grown.channel(c), data_.channel(c), std::size_t(written_) * sizeof(float));
    data_ = std::move(grown);
}

::FLAC__StreamDecoderWriteStatus FLACReader::write_callback(const ::FLAC__Frame* frame,
                                                           const FLAC__int32* const buffer[]) {
    if (failure_) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    const std::uint32_t n = frame->header.blocksize;
    // The announced total is a hard limit. A frame must carry exactly the
    // channels announced.
    if (std::uint64_t(written_) + n > frames_ || channels_ == 0 || frame->header.channels != channels_)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    try {
        if (std::uint64_t(written_) + n > data_.frames)
            reserve(std::max<std::uint64_t>(std::uint64_t(data_.frames) * 2, std::uint64_t(written_) + n));
    } catch (...) {
        failure_ = std::current_exception();
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const float scale = static_cast<float>(std::ldexp(1.0, -static_cast<int>(bits_ - 1)));
    for (unsigned c = 0; c < channels_; ++c) {
        float* out = data_.channel(c) + written_;
        for (std::uint32_t i = 0; i < n; ++i) out[i] = static_cast<float>(buffer[c][i]) * scale;
    }
    written_ += n;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FLACReader::error_callback(::FLAC__StreamDecoderErrorStatus status) {
    // Every reported error is fatal, also those the decoder could resync
    // after: the next read aborts.
    data_ = Data();
    if (!failure_)
        failure_ = std::make_exception_ptr(
            std::runtime_error(std::string("FLAC error ") + FLAC__StreamDecoderErrorStatusString[status]));
}

Data FLACReader::data() const {
    if (written_ == data_.frames) return data_;
    return Data(data_, 0, written_);
}

DataInfo FLACReader::waveDataInfo() const {
    DataInfo info;
    info.start = 0;
    info.end = written_;
    info.rate = rate_;
    info.frames = written_;
    info.bits = 32;
    info.type = Flac::Type;
    info.channels = static_cast<std::uint8_t>(channels_);
    info.format = AudioFormat::Unspecified;
    return info;
}

std::shared_ptr<Source> Flac::parse(KRLib::IO::Reader& reader, const File::file_source_type&) {
    {
        KRLib::IO::Reader::marker back(reader);
        unsigned char magic[4];
        if (reader.stream().read(magic, 4) < 4 || std::memcmp(magic, "fLaC", 4) != 0) return {};
    }
    auto decoder = std::make_unique<FLACReader>(reader);
    const bool ok = decoder->process_until_end_of_stream();
    if (decoder->failure()) std::rethrow_exception(decoder->failure());
    // A stream that delivers nothing of what it announced is no wave.
    if (!ok || decoder->waveDataInfo().frames == 0) throw std::runtime_error("Could not decode FLAC");
    return std::make_shared<RamSource>(decoder->waveDataInfo(), decoder->data());
}

} // namespace ZEZuvu::Wave
