#pragma once
// Ogg Vorbis files: the first logical stream is decoded at parse time into a
// temporary file of native-order float frames, which then streams like any
// uncompressed file and is deleted with the wave.
#include <cstdint>
#include <memory>

#include "foundation/file.h"
#include "foundation/ustring.h"
#include "plugin/wave/wavesource.h"

namespace ZEZuvu::Wave {

class OggParser final : public File::Parser {
public:
    static constexpr std::uint32_t Type = 0x4F474700u; // "OGG" and a zero byte
    // Input is taken in pieces of this size.
    static constexpr unsigned ReadSize = 4096;

    // libogg's states, with its error returns turned into exceptions.
    struct Ogg {
        class Sync_state;
        class Stream_state;
    };

    std::uint32_t type() const override { return Type; }
    std::shared_ptr<Source> parse(KRLib::IO::Reader& reader, const File::file_source_type& where) override;
};

// A stream source over the decoded temporary file, which it owns: the file
// goes when the source goes. Streams it handed out keep their reader open.
class OggWaveDataSource final : public Source {
public:
    OggWaveDataSource(DataInfo info, KRLib::FS::TempFile file);
    ~OggWaveDataSource() override;
    const KRLib::FS::TempFile& file() const noexcept { return file_; }

    bool streamable() const override { return true; }
    std::shared_ptr<Stream> stream() const override { return source_->stream(); }
    Data load(unsigned offset, unsigned frames) const override { return source_->load(offset, frames); }
    void process(const ProcessCallback& callback, unsigned offset, unsigned frames, unsigned x = 0) const override {
        source_->process(callback, offset, frames, x);
    }

private:
    KRLib::FS::TempFile file_;
    std::unique_ptr<StreamSource> source_; // destroyed before the file
};

} // namespace ZEZuvu::Wave
