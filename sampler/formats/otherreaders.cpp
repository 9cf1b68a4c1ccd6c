/*
 * Supplies a null performance reader, which readerFor() turns into std::out_of_range.
 */
#include "sampler/formats/readers.h"

namespace QX {

std::unique_ptr<Parser::Base> make_performance_reader() { return nullptr; }

} // namespace QX
