#pragma once
// The shared cursors (class methods of NSCursor) and the one made current.
#include "platform/appkit/appkittypes.h"

#include <string>

namespace appkit {

inline constexpr const char* kCursorNames[] = {
    "arrowCursor",          "IBeamCursor",          "crosshairCursor",        "closedHandCursor",
    "openHandCursor",       "pointingHandCursor",   "resizeLeftCursor",       "resizeRightCursor",
    "resizeLeftRightCursor", "resizeUpCursor",      "resizeDownCursor",       "resizeUpDownCursor",
    "disappearingItemCursor", "operationNotAllowedCursor", "dragLinkCursor",  "dragCopyCursor",
    "contextualMenuCursor",
};

// The selector name of a shared cursor ("arrowCursor"); empty for nil.
std::string cursorName(id cursor);

} // namespace appkit
