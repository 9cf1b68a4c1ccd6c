#pragma once
// AIFF and AIFC files: the common, sound-data, instrument, marker and
// version chunks; uncompressed, float, µ-law and A-law data through the
// sample converters (streamable from disk), DWVW data decoded into memory.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/ustring.h"
#include "plugin/wave/wavesource.h"

namespace ZEZuvu::Wave {

class Aiff final : public File::Parser {
public:
    static constexpr std::uint32_t Type = KRLib::make_fourcc("AIFF");
    static constexpr std::uint32_t TypeC = KRLib::make_fourcc("AIFC");
    // The only AIFC version there is (the "FVER" timestamp).
    static constexpr std::uint32_t AifcVersion1 = 0xA2805140u;

    // The IEEE 754 80-bit extended format of the sample rate.
    struct IEEE80 {
        static double convertFromIeeeExtended(const unsigned char* bytes) noexcept;
    };

    struct Marker {
        std::uint16_t id = 0;
        std::uint32_t position = 0;
        std::uint8_t nameLength = 0;
        std::uint8_t firstChar = 0;
    };

    std::uint32_t type() const override { return Type; }
    std::shared_ptr<Source> parse(KRLib::IO::Reader& reader, const File::file_source_type& where) override;
};

} // namespace ZEZuvu::Wave
