// The plug-in state a host hands back, set through the Audio Unit adapter:
// the first byte says whether the input is the whole class-info property
// list or the "data" blob inside a state the instance saved itself, and
// for which scope.
#include "platform/corefoundation/CFData.h"
#include "platform/corefoundation/CFDictionary.h"
#include "platform/corefoundation/CFString.h"
#include "tests/fuzz/support/fuzz_plist.h"
#include "tests/fuzz/support/fuzz_target.h"
#include "tests/plugin/audiounit/probe.h"

namespace {

CFTypeRef savedStateWithData(AudioUnit unit, AudioUnitScope scope, const std::uint8_t* data, std::size_t size) {
    CFPropertyListRef saved = nullptr;
    UInt32 bytes = sizeof saved;
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, scope, 0, &saved, &bytes) != 0 || !saved)
        return nullptr;
    CFMutableDictionaryRef state = CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(saved));
    CFRelease(saved);
    CFDataRef blob = CFDataCreate(nullptr, data, static_cast<CFIndex>(size));
    CFDictionarySetValue(state, CFSTR("data"), blob);
    CFRelease(blob);
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qxfuzz::Split in = qxfuzz::split(data, size);
    probe::Unit unit;
    const AudioUnitScope scope = (in.choice >> 1) & 1;
    CFTypeRef state = in.choice & 1 ? savedStateWithData(unit.unit, scope, in.data, in.size)
                                    : qxfuzz::readPlist(in.data, in.size, kCFPropertyListImmutable);
    if (!state) return 0;
    qxfuzz::use(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_ClassInfo, scope, 0, &state, sizeof state));
    CFRelease(state);
    return 0;
}
