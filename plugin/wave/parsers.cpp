// The built-in file parsers, constructed in lookup order, and the lookup
// itself. They live in the same file as the lookup so that every program
// that parses a wave links them in.
#include <stdexcept>

#include "plugin/wave/wav.h"

namespace ZEZuvu::Wave {

namespace {
Wav wavParser;
} // namespace

File::Parser* File::Parser::wav = &wavParser;

std::shared_ptr<Source> File::Parser::source(KRLib::IO::Reader& reader, const file_source_type& where) {
    const std::int64_t start = reader.position();
    for (Parser* parser : KRLib::AutoRegistry<Parser>::installed()) {
        if (auto result = parser->parse(reader, where)) return result;
        reader.seek(start);
    }
    throw std::invalid_argument("Could not parse source: " + where.text());
}

} // namespace ZEZuvu::Wave
