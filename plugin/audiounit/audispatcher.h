/*
 * Keeps, for one instance, the buses, listeners and host callbacks that the Audio Unit calls read
 * and change, and joins two interfaces in one object: the one the plug-in calls and the one the
 * host holds. A pointer from the host passes through from() to reach the dispatcher.
 * getPropertyInfo and getProperty both run query, while setProperty runs change and then tells the
 * property listeners, so a property has one place for reading and one for writing. Scope and
 * element select a bus in elements, which the format, layout and connection properties share. The
 * element count is refused once initialized is set.
 */
#pragma once
// The Audio Unit adapter: one per Audio Unit instance. It turns the host's
// Audio Unit calls (properties, parameters, render, MIDI, state, view) into
// calls on the plug-in, and the plug-in's requests (parameter gestures, MIDI
// output, bus changes) into host notifications. Hosts hold only the
// AudioComponentPlugInInterface part.
#include "foundation/coresupport.h"
#include "foundation/log.h"
#include "plugin/audioplugin.h"
#include "platform/audiounit/AudioUnit.h"
#include "platform/corefoundation/CoreFoundation.h"

#include <array>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZEZuvu {

// A platform status carried as an exception.
using AUError = KRLib::MacOSException;

// A non-zero status unchanged; otherwise the status of the exception (0 without one).
OSStatus au_error(OSStatus status, std::exception_ptr exception);

// One array of floats holding every channel of every element.
class ContiguousBuffer {
public:
    void resize(std::size_t count, std::size_t frames);
    // Null until memory has been allocated. The buffer keeps ownership, so a caller must not free
    // the result.
    float* data() const { return data_.get(); }
    std::size_t length() const { return length_; }

private:
    std::unique_ptr<float[]> data_;
    std::size_t length_ = 0;
};

// A view that holds its buffer by reference: it owns no memory and must not outlive that buffer.
struct ContiguousBuffers {
    ContiguousBuffer& buffer;
    std::size_t stride;
    std::size_t offset = 0;
    float* at(std::size_t i) const;
    std::vector<float*> buffers(std::size_t n, std::size_t first) const;
};

class AUDispatcher : public AudioPlugin::Dispatcher, public AudioComponentPlugInInterface {
public:
    using BusModes = AudioPlugin::BusModes;

    // One bus of one scope. Its input can be a connected unit (sourceUnit, sourceOutput and the
    // optional fast render pair) or a host callback (inputProc with its refCon). makeConnection
    // clears and sets the first group and leaves the second alone.
    struct BusElement {
        std::int32_t firstChannel = -1;
        // -1 until a count is assigned. While the unit is initialized, setStreamFormat refuses any
        // channel count that differs from this one.
        std::int32_t channelCount = -1;
        std::vector<float*> buffers;
        std::string name;
        BusMode mode = BusMode::Stereo;
        // The modes this bus may take. More than one makes the channel layout property writable
        // for the host.
        BusModes modes;
        // Taken from the source unit's instance storage and not owned here. It has a meaning only
        // together with fastRenderProc.
        void* fastRenderContext = nullptr;
        AudioUnit sourceUnit = nullptr;
        // All bits set means no source; makeConnection puts this value back before it links anew.
        UInt32 sourceOutput = 0xFFFFFFFF;
        AudioUnitRenderProc fastRenderProc = nullptr;
        AURenderCallback inputProc = nullptr;
        void* inputProcRefCon = nullptr;

        std::vector<AudioChannelLayoutTag> autags() const;
        int max_pins() const;
        void layout(AudioChannelLayout const& layout);
    };

    struct AUPropertyListener {
        AudioUnitPropertyID id;
        AudioUnitPropertyListenerProc proc;
        void* userData;
    };
    struct AURenderListener {
        AURenderCallback proc;
        void* refCon;
    };
    // The flag tells a callback struct supplied by the host from the zeroed default.
    struct MidiOutput {
        AUMIDIOutputCallbackStruct callback{};
        bool set = false;
    };

    AUDispatcher(AudioComponentInstance instance, bool fastDispatch);
    ~AUDispatcher() override;

    // Entry points: the factory and the older component entry.
    static AudioComponentPlugInInterface* AUFactory(const AudioComponentDescription* description);
    static ComponentResult AUDispatch(ComponentParameters* params, void* storage);

    static OSStatus AUConstruct(void* self, AudioComponentInstance instance);
    static OSStatus AUDestruct(void* self);
    static AudioComponentMethod AULookup(SInt16 selector);

    // The host's pointer is the address of the second base, not of the dispatcher. Casting to that
    // base first lets the compiler subtract its offset: with the part 16 bytes in, 0x1010 becomes
    // 0x1000. A direct cast from void* would keep 0x1010 and read the wrong fields. Null stays
    // null.
    static AUDispatcher* from(void* interfacePart) {
        return interfacePart ? static_cast<AUDispatcher*>(static_cast<AudioComponentPlugInInterface*>(interfacePart))
                             : nullptr;
    }
    // The implicit upcast adds the offset that from() takes away. Use this pointer, not the plain
    // object address, wherever a void* will later reach from().
    AudioComponentPlugInInterface* interfacePart() { return this; }

    // Dispatcher operations.
    void beginEditParameter(int id) override;
    void endEditParameter(int id) override;
    void notifyEditedParameter(int id, double value) override;
    void onRegisterAutomation(int id) override;
    bool resize(int, int) override { return false; }
    void notifyPresetChanged() override {}
    void notifyProgramChanged(int) override {}
    void notifyMidiNotesChanged(int) override {}
    std::string hostname() const override { return hostName; }
    void sendMidiEvents(MidiEvent const* events, std::size_t count) override;
    void try_update(AudioPlugin::Bus& bus, BusMode mode, std::optional<std::uint8_t> pins,
                    std::optional<std::string> name) override;

    // Properties and parameters.
    OSStatus getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32* outSize, Boolean* outWritable);
    OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData,
                         UInt32* ioSize);
    OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                         UInt32 size);
    OSStatus addPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* userData);
    OSStatus removePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc);
    OSStatus removePropertyListenerWithUserData(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                                void* userData);
    // Runs the matching listeners in the order they were added and returns when they are done.
    void notifyPropertyListeners(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);
    OSStatus getParam(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                      AudioUnitParameterValue* outValue);
    OSStatus setParam(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                      AudioUnitParameterValue value, UInt32 bufferOffset);
    OSStatus scheduleParameters(const AudioUnitParameterEvent* events, UInt32 count);

    // Rendering, buses and MIDI.
    OSStatus initialize();
    OSStatus uninitialize();
    OSStatus render(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* timeStamp, UInt32 outputBus,
                    UInt32 frames, AudioBufferList* ioData);
    OSStatus reset(AudioUnitScope scope, AudioUnitElement element);
    OSStatus addRenderNotify(AURenderCallback proc, void* refCon);
    OSStatus removeRenderNotify(AURenderCallback proc, void* refCon);
    OSStatus midiEvent(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offsetFrames);
    OSStatus sysEx(const UInt8* data, UInt32 length);
    OSStatus startNote(MusicDeviceInstrumentID instrument, MusicDeviceGroupID group, NoteInstanceID* outNote,
                       UInt32 offsetFrames, const MusicDeviceNoteParams* params);
    OSStatus stopNote(MusicDeviceGroupID group, NoteInstanceID note, UInt32 offsetFrames);
    OSStatus prepareInstrument(MusicDeviceInstrumentID) { return 0; }
    OSStatus releaseInstrument(MusicDeviceInstrumentID) { return 0; }

    BusElement& connection(AudioUnitScope scope, AudioUnitElement element);
    void prepareTimeinfo(const AudioTimeStamp& timeStamp);
    void updateScratch();
    static AudioChannelLayoutTag autag(BusMode mode);
    static int channels(AudioChannelLayout const& layout);

    // State dictionary.
    OSStatus saveState(AudioUnitScope scope, CFPropertyListRef* outDictionary);
    OSStatus loadState(AudioUnitScope scope, const CFPropertyListRef* inDictionary);

    // View factory.
    void createNSViewInfo(void* viewInfo);
    void* openNSView();
    // While this points at an empty slot, a query of the CocoaUI property writes the dispatcher
    // into it. Being thread-local, it links only calls made on the same thread.
    static thread_local AUDispatcher** tls;

    static KRLib::Logger logger;
    static std::string prop_name(UInt32 id);

    // The component version: major << 16 | minor << 8 | patch of the plug-in's product.
    int version() const;
    bool hasEditor() const;

    // Index 0 holds the inputs and 1 the outputs, which is the scope minus 1 for Input (1) and
    // Output (2). Global (0) would fall out of range, so the scope has to be checked before
    // indexing.
    std::array<std::vector<BusElement>, 2> elements;
    // Pairs of input and output channel counts. An entry may be negative: setStreamFormat uses the
    // absolute value.
    std::vector<AUChannelInfo> channelInfos;
    // Indexed like elements. A bus added by setElementCount starts with a copy of its scope's set.
    std::array<BusModes, 2> scopeModes;
    // The order matters, because firstListenerOnly stops at the first match. The same entry added
    // twice is called twice.
    std::vector<AUPropertyListener> propertyListeners;
    std::vector<AURenderListener> renderListeners;
    std::string hostName;
    UInt32 hostVersion = 0;
    bool firstListenerOnly = false;
    MidiOutput midiOutput;
    const AudioTimeStamp* renderTimeStamp = nullptr;
    HostCallbackInfo hostCallbacks{};
    // The last status of each time callback (beat, location, transport):
    // a failure is logged when it starts, not in every block it lasts.
    std::array<OSStatus, 3> hostCallbackStatus{};
    AudioComponentInstance instance = nullptr;
    double lastSampleTime = -1.0;
    // While true, the element counts are fixed and a new stream format must keep the channel
    // count.
    bool initialized = false;
    // When false, the FastDispatch property is refused, so a unit connecting to this one gets no
    // direct render function from it.
    bool fastDispatch = false;
    ContiguousBuffer scratch;

private:
    // With null data it reports size and writability alone; with data, capacity is the room the
    // host gave.
    OSStatus query(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, UInt32& size,
                   Boolean& writable, void* data, UInt32 capacity);
    OSStatus change(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                    UInt32 size);
    OSStatus setStreamFormat(AudioUnitScope scope, AudioUnitElement element, AudioStreamBasicDescription const& f);
    void setElementCount(AudioUnitScope scope, UInt32 count);
    // Uses destInputNumber as an index unchecked, so the caller must have compared it with the
    // number of inputs.
    void makeConnection(AudioUnitConnection const& c);
    void buildElements();
    void busFollows(AudioUnitScope scope, AudioUnitElement element);
    OSStatus pullInputs(const AudioTimeStamp& timeStamp, UInt32 frames);
    bool validParameter(AudioUnitParameterID id) const;
};

// The factory's block layout: where the interface part lies within the dispatcher.
std::size_t au_interface_offset();

} // namespace ZEZuvu
