#include "ui/macos/screen.h"

#include "platform/appkit/AppKit.h"
#include "platform/objc/runtime.h"

namespace KRUi {

Point dipScale() {
    id const screen = objc::msg<id>(NSScreenClass(), "mainScreen");
    double const s = screen ? objc::msg<CGFloat>(screen, "backingScaleFactor") : 1.0;
    return {s, s};
}

// Native views are measured in the same points as the toolkit.
Point Point::native() const { return *this; }
Point Point::local() const { return *this; }

} // namespace KRUi
