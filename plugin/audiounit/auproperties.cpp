// Properties, property listeners, parameters and the gestures and edits
// reported back to the host.
#include "plugin/audiounit/audispatcher.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <variant>

namespace ZEZuvu {

namespace {

// Built once, on the first call, and shared by every instance afterwards. The keys are the numeric
// property ids, and a gap in them just means that prop_name falls back to the number.
const std::map<UInt32, const char*>& propertyNames() {
    static const std::map<UInt32, const char*> names = {
        {0, "ClassInfo"}, {1, "MakeConnection"}, {2, "SampleRate"}, {3, "ParameterList"}, {4, "ParameterInfo"},
        {5, "FastDispatch"}, {6, "CPULoad"}, {8, "StreamFormat"}, {11, "ElementCount"}, {12, "Latency"},
        {13, "SupportedNumChannels"}, {14, "MaximumFramesPerSlice"}, {15, "SetExternalBuffer"},
        {16, "ParameterValueStrings"}, {18, "GetUIComponentList"}, {19, "AudioChannelLayout"}, {20, "TailTime"},
        {21, "BypassEffect"}, {22, "LastRenderError"}, {23, "SetRenderCallback"}, {24, "FactoryPresets"},
        {25, "ContextName"}, {26, "RenderQuality"}, {27, "HostCallbacks"}, {29, "InPlaceProcessing"},
        {30, "ElementName"}, {31, "CocoaUI"}, {32, "SupportedChannelLayoutTags"}, {33, "ParameterStringFromValue"},
        {34, "ParameterIDName"}, {35, "ParameterClumpName"}, {36, "PresentPreset"}, {37, "OfflineRender"},
        {38, "ParameterValueFromString"}, {39, "IconLocation"}, {40, "PresentationLatency"},
        {45, "DependentParameters"}, {46, "AUHostIdentifier"}, {47, "MIDIOutputCallbackInfo"},
        {48, "MIDIOutputCallback"}, {49, "InputSamplesInOutput"}, {50, "ClassInfoFromDocument"},
        {51, "ShouldAllocateBuffer"}, {52, "FrequencyResponse"}, {53, "ParameterHistoryInfo"}, {54, "NickName"},
        {56, "RequestViewController"}, {57, "ParametersForOverview"}, {58, "SupportsMPE"},
    };
    return names;
}

// CFStringGetCStringPtr gives a pointer only when the string already stores suitable bytes, and
// may return null for a perfectly good string. The slow path therefore has to stay: it converts
// into a buffer of the worst-case size plus one for the terminating zero, then trims to the real
// length. A null string and a failed conversion both come back empty.
std::string utf8(CFStringRef s) {
    if (!s) return {};
    if (const char* p = CFStringGetCStringPtr(s, kCFStringEncodingUTF8)) return p;
    CFIndex n = CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
    std::string out(std::size_t(n), '\0');
    if (!CFStringGetCString(s, out.data(), n, kCFStringEncodingUTF8)) return {};
    out.resize(std::strlen(out.c_str()));
    return out;
}

// The result carries one reference that belongs to the caller, who releases it or hands it to the
// host. Bytes that are not valid UTF-8 also give null here, and so end in the same exception as a
// lack of memory.
CFStringRef cfstring(std::string const& s) {
    CFStringRef r = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(s.data()), CFIndex(s.size()),
                                            kCFStringEncodingUTF8, false);
    if (!r) throw std::bad_alloc();
    return r;
}

// The first `length` bytes of a name, less a character they would split
// (half a UTF-8 sequence is no text); -1 keeps it whole.
std::string cut(std::string s, SInt32 length) {
    // Comparing the sign first keeps -1 from turning into a huge unsigned length.
    if (length < 0 || std::size_t(length) >= s.size()) return s;
    // s[n] is the first byte dropped. If it is a continuation byte (10xxxxxx), the cut lies inside
    // a character, so n moves back to that character's first byte. For the three bytes of "Dé" (44
    // C3 A9) and length 2, s[2] is A9, n becomes 1 and "D" remains.
    std::size_t n = std::size_t(length);
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
    return s;
}

// Converts whichever number type the variant holds, so that the range arithmetic in query needs no
// case for each type.
double asDouble(ValueVariant const& v) {
    return std::visit([](auto x) -> double { return double(x); }, v);
}

// Has the same fields in the same order as AUPreset, because the host reads the array's entries as
// AUPreset pointers. Keep the two layouts equal.
struct PresetElement {
    SInt32 presetNumber;
    CFStringRef presetName;
};

// Adds no reference: the array takes over the one allocation made by query, and presetRelease
// frees it when the array lets go. An entry therefore must not be kept beyond the life of its
// array.
const void* presetRetain(CFAllocatorRef, const void* v) { return v; }
// Pairs with the malloc in the FactoryPresets case, hence free and not delete. The name may still
// be null if building the list failed halfway.
void presetRelease(CFAllocatorRef, const void* v) {
    auto* p = static_cast<PresetElement*>(const_cast<void*>(v));
    if (p->presetName) CFRelease(p->presetName);
    std::free(p);
}
CFStringRef presetDescription(const void* v) {
    auto* p = static_cast<const PresetElement*>(v);
    return cfstring("AUPreset #" + std::to_string(p->presetNumber) + " - " + utf8(p->presetName));
}
// Equal means the same number and the same name; the number is compared first, so differing
// numbers never reach the string comparison.
Boolean presetEqual(const void* a, const void* b) {
    auto* x = static_cast<const PresetElement*>(a);
    auto* y = static_cast<const PresetElement*>(b);
    return x->presetNumber == y->presetNumber && CFStringCompare(x->presetName, y->presetName, 0) == kCFCompareEqualTo;
}
const CFArrayCallBacks presetCallbacks = {0, presetRetain, presetRelease, presetDescription, presetEqual};

// A plain cast without a size test. Callers go through answer() or compare the capacity before
// they write through it.
template <class T>
T* out(void* data) {
    return static_cast<T*>(data);
}

// Refers to the host's own memory, so the result is good only during the call. Larger data than T
// is accepted and the excess ignored; null or short data throws, which setProperty turns into a
// status.
template <class T>
T const& in(const void* data, UInt32 size) {
    if (!data || size < sizeof(T)) throw AUError(kAudioUnitErr_InvalidPropertyValue);
    return *static_cast<const T*>(data);
}

} // namespace

// An unlisted id is printed as a signed number, so 0xFFFFFFFF appears as -1.
std::string AUDispatcher::prop_name(UInt32 id) {
    auto const& names = propertyNames();
    auto it = names.find(id);
    return it != names.end() ? it->second : std::to_string(SInt32(id));
}

// Parameter ids are the indices 0 to size - 1, just as ParameterList hands them out. With 3
// parameters, 2 passes and 3 does not. Check here before an id is converted to int and used as an
// index.
bool AUDispatcher::validParameter(AudioUnitParameterID id) const {
    return id < UInt32(plugin->parameters()->size());
}

// Either out pointer may be null: a local then takes its place, so query can write through its
// references without testing them. Null data with capacity 0 asks for no value.
OSStatus AUDispatcher::getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                       UInt32* outSize, Boolean* outWritable) {
    logger.trace("{}: p={}, s={}, e={}", __func__, prop_name(id), scope, element);
    UInt32 size = 0;
    Boolean writable = false;
    UInt32& s = outSize ? *outSize : size;
    Boolean& w = outWritable ? *outWritable : writable;
    return query(id, scope, element, s, w, nullptr, 0);
}

OSStatus AUDispatcher::getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                   void* outData, UInt32* ioSize) {
    logger.trace("{}: p={}, s={}, e={}", __func__, prop_name(id), scope, element);
    // Without a size there is no telling how much room outData has, so nothing may be written to
    // it.
    if (outData && !ioSize) return kAudio_ParamError;
    UInt32 size = 0;
    Boolean writable = false;
    const UInt32 capacity = ioSize ? *ioSize : 0;
    OSStatus status = query(id, scope, element, size, writable, outData, capacity);
    // A buffer that was too small leaves the host's size as it was: with room for 4 bytes and a
    // value of 8, the status is an error and *ioSize stays 4. The needed size can be had from
    // getPropertyInfo, or by passing null data here.
    if (ioSize && (status == 0 || size <= capacity)) *ioSize = size;
    return status;
}

// The common query: size and writable always, the value when data is asked for.
OSStatus AUDispatcher::query(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, UInt32& size,
                             Boolean& writable, void* data, UInt32 capacity) {
    size = 0;
    writable = false;
    try {
        // Records size and writability, then tells whether the host's buffer is too small. Every
        // case that writes a value must stop when this is true. With null data it is false, so a
        // size question passes on to the end of its case. For an 8-byte value, a capacity of 4
        // gives true and 8 or more gives false.
        auto answer = [&](UInt32 s, bool w) {
            size = s;
            writable = w;
            // A buffer smaller than the value would be overrun.
            return data && capacity < s;
        };
        const auto& ps = *plugin;
        switch (id) {
        case kAudioUnitProperty_ClassInfo:
            if (answer(8, true)) return kAudioUnitErr_InvalidPropertyValue;
            if (data) return saveState(scope, out<CFPropertyListRef>(data));
            return 0;
        case kAudioUnitProperty_MakeConnection:
            if (scope > 1) return kAudioUnitErr_InvalidProperty;
            answer(16, true);
            return 0;
        case kAudioUnitProperty_SampleRate:
            if (answer(8, true)) return kAudioUnitErr_InvalidPropertyValue;
            if (data) *out<Float64>(data) = ps.context().samplerate;
            return 0;
        // Parameters exist in the global scope alone; the others answer with success and size 0,
        // an empty list. Three parameters take 12 bytes and give the ids 0, 1 and 2.
        case kAudioUnitProperty_ParameterList: {
            if (scope != kAudioUnitScope_Global) return 0;
            const int count = ps.parameters()->size();
            if (answer(UInt32(4 * count), false)) return kAudioUnitErr_InvalidPropertyValue;
            if (data)
                for (int i = 0; i < count; ++i) out<AudioUnitParameterID>(data)[i] = UInt32(i);
            return 0;
        }
        case kAudioUnitProperty_ParameterInfo: {
            if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidProperty;
            if (!validParameter(element)) return kAudioUnitErr_InvalidElement;
            if (answer(sizeof(AudioUnitParameterInfo), false)) return kAudioUnitErr_InvalidPropertyValue;
            if (!data) return 0;
            ParamView view(*plugin, int(element));
            VParam::Info info = view.info();
            // The three limits must hold the same variant alternative, or they would not describe
            // one range.
            if (info.min.index() != info.max.index() || info.min.index() != info.def.index()) return -1;
            const std::string name = view.name(ParameterHandler::Long);
            AudioUnitParameterInfo p{};
            std::memset(&p, 0, sizeof p);
            // CFNameRelease tells the host that it receives its own reference to cfNameString and
            // must release it, which matches the reference that cfstring creates.
            p.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable |
                      kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_CFNameRelease;
            // One byte less than the field, so the zeros set by memset always leave a terminator
            // behind the copied bytes. The full name travels in cfNameString.
            const std::string cname = cut(name, SInt32(sizeof p.name - 1));
            std::memcpy(p.name, cname.data(), cname.size());
            // A parameter may have no group. Then the clump id stays 0 and the flag stays off, so
            // the host does not look for a clump name.
            KRLib::Ref<ParameterGroup> group = view.group();
            if (group) {
                p.clumpID = UInt32(group->id);
                p.flags |= kAudioUnitParameterFlag_HasClump;
            }
            p.unit = kAudioUnitParameterUnit_Generic;
            // The host sees each parameter as 0 to 1, whatever its own range, so the default has
            // to be scaled to match below.
            p.minValue = 0;
            p.maxValue = 1;
            const double lo = asDouble(info.min), hi = asDouble(info.max), def = asDouble(info.def);
            double d = def;
            // Maps the default into 0 to 1 by its place in the range: a minimum of 20, a maximum
            // of 220 and a default of 70 give 50 / 200 = 0.25. An empty range would divide by zero
            // and yields 0 instead; a default outside the range is clamped to its nearer end.
            if (!(lo == 0 && hi == 1)) d = hi != lo ? std::clamp((def - lo) / (hi - lo), 0.0, 1.0) : 0.0;
            p.defaultValue = Float32(d);
            p.cfNameString = cfstring(name);
            logger.trace("Param {}: {} ({})", element, name, p.clumpID);
            *out<AudioUnitParameterInfo>(data) = p;
            return 0;
        }
        case kAudioUnitProperty_FastDispatch: {
            if (!fastDispatch) return kAudioUnitErr_InvalidProperty;
            // For this property the element is not a bus but the selector of the wanted function.
            // makeConnection asks a source unit in the same way, with the render selector.
            AudioComponentMethod m = AULookup(SInt16(element));
            if (!m) return kAudioUnitErr_InvalidElement;
            if (data) {
                if (capacity < sizeof(void*)) return kAudioUnitErr_InvalidPropertyValue;
                *out<AudioComponentMethod>(data) = m;
            }
            return 0;
        }
        case kAudioUnitProperty_StreamFormat: {
            BusElement& e = connection(scope, element);
            if (answer(sizeof(AudioStreamBasicDescription), true)) return kAudioUnitErr_InvalidPropertyValue;
            if (data) {
                auto* f = out<AudioStreamBasicDescription>(data);
                f->mSampleRate = ps.context().samplerate;
                f->mFormatID = kAudioFormatLinearPCM;
                f->mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
                f->mBytesPerPacket = 4;
                f->mFramesPerPacket = 1;
                f->mBytesPerFrame = 4;
                // The format is not stored. It is built anew from the bus's current mode and the
                // plug-in's sample rate, so it follows a change of either. The byte counts are
                // those of one channel because the format is non-interleaved: 4 bytes a frame for
                // a stereo bus as well.
                f->mChannelsPerFrame = UInt32(AudioPlugin::num_pins(e.mode));
                f->mBitsPerChannel = 32;
            }
            return 0;
        }
        case kAudioUnitProperty_ElementCount:
            if (answer(4, true)) return kAudioUnitErr_InvalidPropertyValue;
            if (data) {
                if (scope == kAudioUnitScope_Input || scope == kAudioUnitScope_Output)
                    *out<UInt32>(data) = UInt32(elements[scope - 1].size());
                else if (scope == kAudioUnitScope_Global)
                    *out<UInt32>(data) = 1;
            }
            return 0;
        case kAudioUnitProperty_Latency:
        case kAudioUnitProperty_TailTime:
            if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidProperty;
            if (answer(8, false)) return kAudioUnitErr_InvalidPropertyValue;
            // Latency is counted in samples and the host expects seconds: 480 samples at 48000 Hz
            // give 0.01.
            if (data) *out<Float64>(data) = ps.latency() / ps.context().samplerate;
            return 0;
        case kAudioUnitProperty_SupportedNumChannels:
            if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidProperty;
            if (answer(UInt32(sizeof(AUChannelInfo) * channelInfos.size()), false))
                return kAudioUnitErr_InvalidPropertyValue;
            if (data) std::memcpy(data, channelInfos.data(), sizeof(AUChannelInfo) * channelInfos.size());
            return 0;
        case kAudioUnitProperty_MaximumFramesPerSlice:
            if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidProperty;
            if (answer(4, true)) return kAudioUnitErr_InvalidPropertyValue;
            if (data) *out<UInt32>(data) = UInt32(ps.context().blocksize);
            return 0;
        case kAudioUnitProperty_ParameterValueStrings: return kAudioUnitErr_InvalidProperty;
        case kAudioUnitProperty_AudioChannelLayout: {
            BusElement& e = connection(scope, element);
            // The host may change the layout only where the bus has another mode to change to.
            if (answer(sizeof(AudioChannelLayout), e.modes.size() > 1)) return kAudioUnitErr_InvalidPropertyValue;
            if (data) {
                AudioChannelLayout l{};
                l.mChannelLayoutTag = autag(e.mode);
                *out<AudioChannelLayout>(data) = l;
            }
            return 0;
        }
        case kAudioUnitProperty_BypassEffect:
            if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidProperty;
            if (answer(4, true)) return kAudioUnitErr_InvalidPropertyValue;
            if (data) *out<UInt32>(data) = ps.bypass() ? 1 : 0;
            return 0;
        case kAudioUnitProperty_LastRenderError:
            if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidProperty;
            if (answer(4, false)) return kAudioUnitErr_InvalidPropertyValue;
            if (data) *out<UInt32>(data) = 0;
            return 0;
        case kAudioUnitProperty_SetRenderCallback:
            if (scope > 1 || element >= elements[0].size()) return kAudioUnitErr_InvalidProperty;
            answer(16, true);
            return 0;
        // Builds an array of presets that passes to the host with its single reference. The
        // process lock is held throughout, so the count and the names come from one state of the
        // plug-in.
        case kAudioUnitProperty_FactoryPresets: {
            if (answer(8, false)) return kAudioUnitErr_InvalidPropertyValue;
            if (!data) return 0;
            std::lock_guard lock(plugin->processLock);
            CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &presetCallbacks);
            if (!array) return kAudio_MemFullError;
            try {
                for (int i = 0; i < plugin->presets(); ++i) {
                    auto* p = static_cast<PresetElement*>(std::malloc(sizeof(PresetElement)));
                    if (!p) throw std::bad_alloc();
                    p->presetNumber = i;
                    p->presetName = nullptr;
                    // The entry joins the array before it gets its name. If creating the name
                    // throws, releasing the array frees this entry too, along with the ones before
                    // it; with the order turned round, the entry would leak.
                    CFArrayAppendValue(array, p);
                    p->presetName = cfstring(plugin->presetName(i));
                }
            } catch (...) {
                // Frees the entries built so far, then passes the exception on to the outer
                // handler, which turns it into a status.
                CFRelease(array);
                throw;
            }
            *out<CFArrayRef>(data) = array;
            return 0;
        }
        case kAudioUnitProperty_HostCallbacks:
            if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidProperty;
            answer(sizeof(HostCallbackInfo), true);
            return 0;
        case kAudioUnitProperty_CurrentPreset:
        case kAudioUnitProperty_PresentPreset: {
            if (answer(sizeof(AUPreset), true)) return kAudioUnitErr_InvalidPropertyValue;
            if (!data) return 0;
            // Index and name are read under one lock, so that they belong to the same preset. The
            // name is a new string whose reference goes to the host.
            std::lock_guard lock(plugin->processLock);
            const int index = plugin->presetIndex();
            AUPreset p{index, cfstring(plugin->presetName(index))};
            *out<AUPreset>(data) = p;
            return 0;
        }
        case kAudioUnitProperty_ElementName: {
            if (answer(sizeof(CFStringRef), false)) return kAudioUnitErr_InvalidPropertyValue;
            if (!data) return 0;
            // Tested before the subtraction below: the global scope, 0, would give an index of -1.
            if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output) return kAudioUnitErr_InvalidScope;
            auto const& list = elements[scope - 1];
            if (element >= list.size()) return kAudioUnitErr_InvalidElement;
            *out<CFStringRef>(data) = cfstring(list[element].name);
            return 0;
        }
        case kAudioUnitProperty_CocoaUI:
            // Leaves this dispatcher in the thread's slot if one is provided and nobody has filled
            // it yet. This comes before the editor test, so it happens for a plug-in without an
            // editor as well.
            if (tls && *tls == nullptr) *tls = this;
            if (!hasEditor()) return kAudioUnitErr_InvalidProperty;
            if (answer(16, false)) return kAudioUnitErr_InvalidPropertyValue;
            if (data) {
                createNSViewInfo(data);
                // Stores the interface part, the pointer that from() can convert back, and not the
                // address of the dispatcher itself.
                SetComponentInstanceStorage(instance, interfacePart());
            }
            return 0;
        case kAudioUnitProperty_SupportedChannelLayoutTags: {
            BusElement& e = connection(scope, element);
            // The tag list is made from the bus's modes on each query, so its size can differ from
            // bus to bus; a host has to ask for the size of the bus it means.
            auto tags = e.autags();
            if (answer(UInt32(4 * tags.size()), true)) return kAudioUnitErr_InvalidPropertyValue;
            if (data) std::memcpy(data, tags.data(), 4 * tags.size());
            return 0;
        }
        case kAudioUnitProperty_ParameterStringFromValue: {
            if (answer(sizeof(AudioUnitParameterStringFromValue), false)) return kAudioUnitErr_InvalidPropertyValue;
            if (!data || scope != kAudioUnitScope_Global) return 0;
            auto* p = out<AudioUnitParameterStringFromValue>(data);
            if (!validParameter(p->inParamID)) return kAudioUnitErr_InvalidParameter;
            p->outString = cfstring(ps.parameters()->format(int(p->inParamID)));
            return 0;
        }
        case kAudioUnitProperty_ParameterIDName: {
            if (answer(sizeof(AudioUnitParameterIDName), false)) return kAudioUnitErr_InvalidPropertyValue;
            if (!data || scope != kAudioUnitScope_Global) return 0;
            // The buffer carries the question as well as the answer: the host has filled in the id
            // and the desired length before the call. The size test therefore has to come before
            // the first read, not just before the write.
            auto* p = out<AudioUnitParameterIDName>(data);
            if (!validParameter(p->inID)) return kAudioUnitErr_InvalidParameter;
            std::string name = ps.parameters()->name(int(p->inID), ParameterHandler::Long);
            // Prefers the long name and asks for the short one only when the long one does not
            // fit; cut then shortens whatever is still too long. With a desired length of 8, a
            // 12-byte long name is given up for the short one. A negative length takes the long
            // name whole.
            if (p->inDesiredLength >= 0 && name.size() > std::size_t(p->inDesiredLength))
                name = ps.parameters()->name(int(p->inID), ParameterHandler::Short);
            p->outName = cfstring(cut(name, p->inDesiredLength));
            return 0;
        }
        case kAudioUnitProperty_ParameterClumpName: {
            if (answer(sizeof(AudioUnitParameterNameInfo), false)) return kAudioUnitErr_InvalidPropertyValue;
            if (!data || scope != kAudioUnitScope_Global) return 0;
            auto* p = out<AudioUnitParameterNameInfo>(data);
            // Held while walking the groups, and while the found name is copied into a string for
            // the host.
            std::lock_guard lock(plugin->processLock);
            for (auto const& g : ps.parameters()->groups()) {
                // Entries of the group list may be null and are passed over. The id is the clumpID
                // that ParameterInfo reported.
                if (g && UInt32(g->id) == p->inID) {
                    logger.debug("Clump {}: {}", p->inID, g->name);
                    p->outName = cfstring(cut(g->name, p->inDesiredLength));
                    return 0;
                }
            }
            return kAudioUnitErr_PropertyNotInUse;
        }
        case kAudioUnitProperty_ParameterValueFromString: {
            if (answer(sizeof(AudioUnitParameterValueFromString), false)) return kAudioUnitErr_InvalidPropertyValue;
            if (!data || scope != kAudioUnitScope_Global) return 0;
            auto* p = out<AudioUnitParameterValueFromString>(data);
            if (!validParameter(p->inParamID)) return kAudioUnitErr_InvalidParameter;
            // Parsing goes through the plug-in itself, so asking for this value also changes the
            // parameter; it is not a mere conversion.
            ParamView(*plugin, int(p->inParamID)).scan(utf8(p->inString));
            // The host sets the parameter to the value it gets back: the one the text set.
            p->outValue = Float32(plugin->parameter(int(p->inParamID)));
            return 0;
        }
        case kAudioUnitProperty_MIDIOutputCallbackInfo: {
            // Without MIDI output the answer is success with size 0: there are no output names to
            // list.
            if (!ps.flags().contains(AudioPlugin::Flag::MidiOutput)) return 0;
            if (answer(8, false)) return kAudioUnitErr_InvalidPropertyValue;
            if (!data) return 0;
            CFStringRef name = cfstring("Midi Out");
            const void* values[] = {name};
            CFArrayRef array = CFArrayCreate(nullptr, values, 1, &kCFTypeArrayCallBacks);
            // The array has taken its own reference through the callbacks, so ours can go at once.
            // Doing it before the null test covers the failure path too.
            CFRelease(name);
            if (!array) return kAudio_MemFullError;
            *out<CFArrayRef>(data) = array;
            return 0;
        }
        case kMusicDeviceProperty_InstrumentCount:
            // Effects have no instruments, so for them the property does not exist at all, rather
            // than having the value 0.
            if (scope != kAudioUnitScope_Global || ps.type() != AudioPlugin::Type::Instrument)
                return kAudioUnitErr_InvalidProperty;
            if (answer(4, false)) return kAudioUnitErr_InvalidPropertyValue;
            if (data) *out<UInt32>(data) = 1;
            return 0;
        default: return kAudioUnitErr_InvalidProperty;
        }
    } catch (...) {
        return au_error(0, std::current_exception());
    }
}

OSStatus AUDispatcher::setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                   const void* data, UInt32 size) {
    logger.trace("{}:{}", __func__, __LINE__);
    logger.trace("{}: p={}, s={}, e={}", __func__, prop_name(id), scope, element);
    OSStatus status = 0;
    try {
        status = change(id, scope, element, data, size);
    } catch (...) {
        return au_error(0, std::current_exception());
    }
    // Listeners hear of a change only after it took effect. ClassInfo is the exception: it is
    // announced even when the load fails. Data too short to hold the dictionary pointer throws
    // earlier and reaches no listener.
    if (status == 0 || id == kAudioUnitProperty_ClassInfo) notifyPropertyListeners(id, scope, element);
    return status;
}

// Applies one change; a rejection returns or throws before anything changed.
OSStatus AUDispatcher::change(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              const void* data, UInt32 size) {
    switch (id) {
    case kAudioUnitProperty_ClassInfo: {
        // Stands outside the inner try on purpose of the rule above: bad arguments leave as an
        // exception and are not announced, whereas errors of the loader come back as a status and
        // are.
        auto const& dict = in<CFPropertyListRef>(data, size);
        // Whatever the loader answers, the change is announced: turn its failures into statuses here.
        try {
            return loadState(scope, &dict);
        } catch (...) {
            return au_error(0, std::current_exception());
        }
    }
    case kAudioUnitProperty_MakeConnection: {
        auto const& c = in<AudioUnitConnection>(data, size);
        // makeConnection indexes the inputs with this number, so the bound has to be checked here.
        if (scope > 1 || c.destInputNumber >= elements[0].size()) throw AUError(kAudioUnitErr_InvalidProperty);
        makeConnection(c);
        return 0;
    }
    case kAudioUnitProperty_SampleRate: {
        // Every period, ratio and position of the instance divides by the rate.
        const Float64 rate = in<Float64>(data, size);
        // Turns away NaN, both infinities, 0 and negative rates; the positive comparison alone
        // would let infinity through.
        if (!(std::isfinite(rate) && rate > 0)) return kAudioUnitErr_InvalidPropertyValue;
        plugin->samplerate(rate);
        return 0;
    }
    case kAudioUnitProperty_StreamFormat:
        return setStreamFormat(scope, element, in<AudioStreamBasicDescription>(data, size));
    case kAudioUnitProperty_ElementCount:
        if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output) return kAudioUnitErr_InvalidScope;
        // Once initialized, the set of buses is fixed, so the host must uninitialize before it
        // changes the count.
        if (initialized) return kAudioUnitErr_Initialized;
        setElementCount(scope, in<UInt32>(data, size));
        return 0;
    case kAudioUnitProperty_MaximumFramesPerSlice: {
        const UInt32 frames = in<UInt32>(data, size);
        // Accepts 1 to 1048576 frames. The upper bound also keeps the value well inside int for
        // the conversion below.
        if (frames == 0 || frames > (1u << 20)) return kAudioUnitErr_InvalidPropertyValue;
        std::lock_guard lock(plugin->processLock);
        plugin->blocksize(int(frames));
        // The scratch memory has to follow the new block size. Both happen under one lock, so
        // whoever takes the lock next finds them in agreement.
        updateScratch();
        return 0;
    }
    case kAudioUnitProperty_AudioChannelLayout: {
        // A layout named by tag or bitmap has no descriptions: hosts pass its
        // header alone, and only the header is read.
        if (!data || size < offsetof(AudioChannelLayout, mChannelDescriptions))
            return kAudioUnitErr_InvalidPropertyValue;
        AudioChannelLayout l{};
        // Copies the header only, into a zeroed struct, so nothing is read beyond the bytes that
        // the host is known to have passed.
        std::memcpy(&l, data, offsetof(AudioChannelLayout, mChannelDescriptions));
        connection(scope, element).layout(l);
        busFollows(scope, element);
        return 0;
    }
    case kAudioUnitProperty_BypassEffect: plugin->bypass(in<UInt32>(data, size) != 0); return 0;
    case kAudioUnitProperty_SetRenderCallback: {
        if (scope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidProperty;
        auto const& cb = in<AURenderCallbackStruct>(data, size);
        BusElement& e = connection(scope, element);
        if (cb.inputProc) {
            e.inputProc = cb.inputProc;
            e.inputProcRefCon = cb.inputProcRefCon;
        }
        return 0;
    }
    case kAudioUnitProperty_HostCallbacks: {
        // Older hosts pass only the first fields; the rest stay unset.
        if (!data || size < offsetof(HostCallbackInfo, musicalTimeLocationProc))
            return kAudioUnitErr_InvalidPropertyValue;
        HostCallbackInfo info{};
        // Copies as much as both sides have. On a 64-bit platform a host passing 32 bytes fills
        // the user data and three callbacks and leaves the fourth null; a struct longer than ours
        // is cut off at our size.
        std::memcpy(&info, data, std::min<std::size_t>(size, sizeof info));
        hostCallbacks = info;
        return 0;
    }
    case kAudioUnitProperty_CurrentPreset:
    case kAudioUnitProperty_PresentPreset: {
        auto const& p = in<AUPreset>(data, size);
        // Choosing the preset and renaming it are one step for anybody who takes the lock.
        std::lock_guard lock(plugin->processLock);
        plugin->presetIndex(p.presetNumber);
        // A null name selects the preset and leaves its name alone.
        if (p.presetName) plugin->presetName(p.presetNumber, utf8(p.presetName));
        return 0;
    }
    case kAudioUnitProperty_OfflineRender: {
        const UInt32 on = in<UInt32>(data, size);
        std::lock_guard lock(plugin->processLock);
        plugin->offline = on != 0;
        return 0;
    }
    case kAudioUnitProperty_AUHostIdentifier: {
        auto const& h = in<AUHostVersionIdentifier>(data, size);
        hostName = utf8(h.hostName);
        hostVersion = h.hostVersion;
        // Lower-cases ASCII letters only, in a copy, so the search below ignores case while
        // hostName keeps the host's spelling. The result decides how notifyPropertyListeners
        // treats ParameterInfo.
        std::string lower = hostName;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        firstListenerOnly = lower.find("logic") != std::string::npos;
        return 0;
    }
    case kAudioUnitProperty_MIDIOutputCallback:
        midiOutput.callback = in<AUMIDIOutputCallbackStruct>(data, size);
        midiOutput.set = true;
        return 0;
    default: return kAudioUnitErr_InvalidProperty;
    }
}

// Takes a format only if some mode of the bus can carry its channel count. All tests stand before
// the first assignment, so a refused format leaves the bus and the sample rate as they were.
OSStatus AUDispatcher::setStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                       AudioStreamBasicDescription const& f) {
    BusElement& e = connection(scope, element);
    // An initialized unit may still be given a format with its present channel count, for instance
    // to set another rate.
    if (initialized && SInt32(f.mChannelsPerFrame) != e.channelCount) return kAudioUnitErr_Initialized;
    if (f.mFormatID != kAudioFormatLinearPCM) return kAudioUnitErr_InvalidPropertyValue;
    // Only what render hands out: one 32-bit float buffer per channel.
    if (!(f.mFormatFlags & kAudioFormatFlagIsFloat) || !(f.mFormatFlags & kAudioFormatFlagIsNonInterleaved) ||
        f.mBitsPerChannel != 32)
        return kAudioUnitErr_FormatNotSupported;
    const std::size_t s = scope == kAudioUnitScope_Input ? 0 : 1;
    // A bus of a scope chooses from the scope's whole set of modes; the global scope uses the
    // modes of the element that connection returned.
    const BusModes& modes = scope == kAudioUnitScope_Global ? e.modes : scopeModes[s];
    int largest = e.max_pins();
    if (scope != kAudioUnitScope_Global && elements[s].size() > 1) {
        // With several buses in the scope, the limit rises to the largest count in any channel
        // pair, but to no more than 8. If the bus itself allows 2 and the pairs list 2 and 6
        // outputs, 6 channels pass this test. The absolute value makes a -2 count as 2.
        for (AUChannelInfo const& c : channelInfos) largest = std::max(largest, std::abs(s ? c.outChannels : c.inChannels));
        largest = std::min(largest, 8);
    }
    if (f.mChannelsPerFrame == 0 || SInt64(f.mChannelsPerFrame) > largest) return kAudioUnitErr_FormatNotSupported;
    // The empty test has to come first, since begin() of an empty set must not be dereferenced.
    if (modes.empty() || SInt32(f.mChannelsPerFrame) < AudioPlugin::num_pins(*modes.begin()))
        return kAudioUnitErr_FormatNotSupported;
    // A count no layout of the scope has (3 channels, say) has no mode to become.
    bool known = false;
    // Where several modes have the same number of pins, only the one whose own numeric value
    // equals the channel count is taken.
    BusMode mode = e.mode;
    for (BusMode m : modes)
        if (UInt32(AudioPlugin::num_pins(m)) == f.mChannelsPerFrame && UInt32(m) == f.mChannelsPerFrame) {
            known = true;
            mode = m;
        }
    if (!known) return kAudioUnitErr_FormatNotSupported;
    e.mode = mode;
    // The mode must be stored before this call, which works from the bus as it now stands.
    busFollows(scope, element);
    // A format may leave the rate at 0, which then means no change. An equal rate is not set
    // again. The rate belongs to the whole plug-in, so a format on one bus changes it for all of
    // them.
    if (std::isfinite(f.mSampleRate) && f.mSampleRate > 0 && f.mSampleRate != plugin->context().samplerate)
        plugin->samplerate(f.mSampleRate);
    return 0;
}

// Grows or shrinks at the end of the list, so the buses that stay keep their number, mode and
// connection. The scope must be Input or Output, as change has checked, because it is used as an
// index after subtracting 1.
void AUDispatcher::setElementCount(AudioUnitScope scope, UInt32 count) {
    if (count > 64) throw AUError(kAudioUnitErr_InvalidPropertyValue);
    auto& list = elements[scope - 1];
    const BusModes& modes = scopeModes[scope - 1];
    while (list.size() < count) {
        BusElement e;
        e.modes = modes;
        // The loop leaves the last mode of the set as the starting mode; an empty set leaves the
        // default, stereo.
        for (BusMode m : modes) e.mode = m;
        // Names count from 1 while elements count from 0: element 2 of the inputs is "In 3".
        e.name = (scope == kAudioUnitScope_Input ? "In " : "Out ") + std::to_string(list.size() + 1);
        list.push_back(std::move(e));
    }
    while (list.size() > count) list.pop_back();
}

// Links an input to an output of another unit in three steps: drop the old link, take over the
// source's format, record the new link. The order ensures that a source whose format is refused is
// never recorded; the input is then left without a connection.
void AUDispatcher::makeConnection(AudioUnitConnection const& c) {
    BusElement& e = elements[0][c.destInputNumber];
    e.sourceUnit = nullptr;
    e.sourceOutput = 0xFFFFFFFF;
    e.fastRenderProc = nullptr;
    e.fastRenderContext = nullptr;
    // A null source unit is how the host disconnects an input, and the clearing above has already
    // done it.
    if (!c.sourceAudioUnit) return;
    AudioStreamBasicDescription format{};
    UInt32 size = sizeof format;
    OSStatus s = AudioUnitGetProperty(c.sourceAudioUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                                      c.sourceOutputNumber, &format, &size);
    if (s != 0) throw AUError(s);
    // Goes through setProperty and not setStreamFormat, so the format passes the usual checks and
    // its listeners hear of the change. Exceptions arrive here as statuses, which is why they are
    // thrown again.
    s = setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, c.destInputNumber, &format, sizeof format);
    if (s != 0) throw AUError(s);
    e.sourceUnit = c.sourceAudioUnit;
    e.sourceOutput = c.sourceOutputNumber;
    AudioComponentMethod proc = nullptr;
    size = sizeof proc;
    // Optional: a source that does not offer its render function leaves both fast fields null, and
    // the connection still counts as made.
    if (AudioUnitGetProperty(c.sourceAudioUnit, kAudioUnitProperty_FastDispatch, kAudioUnitScope_Global,
                             kAudioUnitRenderSelect, &proc, &size) == 0 &&
        proc) {
        e.fastRenderProc = reinterpret_cast<AudioUnitRenderProc>(proc);
        // The function obtained directly takes the source's storage as its first argument, where
        // the ordinary call would take the unit.
        e.fastRenderContext = GetComponentInstanceStorage(c.sourceAudioUnit);
    }
}

OSStatus AUDispatcher::addPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* user) {
    logger.trace("{}:{}", __func__, __LINE__);
    if (!proc) return kAudio_ParamError;
    propertyListeners.push_back({id, proc, user});
    return 0;
}

// Removes every entry with this id and function, whatever its user data. Finding none is no error.
OSStatus AUDispatcher::removePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc) {
    logger.trace("{}:{}", __func__, __LINE__);
    std::erase_if(propertyListeners, [&](AUPropertyListener const& l) { return l.id == id && l.proc == proc; });
    return 0;
}

// The narrower removal: the same function registered with other user data stays, so two clients
// sharing a function do not lose each other's entries.
OSStatus AUDispatcher::removePropertyListenerWithUserData(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                                          void* user) {
    logger.trace("{}:{}", __func__, __LINE__);
    std::erase_if(propertyListeners,
                  [&](AUPropertyListener const& l) { return l.id == id && l.proc == proc && l.userData == user; });
    return 0;
}

void AUDispatcher::notifyPropertyListeners(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
    // A copy: a listener may add or remove listeners while it runs.
    const auto listeners = propertyListeners;
    // Because the loop walks the copy, a listener removed by an earlier one in the same round is
    // still called this once, and one added during the round waits for the next.
    for (AUPropertyListener const& l : listeners) {
        if (l.id != id) continue;
        l.proc(l.userData, instance, id, scope, element);
        // For hosts marked by firstListenerOnly, a ParameterInfo change goes to the first matching
        // listener alone. Other properties reach all their listeners.
        if (id == kAudioUnitProperty_ParameterInfo && firstListenerOnly) break;
    }
}

OSStatus AUDispatcher::getParam(AudioUnitParameterID id, AudioUnitScope, AudioUnitElement,
                                AudioUnitParameterValue* outValue) {
    logger.trace("{}:{}", __func__, __LINE__);
    if (!outValue) return kAudio_ParamError;
    if (!validParameter(id)) return kAudioUnitErr_InvalidParameter;
    *outValue = Float32(plugin->parameter(int(id)));
    return 0;
}

// Scope, element and buffer offset are ignored: parameters are told apart by id alone, and the
// value takes effect at the call and not at a frame within the block.
OSStatus AUDispatcher::setParam(AudioUnitParameterID id, AudioUnitScope, AudioUnitElement,
                                AudioUnitParameterValue value, UInt32) {
    logger.trace("{}:{}", __func__, __LINE__);
    if (!validParameter(id)) return kAudioUnitErr_InvalidParameter;
    plugin->parameterChanged(int(id), value);
    return 0;
}

// Applies the events in order and stops at the first failure. With an unknown id in the second of
// three events, the first stays applied and the third is not tried. A null list is accepted when
// the count is 0.
OSStatus AUDispatcher::scheduleParameters(const AudioUnitParameterEvent* events, UInt32 count) {
    logger.trace("{}:{}", __func__, __LINE__);
    if (!events && count) return kAudio_ParamError;
    for (UInt32 i = 0; i < count; ++i) {
        AudioUnitParameterEvent const& e = events[i];
        // Ramped events are passed over without an error, so the events behind them are still
        // applied.
        if (e.eventType != kParameterEvent_Immediate) continue;
        OSStatus s = setParam(e.parameter, e.scope, e.element, e.eventValues.immediate.value,
                              e.eventValues.immediate.bufferOffset);
        if (s != 0) return s;
    }
    return 0;
}

namespace {
// Fills in the part that the three notifications share. Parameters are announced in the global
// scope at element 0, the scope in which ParameterList offers them.
AudioUnitEvent parameterEvent(AudioUnitEventType type, AudioUnit unit, int id) {
    AudioUnitEvent e{};
    e.mEventType = type;
    e.mArgument.mParameter = {unit, AudioUnitParameterID(id), kAudioUnitScope_Global, 0};
    return e;
}
} // namespace

// Opens a gesture that endEditParameter must close for the same id; value changes reported between
// the two belong to one movement by the user. The null arguments name no sending listener, so none
// is left out.
void AUDispatcher::beginEditParameter(int id) {
    AudioUnitEvent e = parameterEvent(kAudioUnitEvent_BeginParameterChangeGesture, instance, id);
    AUEventListenerNotify(nullptr, nullptr, &e);
}

void AUDispatcher::endEditParameter(int id) {
    AudioUnitEvent e = parameterEvent(kAudioUnitEvent_EndParameterChangeGesture, instance, id);
    AUEventListenerNotify(nullptr, nullptr, &e);
}

// Two mechanisms are served, since a host may use either: parameter listeners first, then event
// listeners. If the first fails, the exception leaves before the second is told. The value is not
// passed along, because the notification names only the parameter.
void AUDispatcher::notifyEditedParameter(int id, double) {
    AudioUnitEvent e = parameterEvent(kAudioUnitEvent_ParameterValueChange, instance, id);
    OSStatus s = AUParameterListenerNotify(nullptr, nullptr, &e.mArgument.mParameter);
    if (s != 0) throw AUError(s);
    AUEventListenerNotify(nullptr, nullptr, &e);
}

// Reports the parameter's description as changed, with the parameter id in the place of the
// element, just as query expects it for ParameterInfo.
void AUDispatcher::onRegisterAutomation(int id) {
    logger.trace("{}:{}", __func__, __LINE__);
    notifyPropertyListeners(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, AudioUnitElement(id));
}

} // namespace ZEZuvu
