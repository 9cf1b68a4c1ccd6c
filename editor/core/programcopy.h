#pragma once
// The copy of a program that the editor adds beside it (duplicating a
// program, a slot or a drag of programs that keeps no identities): sets
// and groups of its own, the sets under new identities, since automation
// and MIDI learn find a set's controls by its identity.
#include "sampler/program.h"

namespace QX::Ui {

ProgramRef duplicateOf(Program const& program);

} // namespace QX::Ui
