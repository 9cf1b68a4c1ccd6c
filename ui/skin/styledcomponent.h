#pragma once
// Every toolkit component carries its style identity (type name, id,
// classes, style weight and stamp): StyledComponent is the name the skin
// code and older widgets use for it.
#include "ui/component.h"
#include "ui/skin/style.h"
#include "ui/skin/stylehandle.h"

namespace KRUi {

using StyledComponent = Component;

} // namespace KRUi
