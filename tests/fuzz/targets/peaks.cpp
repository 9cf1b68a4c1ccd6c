// Peak-cache files, read back as the wave views do, then saved again.
#include <exception>

#include "foundation/stream.h"
#include "plugin/wave/peaks.h"
#include "tests/fuzz/support/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        KRLib::IO::ByteInStream in(data, size);
        ZEZuvu::Wave::ReaPeaks peaks(in);
        // The resolutions run from one frame per peak to the largest 32-bit value, to ask for
        // levels at both extremes.
        for (std::uint32_t perPeak : {1u, 100u, 4410u, 44100u, 0xFFFFFFFFu}) {
            const ZEZuvu::Wave::ReaPeaks::Level level = peaks.peaks(perPeak);
            float sum = 0;
            // The level is a half-open range, so an empty one leaves the sum at 0.
            for (const auto* p = level.begin; p != level.end; ++p) sum += p->max - p->min;
            qxfuzz::use(sum);
        }
        KRLib::IO::ByteStream out;
        // Saving is reached only if every level was read without an exception.
        peaks.save(out);
    } catch (const std::exception&) {
    }
    return 0;
}
