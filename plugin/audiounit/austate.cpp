// The class-info dictionary through which a host saves and restores an
// instance's whole state (scope 0) or its current preset (other scopes).
#include "plugin/audiounit/audispatcher.h"

#include "foundation/stream.h"

namespace ZEZuvu {

namespace {

struct Holder {
    CFTypeRef ref;
    ~Holder() {
        if (ref) CFRelease(ref);
    }
};

void addNumber(CFMutableDictionaryRef d, const char* key, SInt32 value) {
    Holder k{CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8)};
    Holder v{CFNumberCreate(nullptr, kCFNumberSInt32Type, &value)};
    if (!k.ref || !v.ref) throw std::bad_alloc();
    CFDictionaryAddValue(d, k.ref, v.ref);
}

// The entry of a key, checked to be of the given type; null when missing.
CFTypeRef entry(CFDictionaryRef d, const char* key, CFTypeID type) {
    Holder k{CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8)};
    if (!k.ref) throw std::bad_alloc();
    CFTypeRef v = CFDictionaryGetValue(d, k.ref);
    if (v && CFGetTypeID(v) != type) throw AUError(kAudioUnitErr_InvalidPropertyValue);
    return v;
}

OSStatus description(AudioComponentInstance instance, AudioComponentDescription& out) {
    return AudioComponentGetDescription(AudioComponentInstanceGetComponent(instance), &out);
}

} // namespace

OSStatus AUDispatcher::saveState(AudioUnitScope scope, CFPropertyListRef* outDictionary) {
    logger.trace("{}:{}", __func__, __LINE__);
    logger.trace("{}:{}", __func__, __LINE__);
    AudioComponentDescription desc{};
    if (OSStatus s = description(instance, desc)) return s;
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    if (!dict) return kAudio_MemFullError;
    Holder owner{dict};
    addNumber(dict, "version", version());
    addNumber(dict, "type", SInt32(desc.componentType));
    addNumber(dict, "subtype", SInt32(desc.componentSubType));
    addNumber(dict, "manufacturer", SInt32(desc.componentManufacturer));
    {
        Holder k{CFStringCreateWithCString(nullptr, "name", kCFStringEncodingUTF8)};
        const std::string name = plugin->presetName();
        Holder v{CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(name.data()), CFIndex(name.size()),
                                         kCFStringEncodingUTF8, false)};
        if (!k.ref || !v.ref) throw std::bad_alloc();
        CFDictionaryAddValue(dict, k.ref, v.ref);
    }
    KRLib::IO::ByteStream stream;
    const bool ok = scope == kAudioUnitScope_Global ? plugin->storeBank(stream, {}) : plugin->storePreset(stream, {});
    if (!ok) return -1;
    stream.flush();
    {
        Holder k{CFStringCreateWithCString(nullptr, "data", kCFStringEncodingUTF8)};
        Holder v{CFDataCreate(nullptr, stream.data().data(), CFIndex(stream.data().size()))};
        if (!k.ref || !v.ref) throw std::bad_alloc();
        CFDictionaryAddValue(dict, k.ref, v.ref);
    }
    owner.ref = nullptr;
    *outDictionary = dict;
    return 0;
}

OSStatus AUDispatcher::loadState(AudioUnitScope scope, const CFPropertyListRef* inDictionary) {
    logger.trace("{}:{}", __func__, __LINE__);
    logger.trace("{}:{}", __func__, __LINE__);
    AudioComponentDescription desc{};
    if (OSStatus s = description(instance, desc)) return s;
    if (!inDictionary || !*inDictionary || CFGetTypeID(*inDictionary) != CFDictionaryGetTypeID())
        return kAudioUnitErr_InvalidPropertyValue;
    auto dict = static_cast<CFDictionaryRef>(*inDictionary);
    SInt32 values[4];
    const char* keys[4] = {"version", "type", "subtype", "manufacturer"};
    for (int i = 0; i < 4; ++i) {
        CFTypeRef v = entry(dict, keys[i], CFNumberGetTypeID());
        if (!v) return kAudioUnitErr_InvalidPropertyValue;
        CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt32Type, &values[i]);
    }
    if (UInt32(values[1]) != desc.componentType || UInt32(values[2]) != desc.componentSubType ||
        UInt32(values[3]) != desc.componentManufacturer)
        return kAudioUnitErr_InvalidPropertyValue;
    auto data = static_cast<CFDataRef>(entry(dict, "data", CFDataGetTypeID()));
    if (!data) return kAudioUnitErr_InvalidPropertyValue;
    KRLib::IO::ByteInStream stream(CFDataGetBytePtr(data), std::size_t(CFDataGetLength(data)));
    const bool ok = scope == kAudioUnitScope_Global ? plugin->loadBank(stream, {}) : plugin->loadPreset(stream, {});
    return ok ? 0 : -1;
}

} // namespace ZEZuvu
