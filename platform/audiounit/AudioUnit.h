/*
 * Fixes the binary contract between an Audio Unit and its host: field layouts, numeric codes and C
 * entry points that must agree on both sides of the module boundary. A host registers a component,
 * opens an instance, configures it through numbered properties and then pulls audio with
 * AudioUnitRender, which may in turn call back for input. Calls are routed by a selector number,
 * either through the Lookup function of a plug-in interface or through a single entry that unpacks
 * ComponentParameters. Several structures end in a one-element array that stands for a variable
 * count, so their sizeof is not their real size. The static assertions stop the build when a
 * checked structure changes size; those on pointer-bearing structures assume 8-byte pointers.
 */
#pragma once
// The Audio Unit API as the plug-in and its hosts use it: types, selector,
// property and status numbers, the published structures at their sizes, and
// the calls both sides make. One shared library serves the plug-in module and
// the host, as the system framework does, so an instance made by one is
// reachable from the other.
#include <cstddef>
#include <cstdint>

#include "platform/corefoundation/CFBase.h"

typedef std::int8_t SInt8;
typedef std::int16_t SInt16;
typedef std::uint16_t UInt16;
typedef std::int32_t SInt32;
typedef std::int64_t SInt64;
typedef std::uint64_t UInt64;
typedef float Float32;
typedef double Float64;
typedef std::uint8_t Byte;

// C linkage keeps the symbol names unmangled, and default visibility exports them even when the
// library is built with hidden visibility.
#define QX_AU_API extern "C" __attribute__((visibility("default")))

// A four-character code, first character in the most significant byte.
constexpr UInt32 FourCC(const char (&code)[5]) {
    // Each character passes through UInt8 first: where char is signed, a byte of 0x80 or more
    // would otherwise sign-extend and set all the higher bits. "aufx" gives 0x61756678. The array
    // parameter of five (four characters and the terminator) makes a literal of another length a
    // compile error.
    return UInt32(UInt8(code[0])) << 24 | UInt32(UInt8(code[1])) << 16 | UInt32(UInt8(code[2])) << 8 |
           UInt32(UInt8(code[3]));
}

// ---------------------------------------------------------------------------
// Components and instances

struct OpaqueAudioComponent;
// Incomplete here, so users of this header can hold and pass a pointer but not read the record;
// per-instance data goes through GetComponentInstanceStorage and SetComponentInstanceStorage.
struct ComponentInstanceRecord;
typedef OpaqueAudioComponent* AudioComponent;
typedef ComponentInstanceRecord* AudioComponentInstance;
// AudioUnit, AudioComponentInstance and ComponentInstance name one and the same pointer type, so a
// handle passes between the calls without a cast and the compiler cannot tell the uses apart.
typedef AudioComponentInstance AudioUnit;
typedef AudioComponentInstance ComponentInstance;
typedef SInt32 ComponentResult;

struct AudioComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
};
static_assert(sizeof(AudioComponentDescription) == 20);

// Every method takes the interface record's `self` first and then the
// arguments of the Audio Unit function of its selector.
typedef OSStatus (*AudioComponentMethod)(void* self, ...);

// The pointer a factory returns is also the `self` argument of Open, Close and the looked-up
// methods. An implementation can therefore put this record first in a larger object and cast
// `self` back to reach its own state.
struct AudioComponentPlugInInterface {
    OSStatus (*Open)(void* self, AudioComponentInstance mInstance);
    OSStatus (*Close)(void* self);
    // Lookup gets no `self`, so its answer can depend on the selector but not on the instance.
    // Cast the result to the method's exact signature before calling: through the variadic type a
    // Float32 argument would be promoted to double, and the callee would read the wrong bits for a
    // parameter value.
    AudioComponentMethod (*Lookup)(SInt16 selector);
    void* reserved;
};
static_assert(sizeof(AudioComponentPlugInInterface) == 32);

typedef AudioComponentPlugInInterface* (*AudioComponentFactoryFunction)(const AudioComponentDescription* inDesc);

// The older Component Manager entry. Arguments are stored one per `long`
// slot in reverse order: params[0] is the last argument of the call, the
// first argument sits at params[paramSize / sizeof(long) - 1]. A pointer or
// an integer fills its slot; a float is stored as its bytes at the slot's
// start. For Open the one argument is the new instance; other calls carry no
// instance slot (the entry gets the instance storage instead).
struct ComponentParameters {
    UInt8 flags;
    // One byte, so at most 31 eight-byte slots fit. AudioUnitSetParameter has five arguments after
    // the unit, hence paramSize 40: the parameter ID is at params[40 / 8 - 1] = params[4], then
    // scope in [3], element in [2], value in [1] and the buffer offset in [0].
    UInt8 paramSize; // bytes of argument slots
    SInt16 what;     // the selector
    // Fills bytes 4 to 7, so that params starts at offset 8, the alignment of an 8-byte long.
    UInt32 padding;
    // Really paramSize / sizeof(long) slots. A call with more than one argument needs storage
    // beyond sizeof(ComponentParameters).
    long params[1];
};
typedef ComponentResult (*ComponentRoutine)(ComponentParameters* params, void* storage);

// The general component requests are negative and the Audio Unit selectors below are not, so one
// signed 16-bit `what` can carry either kind without a clash.
enum : SInt16 {
    kComponentOpenSelect = -1,
    kComponentCloseSelect = -2,
    kComponentCanDoSelect = -3,
    kComponentVersionSelect = -4,
};
// The constant does not fit a positive SInt32; the cast keeps its bits and gives -2147450878.
// Compare against this name, not against the unsigned literal.
constexpr ComponentResult badComponentSelector = ComponentResult(0x80008002u);

// These numbers go to Lookup and into ComponentParameters::what, so they are part of the binary
// interface: a changed value would reach a different method in a module built earlier. The
// numbering has gaps, so it cannot serve as a dense table index. Music-device calls start at their
// own base, 0x0100.
enum : SInt16 {
    kAudioUnitRange = 0x0000,
    kAudioUnitInitializeSelect = 0x0001,
    kAudioUnitUninitializeSelect = 0x0002,
    kAudioUnitGetPropertyInfoSelect = 0x0003,
    kAudioUnitGetPropertySelect = 0x0004,
    kAudioUnitSetPropertySelect = 0x0005,
    kAudioUnitGetParameterSelect = 0x0006,
    kAudioUnitSetParameterSelect = 0x0007,
    kAudioUnitResetSelect = 0x0009,
    kAudioUnitAddPropertyListenerSelect = 0x000A,
    kAudioUnitRemovePropertyListenerSelect = 0x000B,
    kAudioUnitRenderSelect = 0x000E,
    kAudioUnitAddRenderNotifySelect = 0x000F,
    kAudioUnitRemoveRenderNotifySelect = 0x0010,
    kAudioUnitScheduleParametersSelect = 0x0011,
    kAudioUnitRemovePropertyListenerWithUserDataSelect = 0x0012,
    kMusicDeviceRange = 0x0100,
    kMusicDeviceMIDIEventSelect = 0x0101,
    kMusicDeviceSysExSelect = 0x0102,
    kMusicDevicePrepareInstrumentSelect = 0x0103,
    kMusicDeviceReleaseInstrumentSelect = 0x0104,
    kMusicDeviceStartNoteSelect = 0x0105,
    kMusicDeviceStopNoteSelect = 0x0106,
};

// ---------------------------------------------------------------------------
// Scopes, properties, parameters, status codes

typedef UInt32 AudioUnitPropertyID;
typedef UInt32 AudioUnitScope;
typedef UInt32 AudioUnitElement;
typedef UInt32 AudioUnitParameterID;
typedef Float32 AudioUnitParameterValue;
typedef UInt32 AudioUnitParameterUnit;
typedef UInt32 AudioUnitParameterOptions;
typedef UInt32 AudioUnitRenderActionFlags;

// The scope says which group of elements an element number counts in: element 1 in the input scope
// is the second input bus, in the output scope the second output bus. The global scope uses
// element 0.
enum : AudioUnitScope {
    kAudioUnitScope_Global = 0,
    kAudioUnitScope_Input = 1,
    kAudioUnitScope_Output = 2,
};

// The ID also decides what type the untyped data pointer of AudioUnitGetProperty and
// AudioUnitSetProperty refers to, which the compiler cannot check. Values are passed between
// separately built modules, so existing ones must keep their numbers.
enum : AudioUnitPropertyID {
    kAudioUnitProperty_ClassInfo = 0,
    kAudioUnitProperty_MakeConnection = 1,
    kAudioUnitProperty_SampleRate = 2,
    kAudioUnitProperty_ParameterList = 3,
    // Here the element argument carries the parameter ID rather than a bus number; the data is an
    // AudioUnitParameterInfo.
    kAudioUnitProperty_ParameterInfo = 4,
    // The element argument carries a selector. Asking with kAudioUnitRenderSelect yields a
    // function of type AudioUnitRenderProc, whose first argument is the unit's own storage and not
    // the AudioUnit handle.
    kAudioUnitProperty_FastDispatch = 5,
    kAudioUnitProperty_CPULoad = 6,
    kAudioUnitProperty_StreamFormat = 8,
    kAudioUnitProperty_ElementCount = 11,
    kAudioUnitProperty_Latency = 12,
    kAudioUnitProperty_SupportedNumChannels = 13,
    kAudioUnitProperty_MaximumFramesPerSlice = 14,
    kAudioUnitProperty_SetExternalBuffer = 15,
    kAudioUnitProperty_ParameterValueStrings = 16,
    kAudioUnitProperty_GetUIComponentList = 18,
    kAudioUnitProperty_AudioChannelLayout = 19,
    kAudioUnitProperty_TailTime = 20,
    kAudioUnitProperty_BypassEffect = 21,
    kAudioUnitProperty_LastRenderError = 22,
    kAudioUnitProperty_SetRenderCallback = 23,
    kAudioUnitProperty_FactoryPresets = 24,
    kAudioUnitProperty_ContextName = 25,
    kAudioUnitProperty_RenderQuality = 26,
    kAudioUnitProperty_HostCallbacks = 27,
    kAudioUnitProperty_CurrentPreset = 28,
    kAudioUnitProperty_InPlaceProcessing = 29,
    kAudioUnitProperty_ElementName = 30,
    kAudioUnitProperty_CocoaUI = 31,
    kAudioUnitProperty_SupportedChannelLayoutTags = 32,
    kAudioUnitProperty_ParameterStringFromValue = 33,
    kAudioUnitProperty_ParameterIDName = 34,
    kAudioUnitProperty_ParameterClumpName = 35,
    kAudioUnitProperty_PresentPreset = 36,
    kAudioUnitProperty_OfflineRender = 37,
    kAudioUnitProperty_ParameterValueFromString = 38,
    kAudioUnitProperty_IconLocation = 39,
    kAudioUnitProperty_PresentationLatency = 40,
    kAudioUnitProperty_DependentParameters = 45,
    kAudioUnitProperty_AUHostIdentifier = 46,
    kAudioUnitProperty_MIDIOutputCallbackInfo = 47,
    kAudioUnitProperty_MIDIOutputCallback = 48,
    kAudioUnitProperty_InputSamplesInOutput = 49,
    kAudioUnitProperty_ClassInfoFromDocument = 50,
    kAudioUnitProperty_ShouldAllocateBuffer = 51,
    kAudioUnitProperty_FrequencyResponse = 52,
    kAudioUnitProperty_ParameterHistoryInfo = 53,
    kAudioUnitProperty_NickName = 54,
    kAudioUnitProperty_RequestViewController = 56,
    kAudioUnitProperty_ParametersForOverview = 57,
    kAudioUnitProperty_SupportsMPE = 58,
    // Music-device properties are numbered from 1000, clear of the general ones above.
    kMusicDeviceProperty_InstrumentCount = 1000,
};

// The enumeration is unscoped, so a code converts to OSStatus and can be returned directly.
// Success is 0 and has no name here.
enum : OSStatus {
    kAudio_ParamError = -50,
    kAudio_MemFullError = -108,
    kAudioUnitErr_InvalidProperty = -10879,
    kAudioUnitErr_InvalidParameter = -10878,
    kAudioUnitErr_InvalidElement = -10877,
    kAudioUnitErr_NoConnection = -10876,
    kAudioUnitErr_FailedInitialization = -10875,
    kAudioUnitErr_TooManyFramesToProcess = -10874,
    kAudioUnitErr_InvalidFile = -10871,
    kAudioUnitErr_FormatNotSupported = -10868,
    kAudioUnitErr_Uninitialized = -10867,
    kAudioUnitErr_InvalidScope = -10866,
    kAudioUnitErr_PropertyNotWritable = -10865,
    kAudioUnitErr_CannotDoInCurrentContext = -10863,
    kAudioUnitErr_InvalidPropertyValue = -10851,
    kAudioUnitErr_PropertyNotInUse = -10850,
    kAudioUnitErr_Initialized = -10849,
    kAudioUnitErr_InvalidOfflineRender = -10848,
    kAudioUnitErr_Unauthorized = -10847,
};

// The values are the packed characters, for example 0x61756D75 for "aumu". They go into
// componentType; an instrument is a MusicDevice, while a MusicEffect takes both audio and MIDI
// input.
enum : OSType {
    kAudioUnitType_Output = FourCC("auou"),
    kAudioUnitType_MusicDevice = FourCC("aumu"),
    kAudioUnitType_MusicEffect = FourCC("aumf"),
    kAudioUnitType_Effect = FourCC("aufx"),
};

// The unsigned literal matters for bit 31, which does not fit a signed int. HasCFNameString and
// HasClump tell a reader that cfNameString and clumpID are filled in; CFNameRelease tells it that
// it must release the name string after use.
enum : AudioUnitParameterOptions {
    kAudioUnitParameterFlag_CFNameRelease = 1u << 4,
    kAudioUnitParameterFlag_HasClump = 1u << 20,
    kAudioUnitParameterFlag_HasCFNameString = 1u << 27,
    kAudioUnitParameterFlag_IsWritable = 1u << 30,
    kAudioUnitParameterFlag_IsReadable = 1u << 31,
};
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Generic = 0;
// Goes into inDesiredLength to ask for the name without a length limit; a positive value there is
// the wanted number of characters.
constexpr SInt32 kAudioUnitParameterName_Full = -1;

// The 104 bytes include padding: name ends at 52 and unitName starts at 56, clumpID is at 64 with
// cfNameString at 72, the five 4-byte fields run from 80 to 100, and 4 bytes close the record.
// Clear the whole record before filling it, so that unused pointers are null.
struct AudioUnitParameterInfo {
    // Holds 51 bytes and a terminator, so longer names must be cut; cfNameString has no such
    // limit.
    char name[52];
    CFStringRef unitName;
    UInt32 clumpID;
    CFStringRef cfNameString;
    AudioUnitParameterUnit unit;
    AudioUnitParameterValue minValue;
    AudioUnitParameterValue maxValue;
    AudioUnitParameterValue defaultValue;
    AudioUnitParameterOptions flags;
};
static_assert(sizeof(AudioUnitParameterInfo) == 104);

// The data of a property read that works both ways: the caller fills the `in` fields before
// AudioUnitGetProperty, and the unit writes outString into the same record. A null inValue asks
// for the text of the parameter's current value.
struct AudioUnitParameterStringFromValue {
    AudioUnitParameterID inParamID;
    const AudioUnitParameterValue* inValue;
    CFStringRef outString;
};
static_assert(sizeof(AudioUnitParameterStringFromValue) == 24);

// The reverse conversion, again with input and output in one record. outValue sits at offset 16,
// after 4 bytes of padding behind inParamID and the 8-byte string reference.
struct AudioUnitParameterValueFromString {
    AudioUnitParameterID inParamID;
    CFStringRef inString;
    AudioUnitParameterValue outValue;
};
static_assert(sizeof(AudioUnitParameterValueFromString) == 24);

struct AudioUnitParameterNameInfo {
    AudioUnitParameterID inID;
    SInt32 inDesiredLength;
    CFStringRef outName;
};
typedef AudioUnitParameterNameInfo AudioUnitParameterIDName;
static_assert(sizeof(AudioUnitParameterNameInfo) == 16);

typedef UInt32 AUParameterEventType;
// Selects the valid member of eventValues: `immediate` for 1, `ramped` events use `ramp`. Reading
// the other member would take offsets for values.
enum : AUParameterEventType { kParameterEvent_Immediate = 1, kParameterEvent_Ramped = 2 };

struct AudioUnitParameterEvent {
    AudioUnitScope scope;
    AudioUnitElement element;
    AudioUnitParameterID parameter;
    AUParameterEventType eventType;
    union {
        struct {
            // Signed, because a ramp may have begun before the slice it is scheduled for. A
            // 512-frame ramp over 256-frame slices has offset 0 in the first slice and -256 in the
            // second, with durationInFrames 512 in both.
            SInt32 startBufferOffset;
            UInt32 durationInFrames;
            AudioUnitParameterValue startValue;
            AudioUnitParameterValue endValue;
        } ramp;
        struct {
            UInt32 bufferOffset;
            AudioUnitParameterValue value;
        } immediate;
    } eventValues;
};

// Numbers from 0 up are factory presets; a negative number marks a user preset, which is then
// known by its name.
struct AUPreset {
    SInt32 presetNumber;
    CFStringRef presetName;
};
static_assert(sizeof(AUPreset) == 16);

// One supported pairing of input and output channels: {1, 2} is mono in and stereo out, {0, 2} an
// instrument without audio input. Negative counts are wildcards, so they must not be used as
// sizes; {-1, -1} means any number, the same on both sides.
struct AUChannelInfo {
    SInt16 inChannels;
    SInt16 outChannels;
};

struct AUHostVersionIdentifier {
    CFStringRef hostName;
    UInt32 hostVersion;
};

// ---------------------------------------------------------------------------
// Audio data

typedef UInt32 AudioFormatID;
typedef UInt32 AudioFormatFlags;
constexpr AudioFormatID kAudioFormatLinearPCM = FourCC("lpcm");
// Independent bits: packed, non-interleaved float samples have 1 | 8 | 32 = 41. With IsBigEndian
// clear the samples are little-endian.
enum : AudioFormatFlags {
    kAudioFormatFlagIsFloat = 1u << 0,
    kAudioFormatFlagIsBigEndian = 1u << 1,
    kAudioFormatFlagIsSignedInteger = 1u << 2,
    kAudioFormatFlagIsPacked = 1u << 3,
    kAudioFormatFlagIsNonInterleaved = 1u << 5,
};

// With the non-interleaved flag the byte counts describe one channel while mChannelsPerFrame still
// counts all. Stereo Float32 has mBytesPerFrame 4 and two buffers of one channel each; interleaved
// it has mBytesPerFrame 8 and one buffer of two channels. Linear PCM has one frame per packet, so
// mBytesPerPacket equals mBytesPerFrame.
struct AudioStreamBasicDescription {
    Float64 mSampleRate;
    AudioFormatID mFormatID;
    AudioFormatFlags mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    UInt32 mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);

struct SMPTETime {
    SInt16 mSubframes;
    SInt16 mSubframeDivisor;
    UInt32 mCounter;
    UInt32 mType;
    UInt32 mFlags;
    SInt16 mHours;
    SInt16 mMinutes;
    SInt16 mSeconds;
    SInt16 mFrames;
};

// A time field means something when its bit is set in mFlags, so test the bit before reading the
// field; a zero value alone does not mark it as absent.
enum : UInt32 {
    kAudioTimeStampSampleTimeValid = 1u << 0,
    kAudioTimeStampHostTimeValid = 1u << 1,
    kAudioTimeStampRateScalarValid = 1u << 2,
};

// Four 8-byte fields, the 24-byte SMPTETime and two 4-byte fields make the 64 bytes with no
// padding.
struct AudioTimeStamp {
    Float64 mSampleTime;
    UInt64 mHostTime;
    Float64 mRateScalar;
    UInt64 mWordClockTime;
    SMPTETime mSMPTETime;
    UInt32 mFlags;
    UInt32 mReserved;
};
static_assert(sizeof(AudioTimeStamp) == 64);

// mNumberChannels is the number of channels interleaved in this buffer. mDataByteSize counts
// bytes, not frames: 512 frames of one Float32 channel are 2048. In a render call mData may be
// null, which leaves it to the unit to supply the memory.
struct AudioBuffer {
    UInt32 mNumberChannels;
    UInt32 mDataByteSize;
    void* mData;
};

struct AudioBufferList {
    UInt32 mNumberBuffers;
    AudioBuffer mBuffers[1]; // mNumberBuffers of them
};
// Bytes of a buffer list holding `buffers` buffers.
constexpr std::size_t AudioBufferListSize(UInt32 buffers) {
    // offsetof takes in the 4 bytes of padding after mNumberBuffers, so the array starts at 8: two
    // buffers need 8 + 2 * 16 = 40 bytes. A count of 0 is sized as 1, giving 24, so the result is
    // not smaller than the structure itself.
    return offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * (buffers ? buffers : 1);
}

// PreRender and PostRender let one notify procedure, called on both sides of a render, tell which
// side it is on. OutputIsSilence is a hint to the reader of the buffers, which should still hold
// zeros.
enum : AudioUnitRenderActionFlags {
    kAudioUnitRenderAction_PreRender = 1u << 2,
    kAudioUnitRenderAction_PostRender = 1u << 3,
    kAudioUnitRenderAction_OutputIsSilence = 1u << 4,
};

// One signature serves two purposes: supplying a unit's input, where ioData is to be filled, and
// the render notifications of AudioUnitAddRenderNotify.
typedef OSStatus (*AURenderCallback)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                     const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                                     UInt32 inNumberFrames, AudioBufferList* ioData);
// The data of kAudioUnitProperty_SetRenderCallback, set on an element of the input scope. The
// refcon comes back as the first argument of the procedure and must stay valid as long as the
// callback is installed.
struct AURenderCallbackStruct {
    AURenderCallback inputProc;
    void* inputProcRefCon;
};
static_assert(sizeof(AURenderCallbackStruct) == 16);

// The render function a source unit hands out through its FastDispatch property.
typedef OSStatus (*AudioUnitRenderProc)(void* inComponentStorage, AudioUnitRenderActionFlags* ioActionFlags,
                                        const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                                        UInt32 inNumberFrames, AudioBufferList* ioData);

// The data of kAudioUnitProperty_MakeConnection, set on the destination unit, which then pulls its
// input from the source. A null sourceAudioUnit breaks the connection; undo it before the source
// is disposed of, or the destination would pull from a dead instance.
struct AudioUnitConnection {
    AudioUnit sourceAudioUnit;
    UInt32 sourceOutputNumber;
    UInt32 destInputNumber;
};
static_assert(sizeof(AudioUnitConnection) == 16);

// ---------------------------------------------------------------------------
// Channel layouts

typedef UInt32 AudioChannelLayoutTag;
typedef UInt32 AudioChannelBitmap;
// The low 16 bits hold the channel count and the high 16 bits the arrangement: AudioUnit_5_1 is
// 0x00790006, and masking with 0xFFFF gives 6. The first two tags have a count of 0 and refer to
// the descriptions or the bitmap instead. Compare whole tags, since the two 7_1 layouts share the
// count 8.
enum : AudioChannelLayoutTag {
    kAudioChannelLayoutTag_UseChannelDescriptions = 0,
    kAudioChannelLayoutTag_UseChannelBitmap = 1u << 16,
    kAudioChannelLayoutTag_Mono = (100u << 16) | 1,
    kAudioChannelLayoutTag_Stereo = (101u << 16) | 2,
    kAudioChannelLayoutTag_Quadraphonic = (108u << 16) | 4,
    kAudioChannelLayoutTag_AudioUnit_5_0 = (118u << 16) | 5,
    kAudioChannelLayoutTag_AudioUnit_5_1 = (121u << 16) | 6,
    kAudioChannelLayoutTag_AudioUnit_6_1 = (125u << 16) | 7,
    kAudioChannelLayoutTag_AudioUnit_7_1_Front = (126u << 16) | 8,
    kAudioChannelLayoutTag_AudioUnit_7_1 = (128u << 16) | 8,
    kAudioChannelLayoutTag_AudioUnit_7_0 = (140u << 16) | 7,
};

struct AudioChannelDescription {
    UInt32 mChannelLabel;
    UInt32 mChannelFlags;
    Float32 mCoordinates[3];
};

struct AudioChannelLayout {
    AudioChannelLayoutTag mChannelLayoutTag;
    AudioChannelBitmap mChannelBitmap;
    UInt32 mNumberChannelDescriptions;
    // Really mNumberChannelDescriptions entries, starting at offset 12 and 20 bytes each, so six
    // of them need 132 bytes. The 32 bytes of the structure already include one, even when the
    // count is 0.
    AudioChannelDescription mChannelDescriptions[1];
};
static_assert(sizeof(AudioChannelLayout) == 32);

// ---------------------------------------------------------------------------
// Host callbacks

typedef OSStatus (*HostCallback_GetBeatAndTempo)(void* inHostUserData, Float64* outCurrentBeat,
                                                 Float64* outCurrentTempo);
typedef OSStatus (*HostCallback_GetMusicalTimeLocation)(void* inHostUserData, UInt32* outDeltaSampleOffsetToNextBeat,
                                                        Float32* outTimeSig_Numerator,
                                                        UInt32* outTimeSig_Denominator,
                                                        Float64* outCurrentMeasureDownBeat);
typedef OSStatus (*HostCallback_GetTransportState)(void* inHostUserData, Boolean* outIsPlaying,
                                                   Boolean* outTransportStateChanged,
                                                   Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                                   Float64* outCycleStartBeat, Float64* outCycleEndBeat);
// Not interchangeable with the older form: outIsRecording comes before outTransportStateChanged
// and shifts the arguments after it, so a cast between the two types would write results through
// the wrong pointers.
typedef OSStatus (*HostCallback_GetTransportState2)(void* inHostUserData, Boolean* outIsPlaying,
                                                    Boolean* outIsRecording, Boolean* outTransportStateChanged,
                                                    Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                                    Float64* outCycleStartBeat, Float64* outCycleEndBeat);

// A host may leave procedures null, so a unit checks each pointer before calling it, and passes
// hostUserData as the first argument.
struct HostCallbackInfo {
    void* hostUserData;
    HostCallback_GetBeatAndTempo beatAndTempoProc;
    HostCallback_GetMusicalTimeLocation musicalTimeLocationProc;
    HostCallback_GetTransportState transportStateProc;
    HostCallback_GetTransportState2 transportStateProc2;
};
static_assert(sizeof(HostCallbackInfo) == 40);

// ---------------------------------------------------------------------------
// MIDI

typedef UInt32 MusicDeviceInstrumentID;
typedef UInt32 MusicDeviceGroupID;
typedef UInt32 NoteInstanceID;

// argCount includes pitch and velocity, so it is at least 2 and mControls holds argCount - 2
// entries; 3 means one control. mPitch is a MIDI note number that may have a fraction: 60.5 is a
// quarter tone above note 60.
struct MusicDeviceNoteParams {
    UInt32 argCount;
    Float32 mPitch;
    Float32 mVelocity;
    struct {
        AudioUnitParameterID parameterID;
        AudioUnitParameterValue value;
    } mControls[1];
};

typedef UInt64 MIDITimeStamp;
#pragma pack(push, 4)
// Packing to 4 lets the 8-byte time stamp start on a 4-byte boundary. The data begins at offset 10
// and the full structure takes 268 bytes, the 266 used rounded up to a multiple of 4.
struct MIDIPacket {
    MIDITimeStamp timeStamp;
    UInt16 length;
    Byte data[256];
};
// Because of the packing the first packet sits at offset 4, not 8. Do not index `packet` beyond 0:
// that steps 268 bytes, while a packet with 3 bytes of data ends after 13. MIDIPacketNext finds
// the following one.
struct MIDIPacketList {
    UInt32 numPackets;
    MIDIPacket packet[1]; // numPackets of them, each `length` bytes of data long
};
#pragma pack(pop)

// Packet-list building as the Core MIDI helpers do it: packets follow one
// another, each only as long as its data.
QX_AU_API MIDIPacket* MIDIPacketListInit(MIDIPacketList* pktlist);
// Start with the pointer from MIDIPacketListInit and pass each returned pointer as curPacket of
// the next call. listSize is the size in bytes of the whole list buffer; a null result means the
// packet did not fit, and must not be passed on.
QX_AU_API MIDIPacket* MIDIPacketListAdd(MIDIPacketList* pktlist, std::size_t listSize, MIDIPacket* curPacket,
                                        MIDITimeStamp time, std::size_t nData, const Byte* data);
// Sees one packet and not the list, so it cannot report the end; the caller's loop has to stop
// after numPackets.
QX_AU_API const MIDIPacket* MIDIPacketNext(const MIDIPacket* pkt);

typedef OSStatus (*AUMIDIOutputCallback)(void* userData, const AudioTimeStamp* timeStamp, UInt32 midiOutNum,
                                         const MIDIPacketList* pktlist);
struct AUMIDIOutputCallbackStruct {
    AUMIDIOutputCallback midiOutputCallback;
    void* userData;
};
static_assert(sizeof(AUMIDIOutputCallbackStruct) == 16);

// ---------------------------------------------------------------------------
// Listeners

typedef void (*AudioUnitPropertyListenerProc)(void* inRefCon, AudioUnit inUnit, AudioUnitPropertyID inID,
                                              AudioUnitScope inScope, AudioUnitElement inElement);

// Names a parameter in full, since the ID alone may repeat across units, scopes and elements. The
// last 4 of its 24 bytes are padding, so compare field by field and not with memcmp.
struct AudioUnitParameter {
    AudioUnit mAudioUnit;
    AudioUnitParameterID mParameterID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

struct AudioUnitProperty {
    AudioUnit mAudioUnit;
    AudioUnitPropertyID mPropertyID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

typedef UInt32 AudioUnitEventType;
enum : AudioUnitEventType {
    kAudioUnitEvent_ParameterValueChange = 0,
    kAudioUnitEvent_BeginParameterChangeGesture = 1,
    kAudioUnitEvent_EndParameterChangeGesture = 2,
    kAudioUnitEvent_PropertyChange = 3,
};

// mEventType decides which union member is valid: mParameter for the value change and the two
// gesture events, mProperty for PropertyChange. Set it before handing the record to a listener
// call.
struct AudioUnitEvent {
    AudioUnitEventType mEventType;
    union {
        AudioUnitParameter mParameter;
        AudioUnitProperty mProperty;
    } mArgument;
};

struct AUListenerBase;
// Both references are the same pointer type. AUListenerDispose therefore accepts either kind, but
// the compiler will not notice a parameter listener handed to an event-listener call.
typedef AUListenerBase* AUParameterListenerRef;
typedef AUListenerBase* AUEventListenerRef;

// Listener procedures run synchronously on the thread that notifies.
typedef void (*AUParameterListenerProc)(void* inUserData, void* inObject, const AudioUnitParameter* inParameter,
                                        AudioUnitParameterValue inValue);
typedef void (*AUEventListenerProc)(void* inUserData, void* inObject, const AudioUnitEvent* inEvent,
                                    UInt64 inEventHostTime, AudioUnitParameterValue inParameterValue);

// Since procedures run inside the notifying call, the run loop arguments do not move them to
// another thread. A notifier that holds a non-recursive lock which the procedure also takes would
// deadlock.
QX_AU_API OSStatus AUListenerCreate(AUParameterListenerProc inProc, void* inUserData, void* inRunLoop,
                                    CFStringRef inRunLoopMode, Float32 inNotificationInterval,
                                    AUParameterListenerRef* outListener);
QX_AU_API OSStatus AUListenerDispose(AUParameterListenerRef inListener);
QX_AU_API OSStatus AUListenerAddParameter(AUParameterListenerRef inListener, void* inObject,
                                          const AudioUnitParameter* inParameter);
QX_AU_API OSStatus AUListenerRemoveParameter(AUParameterListenerRef inListener, void* inObject,
                                             const AudioUnitParameter* inParameter);
QX_AU_API OSStatus AUEventListenerCreate(AUEventListenerProc inProc, void* inUserData, void* inRunLoop,
                                         CFStringRef inRunLoopMode, Float32 inNotificationInterval,
                                         Float32 inValueChangeGranularity, AUEventListenerRef* outListener);
QX_AU_API OSStatus AUEventListenerAddEventType(AUEventListenerRef inListener, void* inObject,
                                               const AudioUnitEvent* inEvent);
QX_AU_API OSStatus AUEventListenerRemoveEventType(AUEventListenerRef inListener, void* inObject,
                                                  const AudioUnitEvent* inEvent);

// Calls every parameter listener registered for the parameter (any element
// or scope registration matches exactly) except `inSendingListener`, with the
// value read through AudioUnitGetParameter.
QX_AU_API OSStatus AUParameterListenerNotify(AUParameterListenerRef inSendingListener, void* inSendingObject,
                                             const AudioUnitParameter* inParameter);
// Calls every event listener registered for the event's type and target.
QX_AU_API OSStatus AUEventListenerNotify(AUEventListenerRef inSendingListener, void* inSendingObject,
                                         const AudioUnitEvent* inEvent);

// ---------------------------------------------------------------------------
// Registering components and opening instances (the host's side)

// A component made by an Audio Component factory (the `AUFactory` kind).
QX_AU_API AudioComponent AudioComponentRegister(const AudioComponentDescription* inDesc, CFStringRef inName,
                                                UInt32 inVersion, AudioComponentFactoryFunction inFactory);
// A component reached through the older Component Manager entry.
QX_AU_API AudioComponent AudioComponentRegisterEntry(const AudioComponentDescription* inDesc, CFStringRef inName,
                                                     UInt32 inVersion, ComponentRoutine inEntry);
// By the Core Foundation naming rule for Copy functions, the caller owns the returned string and
// releases it.
QX_AU_API OSStatus AudioComponentCopyName(AudioComponent inComponent, CFStringRef* outName);
QX_AU_API OSStatus AudioComponentGetDescription(AudioComponent inComponent, AudioComponentDescription* outDesc);
QX_AU_API OSStatus AudioComponentGetVersion(AudioComponent inComponent, UInt32* outVersion);
// Pair each instance opened here with one AudioComponentInstanceDispose; the component itself is a
// separate handle and can be opened again.
QX_AU_API OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance* outInstance);
QX_AU_API OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance);
QX_AU_API AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance inInstance);

// Component instance storage: the plug-in keeps its adapter here.
QX_AU_API void* GetComponentInstanceStorage(ComponentInstance aComponentInstance);
// An older-style entry gets the new instance as the argument of its Open call and stores its
// adapter here then; later calls receive that pointer as `storage`. Until it is set, those calls
// would have no object to work on.
QX_AU_API void SetComponentInstanceStorage(ComponentInstance aComponentInstance, void* theStorage);
// Calls the older entry of an instance opened through it; -1 otherwise.
QX_AU_API ComponentResult CallComponentDispatch(ComponentParameters* params, ComponentInstance instance);

// ---------------------------------------------------------------------------
// Audio Unit calls: each finds the instance's procedure for its selector
// (through Lookup, or the older entry) and calls it.

QX_AU_API OSStatus AudioUnitInitialize(AudioUnit inUnit);
QX_AU_API OSStatus AudioUnitUninitialize(AudioUnit inUnit);
// Gives the size to allocate for properties of variable length, such as the parameter list, before
// AudioUnitGetProperty reads them.
QX_AU_API OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                            AudioUnitElement inElement, UInt32* outDataSize, Boolean* outWritable);
// ioDataSize works both ways: on entry the capacity of outData in bytes, on return the bytes
// written. Reset it before reusing the variable for another read, or a short result will limit the
// next one.
QX_AU_API OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                        AudioUnitElement inElement, void* outData, UInt32* ioDataSize);
QX_AU_API OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                        AudioUnitElement inElement, const void* inData, UInt32 inDataSize);
QX_AU_API OSStatus AudioUnitAddPropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                AudioUnitPropertyListenerProc inProc, void* inProcUserData);
// Procedure and user data together identify the registration, so the same procedure added for two
// objects can be removed for one of them. Pass the values given to AudioUnitAddPropertyListener.
QX_AU_API OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                               AudioUnitPropertyListenerProc inProc,
                                                               void* inProcUserData);
QX_AU_API OSStatus AudioUnitAddRenderNotify(AudioUnit inUnit, AURenderCallback inProc, void* inProcUserData);
QX_AU_API OSStatus AudioUnitRemoveRenderNotify(AudioUnit inUnit, AURenderCallback inProc, void* inProcUserData);
QX_AU_API OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                                         AudioUnitElement inElement, AudioUnitParameterValue* outValue);
QX_AU_API OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                                         AudioUnitElement inElement, AudioUnitParameterValue inValue,
                                         UInt32 inBufferOffsetInFrames);
// inNumParamEvents counts events, not bytes. Event offsets are relative to a render slice, so the
// events are scheduled for the slice about to be rendered.
QX_AU_API OSStatus AudioUnitScheduleParameters(AudioUnit inUnit, const AudioUnitParameterEvent* inParameterEvent,
                                               UInt32 inNumParamEvents);
// The unit must be initialized, and inNumberFrames must not exceed its MaximumFramesPerSlice
// property; the codes for these failures are kAudioUnitErr_Uninitialized and
// kAudioUnitErr_TooManyFramesToProcess. ioData needs buffers that match the output's stream
// format.
QX_AU_API OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                                   const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                                   UInt32 inNumberFrames, AudioBufferList* ioData);
QX_AU_API OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement);

// inStatus is the whole MIDI status byte with the channel in its low four bits: 0x93, 60, 100 is a
// note-on for the fourth channel, note 60, velocity 100. The offset is in frames within the slice.
QX_AU_API OSStatus MusicDeviceMIDIEvent(AudioUnit inUnit, UInt32 inStatus, UInt32 inData1, UInt32 inData2,
                                        UInt32 inOffsetSampleFrame);
QX_AU_API OSStatus MusicDeviceSysEx(AudioUnit inUnit, const UInt8* inData, UInt32 inLength);
// The ID written to outNoteInstanceID is what MusicDeviceStopNote needs to end this note, so keep
// it while the note sounds; the pitch alone would not tell two equal notes apart.
QX_AU_API OSStatus MusicDeviceStartNote(AudioUnit inUnit, MusicDeviceInstrumentID inInstrument,
                                        MusicDeviceGroupID inGroupID, NoteInstanceID* outNoteInstanceID,
                                        UInt32 inOffsetSampleFrame, const MusicDeviceNoteParams* inParams);
QX_AU_API OSStatus MusicDeviceStopNote(AudioUnit inUnit, MusicDeviceGroupID inGroupID,
                                       NoteInstanceID inNoteInstanceID, UInt32 inOffsetSampleFrame);

// ---------------------------------------------------------------------------
// The Cocoa view information: the bundle holding the view-factory class and
// the class's name. Both are retained for the host, which releases them.

struct AudioUnitCocoaViewInfo {
    CFURLRef mCocoaAUViewBundleLocation;
    // May be followed by more class names, so take the count from the property's size: 24 bytes,
    // less 8 for the bundle location, are two names of 8 bytes.
    CFStringRef mCocoaAUViewClass[1];
};
static_assert(sizeof(AudioUnitCocoaViewInfo) == 16);
