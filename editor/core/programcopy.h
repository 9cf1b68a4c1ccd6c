#pragma once
// The copy of a program that the editor adds beside it (duplicating a
// program, a slot or a drag of programs that keeps no identities): sets
// and groups of its own, the sets under new identities, since automation
// and MIDI learn find a set's controls by its identity. A copy has no
// file yet: saved where the original came from, it would replace the
// document the original still names.
#include "sampler/program.h"

namespace QX::Ui {

// Forgets the file a copied document came from.
void unfiled(ZEZuvu::SoundItem& copy);

ProgramRef duplicateOf(Program const& program);

} // namespace QX::Ui
