// The adapter's outer shell: the factory block, construction and
// destruction, the per-selector procedures a host looks up, the older
// component entry and the mapping of exceptions to status codes.
#include "plugin/audiounit/audispatcher.h"

#include "foundation/productinfo.h"
#include "plugin/registry.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace ZEZuvu {

KRLib::Logger AUDispatcher::logger("AU");
thread_local AUDispatcher** AUDispatcher::tls = nullptr;

// A macro rather than a function, so that __func__ and __LINE__ belong to the caller. The
// procedures below use it outside their lambda, where __func__ would name the call operator
// instead.
#define AU_TRACE() AUDispatcher::logger.trace("{}:{}", __func__, __LINE__)

// A nonzero status wins over the exception, and having neither gives 0. The exception is rethrown
// only so that the handlers can sort it by type.
OSStatus au_error(OSStatus status, std::exception_ptr exception) {
    if (status != 0) return status;
    if (!exception) return 0;
    try {
        std::rethrow_exception(exception);
    } catch (std::bad_alloc const&) {
        return kAudio_MemFullError;
    } catch (KRLib::MacOSException const& e) {
        return e.status();
    } catch (int s) {
        // Thrown integers are taken as status codes. Handlers don't convert between integer types,
        // so a thrown short of -50 would pass this one by and needs its own.
        return s;
    } catch (short s) {
        return s;
    } catch (...) {
        return -1;
    }
}

namespace {

// Where the interface part sits inside a dispatcher. The cast is pure address
// arithmetic on a non-virtual base; no object is read.
__attribute__((no_sanitize("vptr", "null", "alignment"))) std::size_t interfaceOffset() {
    // Gives the cast an aligned, non-null address; no dispatcher is constructed in it. Null
    // wouldn't work: static_cast keeps a null pointer null, and the shift to the base would be
    // lost.
    alignas(AUDispatcher) static unsigned char probe[sizeof(AUDispatcher)];
    auto* d = reinterpret_cast<AUDispatcher*>(probe);
    auto* i = static_cast<AudioComponentPlugInInterface*>(d);
    return std::size_t(reinterpret_cast<unsigned char*>(i) - probe);
}

// Undoes the shift AUFactory added, giving back the address malloc returned, which is the one free
// needs.
void* blockOf(void* interfacePart) { return static_cast<unsigned char*>(interfacePart) - au_interface_offset(); }

// Works on a bare record: AUFactory calls it before a dispatcher exists, AUDispatch on a finished
// one.
void fillInterface(AudioComponentPlugInInterface& record) {
    record.Open = &AUDispatcher::AUConstruct;
    record.Close = &AUDispatcher::AUDestruct;
    record.Lookup = &AUDispatcher::AULookup;
    record.reserved = nullptr;
}

// Runs a member and turns what escapes it into a status.
template <class F>
OSStatus guarded(F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        // current_exception has to be read inside the handler, and the 0 leaves the result to the
        // exception. Nothing may get past this point: guarded is noexcept, so an escaping
        // exception would end the process.
        return au_error(0, std::current_exception());
    }
}

// ---------------------------------------------------------------------------
// The looked-up procedures: the interface pointer, then the Audio Unit call's arguments.

OSStatus AUInitialize(void* self) {
    AU_TRACE();
    // from() is called inside the lambda, here and in the procedures that follow, so whatever it
    // throws becomes a status as well.
    return guarded([&] { return AUDispatcher::from(self)->initialize(); });
}
OSStatus AUUninitialize(void* self) {
    AU_TRACE();
    return guarded([&] { return AUDispatcher::from(self)->uninitialize(); });
}
OSStatus AUGetPropertyInfo(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                           UInt32* outSize, Boolean* outWritable) {
    AU_TRACE();
    return guarded([&] { return AUDispatcher::from(self)->getPropertyInfo(id, scope, element, outSize, outWritable); });
}
OSStatus AUGetProperty(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                       void* outData, UInt32* ioSize) {
    AU_TRACE();
    return guarded([&] { return AUDispatcher::from(self)->getProperty(id, scope, element, outData, ioSize); });
}
OSStatus AUSetProperty(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                       const void* data, UInt32 size) {
    AU_TRACE();
    return guarded([&] { return AUDispatcher::from(self)->setProperty(id, scope, element, data, size); });
}
OSStatus AUGetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                        AudioUnitParameterValue* outValue) {
    AU_TRACE();
    return guarded([&] { return AUDispatcher::from(self)->getParam(id, scope, element, outValue); });
}
OSStatus AUSetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                        AudioUnitParameterValue value, UInt32 offset) {
    AU_TRACE();
    return guarded([&] { return AUDispatcher::from(self)->setParam(id, scope, element, value, offset); });
}
OSStatus AUReset(void* self, AudioUnitScope scope, AudioUnitElement element) {
    AU_TRACE();
    return guarded([&] { return AUDispatcher::from(self)->reset(scope, element); });
}
OSStatus AUAddPropertyListener(void* self, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* user) {
    AU_TRACE();
    return guarded([&] { return AUDispatcher::from(self)->addPropertyListener(id, proc, user); });
}
OSStatus AURemovePropertyListener(void* self, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc) {
    AU_TRACE();
    return guarded([&] { return AUDispatcher::from(self)->removePropertyListener(id, proc); });
}
OSStatus AURender(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, UInt32 bus, UInt32 frames,
                  AudioBufferList* data) {
    AU_TRACE();
    return guarded([&] { return AUDispatcher::from(self)->render(flags, ts, bus, frames, data); });
}
OSStatus AUAddRenderNotify(void* self, AURenderCallback proc, void* refCon) {
    AU_TRACE();
    return guarded([&] { return AUDispatcher::from(self)->addRenderNotify(proc, refCon); });
}
OSStatus AURemoveRenderNotify(void* self, AURenderCallback proc, void* refCon) {
    AU_TRACE();
    return guarded([&] { return AUDispatcher::from(self)->removeRenderNotify(proc, refCon); });
}
OSStatus AUScheduleParameters(void* self, const AudioUnitParameterEvent* events, UInt32 count) {
    AU_TRACE();
    return guarded([&] { return AUDispatcher::from(self)->scheduleParameters(events, count); });
}
OSStatus AURemovePropertyListenerWithUserData(void* self, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                              void* user) {
    AU_TRACE();
    return guarded([&] { return AUDispatcher::from(self)->removePropertyListenerWithUserData(id, proc, user); });
}
OSStatus AUMIDIEvent(void* self, UInt32 status, UInt32 d1, UInt32 d2, UInt32 offset) {
    AU_TRACE();
    return guarded([&] { return AUDispatcher::from(self)->midiEvent(status, d1, d2, offset); });
}
// The route by which system exclusive data reaches sysEx(); AUDispatch answers the same selector
// with 0 and doesn't call it.
OSStatus AUSysEx(void* self, const UInt8* data, UInt32 length) {
    AU_TRACE();
    return guarded([&] { return AUDispatcher::from(self)->sysEx(data, length); });
}
OSStatus AUPrepareInstrument(void* self, MusicDeviceInstrumentID id) {
    AU_TRACE();
    return guarded([&] { return AUDispatcher::from(self)->prepareInstrument(id); });
}
OSStatus AUReleaseInstrument(void* self, MusicDeviceInstrumentID id) {
    AU_TRACE();
    return guarded([&] { return AUDispatcher::from(self)->releaseInstrument(id); });
}
OSStatus AUStartNote(void* self, MusicDeviceInstrumentID instrument, MusicDeviceGroupID group, NoteInstanceID* out,
                     UInt32 offset, const MusicDeviceNoteParams* params) {
    AU_TRACE();
    return guarded([&] { return AUDispatcher::from(self)->startNote(instrument, group, out, offset, params); });
}
OSStatus AUStopNote(void* self, MusicDeviceGroupID group, NoteInstanceID note, UInt32 offset) {
    AU_TRACE();
    return guarded([&] { return AUDispatcher::from(self)->stopNote(group, note, offset); });
}

// The cast hides the signature, and the host calls through the one it expects for the selector. A
// changed argument list in a procedure above would still compile here and go wrong only when
// called.
template <class F>
AudioComponentMethod method(F f) {
    return reinterpret_cast<AudioComponentMethod>(f);
}

// The older entry's arguments: one `long` slot each, in reverse order.
class Slots {
public:
    // paramSize is in bytes: 40 bytes with an 8-byte long make 5 arguments. p must not be null,
    // which AUDispatch checks first.
    explicit Slots(ComponentParameters* p) : p_(p), count_(p->paramSize / sizeof(long)) {}
    // The number of arguments the call must carry.
    void expect(std::size_t n) const {
        // The match is exact and has to come before arg, whose unsigned index would wrap around
        // for an i at or past count_.
        if (count_ != n) throw AUError(kAudio_ParamError);
    }
    // Turns call order into slot order: with five arguments, arg(0) reads slots[4] and arg(4)
    // reads slots[0].
    template <class T>
    T arg(std::size_t i) const {
        static_assert(sizeof(T) <= sizeof(long));
        T value{};
        const long* slots = p_->params; // the block holds count_ of them
        // Copies the slot's first sizeof(T) bytes, which on a little-endian machine are the low
        // ones. The bits aren't converted, so a Float32 or a pointer comes out as it was stored.
        std::memcpy(&value, slots + (count_ - 1 - i), sizeof(T));
        return value;
    }

private:
    ComponentParameters* p_;
    std::size_t count_;
};

// Between the accepted positive values, 8, 12 and 13 are refused. AUDispatch uses this both to
// answer the host's can-do question and, widened by the music device range, to filter incoming
// calls.
bool canDo(SInt16 s) {
    return (s >= -4 && s <= -1) || (s >= 1 && s <= 7) || s == 9 || s == 10 || s == 11 || (s >= 14 && s <= 18);
}

} // namespace

std::size_t au_interface_offset() {
    // Computed on the first call only; a thread that arrives during that call waits for the
    // result.
    static const std::size_t offset = interfaceOffset();
    return offset;
}

int AUDispatcher::version() const {
    if (!plugin) return 0;
    KRLib::ProductInfo const& p = plugin->product();
    // Version 2.1.3 becomes 0x020103. Minor and patch have eight bits each, so a value above 255
    // would run into the field above it.
    return p.major << 16 | p.minor << 8 | p.patch;
}

bool AUDispatcher::hasEditor() const { return plugin && plugin->editor(); }

// ---------------------------------------------------------------------------

AUDispatcher::AUDispatcher(AudioComponentInstance inst, bool fast)
    : Dispatcher(PluginRegistry::create().get()), instance(inst), fastDispatch(fast) {
    AU_TRACE();
    // A throw here skips ~AUDispatcher, since the object isn't complete; the base destructor still
    // runs, and the caller releases the memory.
    if (!plugin) throw AUError(-1);
    // Comes before onHostOpen because it is the call that sizes the scratch buffers and gives the
    // aux pins, null after construction, their memory.
    plugin->blocksize(1024);
    // The host opens the instance: the plug-in sets up its buses (the
    // user's output layouts) before the host sees them as elements.
    hostOpen = true;
    plugin->onHostOpen();
    buildElements();
}

AUDispatcher::~AUDispatcher() {
    // Runs while the dispatcher is still whole. Editor and plug-in code called from hostClose may
    // throw, and an exception leaving a destructor would end the process.
    try {
        hostClose();
    } catch (...) {
    }
}

// First of two steps: allocates raw memory for a whole dispatcher but fills in only the interface
// record, whose address the host gets. AUConstruct later builds the object around it, and since
// the block doesn't move, the host's pointer stays valid.
AudioComponentPlugInInterface* AUDispatcher::AUFactory(const AudioComponentDescription*) {
    // malloc here pairs with free in AUConstruct and AUDestruct. Instances opened through
    // AUDispatch use operator new and delete instead, and the two kinds must not be mixed.
    void* block = std::malloc(sizeof(AUDispatcher));
    if (!block) return nullptr;
    auto* record =
        reinterpret_cast<AudioComponentPlugInInterface*>(static_cast<unsigned char*>(block) + au_interface_offset());
    fillInterface(*record);
    return record;
}

OSStatus AUDispatcher::AUConstruct(void* self, AudioComponentInstance inst) {
    if (!self) return kAudio_ParamError;
    void* block = blockOf(self);
    // The construction of the base must not disturb the host's record.
    AudioComponentPlugInInterface saved = *static_cast<AudioComponentPlugInInterface*>(self);
    try {
        // Placement new at the block's start puts the interface part exactly where self already
        // points. The false goes to fastDispatch, for which AUDispatch passes true.
        auto* d = new (block) AUDispatcher(inst, false);
        static_cast<AudioComponentPlugInInterface&>(*d) = saved;
        // The storage is the interface pointer, not the start of the block, because from()
        // converts from the interface part; AUDispatch stores the same kind of pointer.
        SetComponentInstanceStorage(inst, self);
        return 0;
    } catch (...) {
        OSStatus s = au_error(0, std::current_exception());
        // A throwing constructor has already destroyed what it built, so only the memory is left.
        // After a failed open, self points to freed memory and must not be used or closed.
        std::free(block);
        return s;
    }
}

OSStatus AUDispatcher::AUDestruct(void* self) {
    if (!self) return 0;
    AUDispatcher* d = from(self);
    // Worked out before the object is destroyed. The destructor is then called by hand, because
    // the object sits in malloc memory that a delete expression can't release.
    void* block = blockOf(self);
    d->~AUDispatcher();
    std::free(block);
    return 0;
}

// Open and Close aren't listed, as the record holds them directly; null means the selector is not
// supported. A new selector needs a guarded procedure and a line here, plus an entry in canDo and
// a case in AUDispatch to work through the older entry.
AudioComponentMethod AUDispatcher::AULookup(SInt16 selector) {
    switch (selector) {
    case kAudioUnitInitializeSelect: return method(&AUInitialize);
    case kAudioUnitUninitializeSelect: return method(&AUUninitialize);
    case kAudioUnitGetPropertyInfoSelect: return method(&AUGetPropertyInfo);
    case kAudioUnitGetPropertySelect: return method(&AUGetProperty);
    case kAudioUnitSetPropertySelect: return method(&AUSetProperty);
    case kAudioUnitGetParameterSelect: return method(&AUGetParameter);
    case kAudioUnitSetParameterSelect: return method(&AUSetParameter);
    case kAudioUnitResetSelect: return method(&AUReset);
    case kAudioUnitAddPropertyListenerSelect: return method(&AUAddPropertyListener);
    case kAudioUnitRemovePropertyListenerSelect: return method(&AURemovePropertyListener);
    case kAudioUnitRenderSelect: return method(&AURender);
    case kAudioUnitAddRenderNotifySelect: return method(&AUAddRenderNotify);
    case kAudioUnitRemoveRenderNotifySelect: return method(&AURemoveRenderNotify);
    case kAudioUnitScheduleParametersSelect: return method(&AUScheduleParameters);
    case kAudioUnitRemovePropertyListenerWithUserDataSelect: return method(&AURemovePropertyListenerWithUserData);
    case kMusicDeviceMIDIEventSelect: return method(&AUMIDIEvent);
    case kMusicDeviceSysExSelect: return method(&AUSysEx);
    case kMusicDevicePrepareInstrumentSelect: return method(&AUPrepareInstrument);
    case kMusicDeviceReleaseInstrumentSelect: return method(&AUReleaseInstrument);
    case kMusicDeviceStartNoteSelect: return method(&AUStartNote);
    case kMusicDeviceStopNoteSelect: return method(&AUStopNote);
    default: return nullptr;
    }
}

// The older entry, where one function takes the selector in params->what. Open, can-do, version
// and system exclusive are answered first because they work without an instance; the calls after
// them need d.
ComponentResult AUDispatcher::AUDispatch(ComponentParameters* params, void* storage) {
    AU_TRACE();
    if (!params) return kAudio_ParamError;
    const SInt16 what = params->what;
    logger.trace("{}: p={}, s={}, e={}", "AUDispatch", prop_name(UInt32(what)), 0, 0);
    AUDispatcher* d = from(storage);
    const Slots a(params);
    // Owns the raw memory only while the constructor runs. It is cleared once the dispatcher
    // stands, so the handler at the end frees the memory of a failed open and nothing else.
    void* memory = nullptr;
    try {
        if (what == kComponentOpenSelect) {
            a.expect(1);
            auto inst = a.arg<AudioComponentInstance>(0);
            memory = ::operator new(sizeof(AUDispatcher));
            d = new (memory) AUDispatcher(inst, true);
            memory = nullptr;
            fillInterface(*d);
            SetComponentInstanceStorage(inst, d->interfacePart());
            return 0;
        }
        if (what == kComponentCanDoSelect) {
            a.expect(1);
            return canDo(a.arg<SInt16>(0)) ? 1 : 0;
        }
        if (what == kComponentVersionSelect) {
            return d ? d->version() : 0;
        }
        if (what == kMusicDeviceSysExSelect) return 0;
        // Unsupported selectors are refused before the instance is checked: 8 gives
        // badComponentSelector with or without one, while a supported selector without an instance
        // gives kAudio_ParamError.
        const bool known = canDo(what) || (what >= kMusicDeviceMIDIEventSelect && what <= kMusicDeviceStopNoteSelect);
        if (!known) return badComponentSelector;
        if (!d) return kAudio_ParamError;
        switch (what) {
        // Destroys and frees in two steps, to match the ::operator new and placement new at open.
        // The destructor also runs hostClose; d is gone afterwards, so the case returns at once.
        case kComponentCloseSelect: d->~AUDispatcher(); ::operator delete(d); return 0;
        case kAudioUnitInitializeSelect: return d->initialize();
        case kAudioUnitUninitializeSelect: return d->uninitialize();
        case kAudioUnitGetPropertyInfoSelect:
            // The number covers the call's own arguments without the instance, in the order
            // AUGetPropertyInfo takes them. It must match the arg calls that follow, here indexes
            // 0 to 4.
            a.expect(5);
            return d->getPropertyInfo(a.arg<UInt32>(0), a.arg<UInt32>(1), a.arg<UInt32>(2), a.arg<UInt32*>(3),
                                      a.arg<Boolean*>(4));
        case kAudioUnitGetPropertySelect:
            a.expect(5);
            return d->getProperty(a.arg<UInt32>(0), a.arg<UInt32>(1), a.arg<UInt32>(2), a.arg<void*>(3),
                                  a.arg<UInt32*>(4));
        case kAudioUnitSetPropertySelect:
            a.expect(5);
            return d->setProperty(a.arg<UInt32>(0), a.arg<UInt32>(1), a.arg<UInt32>(2), a.arg<const void*>(3),
                                  a.arg<UInt32>(4));
        case kAudioUnitGetParameterSelect:
            a.expect(4);
            return d->getParam(a.arg<UInt32>(0), a.arg<UInt32>(1), a.arg<UInt32>(2), a.arg<Float32*>(3));
        case kAudioUnitSetParameterSelect:
            a.expect(5);
            return d->setParam(a.arg<UInt32>(0), a.arg<UInt32>(1), a.arg<UInt32>(2), a.arg<Float32>(3),
                               a.arg<UInt32>(4));
        case kAudioUnitResetSelect: a.expect(2); return d->reset(a.arg<UInt32>(0), a.arg<UInt32>(1));
        case kAudioUnitAddPropertyListenerSelect:
            a.expect(3);
            return d->addPropertyListener(a.arg<UInt32>(0), a.arg<AudioUnitPropertyListenerProc>(1),
                                          a.arg<void*>(2));
        case kAudioUnitRemovePropertyListenerSelect:
            a.expect(2);
            return d->removePropertyListener(a.arg<UInt32>(0), a.arg<AudioUnitPropertyListenerProc>(1));
        case kAudioUnitRenderSelect:
            a.expect(5);
            return d->render(a.arg<AudioUnitRenderActionFlags*>(0), a.arg<const AudioTimeStamp*>(1),
                             a.arg<UInt32>(2), a.arg<UInt32>(3), a.arg<AudioBufferList*>(4));
        case kAudioUnitAddRenderNotifySelect:
            a.expect(2);
            return d->addRenderNotify(a.arg<AURenderCallback>(0), a.arg<void*>(1));
        case kAudioUnitRemoveRenderNotifySelect:
            a.expect(2);
            return d->removeRenderNotify(a.arg<AURenderCallback>(0), a.arg<void*>(1));
        case kAudioUnitScheduleParametersSelect:
            a.expect(2);
            return d->scheduleParameters(a.arg<const AudioUnitParameterEvent*>(0), a.arg<UInt32>(1));
        case kAudioUnitRemovePropertyListenerWithUserDataSelect:
            a.expect(3);
            return d->removePropertyListenerWithUserData(a.arg<UInt32>(0), a.arg<AudioUnitPropertyListenerProc>(1),
                                                         a.arg<void*>(2));
        case kMusicDeviceMIDIEventSelect:
            a.expect(4);
            return d->midiEvent(a.arg<UInt32>(0), a.arg<UInt32>(1), a.arg<UInt32>(2), a.arg<UInt32>(3));
        case kMusicDevicePrepareInstrumentSelect: a.expect(1); return d->prepareInstrument(a.arg<UInt32>(0));
        case kMusicDeviceReleaseInstrumentSelect: a.expect(1); return d->releaseInstrument(a.arg<UInt32>(0));
        case kMusicDeviceStartNoteSelect:
            a.expect(5);
            return d->startNote(a.arg<UInt32>(0), a.arg<UInt32>(1), a.arg<NoteInstanceID*>(2), a.arg<UInt32>(3),
                                a.arg<const MusicDeviceNoteParams*>(4));
        case kMusicDeviceStopNoteSelect:
            a.expect(3);
            return d->stopNote(a.arg<UInt32>(0), a.arg<UInt32>(1), a.arg<UInt32>(2));
        default: return badComponentSelector;
        }
    } catch (...) {
        // Also turns a wrong argument count, thrown by expect, into a status for the host.
        OSStatus s = au_error(0, std::current_exception());
        if (memory) ::operator delete(memory);
        return s;
    }
}

} // namespace ZEZuvu
