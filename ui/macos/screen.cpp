#include "ui/macos/screen.h"

namespace KRUi {

Point dipScale() { return {1, 1}; }

// Native views are measured in the same points as the toolkit.
Point Point::native() const { return *this; }
Point Point::local() const { return *this; }

} // namespace KRUi
