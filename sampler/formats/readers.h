#pragma once
// The document readers of each kind, made once per thread by the parser.
#include <memory>

#include "sampler/formats/parser.h"

namespace QX {

std::unique_ptr<Parser::Base> make_program_reader();
std::unique_ptr<Parser::Base> make_performance_reader();
std::unique_ptr<Parser::Base> make_wavematrix_reader();
std::unique_ptr<Parser::Base> make_bank_reader();

} // namespace QX
