/*
 * Tests the scheme first, so only an "sf2" URL can reach the throw.
 */
#include "foundation/sf2provider.h"

#include <stdexcept>

namespace KRLib {

VFS::ItemRef SF2Provider::open(const URL& url) const {
    if (url.scheme() != "sf2") return nullptr;
    throw std::runtime_error("Could not resolve item: " + url.str());
}

} // namespace KRLib
