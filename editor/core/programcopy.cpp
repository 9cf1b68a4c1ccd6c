/*
 * Clones a program and rewrites the clone's sound identities and file data; the clone's sounds
 * must be its own, or the original would change too.
 */
#include "editor/core/programcopy.h"

#include "foundation/uuid.h"
#include "sampler/soundparams.h"

namespace QX::Ui {

void unfiled(ZEZuvu::SoundItem& copy) {
    copy.url = KRLib::URL();
    copy.info.reset();
}

ProgramRef duplicateOf(Program const& program) {
    auto copy = KRLib::make_ref<Program>(program.clone());
    for (SoundParamsRef const& sound : copy->sounds) sound->uuid = KRLib::UUID();
    unfiled(*copy);
    return copy;
}

} // namespace QX::Ui
