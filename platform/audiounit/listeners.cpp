// Parameter and event listeners. Notification runs the procedures
// synchronously on the notifying thread; a procedure may add or remove
// registrations while it runs.
#include "platform/audiounit/AudioUnit.h"

#include <mutex>
#include <new>
#include <vector>

// Keeps a process-wide list that ties listeners to the parameters or properties they watch, and
// calls their procedures when a change is announced. The add and remove functions reduce
// parameters to value-change events, so one list and one comparison serve both kinds of listener.
// The two Notify functions read the parameter's current value where there is one, then walk the
// list through notify. A recursive lock guards the list and stays held while procedures run. A
// listener must be created before it is registered, and disposing of it removes its registrations.
struct AUListenerBase {
    bool events = false;
    AUParameterListenerProc parameterProc = nullptr;
    AUEventListenerProc eventProc = nullptr;
    void* userData = nullptr;
};

namespace {

// One listener watching one event on behalf of one object. The object is only compared and handed
// back to the procedure, never dereferenced here.
struct Registration {
    AUListenerBase* listener;
    void* object;
    AudioUnitEvent event; // for parameter listeners: a value-change event of the parameter
};

// Recursive because notify holds it while procedures run, and a procedure that adds or removes a
// registration locks it again on the same thread. A plain mutex would deadlock there.
std::recursive_mutex& lock() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::vector<Registration>& registrations() {
    static std::vector<Registration> list;
    return list;
}

bool sameParameter(const AudioUnitParameter& a, const AudioUnitParameter& b) {
    return a.mAudioUnit == b.mAudioUnit && a.mParameterID == b.mParameterID && a.mScope == b.mScope &&
           a.mElement == b.mElement;
}

bool sameProperty(const AudioUnitProperty& a, const AudioUnitProperty& b) {
    return a.mAudioUnit == b.mAudioUnit && a.mPropertyID == b.mPropertyID && a.mScope == b.mScope &&
           a.mElement == b.mElement;
}

// The event type decides which member of mArgument is meaningful, so types are compared first.
// Anything other than a property change is compared as a parameter.
bool sameEvent(const AudioUnitEvent& a, const AudioUnitEvent& b) {
    if (a.mEventType != b.mEventType) return false;
    return a.mEventType == kAudioUnitEvent_PropertyChange ? sameProperty(a.mArgument.mProperty, b.mArgument.mProperty)
                                                          : sameParameter(a.mArgument.mParameter, b.mArgument.mParameter);
}

AudioUnitEvent valueChange(const AudioUnitParameter& parameter) {
    AudioUnitEvent event{};
    event.mEventType = kAudioUnitEvent_ParameterValueChange;
    event.mArgument.mParameter = parameter;
    return event;
}

// Does not look for duplicates: a registration added twice is delivered twice.
OSStatus add(AUListenerBase* listener, void* object, const AudioUnitEvent& event) {
    if (!listener) return kAudio_ParamError;
    std::lock_guard guard(lock());
    registrations().push_back({listener, object, event});
    return 0;
}

// Erases every match, so one call undoes repeated adds. The object must match too: removing a
// parameter for object A leaves the same parameter registered for B. Finding no match still
// returns 0.
OSStatus remove(AUListenerBase* listener, void* object, const AudioUnitEvent& event) {
    if (!listener) return kAudio_ParamError;
    std::lock_guard guard(lock());
    std::erase_if(registrations(), [&](const Registration& r) {
        return r.listener == listener && r.object == object && sameEvent(r.event, event);
    });
    return 0;
}

// Calls `deliver` for every registration that matches, tolerating changes
// to the list made by the procedures themselves.
template <typename Deliver>
void notify(AUListenerBase* sender, const AudioUnitEvent& event, bool eventListeners, Deliver deliver) {
    std::lock_guard guard(lock());
    auto& list = registrations();
    // Uses an index and rereads the size because a procedure may append and make the vector
    // reallocate, which would invalidate iterators. A registration appended during the walk is
    // reached in the same walk.
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A copy, since a reference into the list could dangle once the procedure changes it.
        Registration r = list[i];
        // The sender does not hear its own change; a null sender excludes nobody, as add refuses
        // null listeners. The events flag must match because each kind of listener has only one of
        // the two procedures set.
        if (r.listener == sender || r.listener->events != eventListeners || !sameEvent(r.event, event)) continue;
        deliver(r);
    }
}

} // namespace

// The unnamed arguments are ignored, so they have no effect on when or where the procedure runs.
OSStatus AUListenerCreate(AUParameterListenerProc inProc, void* inUserData, void*, CFStringRef, Float32,
                          AUParameterListenerRef* outListener) {
    if (!inProc || !outListener) return kAudio_ParamError;
    auto* listener = new (std::nothrow) AUListenerBase{false, inProc, nullptr, inUserData};
    if (!listener) return kAudio_MemFullError;
    *outListener = listener;
    return 0;
}

OSStatus AUEventListenerCreate(AUEventListenerProc inProc, void* inUserData, void*, CFStringRef, Float32, Float32,
                               AUEventListenerRef* outListener) {
    if (!inProc || !outListener) return kAudio_ParamError;
    auto* listener = new (std::nothrow) AUListenerBase{true, nullptr, inProc, inUserData};
    if (!listener) return kAudio_MemFullError;
    *outListener = listener;
    return 0;
}

// Serves both kinds of listener, since both are the same struct.
OSStatus AUListenerDispose(AUParameterListenerRef inListener) {
    if (!inListener) return kAudio_ParamError;
    {
        std::lock_guard guard(lock());
        // Must come before the delete, because notify follows the listener pointer of each
        // registration. Taking the lock also waits for a notification running on another thread.
        std::erase_if(registrations(), [&](const Registration& r) { return r.listener == inListener; });
    }
    delete inListener;
    return 0;
}

OSStatus AUListenerAddParameter(AUParameterListenerRef inListener, void* inObject,
                                const AudioUnitParameter* inParameter) {
    if (!inParameter) return kAudio_ParamError;
    return add(inListener, inObject, valueChange(*inParameter));
}

OSStatus AUListenerRemoveParameter(AUParameterListenerRef inListener, void* inObject,
                                   const AudioUnitParameter* inParameter) {
    if (!inParameter) return kAudio_ParamError;
    return remove(inListener, inObject, valueChange(*inParameter));
}

OSStatus AUEventListenerAddEventType(AUEventListenerRef inListener, void* inObject, const AudioUnitEvent* inEvent) {
    if (!inEvent) return kAudio_ParamError;
    return add(inListener, inObject, *inEvent);
}

OSStatus AUEventListenerRemoveEventType(AUEventListenerRef inListener, void* inObject,
                                        const AudioUnitEvent* inEvent) {
    if (!inEvent) return kAudio_ParamError;
    return remove(inListener, inObject, *inEvent);
}

// Announces a parameter change to parameter listeners first, then to event listeners. The value is
// read once, before anyone is called, so all of them receive the same one; if the read fails,
// nobody is notified.
OSStatus AUParameterListenerNotify(AUParameterListenerRef inSendingListener, void*,
                                   const AudioUnitParameter* inParameter) {
    if (!inParameter) return kAudio_ParamError;
    AudioUnitParameterValue value = 0;
    // Without a unit there is nothing to read, and listeners receive 0.
    if (inParameter->mAudioUnit) {
        OSStatus status = AudioUnitGetParameter(inParameter->mAudioUnit, inParameter->mParameterID,
                                                inParameter->mScope, inParameter->mElement, &value);
        if (status != 0) return status;
    }
    const AudioUnitEvent event = valueChange(*inParameter);
    notify(inSendingListener, event, false, [&](const Registration& r) {
        r.listener->parameterProc(r.listener->userData, r.object, inParameter, value);
    });
    // Event listeners that asked for value changes hear of them too.
    notify(inSendingListener, event, true, [&](const Registration& r) {
        r.listener->eventProc(r.listener->userData, r.object, &event, 0, value);
    });
    return 0;
}

// Reaches event listeners only, even for a value change; parameter listeners are told through
// AUParameterListenerNotify.
OSStatus AUEventListenerNotify(AUEventListenerRef inSendingListener, void*, const AudioUnitEvent* inEvent) {
    if (!inEvent) return kAudio_ParamError;
    AudioUnitParameterValue value = 0;
    // A property change carries no parameter to read, so its listeners receive the value 0.
    if (inEvent->mEventType != kAudioUnitEvent_PropertyChange && inEvent->mArgument.mParameter.mAudioUnit) {
        const AudioUnitParameter& p = inEvent->mArgument.mParameter;
        AudioUnitGetParameter(p.mAudioUnit, p.mParameterID, p.mScope, p.mElement, &value);
    }
    notify(inSendingListener, *inEvent, true, [&](const Registration& r) {
        r.listener->eventProc(r.listener->userData, r.object, inEvent, 0, value);
    });
    return 0;
}
