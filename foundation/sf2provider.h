#pragma once
// The provider of the "sf2" scheme (SoundFont contents). This one only
// claims the scheme: every other URL gets null, an "sf2" URL the error the
// importer gives for an item it cannot resolve, until the importer brings
// the real folder view.
#include "foundation/vfs.h"

namespace KRLib {

class SF2Provider final : public VFS::Provider {
public:
    VFS::ItemRef open(const URL& url) const override;
};

} // namespace KRLib
