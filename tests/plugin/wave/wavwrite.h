#pragma once
// Writes a wave held in memory to a WAV file through the library's own
// writer, so that tests can open it again from disk (and stream it).
#include <filesystem>
#include <string>

#include "foundation/stream.h"
#include "plugin/wave/wav.h"
#include "tests/support/testenv.h"

namespace wavfixture {

inline void writeWave(const std::filesystem::path& path, const ZEZuvu::Wave::DataInfo& info,
                      const ZEZuvu::Wave::Data& data) {
    KRLib::IO::ByteStream out;
    KRLib::IO::EWriter<KRLib::IO::LE> writer(out);
    ZEZuvu::Wave::WavSink sink(writer);
    sink.put(ZEZuvu::Wave::RamSource(info, data));
    sink.close();
    qxtest::writeFile(path, std::string(out.data().begin(), out.data().end()));
}

} // namespace wavfixture
