#pragma once
// The colour the editor shows a group or a program slot in.
#include "ui/color.h"

namespace QX {

using Color = KRUi::Color;

} // namespace QX
