/*
 * Compares a counter with the last one read to decide whether a component reads now, and parks
 * hidden components until they paint.
 */
#include "ui/activitywatch.h"

#include "ui/component.h"

#include <utility>

namespace KRUi {

bool ActivityWatch::tick(Component& shower, std::uint64_t now) {
    if (seen_ == now) return false;
    if (!shower.showing()) {
        // seen_ keeps its old count.
        away_ = true;
        shower.disableIdle();
        return false;
    }
    seen_ = now;
    return true;
}

bool ActivityWatch::back(Component& shower, std::uint64_t now) {
    if (!std::exchange(away_, false)) return false;
    seen_ = now;
    if (shower.wantsIdle()) shower.enableIdle();
    return true;
}

} // namespace KRUi
