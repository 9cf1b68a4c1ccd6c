#pragma once
// The view-factory protocol "AUCocoaUIBase" as a host sends it: the types of
// "uiViewForAudioUnit:withSize:" and their encodings in the object runtime.
#include "platform/audiounit/AudioUnit.h"
#include "platform/objc/encoding.h"

#ifndef QX_CGSIZE_DEFINED
#define QX_CGSIZE_DEFINED
struct CGSize {
    double width;
    double height;
};
#endif

namespace objc {
// The instance record is opaque here, so its pointer gets its code whole.
template <>
struct Encoding<ComponentInstanceRecord*> {
    static std::string value() { return "^{ComponentInstanceRecord=[1q]}"; }
};
template <>
struct Encoding<CGSize> {
    static std::string value() { return "{CGSize=dd}"; }
};
} // namespace objc

inline constexpr const char* kAUCocoaUIBaseProtocol = "AUCocoaUIBase";
inline constexpr const char* kAUCocoaViewSelector = "uiViewForAudioUnit:withSize:";
