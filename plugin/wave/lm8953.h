#pragma once
// Sample files of the LM8953 hardware sampler: a 32-byte header with a rate
// code and an optional loop, then one mono sample of 12-bit values packed
// two into three bytes.
#include <cstdint>
#include <memory>
#include <optional>

#include "foundation/ustring.h"
#include "plugin/wave/wavesource.h"

namespace ZEZuvu::Wave {

class LM89 final : public File::Parser {
public:
    static constexpr std::uint32_t Type = KRLib::make_fourcc("LM89");
    static constexpr unsigned HeaderSize = 32;

    // What the header says.
    struct Header {
        std::uint32_t rate = 0;
        bool looped = false;
        std::uint32_t loopStart = 0;
        std::uint32_t loopEnd = 0; // exclusive
    };
    // Null when the bytes are no LM8953 header.
    static std::optional<Header> header(const unsigned char (&bytes)[HeaderSize]);
    // Frames that r data bytes hold (always even).
    static std::uint32_t frameCount(std::uint64_t r) noexcept;

    std::uint32_t type() const override { return Type; }
    std::shared_ptr<Source> parse(KRLib::IO::Reader& reader, const File::file_source_type& where) override;
};

} // namespace ZEZuvu::Wave
