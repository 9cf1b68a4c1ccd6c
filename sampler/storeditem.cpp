/*
 * Reports an edit before looking at the file; a file without recorded info counts as changed.
 */
#include "sampler/storeditem.h"

namespace QX {

bool changedSinceStored(const ZEZuvu::SoundItem& item) {
    if (item.KRLib::ModCounted::modified()) return true;
    if (!item.isFile()) return false;
    return !item.info || KRLib::FS::FileInfo(item.file().path()) != *item.info;
}

} // namespace QX
