#include "sampler/formats/readers.h"

namespace QX {

std::unique_ptr<Parser::Base> make_performance_reader() { return nullptr; }
std::unique_ptr<Parser::Base> make_wavematrix_reader() { return nullptr; }
std::unique_ptr<Parser::Base> make_bank_reader() { return nullptr; }

} // namespace QX
