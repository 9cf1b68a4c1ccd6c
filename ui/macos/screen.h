#pragma once
// The screen as the toolkit sees it. There is no display here: the scale is
// that of a standard-resolution screen.
#include "ui/geometry.h"

namespace KRUi {

// The main screen's device-independent-pixel scale, per axis.
Point dipScale();

} // namespace KRUi
