// The component registry, instances, and the calls that reach a unit's
// procedures. Hosts and plug-ins share this one library.
#include "platform/audiounit/AudioUnit.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/corefoundation/CFString.h"

// Keeps one process-wide list of audio components, opens instances of them and forwards host calls
// to the plug-in's code by selector number. Registration stores a factory or an entry procedure;
// AudioComponentInstanceNew uses whichever is set to build a ComponentInstanceRecord, the object
// behind the instance handle. The AudioUnit and MusicDevice functions then go through the call
// template, which uses the plug-in's method table if the record has one and otherwise packs the
// arguments for the entry procedure. The lock guards additions to the list, not calls on
// instances. Components stay registered until the list is destroyed at exit.
struct OpaqueAudioComponent {
    AudioComponentDescription description{};
    CFStringRef name = nullptr;
    UInt32 version = 0;
    AudioComponentFactoryFunction factory = nullptr;
    ComponentRoutine entry = nullptr;
    OpaqueAudioComponent() = default;
    // A copy would share the name pointer without a retain of its own, and two destructors would
    // then release one reference.
    OpaqueAudioComponent(const OpaqueAudioComponent&) = delete;
    OpaqueAudioComponent& operator=(const OpaqueAudioComponent&) = delete;
    ~OpaqueAudioComponent() {
        if (name) CFRelease(name);
    }
};

// One opened instance, created by AudioComponentInstanceNew and freed by
// AudioComponentInstanceDispose. A non-null plugin means calls go through its method table; null
// means they go to the component's entry procedure.
struct ComponentInstanceRecord {
    // Borrowed: the registry owns the component, so deleting the record leaves it alone.
    AudioComponent component = nullptr;
    AudioComponentPlugInInterface* plugin = nullptr; // Audio Component path
    void* storage = nullptr;                          // set by the plug-in
};

namespace {

// A function-local static is built on first use, so a registration made from another file's static
// initializer finds the lock ready. The list below relies on the same rule.
std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}

// Handles given out are raw pointers to these objects. Holding each through unique_ptr keeps its
// address fixed when the vector grows and moves its elements.
std::vector<std::unique_ptr<OpaqueAudioComponent>>& components() {
    static std::vector<std::unique_ptr<OpaqueAudioComponent>> list;
    return list;
}

// Shared by both public registration functions. Duplicates are not looked for: registering the
// same description twice gives two separate components.
AudioComponent registerComponent(const AudioComponentDescription* desc, CFStringRef name, UInt32 version,
                                 AudioComponentFactoryFunction factory, ComponentRoutine entry) {
    if (!desc || (!factory && !entry)) return nullptr;
    auto component = std::make_unique<OpaqueAudioComponent>();
    component->description = *desc;
    // The component keeps its own reference, which its destructor releases, so the caller may
    // release the name after registering.
    component->name = name ? static_cast<CFStringRef>(CFRetain(name)) : nullptr;
    component->version = version;
    component->factory = factory;
    component->entry = entry;
    // Held until the return value has been read, so that back() is the component just pushed and
    // not one from another thread.
    std::lock_guard guard(registryLock());
    components().push_back(std::move(component));
    return components().back().get();
}

template <typename T>
long toSlot(T value) {
    // Starts at zero because the copy below may fill only part of the slot; the remaining bytes
    // must not be left undefined.
    long slot = 0;
    static_assert(sizeof(T) <= sizeof(long));
    // Copies the bytes instead of converting the value, so a float keeps its bit pattern: with
    // 8-byte little-endian longs, 1.0f gives 0x3F800000, not 1. A negative 32-bit integer is
    // likewise not sign-extended.
    std::memcpy(&slot, &value, sizeof(T));
    return slot;
}

// A call through the older entry: the arguments in reverse order, one slot each.
template <typename... Args>
ComponentResult callEntry(AudioComponentInstance unit, SInt16 selector, Args... args) {
    constexpr std::size_t count = sizeof...(Args);
    // The extra slots follow the header to give room for arguments beyond the header's own params.
    // The array has at least one element because C++ has no zero-length arrays.
    struct Block {
        ComponentParameters header;
        long more[count > 0 ? count : 1];
    } block{};
    long forward[count > 0 ? count : 1] = {toSlot(args)...};
    long* slots = block.header.params;
    // With the five arguments ID, scope, element, value, offset, slot 0 receives forward[4], the
    // offset, and slot 4 receives forward[0], the ID.
    for (std::size_t i = 0; i < count; ++i) slots[i] = forward[count - 1 - i];
    block.header.what = selector;
    // The size in bytes of the argument slots alone, without the header: five arguments with
    // 8-byte longs give 40.
    block.header.paramSize = UInt8(count * sizeof(long));
    // Storage is read afresh for each call, so a pointer set while the unit was opening reaches
    // the calls that follow.
    return unit->component->entry(&block.header, unit->storage);
}

// The route taken by the public functions below. Args is deduced from what the wrapper passes, so
// the wrapper's parameter types decide the signature used to call the plug-in.
template <typename... Args>
OSStatus call(AudioUnit unit, SInt16 selector, Args... args) {
    if (!unit || !unit->component) return kAudio_ParamError;
    if (unit->plugin) {
        AudioComponentMethod method = unit->plugin->Lookup(selector);
        // A plug-in may leave a selector unsupported; the host gets an error code instead of a
        // jump through null.
        if (!method) return badComponentSelector;
        // The cast restores the real signature, and the compiler cannot check it. Changing an
        // argument's type in a wrapper changes this type too, and it must still match the
        // plug-in's method.
        auto typed = reinterpret_cast<OSStatus (*)(void*, Args...)>(method);
        // The method receives its own interface pointer as first argument, not the instance
        // record.
        return typed(unit->plugin, args...);
    }
    return callEntry(unit, selector, args...);
}

} // namespace

// ---------------------------------------------------------------------------

AudioComponent AudioComponentRegister(const AudioComponentDescription* inDesc, CFStringRef inName, UInt32 inVersion,
                                      AudioComponentFactoryFunction inFactory) {
    return registerComponent(inDesc, inName, inVersion, inFactory, nullptr);
}

// Leaves the factory null, which is what sends AudioComponentInstanceNew down the entry branch.
AudioComponent AudioComponentRegisterEntry(const AudioComponentDescription* inDesc, CFStringRef inName,
                                           UInt32 inVersion, ComponentRoutine inEntry) {
    return registerComponent(inDesc, inName, inVersion, nullptr, inEntry);
}

// The name comes back retained, so the caller must release it. A component without a name still
// succeeds, with null in outName.
OSStatus AudioComponentCopyName(AudioComponent inComponent, CFStringRef* outName) {
    if (!inComponent || !outName) return kAudio_ParamError;
    *outName = inComponent->name ? static_cast<CFStringRef>(CFRetain(inComponent->name)) : nullptr;
    return 0;
}

OSStatus AudioComponentGetDescription(AudioComponent inComponent, AudioComponentDescription* outDesc) {
    if (!inComponent || !outDesc) return kAudio_ParamError;
    *outDesc = inComponent->description;
    return 0;
}

OSStatus AudioComponentGetVersion(AudioComponent inComponent, UInt32* outVersion) {
    if (!inComponent || !outVersion) return kAudio_ParamError;
    *outVersion = inComponent->version;
    return 0;
}

// Opens an instance. From the null check onward outInstance is null unless opening succeeds, so a
// caller never sees a half-open record.
OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance* outInstance) {
    if (!inComponent || !outInstance) return kAudio_ParamError;
    *outInstance = nullptr;
    auto* record = new (std::nothrow) ComponentInstanceRecord;
    if (!record) return kAudio_MemFullError;
    record->component = inComponent;
    OSStatus status = 0;
    if (inComponent->factory) {
        AudioComponentPlugInInterface* plugin = inComponent->factory(&inComponent->description);
        if (!plugin) {
            delete record;
            return kAudio_MemFullError;
        }
        // Open releases the factory's block itself when it fails.
        status = plugin->Open(plugin, record);
        // Set only after Open succeeds. On failure the plug-in's block is already gone, and the
        // record must not point to it.
        if (status == 0) record->plugin = plugin;
    } else {
        // The record is passed as an argument as well, so that the entry procedure can attach its
        // state with SetComponentInstanceStorage.
        status = callEntry(record, kComponentOpenSelect, record);
    }
    if (status != 0) {
        delete record;
        return status;
    }
    *outInstance = record;
    return 0;
}

// Closes first and deletes afterwards, because the closing code may still use the record and its
// storage. The record is freed even when closing reports an error, so the handle must not be used
// again whatever the status.
OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance) {
    if (!inInstance) return kAudio_ParamError;
    OSStatus status = inInstance->plugin ? inInstance->plugin->Close(inInstance->plugin)
                                         : callEntry(inInstance, kComponentCloseSelect, inInstance);
    delete inInstance;
    return status;
}

AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance inInstance) {
    return inInstance ? inInstance->component : nullptr;
}

void* GetComponentInstanceStorage(ComponentInstance aComponentInstance) {
    return aComponentInstance ? aComponentInstance->storage : nullptr;
}

// Stores the pointer without taking ownership: nothing here frees it, not even disposal of the
// instance.
void SetComponentInstanceStorage(ComponentInstance aComponentInstance, void* theStorage) {
    if (aComponentInstance) aComponentInstance->storage = theStorage;
}

// Passes on a parameter block the caller has already built, slots included, without changing it.
// Instances with a method table are refused with -1, since they have no entry procedure to receive
// it.
ComponentResult CallComponentDispatch(ComponentParameters* params, ComponentInstance instance) {
    if (!params || !instance || !instance->component || !instance->component->entry || instance->plugin)
        return -1;
    return instance->component->entry(params, instance->storage);
}

// ---------------------------------------------------------------------------

OSStatus AudioUnitInitialize(AudioUnit inUnit) { return call(inUnit, kAudioUnitInitializeSelect); }

OSStatus AudioUnitUninitialize(AudioUnit inUnit) { return call(inUnit, kAudioUnitUninitializeSelect); }

OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, UInt32* outDataSize, Boolean* outWritable) {
    return call(inUnit, kAudioUnitGetPropertyInfoSelect, inID, inScope, inElement, outDataSize, outWritable);
}

OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData, UInt32* ioDataSize) {
    return call(inUnit, kAudioUnitGetPropertySelect, inID, inScope, inElement, outData, ioDataSize);
}

OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, UInt32 inDataSize) {
    return call(inUnit, kAudioUnitSetPropertySelect, inID, inScope, inElement, inData, inDataSize);
}

// The registration goes to the unit itself; the listener list in listeners.cpp is not involved.
OSStatus AudioUnitAddPropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID,
                                      AudioUnitPropertyListenerProc inProc, void* inProcUserData) {
    return call(inUnit, kAudioUnitAddPropertyListenerSelect, inID, inProc, inProcUserData);
}

OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                     AudioUnitPropertyListenerProc inProc, void* inProcUserData) {
    return call(inUnit, kAudioUnitRemovePropertyListenerWithUserDataSelect, inID, inProc, inProcUserData);
}

OSStatus AudioUnitAddRenderNotify(AudioUnit inUnit, AURenderCallback inProc, void* inProcUserData) {
    return call(inUnit, kAudioUnitAddRenderNotifySelect, inProc, inProcUserData);
}

OSStatus AudioUnitRemoveRenderNotify(AudioUnit inUnit, AURenderCallback inProc, void* inProcUserData) {
    return call(inUnit, kAudioUnitRemoveRenderNotifySelect, inProc, inProcUserData);
}

OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue* outValue) {
    return call(inUnit, kAudioUnitGetParameterSelect, inID, inScope, inElement, outValue);
}

// The value is passed as a float type of its own. On the entry path it is stored by bit pattern,
// so the receiver must read it back the same way.
OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue inValue,
                               UInt32 inBufferOffsetInFrames) {
    return call(inUnit, kAudioUnitSetParameterSelect, inID, inScope, inElement, inValue, inBufferOffsetInFrames);
}

OSStatus AudioUnitScheduleParameters(AudioUnit inUnit, const AudioUnitParameterEvent* inParameterEvent,
                                     UInt32 inNumParamEvents) {
    return call(inUnit, kAudioUnitScheduleParametersSelect, inParameterEvent, inNumParamEvents);
}

// Forwarding takes no lock and allocates no memory here: on the entry path the argument block
// lives on the stack.
OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                         AudioBufferList* ioData) {
    return call(inUnit, kAudioUnitRenderSelect, ioActionFlags, inTimeStamp, inOutputBusNumber, inNumberFrames,
                ioData);
}

OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement) {
    return call(inUnit, kAudioUnitResetSelect, inScope, inElement);
}

// On the entry path the four values arrive as offset, data 2, data 1, status, with a paramSize of
// 32 for 8-byte longs.
OSStatus MusicDeviceMIDIEvent(AudioUnit inUnit, UInt32 inStatus, UInt32 inData1, UInt32 inData2,
                              UInt32 inOffsetSampleFrame) {
    return call(inUnit, kMusicDeviceMIDIEventSelect, inStatus, inData1, inData2, inOffsetSampleFrame);
}

OSStatus MusicDeviceSysEx(AudioUnit inUnit, const UInt8* inData, UInt32 inLength) {
    return call(inUnit, kMusicDeviceSysExSelect, inData, inLength);
}

OSStatus MusicDeviceStartNote(AudioUnit inUnit, MusicDeviceInstrumentID inInstrument, MusicDeviceGroupID inGroupID,
                              NoteInstanceID* outNoteInstanceID, UInt32 inOffsetSampleFrame,
                              const MusicDeviceNoteParams* inParams) {
    return call(inUnit, kMusicDeviceStartNoteSelect, inInstrument, inGroupID, outNoteInstanceID,
                inOffsetSampleFrame, inParams);
}

OSStatus MusicDeviceStopNote(AudioUnit inUnit, MusicDeviceGroupID inGroupID, NoteInstanceID inNoteInstanceID,
                             UInt32 inOffsetSampleFrame) {
    return call(inUnit, kMusicDeviceStopNoteSelect, inGroupID, inNoteInstanceID, inOffsetSampleFrame);
}
