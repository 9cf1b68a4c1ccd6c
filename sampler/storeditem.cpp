#include "sampler/storeditem.h"

namespace QX {

bool changedSinceStored(const ZEZuvu::SoundItem& item) {
    return item.KRLib::ModCounted::modified() || (item.isFile() && item.fileModified());
}

} // namespace QX
