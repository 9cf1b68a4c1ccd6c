#include "tests/fuzz/support/fuzz_wave.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "foundation/stream.h"
#include "tests/fuzz/support/fuzz_target.h"

namespace qxfuzz {

namespace {

// Frames read at once, and in all: a parse may make a long silent wave
// from a small file when its format can justify it.
constexpr std::uint32_t BlockFrames = 4096;
constexpr std::uint32_t MostFrames = 1u << 20;

void readFrames(const ZEZuvu::Wave::Source& source) {
    const ZEZuvu::Wave::DataInfo& info = source.info();
    use(info.loops.size());
    const std::uint32_t frames = std::min(info.frames, MostFrames);
    for (std::uint32_t at = 0; at < frames; at += BlockFrames) {
        const ZEZuvu::Wave::Data d = source.load(at, std::min(BlockFrames, frames - at));
        float sum = 0;
        for (unsigned c = 0; c < d.channels; ++c)
            for (std::uint32_t f = 0; f < d.frames; ++f) sum += d.channel(c)[f];
        use(sum);
    }
}

ZEZuvu::Wave::File::Parser* registered(std::uint32_t type) {
    for (ZEZuvu::Wave::File::Parser* p : KRLib::AutoRegistry<ZEZuvu::Wave::File::Parser>::installed())
        if (p->type() == type) return p;
    std::abort();
}

} // namespace

void readWave(std::uint32_t type, const std::uint8_t* data, std::size_t size) {
    ZEZuvu::Wave::File::Parser& first = *registered(type);
    const ZEZuvu::Wave::File::file_source_type nowhere;
    try {
        KRLib::IO::ByteInStream in(data, size);
        KRLib::IO::Reader reader(in);
        std::shared_ptr<ZEZuvu::Wave::Source> source = first.parse(reader, nowhere);
        if (!source) {
            reader.seek(0);
            source = ZEZuvu::Wave::File::Parser::source(reader, nowhere);
        }
        readFrames(*source);
    } catch (const std::exception&) {
        // Refusing a broken file is the reader's answer.
    }
}

} // namespace qxfuzz
