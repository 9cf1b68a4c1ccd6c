#pragma once
// When a document (bank, program, performance, wave matrix) needs saving.
#include "plugin/sounditem.h"

namespace QX {

// Changed since it was read, saved or restored: an edit moved its counter,
// or the file it was read from or saved to changed on disk. An item with no
// file (restored from a host's state, a SoundFont's preset, a default the
// instance made) has nothing on disk to differ from: only an edit marks it.
// Neither does an item read from a file of another kind (an SFZ program, a
// whole SoundFont's performance) read as changed for that: the saver writes
// it as a document of its own wherever a bank refers to it.
bool changedSinceStored(const ZEZuvu::SoundItem& item);

} // namespace QX
