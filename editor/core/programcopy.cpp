#include "editor/core/programcopy.h"

#include "foundation/uuid.h"
#include "sampler/soundparams.h"

namespace QX::Ui {

ProgramRef duplicateOf(Program const& program) {
    auto copy = KRLib::make_ref<Program>(program.clone());
    for (SoundParamsRef const& sound : copy->sounds) sound->uuid = KRLib::UUID();
    return copy;
}

} // namespace QX::Ui
