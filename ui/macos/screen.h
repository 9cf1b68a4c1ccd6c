#pragma once
// The screen as the toolkit sees it: the main screen's backing scale.
#include "ui/geometry.h"

namespace KRUi {

// The main screen's device-independent-pixel scale, per axis, even for a
// window shown on another screen.
Point dipScale();

} // namespace KRUi
