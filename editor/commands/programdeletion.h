#pragma once
// Deleting a program from the bank. Slots of any performance may play it:
// they are repointed to its neighbour in the program list (or to a new
// program when it was the only one and the settings create sound items)
// in the same undo step, so one undo gives back the program at its place
// and every slot its program. Main thread only.
#include "editor/core/editor.h"
#include "sampler/program.h"

namespace QX::Ui {

void deleteProgram(Editor& editor, ProgramRef const& program);

} // namespace QX::Ui
