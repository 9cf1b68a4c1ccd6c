#include "ui/macos/conversions.h"

namespace KRUi {

namespace {
// Made when the library loads, released when it unloads.
KRLib::Ref<CGColorSpace, KRLib::CFRelease> const convColorSpace(CGColorSpaceCreateWithName(kCGColorSpaceSRGB));
} // namespace

CGColorSpaceRef genericMacColorSpace() { return convColorSpace.get(); }

} // namespace KRUi
